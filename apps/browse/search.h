// search.h - finding the next row whose shown value contains a text, in
// slices that the event loop interleaves with the load and the screen.
//
// A row matches when the text of one of its values, as the screen shows it
// (the result's Rendering, cells.h: the grid's, the record view's and the
// save's), contains the needle: texts as their bytes with every escape the
// screen writes (\n, \x01, \xff, \u0085, \u202e), numbers as the column's
// database writes them (SQLite's 100.0, PostgreSQL's Infinity and t), blobs
// as x'0a0b'.  NULL never matches.  Case is ignored, for the ASCII letters,
// unless the needle has an ASCII capital (smart case, as less and vim do
// it).
//
// Texts are searched on their raw bytes, which is the shown text as long as
// every character is shown as itself (terminal_text.h's ShownAsItself) and
// no backslash is in the needle; a text holding a character shown as an
// escape is rendered and the rendering searched, so an escape matches as
// shown (the needle x01 finds the byte 0x01, shown \x01; xff the byte 0xff).
// A needle is tested at a place by its own bytes only, so a value costs its
// length whatever the needle.  Numbers are rendered only when every letter
// of the needle can appear in a number's text (kNumberAlphabet), blobs only
// when the needle can be hex, printed kinds (numerics, dates, times,
// timestamps, uuids) only when their characters can spell it; so a search
// for a word reads no number and prints nothing.
// Those are the renderer's contract, which browse::Shown keeps.
#ifndef BROWSE_SEARCH_H
#define BROWSE_SEARCH_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "cells.h"
#include "result_rows.h"
#include "value.h"

namespace browse {

// Every character a number's text may hold: digits, signs, point, exponent,
// and the letters of nan, inf, NaN, Inf, Infinity.
extern const char kNumberAlphabet[];

// The needle as typed, with its smart case decided once.
class Needle {
public:
    explicit Needle(std::string text);

    const std::string &text() const {
        return text_;
    }
    bool ignoresCase() const {
        return ignoreCase_;
    }
    size_t size() const {
        return text_.size();
    }
    // Where the needle first occurs in `hay` at or after `from`;
    // std::string::npos when it does not (an empty needle occurs nowhere).
    // The screen uses it to mark every match in the cells it shows.
    size_t Find(const char *hay, size_t size, size_t from = 0) const;
    size_t Find(const std::string &hay, size_t from = 0) const {
        return Find(hay.data(), hay.size(), from);
    }
    // Whether the needle occurs at `at` in `hay`, comparing its own bytes
    // and no further.
    bool At(const char *hay, size_t size, size_t at) const;
    // The bytes of haystacks Find and At have looked at so far: the
    // search's work, which must stay linear in what it reads.
    uint64_t examined() const {
        return examined_;
    }

    // Whether the needle can occur in a number's text, in a blob's, in a
    // printed kind's (a numeric, a date, a time, a timestamp, a uuid), and
    // in any shown text at all (the renderer escapes every control byte).
    bool canMatchNumber() const {
        return number_;
    }
    bool canMatchBlob() const {
        return blob_;
    }
    bool canMatchForm() const {
        return form_;
    }
    bool canMatchText() const {
        return text_.size() > 0 && shown_;
    }
    // Whether a row can match only where the needle's own bytes are in its
    // record (every value in its slot): true for a needle no number, blob,
    // printed kind or escape can show, such as a word.
    bool matchesRawOnly() const {
        return raw_;
    }
    // Whether the needle holds a backslash, which begins every escape.
    bool hasBackslash() const {
        return backslash_;
    }
    // Whether it holds a blank, which a char(n) value's record may leave out.
    bool hasBlank() const {
        return text_.find(' ') != std::string::npos;
    }

