// columns.h - the table's geometry: how wide each column is drawn, how
// wide the row numbers are, and a status line that fits its width.
//
// Widths come from the loaded rows, not the rows on screen, so scrolling
// never moves a column: ColumnWidths measures every row of the first
// batch, then a sample of each later slice's rows (kSampleRows of them,
// spread evenly, the slice's last row among them), and a width only grows.
// A sample can miss a rare wide value: it is drawn cut and marked, and h,
// l, > and the record view show it whole.  A column is drawn at most a
// third of the screen wide, then widened or narrowed by < and >.
#ifndef BROWSE_COLUMNS_H
#define BROWSE_COLUMNS_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "result_rows.h"
#include "search.h"

namespace browse {

// Rows measured whole before sampling begins, and rows sampled of each
// later stretch of rows loaded.
constexpr uint32_t kFirstRows = 1000;
constexpr uint32_t kSampleRows = 256;

class ColumnWidths {
public:
    // Measures the rows loaded since the last call.  Invariant: cells()[c]
    // is the widest shown value of column c among the rows measured, and
    // never shrinks.
    void Grow(ResultRows &rows, ShowValue show);
    const std::vector<size_t> &cells() const {
        return cells_;
    }
    uint32_t seen() const {
        return seen_;
    }

private:
    void Measure(const ResultRows::Row &row, ShowValue show);

    std::vector<size_t> cells_;
    uint32_t seen_ = 0; // rows 1..seen_ have been looked at (measured or sampled past)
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
