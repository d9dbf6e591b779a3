// feed.h - where the browser's rows come from: a query's result, packed into
// records (record_format.h) a slice at a time, so that the event loop can
// draw and read keys between slices.
//
// The record layout comes from the result's column types and its first
// batch, read when the feed is opened: that batch is kept (its values
// copied) and packed first, so the result is read once, and the first
// screen comes once that batch has.
#ifndef BROWSE_FEED_H
#define BROWSE_FEED_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cells.h"
#include "memory_budget.h"
#include "record_format.h"
#include "result_source.h"
#include "value.h"

namespace browse {

// What one Read gave: rows packed, and whether the result ended, cleanly
// or with `error` (the rows packed before the failure are still good).
struct ReadResult {
    uint32_t rows = 0;
    bool done = false;
    std::string error;
};

// Where a feed's rows go besides their records: the long values' store, and
// the budget each row's bytes are claimed from before it is packed.
struct RowStore {
    hostside::LongValueStore &longs;
    hostside::MemoryBudget &budget;
    uint64_t stored; // rows stored before this Read
};

class Feed {
public:
    virtual ~Feed() = default;

    // The record layout, fixed once the first batch is read (Open): the
    // cache's row size must be known before Init.
    const hostside::SlotLayout &layout() const {
        return *layout_;
    }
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
    // on anything: 0 rows and not done means "wait on the descriptor".  The
    // first batch's rows come first.  A row the budget or the long values'
    // store refuses ends the result, with the refusal as its error.
    ReadResult Read(unsigned char *records, uint32_t most, RowStore store);

    // Bytes the client library's whole result would hold for the rows read
    // so far; 0 when the source has no such result.
    virtual uint64_t ClientBytes() const {
        return 0;
    }

protected:
    enum class Arrival { Row, Wait, End };

    // Reads the run's first batch, of `batchRows` rows (fewer when the
    // values are long: FirstRows::Full), waiting on the descriptor when it
    // must, and makes the layout from `shapes` and it.  A failure on the way
    // ends the result after the rows that came; one before any row throws.
    void Open(uint32_t batchRows, std::vector<hostside::ColumnShape> shapes);

    // Takes what has arrived, before rows are asked for.
    virtual void Receive() {}
    // The next row of the result, if it has come.  Throws
    // hostside::DatabaseError when the query fails.
    virtual Arrival NextRow(std::vector<hostside::Value> &row) = 0;
    // Called for each row packed, for ClientBytes.
    virtual void Counted(const std::vector<hostside::Value> & /*row*/) {}

private:
    void Pack(const std::vector<hostside::Value> &row, unsigned char *record, RowStore &store);
    void WaitForRows() const;

    std::unique_ptr<hostside::SlotLayout> layout_;
    hostside::FirstRows first_; // the first batch, until it is packed
    size_t handed_ = 0;         // of first_, the rows packed
    bool firstEnded_ = false;   // the result ended inside the first batch
    std::string firstError_;    // why, when it failed there
    std::vector<hostside::Value> values_;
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
