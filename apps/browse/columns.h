// columns.h - the table's geometry: how wide each column is drawn, how
// wide the row numbers are, and a status line that fits its width.
//
// Widths come from the loaded rows, not the rows on screen, so scrolling
// never moves a column: ColumnWidths measures every row as it is loaded,
// each value as the screen writes it, and a width only grows.  Measuring
// keeps up with the load by rendering next to nothing: a column's integers
// are measured by the least and the greatest of them, a real by its digits
// counted without writing it, a printable ASCII text by its bytes, a blob
// by its length; only a text that holds other characters, a printed kind
// (a date, a numeric) and a value out of line are rendered, no further than
// a column can be drawn.  A column is drawn at most a third of the screen
// wide, then widened or narrowed by < and >; a value wider than that is
// drawn cut and marked, and h, l, > and the record view show it whole.
#ifndef BROWSE_COLUMNS_H
#define BROWSE_COLUMNS_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "cells.h"
#include "result_rows.h"

namespace browse {

// Cells a value is measured to at most: a column is never drawn wider
// than a screen, so a long value is rendered no further than that.
constexpr size_t kMeasuredCells = 512;

// Column `column` of `row` as the screen shows it in `cells` cells, read no
// further than those cells need: a long value's head only (about four
// bytes a cell), its cut marked as when the whole value is cut.
std::string ShownHead(const ResultRows::Row &row, size_t column, ShowKind kind, size_t cells,
                      std::vector<unsigned char> &scratch);

class ColumnWidths {
public:
    // Each column's values are measured as the screen writes them: as the
    // kind says (cells.h), no wider than kMeasuredCells.
    explicit ColumnWidths(std::vector<ShowKind> kinds) : kinds_(std::move(kinds)) {}

    // Measures the rows loaded since the last call.  Invariant: cells()[c]
    // is the widest shown value of column c among the rows measured, and
    // never shrinks.
    void Grow(ResultRows &rows);
    const std::vector<size_t> &cells() const {
        return cells_;
    }
    uint32_t seen() const {
        return seen_;
    }

private:
    // The integers of a column seen so far, by their extremes: the widest
    // is the text of one of the two.  least > most while there is none.
    struct IntegerRange {
        int64_t least = INT64_MAX;
        int64_t most = INT64_MIN;
    };

    ShowKind KindOf(size_t c) const {
        return c < kinds_.size() ? kinds_[c] : ShowKind::Plain;
    }
    // Column c of `count` records back to back from row `first`.
    void MeasureRun(ResultRows &rows, const unsigned char *records, uint32_t first, uint32_t count,
                    size_t c);
    // A value read as the screen reads it: a long one's head, a printed
    // kind's print; rendered when it holds other characters than
    // printable ASCII.
    size_t RenderedCells(const ResultRows::Row &row, size_t c);

    std::vector<ShowKind> kinds_;        // a column past the list is measured as Plain
    std::vector<unsigned char> scratch_; // a long value's head, while it is measured
    std::vector<size_t> cells_;
    std::vector<IntegerRange> integers_; // per column; their cells are folded into cells_
    uint32_t seen_ = 0;                  // rows 1..seen_ have been measured
};

// The cells column c is drawn in: its values' and its name's widest, at
// most a third of the screen (and at least 1), then `widen` cells more, and
// never wider than the room right of the row numbers.
size_t DrawnCells(size_t valueCells, size_t nameCells, int widen, size_t screen,
                  size_t numberCells);

// Cells of the row-number column for `rows` rows: the width of the
// largest number of the count's group of thousands (999,999 for 1,000 to
// 999,999 rows), so it widens twice on the way to a million rows rather
// than at every new digit; at least the header's "row".
size_t NumberCells(uint64_t rows);

// A part of the status line: its full text, a shorter one (empty: none),
// and a priority; the higher keeps its place longer.
struct StatusPart {
    std::string full;
    std::string brief;
    int priority = 0;
};

// The parts joined by " | " in at most `width` cells: while too wide, the
// lowest-priority part left takes its brief form, or goes when it has none
// or that is still too wide; the highest-priority part stays, cut if it
// must be.
std::string FitStatus(const std::vector<StatusPart> &parts, size_t width);

} // namespace browse

#endif // BROWSE_COLUMNS_H
