// search.cpp - the needle, the value tests and the sliced scan.
#include "search.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

#include "terminal_text.h"

namespace browse {

const char kNumberAlphabet[] = "0123456789+-.eEafintyINF";

namespace {

constexpr char kBlobAlphabet[] = "x'0123456789abcdef";
// Every character of the printed kinds' texts: numerics, dates, times,
// timestamps (BC, infinity) and uuids.
constexpr char kFormAlphabet[] = "0123456789+-.: BCNaIinftyabcdef";
// Every character of an escape after its backslash: \n, \t, \x1b, \u202e.
constexpr char kEscapeTail[] = "xunt0123456789abcdef";
constexpr uint64_t kOnes = 0x0101010101010101ULL;
constexpr uint64_t kHighs = 0x8080808080808080ULL;

bool IsUpper(unsigned char byte) {
    return byte >= 'A' && byte <= 'Z';
}

// Whether every byte of `text`, folded, is one of `alphabet`'s, folded.
bool AllIn(const std::string &text, const char *alphabet, const Needle &needle) {
    for (const char c : text) {
        bool found = false;
        for (const char *a = alphabet; *a != '\0' && !found; ++a) {
            found = needle.Fold(static_cast<unsigned char>(*a)) ==
                    needle.Fold(static_cast<unsigned char>(c));
        }
        if (!found) {
            return false;
        }
    }
    return true;
}

// Non-zero exactly when a byte of `word` is zero, or below `below` (at
// most 0x80): the word tests of a byte scan.
uint64_t HasZero(uint64_t word) {
    return (word - kOnes) & ~word & kHighs;
}
uint64_t HasBelow(uint64_t word, unsigned below) {
    return (word - kOnes * below) & ~word & kHighs;
}

} // namespace

Needle::Needle(std::string text) : text_(std::move(text)) {
    for (const char c : text_) {
        ignoreCase_ = ignoreCase_ && !IsUpper(static_cast<unsigned char>(c));
        shown_ = shown_ && !(static_cast<unsigned char>(c) < 0x20 || c == 0x7F);
    }
    for (unsigned byte = 0; byte < 256; ++byte) {
        fold_[byte] = static_cast<unsigned char>(
            ignoreCase_ && IsUpper(static_cast<unsigned char>(byte)) ? byte + ('a' - 'A') : byte);
    }
    for (const char c : text_) {
        folded_ += static_cast<char>(fold_[static_cast<unsigned char>(c)]);
    }
    backslash_ = text_.find('\\') != std::string::npos;
    number_ = canMatchText() && AllIn(text_, kNumberAlphabet, *this);
    blob_ = canMatchText() && AllIn(text_, kBlobAlphabet, *this);
    form_ = canMatchText() && AllIn(text_, kFormAlphabet, *this);
    // A match then lies in a text shown as its bytes: it cannot begin in
    // an escape, nor span into one (each begins with a backslash), nor lie
    // in a number's, a blob's or a printed kind's text.
    raw_ = canMatchText() && !backslash_ && !number_ && !blob_ && !form_ &&
           !AllIn(text_.substr(0, 1), kEscapeTail, *this);
}

// The first byte found by memchr, or, for a letter of either case, by
// the word test a byte scan uses; the rest of the needle then compared.
size_t Needle::Find(const char *hay, size_t size, size_t from) const {
    const size_t n = folded_.size();
    if (n == 0 || size < n || from > size - n) {
        return std::string::npos;
    }
    const auto first = static_cast<unsigned char>(folded_[0]);
    const bool letter = ignoreCase_ && first >= 'a' && first <= 'z';
    const size_t last = size - n; // the last place a match may begin
    for (size_t at = from; at <= last;) {
        if (!letter) {
            const void *found = std::memchr(hay + at, first, last - at + 1);
            if (found == nullptr) {
                break;
            }
            at = static_cast<size_t>(static_cast<const char *>(found) - hay);
        } else {
            while (at + 8 <= last + 1) {
                uint64_t word = 0;
                std::memcpy(&word, hay + at, sizeof word);
                if (HasZero((word | kOnes * 0x20) ^ (kOnes * first)) != 0) {
                    break;
                }
                at += 8;
            }
            if (at > last) {
                break;
            }
            if (fold_[static_cast<unsigned char>(hay[at])] != first) {
                ++at;
                continue;
            }
        }
        if (At(hay, size, at)) {
            examined_ += at - from;
            return at;
        }
        ++at;
    }
    examined_ += size - from;
    return std::string::npos;
}

bool Needle::At(const char *hay, size_t size, size_t at) const {
    const size_t n = folded_.size();
    if (n == 0 || at > size || size - at < n) {
        return false;
    }
    size_t i = 0;
    while (i < n && fold_[static_cast<unsigned char>(hay[at + i])] ==
                        static_cast<unsigned char>(folded_[i])) {
        ++i;
    }
    examined_ += i;
    return i == n;
}

Search::Search(Needle needle, size_t column, Direction direction, uint32_t from,
               Rendering rendering)
    : needle_(std::move(needle)), column_(column), direction_(direction),
      next_(direction == Direction::Forward ? from + 1 : from - 1),
      rendering_(std::move(rendering)) {}

SearchStatus Search::Step(ResultRows &rows, uint32_t budget, bool loading) {
    budget = budget == 0 ? 1 : budget;
    spent_ = 0;
    paused_ = false;
    const auto test = [this](const ResultRows::Row &row) { return !MatchesRow(row) && !paused_; };
    // Past the row it stopped on, unless a value of that row is half read.
    const auto after = [this](uint32_t stop, int step) {
        return resume_.active ? stop : static_cast<uint32_t>(stop + step);
    };
    if (direction_ == Direction::Forward) {
        const uint32_t stored = rows.count();
        if (next_ == 0 || next_ > stored) {
            return loading && next_ != 0 ? SearchStatus::NotYet : SearchStatus::Exhausted;
        }
        const uint32_t last = stored - next_ < budget ? stored : next_ + budget - 1;
        // A needle with a blank may lie partly in blanks a record left out.
        const bool inRecords = needle_.matchesRawOnly() && rows.AllInline() &&
                               !(needle_.hasBlank() && rows.leavesBlanksOut());
        const uint32_t stop =
            inRecords ? ScanRecords(rows, next_, last) : rows.Forward(next_, last, test);
        if (stop <= last) {
            next_ = after(stop, 1); // past the match: n goes on from there
            if (!paused_) {
                return SearchStatus::Found;
            }
        } else {
            next_ = stop; // last + 1
        }
        return next_ > stored && !loading ? SearchStatus::Exhausted : SearchStatus::NotYet;
    }
    if (next_ == 0) {
        return SearchStatus::Exhausted;
    }
    next_ = next_ > rows.count() ? rows.count() : next_;
    const uint32_t first = next_ < budget ? 1 : next_ - budget + 1;
    const uint32_t stop = rows.Backward(next_, first, test);
    if (stop >= first) {
        next_ = after(stop, -1);
        if (!paused_) {
            return SearchStatus::Found;
        }
    } else {
        next_ = stop; // first - 1
    }
    return next_ == 0 ? SearchStatus::Exhausted : SearchStatus::NotYet;
}

// Rows first..last, forward, as Forward tests them, for a needle that
// matches raw bytes only (every value in its slot): the chunks' records
// are scanned for the needle's bytes in one pass, and only a row that
// holds them is tested.  Returns the row matched or paused after (paused_
// then set), or last + 1.
uint32_t Search::ScanRecords(ResultRows &rows, uint32_t first, uint32_t last) {
    const size_t size = rows.rowSize();
    uint32_t n = first;
    while (n <= last) {
        uint32_t run = 0;
        const unsigned char *at = rows.Records(n, run);
        const uint32_t count = std::min(run, last - n + 1);
        const auto *hay = reinterpret_cast<const char *>(at);
        const size_t bytes = static_cast<size_t>(count) * size;
        for (size_t from = 0;;) {
            const size_t found = needle_.Find(hay, bytes, from);
            if (found == std::string::npos) {
                break;
            }
            const auto k = static_cast<uint32_t>(found / size);
            if (MatchesRow(ResultRows::Row(rows, at + k * size, n + k)) || paused_) {
                return n + k;
            }
            from = (k + 1) * size; // the row is tested whole: on from the next
        }
        spent_ += bytes;
        n += count;
        if (spent_ >= kSearchStepBytes && n <= last) {
            paused_ = true;
            return n - 1; // looked at: the next step goes on after it
        }
    }
    return n;
}

// The row's columns in order, from the one a step stopped inside; the
// step pauses after the row once its bytes are spent.
bool Search::MatchesRow(const ResultRows::Row &row) {
    const bool resuming = resume_.active && resume_.row == row.number();
    const size_t begin = resuming ? resume_.column : column_ == kAllColumns ? 0 : column_;
    const size_t end = column_ == kAllColumns ? row.columns() : column_ + 1;
    for (size_t c = begin; c < end; ++c) {
        const hostside::FieldView field = row.field(c);
        const hostside::Storage storage = field.storage;
        if (!MayMatch(storage) || (field.form != hostside::Form::None && !needle_.canMatchForm())) {
            continue; // its class or its kind cannot show the needle: left packed
        }
        size_t offset = 0;
        const Test test = storage == hostside::Storage::Text || storage == hostside::Storage::Blob
                              ? MatchesBytes(row, c, field, resuming && c == resume_.column, offset)
                          : MatchesShown(row[c], c, offset) ? Test::Hit
                                                            : Test::Miss;
        if (test == Test::Hit) {
            hit_ = SearchHit{row.number(), c, offset, needle_.size()};
            return true;
        }
        if (test == Test::Paused) {
            paused_ = true;
            return false;
        }
    }
    paused_ = spent_ >= kSearchStepBytes;
    return false;
}

// A text or blob of the row.  A text in its slot, the common case, is
// searched raw in place; anything else (a long value, a printed kind, an
// escape met, a value a step stopped inside) a piece at a time.
Search::Test Search::MatchesBytes(const ResultRows::Row &row, size_t column,
                                  const hostside::FieldView &field, bool resuming, size_t &offset) {
    Place place = resuming ? resume_.place : Place{};
    if (!resuming && field.inlineWhole() && field.form == hostside::Form::None &&
        field.storage == hostside::Storage::Text && !needle_.hasBackslash()) {
        hostside::Value value;
        value.bytes = field.head;
        value.size = field.length;
        if (ScanRaw(value, value.size, place, offset)) {
            return Test::Hit;
        }
        spent_ += place.raw;
        if (!place.rendered) {
            return Test::Miss;
        }
    }
    const auto slice = [&](size_t from, size_t most, size_t &total) {
        uint32_t length = 0;
        const hostside::Value piece =
            row.Slice(column, static_cast<uint32_t>(from),
                      static_cast<uint32_t>(std::min<size_t>(most, UINT32_MAX)), scratch_, length);
        total = length;
        return piece;
    };
    const Test test = Scan(slice, field.storage, true, place, offset);
    resume_ = test == Test::Paused ? Resume{true, row.number(), column, place} : Resume{};
    return test;
}

bool Search::MayMatch(hostside::Storage storage) const {
    switch (storage) {
    case hostside::Storage::Integer:
    case hostside::Storage::Real:
        return needle_.canMatchNumber();
    case hostside::Storage::Text:
        return needle_.canMatchText();
    case hostside::Storage::Blob:
        return needle_.canMatchBlob();
    case hostside::Storage::Null:
        return false;
    }
    return true; // not a class: unpacking reports the broken record
}

bool Search::Matches(const hostside::Value &value, size_t column, size_t &offset) {
    if (!MayMatch(value.storage)) {
        return false;
    }
    if (value.storage != hostside::Storage::Text && value.storage != hostside::Storage::Blob) {
        return MatchesShown(value, column, offset);
    }
    const auto slice = [&value](size_t from, size_t most, size_t &total) {
        hostside::Value piece = value;
        piece.bytes = value.bytes + from;
        piece.size = static_cast<uint32_t>(std::min<size_t>(most, value.size - from));
        total = value.size;
        return piece;
    };
    Place place;
    return Scan(slice, value.storage, false, place, offset) == Test::Hit;
}

bool Search::MatchesShown(const hostside::Value &value, size_t column, size_t &offset) const {
    offset = needle_.Find(rendering_.Text(value, column));
    return offset != std::string::npos;
}

// A text or blob, a piece at a time from `place`: raw while every
// character is shown as itself, then as rendered.  Bounded, it pauses once
// the step's bytes are spent (after one piece at least) with `place` where
// to go on.  `slice(from, most, total)` gives the value's bytes [from,
// from + most), fewer at its end, and its length in `total`.
template <typename Slice>
Search::Test Search::Scan(Slice slice, hostside::Storage storage, bool bounded, Place &place,
                          size_t &offset) {
    // Bytes read past a piece's end: the rest of a match begun in it, and of
    // its last character.
    const size_t lookahead = needle_.size() + 4;
    constexpr size_t kLeastPiece = 1 << 16;
    constexpr size_t kWhole = static_cast<size_t>(UINT32_MAX);
    place.rendered = place.rendered || storage == hostside::Storage::Blob || needle_.hasBackslash();
    bool first = true;
    size_t total = 0;
    do {
        if (bounded && !first && spent_ >= kSearchStepBytes) {
            return Test::Paused;
        }
        first = false;
        const size_t room = spent_ < kSearchStepBytes ? kSearchStepBytes - spent_ : 0;
        const size_t most = bounded ? std::max(room, kLeastPiece) : kWhole;
        const hostside::Value piece = slice(place.raw, most + lookahead, total);
        const size_t limit = std::min(most, total - place.raw);
        const size_t raw = place.raw;
        const bool found = place.rendered
                               ? ScanRendered(piece, total, limit, storage, place, offset)
                               : ScanRaw(piece, limit, place, offset);
        if (found) {
            return Test::Hit;
        }
        spent_ += place.raw - raw;
    } while (place.raw < total);
    return Test::Miss;
}

// Raw bytes of piece [0, limit), the piece going on past `limit` for the
// needle's rest: at a character shown as an escape it turns `place` to the
// rendered search from there.  Eight bytes at a time: a word of ASCII with no byte that
// starts the needle and no special byte is skipped whole.
bool Search::ScanRaw(const hostside::Value &piece, size_t limit, Place &place,
                     size_t &offset) const {
    const auto *bytes = piece.bytes;
    const size_t size = piece.size;
    const auto *hay = reinterpret_cast<const char *>(bytes);
    const auto first =
        static_cast<unsigned char>(needle_.Fold(static_cast<unsigned char>(needle_.text()[0])));
    // Folding a letter sets bit 5, which maps its capital onto it and
    // nothing else onto it: compare (byte | 0x20) with the letter.
    const bool letter = needle_.ignoresCase() && first >= 'a' && first <= 'z';
    const uint64_t fold = letter ? kOnes * 0x20 : 0;
    const uint64_t starts = kOnes * first;
    size_t checked = 0; // bytes before it are characters shown as themselves
    size_t at = 0;
    while (at < limit) {
        if (at + 8 <= limit) {
            uint64_t word = 0;
            std::memcpy(&word, bytes + at, sizeof word);
            const uint64_t flags = HasZero((word | fold) ^ starts) | HasBelow(word, 0x20) |
                                   HasZero(word ^ (kOnes * 0x7F)) | (word & kHighs);
            if (flags == 0) {
                at += 8;
                continue;
            }
        }
        for (const size_t end = at + 8 <= limit ? at + 8 : limit; at < end; ++at) {
            if (at >= checked) {
                const unsigned char byte = bytes[at];
                const size_t length = byte < 0x80 ? (byte < 0x20 || byte == 0x7F ? 0 : 1)
                                                  : hostside::ShownAsItself(bytes + at, size - at);
                if (length == 0) {
                    // No tail: without a backslash the needle cannot span
                    // into an escape, and the bytes before it were searched.
                    place.tail.clear();
                    place.shown = place.raw + at;
                    place.raw += at;
                    place.rendered = true;
                    return false;
                }
                checked = at + length;
            }
            if (needle_.Fold(bytes[at]) == first && needle_.At(hay, size, at)) {
                offset = place.raw + at;
                return true;
            }
        }
    }
    place.raw += limit;
    return false;
}

// Piece [0, limit) rendered, cut where a character starts, after the tail
// of the rendering before it: a match may begin in the tail.
bool Search::ScanRendered(const hostside::Value &piece, size_t total, size_t limit,
                          hostside::Storage storage, Place &place, size_t &offset) const {
    const bool last = place.raw + limit >= total;
    std::string text = place.tail;
    size_t cut = limit;
    if (storage == hostside::Storage::Blob) {
        static const char kHex[] = "0123456789abcdef";
        text += place.raw == 0 ? "x'" : "";
        for (size_t i = 0; i < limit; ++i) {
            text += kHex[piece.bytes[i] >> 4];
            text += kHex[piece.bytes[i] & 0x0F];
        }
        text += last ? "'" : "";
    } else {
        cut = last ? limit : hostside::TextCut(piece.bytes, piece.size, limit);
        text += hostside::TerminalText(piece.bytes, cut);
    }
    const size_t found = needle_.Find(text);
    if (found != std::string::npos) {
        offset = place.shown - place.tail.size() + found;
        return true;
    }
    place.shown += text.size() - place.tail.size();
    const size_t kept = std::min(text.size(), needle_.size() - 1);
    place.tail.assign(text, text.size() - kept, kept);
    place.raw += cut;
    return false;
}

} // namespace browse
