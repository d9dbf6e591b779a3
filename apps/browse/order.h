// order.h - the loaded result sorted by one column, as a permutation of row
// numbers the host holds; the cache is never rewritten.
//
// The order of values, ascending:
//   numbers    by value: integers and reals compared exactly, an integer
//              and a real by their values (2^53 + 1 is above 2^53 as a
//              real); -0.0 equals 0.0; NaN above every number
//   texts      by their bytes (memcmp, shorter first on a common prefix),
//              which for UTF-8 is the order of the code points
//   printed    PostgreSQL's numerics, dates, times and timestamps by their
//   kinds      value, as its ORDER BY puts them: a numeric by sign, weight
//              and digits, NaN after every number; a date, a time or a
//              timestamp by its number (BC and years past 9999 too); a
//              uuid by its bytes
//   blobs      by their bytes, as texts
// and across storage classes numbers, then texts, then blobs, as SQLite
// orders them.  NULL comes last in both directions.  The sort is stable in
// both directions: equal values keep the stored order, so a descending sort
// is not the ascending one reversed.
#ifndef BROWSE_ORDER_H
#define BROWSE_ORDER_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "memory_budget.h"
#include "result_rows.h"
#include "value.h"

namespace browse {

enum class SortDirection { Ascending, Descending };

// Below zero when a sorts before b ascending, zero when equal, above zero
// when after; NULL is above everything here, and SortRows keeps it last
// descending too.  A printed kind is compared in its binary form
// (ResultRows::Row::Binary); printed, it would be a text.
int CompareValues(const hostside::Value &a, const hostside::Value &b);

// A permutation of the rows 1..covered().  Position p (from 1) shows row
// rows[p - 1] while p <= covered(); rows stored after the sort follow in
// stored order, position p showing row p.  With no sort (covered() 0) every
// position shows its own row: the stored order.
struct RowOrder {
    std::vector<uint32_t> rows;
    size_t column = 0;
    SortDirection direction = SortDirection::Ascending;

    uint32_t covered() const {
        return static_cast<uint32_t>(rows.size());
    }
    uint32_t RowAt(uint32_t position) const {
        return position >= 1 && position <= covered() ? rows[position - 1] : position;
    }
    // The position that shows `row`: for keeping the cursor on its row
    // across a sort.  Linear in the rows covered.
    uint32_t PositionOf(uint32_t row) const;
};

// Sorts the rows 1..count (count <= rows.count(): what has loaded when the
// key was pressed) by `column`.  The compares read the values where the
// records hold them, so the sort holds 4 bytes a row, its order, beside an
// address a chunk; a long value alone, whose bytes lie in the store, is
// copied once for the compares, and a column of numerics takes a key of
// 16 bytes a row while it sorts.  What it holds is claimed from `budget`
// when there is one and given back when it returns, the order's rows then
// being the caller's to claim.  Throws CacheFull, nothing kept, when the
// budget refuses it.
RowOrder SortRows(ResultRows &rows, size_t column, SortDirection direction, uint32_t count,
                  hostside::MemoryBudget *budget = nullptr);

} // namespace browse

#endif // BROWSE_ORDER_H
