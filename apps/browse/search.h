// search.h - finding the next row whose shown value contains a text, in
// slices that the event loop interleaves with the load and the screen.
//
// A row matches when the text of one of its values, as the screen shows it,
// contains the needle: texts as their bytes (control bytes escaped), numbers
// in their printed form, blobs as x'0a0b'.  NULL never matches.  Case is
// ignored, for the ASCII letters, unless the needle has an ASCII capital
// (smart case, as less and vim do it).
//
// Texts are searched on their raw bytes, which is the shown text as long as
// the renderer shows a text free of control bytes and backslashes as its
// bytes; a text holding any of them is rendered and the rendering searched,
// so an escape matches as shown (the needle x01 finds the byte 0x01, shown
// \x01).  Numbers are rendered only when every letter of the needle can
// appear in a number's text (kNumberAlphabet), blobs only when the needle
// can be hex; so a search for a word reads no number at all.  Those are
// the renderer's contract (ShowValue), which browse::Shown keeps.
#ifndef BROWSE_SEARCH_H
#define BROWSE_SEARCH_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "result_rows.h"
#include "value.h"

namespace browse {

// A value as the screen shows it (browse::Shown).  Numbers must come out
// in characters of kNumberAlphabet, blobs as x' lowercase hex ', and texts
// free of control bytes (below 0x20, 0x7F) and backslashes as their bytes.
using ShowValue = std::string (*)(const hostside::Value &value);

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

    // Whether the needle can occur in a number's text, in a blob's, and in
    // any shown text at all (the renderer escapes every control byte).
    bool canMatchNumber() const {
        return number_;
    }
    bool canMatchBlob() const {
        return blob_;
    }
    bool canMatchText() const {
        return text_.size() > 0 && shown_;
    }
    // Whether the needle holds a backslash, which begins every escape.
    bool hasBackslash() const {
        return backslash_;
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
    bool shown_ = true;
    bool backslash_ = false;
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

// One search from a row, forward (/ and n) or backward (N), over every
// column or one.  It starts at the row after `from` (forward) or before it
// (backward), never wraps, and goes on over rows stored between steps; the
// first match of a row is the first column in order that matches, at its
// first occurrence.
class Search {
public:
    Search(Needle needle, size_t column, Direction direction, uint32_t from, ShowValue show);

    // Looks at up to `budget` rows (at least one).  `loading` says whether
    // rows are still arriving: a forward search at the last stored row then
    // answers NotYet instead of Exhausted.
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

    // Whether the value matches; `offset` is then where in its shown text.
    bool Matches(const hostside::Value &value, size_t &offset) const;

private:
    bool MayMatch(hostside::Storage storage) const;
    bool MatchesRow(const ResultRows::Row &row);
    bool MatchesText(const hostside::Value &value, size_t &offset) const;
    bool MatchesShown(const hostside::Value &value, size_t &offset) const;

    Needle needle_;
    size_t column_;
    Direction direction_;
    uint32_t next_;
    ShowValue show_;
    SearchHit hit_;
};

} // namespace browse

#endif // BROWSE_SEARCH_H
