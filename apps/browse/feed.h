// feed.h - where the browser's rows come from: a query's result as a
// stream the load (record_load.h) pulls rows from without waiting, so that
// the event loop can draw and read keys between slices; and what the
// screen shows of its columns.
#ifndef BROWSE_FEED_H
#define BROWSE_FEED_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "cells.h"
#include "record_load.h"

namespace browse {

class Feed : public hostside::RowStream {
public:
    virtual size_t columns() const = 0;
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

    // Bytes the client library's whole result would hold for the rows read
    // so far; 0 when the source has no such result.
    virtual uint64_t ClientBytes() const {
        return 0;
    }
};

// How each column's values are written on screen, column by column.
inline std::vector<ShowKind> ColumnKinds(const Feed &feed) {
    std::vector<ShowKind> kinds;
    for (size_t c = 0; c < feed.columns(); ++c) {
        kinds.push_back(feed.ColumnShow(c));
    }
    return kinds;
}

} // namespace browse

#endif // BROWSE_FEED_H
