// search.cpp - the needle, the value tests and the sliced scan.
#include "search.h"

#include <cstring>
#include <utility>

#include "terminal_text.h"

namespace browse {

const char kNumberAlphabet[] = "0123456789+-.eEafintyINF";

namespace {

constexpr char kBlobAlphabet[] = "x'0123456789abcdef";
constexpr uint64_t kOnes = 0x0101010101010101ULL;
constexpr uint64_t kHighs = 0x8080808080808080ULL;

bool IsUpper(unsigned char byte) {
    return byte >= 'A' && byte <= 'Z';
}

// An ASCII byte the renderer may show as something else than itself, or
// the backslash that begins every escape.
bool IsSpecial(unsigned char byte) {
    return byte < 0x20 || byte == 0x7F || byte == '\\';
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
}

size_t Needle::Find(const char *hay, size_t size, size_t from) const {
    const size_t n = folded_.size();
    if (n == 0 || size < n) {
        return std::string::npos;
    }
    const auto first = static_cast<unsigned char>(folded_[0]);
    for (size_t at = from; at + n <= size; ++at) {
        if (fold_[static_cast<unsigned char>(hay[at])] == first && At(hay, size, at)) {
            examined_ += at - from;
            return at;
        }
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
    const auto test = [this](const ResultRows::Row &row) { return !MatchesRow(row); };
    if (direction_ == Direction::Forward) {
        const uint32_t stored = rows.count();
        if (next_ == 0 || next_ > stored) {
            return loading && next_ != 0 ? SearchStatus::NotYet : SearchStatus::Exhausted;
        }
        const uint32_t last = stored - next_ < budget ? stored : next_ + budget - 1;
        const uint32_t stop = rows.Forward(next_, last, test);
        if (stop <= last) {
            next_ = stop + 1; // past the match: n goes on from there
            return SearchStatus::Found;
        }
        next_ = stop; // last + 1
        return next_ > stored && !loading ? SearchStatus::Exhausted : SearchStatus::NotYet;
    }
    if (next_ == 0) {
        return SearchStatus::Exhausted;
    }
    next_ = next_ > rows.count() ? rows.count() : next_;
    const uint32_t first = next_ < budget ? 1 : next_ - budget + 1;
    const uint32_t stop = rows.Backward(next_, first, test);
    if (stop >= first) {
        next_ = stop - 1;
        return SearchStatus::Found;
    }
    next_ = stop; // first - 1
    return next_ == 0 ? SearchStatus::Exhausted : SearchStatus::NotYet;
}

bool Search::MatchesRow(const ResultRows::Row &row) {
    const size_t begin = column_ == kAllColumns ? 0 : column_;
    const size_t end = column_ == kAllColumns ? row.columns() : column_ + 1;
    for (size_t c = begin; c < end; ++c) {
        size_t offset = 0;
        if (!MayMatch(row.storage(c))) {
            continue; // its class cannot show the needle: left packed
        }
        if (Matches(row[c], c, offset)) {
            hit_ = SearchHit{row.number(), c, offset, needle_.size()};
            return true;
        }
    }
    return false;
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

bool Search::Matches(const hostside::Value &value, size_t column, size_t &offset) const {
    switch (value.storage) {
    case hostside::Storage::Null:
        return false;
    case hostside::Storage::Integer:
    case hostside::Storage::Real:
        return needle_.canMatchNumber() && MatchesShown(value, column, offset);
    case hostside::Storage::Text:
        return needle_.canMatchText() && MatchesText(value, column, offset);
    case hostside::Storage::Blob:
        return needle_.canMatchBlob() && MatchesShown(value, column, offset);
    }
    return false;
}

bool Search::MatchesShown(const hostside::Value &value, size_t column, size_t &offset) const {
    offset = needle_.Find(rendering_.Text(value, column));
    return offset != std::string::npos;
}

// Eight bytes at a time: a word of ASCII with no byte that starts the
// needle and no special byte is skipped whole.  Before the first character
// shown as an escape the shown text is the raw text, so a match found there
// is where the screen shows it; a text with such a character is searched as
// rendered.
bool Search::MatchesText(const hostside::Value &value, size_t column, size_t &offset) const {
    if (needle_.hasBackslash()) {
        return MatchesShown(value, column, offset); // a raw match could span a shown escape
    }
    const auto *bytes = value.bytes;
    const size_t size = value.size;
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
    while (at < size) {
        if (at + 8 <= size) {
            uint64_t word = 0;
            std::memcpy(&word, bytes + at, sizeof word);
            const uint64_t flags = HasZero((word | fold) ^ starts) | HasBelow(word, 0x20) |
                                   HasZero(word ^ (kOnes * 0x7F)) | HasZero(word ^ (kOnes * '\\')) |
                                   (word & kHighs);
            if (flags == 0) {
                at += 8;
                continue;
            }
        }
        for (const size_t end = at + 8 <= size ? at + 8 : size; at < end; ++at) {
            if (at >= checked) {
                const size_t length =
                    IsSpecial(bytes[at]) ? 0 : hostside::ShownAsItself(bytes + at, size - at);
                if (length == 0) {
                    return MatchesShown(value, column, offset);
                }
                checked = at + length;
            }
            if (needle_.Fold(bytes[at]) == first && needle_.At(hay, size, at)) {
                offset = at;
                return true;
            }
        }
    }
    return false;
}

} // namespace browse
