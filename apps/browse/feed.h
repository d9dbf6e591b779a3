// feed.h - where the browser's rows come from: a query's result, packed into
// records (row_format.h) a slice at a time, so that the event loop can draw
// and read keys between slices.
#ifndef BROWSE_FEED_H
#define BROWSE_FEED_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "cells.h"
#include "row_format.h"

namespace browse {

// What one Read gave: rows packed, and whether the result ended, cleanly
// or with `error` (the rows packed before the failure are still good).
struct ReadResult {
    uint32_t rows = 0;
    bool done = false;
    std::string error;
};

// The error of a load whose row `row` (counted from 1) does not fit the
// widths measured before it, at column `column` (from 1).
std::string NotFitting(uint64_t row, size_t column);

class Feed {
public:
    virtual ~Feed() = default;

    // The record layout, fixed before the first row is read: the cache's
    // row size must be known before Init.
    virtual const hostside::RowLayout &layout() const = 0;
    virtual std::string ColumnName(size_t column) const = 0;
    // The column's type as the database names it; empty when it has none.
    virtual std::string ColumnType(size_t column) const = 0;
    // How the column's values are written on screen: as its database
    // writes them, by the column's type where the source has types.
    virtual ShowKind ColumnShow(size_t /*column*/) const {
        return ShowKind::Plain;
    }
    // The database line of the final report.
    virtual std::string Describe() const = 0;

    // The descriptor to wait on for more rows, or -1 when rows are ready
    // without waiting (SQLite steps in process).
    virtual int WaitDescriptor() const {
        return -1;
    }
    // Packs up to `most` rows into `records`, back to back, without waiting
    // on anything: 0 rows and not done means "wait on the descriptor".
    virtual ReadResult Read(unsigned char *records, uint32_t most) = 0;

    // Bytes the client library's whole result would hold for the rows read
    // so far; 0 when the source has no such result.
    virtual uint64_t ClientBytes() const {
        return 0;
    }
};

// How each column's values are written on screen, column by column.
inline std::vector<ShowKind> ColumnKinds(const Feed &feed) {
    std::vector<ShowKind> kinds;
    for (size_t c = 0; c < feed.layout().columns(); ++c) {
        kinds.push_back(feed.ColumnShow(c));
    }
    return kinds;
}

} // namespace browse

#endif // BROWSE_FEED_H
