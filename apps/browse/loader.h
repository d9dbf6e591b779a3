// loader.h - one cache filled from a feed, a slice at a time, and read back
// through the host-side reader; the values too long for their slots go to
// a second cache, the store of long values, through the same module.
//
// Everything runs on the event loop's one thread, so no read overlaps a
// store: a slice stores, then the screen reads, then the next slice.
#ifndef BROWSE_LOADER_H
#define BROWSE_LOADER_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cache.h"
#include "feed.h"
#include "format.h"
#include "long_values.h"
#include "memory_budget.h"
#include "module_loader.h"

namespace browse {

// How long one slice of the load stores rows: it ends within half a 60 Hz
// frame, so keys and the screen keep up while loading.
constexpr double kSliceSeconds = 0.008;

class Loader {
public:
    // Makes the cache (Init with the feed's row size) and the budget the
    // rows are claimed from.  Throws hostside::RunFailed when Init fails
    // and CacheFull when it is refused memory.
    Loader(const hostside::LoadedModule &module, Feed &feed, uint32_t chunkHint,
           uint32_t batchRows);

    // Stores rows for about `seconds`: returns sooner when the feed has to
    // wait for its descriptor or the load ends.
    void Slice(double seconds);

    bool loading() const {
        return loading_;
    }
    // True while the feed waits on its descriptor for more rows.
    bool waiting() const {
        return waiting_;
    }
    // Stops the load on the user's request (the query itself is cancelled
    // by the caller, see cancel.h): what is stored stays browsable, and
    // error() says "cancelled".  A load already ended stays as it ended.
    void Cancel();
    // Whether Cancel stopped the load, or the query gave up at the request.
    bool cancelled() const {
        return cancelled_;
    }
    // Why the load stopped before the result's end; empty when it did not.
    const std::string &error() const {
        return error_;
    }
    uint32_t rows() {
        return cache_->LastRow();
    }
    // The cache, for readers of their own (result_rows.h).
    const RowCache &cache() const {
        return *cache_->handle();
    }
    // Rows a second since the load began, until its end.
    double Rate();
    double LoadSeconds() const {
        return loadSeconds_;
    }
    // Bytes the cache holds: the host library's count of its blocks and
    // records when it gives counts, else the rows' bytes.
    uint64_t CacheBytes();
    // Calls use(n, row) for the stored rows from `first` on, at most
    // `count` of them, in order: a cursor on the host-side reader, whose
    // index is first extended over the chunks stored since the last call.
    template <typename Use> void ForRows(uint32_t first, uint32_t count, Use use) {
        Sync();
        RowCursor cursor;
        uint32_t done = 0;
        for (const unsigned char *row = RowCursorSeek(&cursor, &reader_, first);
             row != nullptr && done < count; row = RowCursorNext(&cursor), ++done) {
            use(cursor.row, row);
        }
    }

    // Reads a record back into whole values, long ones read into a scratch
    // buffer: the values are valid until the next call.  False when the
    // record is not one the feed packed.
    bool Unpack(const unsigned char *record, std::vector<hostside::Value> &values) {
        return feed_.layout().Unpack(record, values, longReader_, scratch_);
    }
    // The store of long values, for readers of the records (ResultRows).
    const hostside::LongValueStore &longs() const {
        return longs_;
    }

    // Terminates both caches (nothing may be read after it); returns the final line: what is
    // outstanding, by the host library's counts.  `clean` is false when anything is.
    std::string Terminate(bool &clean);

private:
    void Store(uint32_t count);
    void Sync();
    void Stop(std::string error);

    const hostside::HostControls &controls_;
    Feed &feed_;
    uint32_t batchRows_;
    std::vector<unsigned char> batch_;
    HostsvcCounts before_{};
    hostside::MemoryBudget budget_;
    hostside::LongValueStore longs_;
    hostside::LongValueReader longReader_{longs_};
    std::vector<unsigned char> scratch_; // long values Unpack read
    std::unique_ptr<hostside::Cache> cache_;
    RowReader reader_{};
    std::vector<void *> blocks_; // the reader's index: a chunk's block per entry
    hostside::Stopwatch watch_;
    double loadSeconds_ = 0.0;
    bool loading_ = true;
    bool waiting_ = false;
    bool cancelled_ = false;
    std::string error_;
};

} // namespace browse

#endif // BROWSE_LOADER_H
