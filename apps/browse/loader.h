// loader.h - one cache filled from a feed's load (record_load.h), a slice
// at a time without waiting on the feed; the values too long for their
// slots go to the load's store of long values, through the same module.
//
// Everything runs on the event loop's one thread, so no read overlaps a
// store: a slice stores, then the screen reads, then the next slice.
#ifndef BROWSE_LOADER_H
#define BROWSE_LOADER_H

#include <cstdint>
#include <exception>
#include <memory>
#include <string>

#include "cache.h"
#include "errors.h"
#include "feed.h"
#include "format.h"
#include "module_loader.h"
#include "record_load.h"

namespace browse {

// How long one slice of the load stores rows: it ends within half a 60 Hz
// frame, so keys and the screen keep up while loading.
constexpr double kSliceSeconds = 0.008;
// The slice before the first screen: its first batches, so the first frame
// follows them rather than a whole slice and the widths of every row it
// stored.
constexpr double kFirstSliceSeconds = 0.0005;

// Reads the feed's first batch of `batchRows` rows (waiting for it) and
// lays out its records, the rows' bytes claimed from this process's
// budget.  Throws hostside::DatabaseError when the query fails first.
std::unique_ptr<hostside::RecordLoad> LoadOf(const hostside::LoadedModule &module, Feed &feed,
                                             uint32_t batchRows);

// How a load ended: at the result's end, at the user's request, or stopped
// short by a failure or a refusal (the rows stored before it stay).
enum class LoadOutcome { Loading, Complete, Cancelled, Stopped };

class Loader {
public:
    // Makes the cache (Init with the load's row size).  Throws
    // hostside::RunFailed when Init fails and CacheFull when it is refused
    // memory.
    Loader(const hostside::LoadedModule &module, std::unique_ptr<hostside::RecordLoad> load,
           uint32_t chunkHint);

    // Stores rows for about `seconds`: returns sooner when the feed has to
    // wait for its descriptor or the load ends.
    void Slice(double seconds);
    // Stores the next batch of at most `most` rows, waiting for the feed
    // until a row comes or the result ends: a load driven by row counts
    // rather than the clock (a key script's), whose every step stores the
    // same rows on every run.
    void Fill(uint32_t most);

    bool loading() const {
        return outcome_ == LoadOutcome::Loading;
    }
    // True while the feed waits on its descriptor for more rows.
    bool waiting() const {
        return waiting_;
    }
    // Stops the load on the user's request (the query itself is cancelled
    // by the caller, see cancel.h): what is stored stays browsable.  A
    // load already stopped by the query's failure counts as cancelled (the
    // query gave up at the request before the loop saw it); a complete one
    // stays complete.
    void Cancel();
    LoadOutcome outcome() const {
        return outcome_;
    }
    // Whether the load stopped before the result's end (cancelled or
    // stopped).
    bool cut() const {
        return outcome_ == LoadOutcome::Cancelled || outcome_ == LoadOutcome::Stopped;
    }
    // Why the load stopped before the result's end: "cancelled", or the
    // failure's message; empty while loading or when complete.
    const std::string &message() const {
        return message_;
    }
    // The status the program exits with for this load: 0 while loading,
    // complete or cancelled (the user's choice, not a failure), else by the
    // stop's class (errors.h).
    int exitStatus() const {
        return status_;
    }
    uint32_t rows() {
        return cache_->LastRow();
    }
    // The cache, for readers of their own (result_rows.h).
    const RowCache &cache() const {
        return *cache_->handle();
    }
    const hostside::SlotLayout &layout() const {
        return load_->layout();
    }
    // The store of long values, for readers of the records (ResultRows).
    const hostside::LongValueStore &longs() const {
        return load_->longs();
    }
    // The load's memory budget, which what the browser keeps beside the
    // rows is claimed from as well.
    hostside::MemoryBudget &budget() {
        return load_->budget();
    }
    // Rows a second since the load began, until its end.
    double Rate();
    double LoadSeconds() const {
        return loadSeconds_;
    }
    // Bytes the cache holds: the host library's count of its blocks and
    // records when it gives counts, else the rows' bytes.
    uint64_t CacheBytes();

    // Terminates both caches (nothing may be read after it); returns the final line: what is
    // outstanding, by the host library's counts.  `clean` is false when anything is.
    std::string Terminate(bool &clean);

private:
    // One batch pulled and stored; returns its rows (0 when it waits, ends
    // or fails).
    uint32_t Take(uint32_t most, hostside::Pull how);
    void Store(const hostside::Batch &batch);
    void Stop(LoadOutcome outcome, std::string message, int status);
    void Stopped(const std::exception &error);

    const hostside::HostControls &controls_;
    HostsvcCounts before_{};
    std::unique_ptr<hostside::RecordLoad> load_;
    std::unique_ptr<hostside::Cache> cache_;
    hostside::Stopwatch watch_;
    double loadSeconds_ = 0.0;
    bool waiting_ = false;
    LoadOutcome outcome_ = LoadOutcome::Loading;
    std::string message_;
    int status_ = hostside::kExitOk;
};

} // namespace browse

#endif // BROWSE_LOADER_H