    // The fold of a byte: its lower case when case is ignored.
    unsigned char Fold(unsigned char byte) const {
        return fold_[byte];
    }

private:
    std::string text_;
    std::string folded_;
    unsigned char fold_[256];
    bool ignoreCase_ = true;
    bool number_ = false;
    bool blob_ = false;
    bool form_ = false;
    bool shown_ = true;
    bool backslash_ = false;
    bool raw_ = false;
    mutable uint64_t examined_ = 0;
};

// Where a match is: the row, the column, and the match's bytes in the
// value's shown text (for highlighting).
struct SearchHit {
    uint32_t row = 0;
    size_t column = 0;
    size_t offset = 0;
    size_t length = 0;
};

enum class SearchStatus {
    Found,     // hit() is the match; Step again to look past it
    NotYet,    // the budget is spent, or the loaded rows are and more are coming
    Exhausted, // no row is left in the search's direction
};

enum class Direction { Forward, Backward };

// The search's column that means every column: a search's and the view's.
constexpr size_t kAllColumns = static_cast<size_t>(-1);

// The most value bytes one Step reads (and at least one piece of a value):
// a long value is searched a piece at a time over several steps, so that a
// step ends within the loop's slice however long the value.
constexpr size_t kSearchStepBytes = 1 << 20;

// One search from a row, forward (/ and n) or backward (N), over every
// column or one.  It starts at the row after `from` (forward) or before it
// (backward; a new search from the cursor's row passes the row before it,
// so that the cursor's own row is looked at), never wraps, and goes on
// over rows stored between steps; the first match of a row is the first
// column in order that matches, at its first occurrence.
class Search {
public:
    Search(Needle needle, size_t column, Direction direction, uint32_t from, Rendering rendering);

    // Looks at up to `budget` rows (at least one) and about
    // kSearchStepBytes of their values, going on inside a long value where
    // the last step stopped.  `loading` says whether rows are still
    // arriving: a forward search at the last stored row then answers
    // NotYet instead of Exhausted.
    SearchStatus Step(ResultRows &rows, uint32_t budget, bool loading);

    const SearchHit &hit() const {
        return hit_;
    }
    // The next row the search will look at (0 or past the end when none).
    uint32_t next() const {
        return next_;
    }
    const Needle &needle() const {
        return needle_;
    }

    // Whether the value, in `column`, matches; `offset` is then where in its
    // shown text.  The value is searched whole, in one call.
    bool Matches(const hostside::Value &value, size_t column, size_t &offset);

private:
    enum class Test { Miss, Hit, Paused };
    // Where the search of one value stands: the next raw byte, and once a
    // character shown as an escape is met (or for a blob, or a needle
    // with a backslash) the rendering's bytes before it and their last
    // few, in which a match may begin.
    struct Place {
        size_t raw = 0;
        bool rendered = false;
        size_t shown = 0;
        std::string tail; // at most the needle's size - 1 bytes
    };
    // A value a step stopped inside: its row and column, and its place.
    struct Resume {
        bool active = false;
        uint32_t row = 0;
        size_t column = 0;
        Place place;
    };

    bool MayMatch(hostside::Storage storage) const;
    bool MatchesRow(const ResultRows::Row &row);
    uint32_t ScanRecords(ResultRows &rows, uint32_t first, uint32_t last);
    Test MatchesBytes(const ResultRows::Row &row, size_t column, const hostside::FieldView &field,
                      bool resuming, size_t &offset);
    template <typename Slice>
    Test Scan(Slice slice, hostside::Storage storage, bool bounded, Place &place, size_t &offset);
    bool ScanRaw(const hostside::Value &piece, size_t limit, Place &place, size_t &offset) const;
    bool ScanRendered(const hostside::Value &piece, size_t total, size_t limit,
                      hostside::Storage storage, Place &place, size_t &offset) const;
    bool MatchesShown(const hostside::Value &value, size_t column, size_t &offset) const;

    Needle needle_;
    size_t column_;
    Direction direction_;
    uint32_t next_;
    Rendering rendering_;
    SearchHit hit_;
    Resume resume_;
    size_t spent_ = 0;                   // the value bytes this step has read
    bool paused_ = false;                // the step stopped for its bytes, not at a match
    std::vector<unsigned char> scratch_; // a long value's piece
};

} // namespace browse

#endif // BROWSE_SEARCH_H
