// record_text.h - the record view's lines: one row, a column at a time,
// each column's name and type on a heading line, then its value whole,
// wrapped to the screen's width.
//
// A value is read only as far as it is shown: a text's lines are found as
// the view reaches them (their starts kept, so going back costs nothing),
// each character rendered as the table renders it (terminal_text.h), and a
// line ends after a newline (shown \n) as well as at the width.  A blob is
// a hex dump, its line n found by arithmetic.  So a page of a 10 MB value
// costs a page's characters, wherever it is.
#ifndef BROWSE_RECORD_TEXT_H
#define BROWSE_RECORD_TEXT_H

#include <cstddef>
#include <string>
#include <vector>

#include "cells.h"
#include "value.h"

namespace browse {

struct RecordField {
    std::string name; // rendered for the terminal
    std::string type; // the database's name of it; may be empty
    hostside::Value value;
    ShowKind kind = ShowKind::Plain; // how the grid shows the column's numbers
};

// A place in the record: a field and a line of it, line 0 its heading.
struct RecordSpot {
    size_t field = 0;
    size_t line = 0;
};

struct RecordLine {
    std::string text;
    bool heading = false;
    bool null = false;
};

class RecordText {
public:
    // The values' bytes must stay valid while this is used (the cache's
    // records do until it is terminated).  `width` is in cells, at least 16.
    RecordText(std::vector<RecordField> fields, size_t width);

    // Up to `count` lines from `from` on.
    std::vector<RecordLine> Lines(RecordSpot from, size_t count);
    // `from` moved by `lines` (back when negative), stopping at the first
    // line and at the last.
    RecordSpot Move(RecordSpot from, long lines);

    size_t bytesPerHexLine() const {
        return hexBytes_;
    }

private:
    bool Exists(RecordSpot spot);
    size_t LastLine(size_t field);
    RecordLine Line(RecordSpot spot);
    bool ExtendText(size_t field);
    std::string TextLine(size_t field, size_t start, size_t &end) const;
    std::string HexLine(const hostside::Value &value, size_t line) const;

    std::vector<RecordField> fields_;
    size_t width_;
    size_t hexBytes_;
    // A text field's line starts found so far, and whether its last is among
    // them.  Invariant: starts_[f] is never empty for a text, its first 0.
    std::vector<std::vector<size_t>> starts_;
    std::vector<bool> complete_;
};

} // namespace browse

#endif // BROWSE_RECORD_TEXT_H
