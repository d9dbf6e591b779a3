// loader.cpp - slices of stores, the cache's bytes, the final count.
#include "loader.h"

#include <algorithm>
#include <string>
#include <utility>

#include "vector_index.h"

namespace browse {

// Fills a cache from a feed in timed slices, then reports its size and what is left after
// termination. Slice has the feed pack rows into batch_, and Store appends them; any end of the
// load goes through Stop. The feed must already be opened, since its layout gives the row size for
// both batch and cache. before_ is counted before either cache is made, so later differences cover
// both. The reader starts without an index, so Sync must run before a cursor is used.
Loader::Loader(const hostside::LoadedModule &module, Feed &feed, uint32_t chunkHint,
               uint32_t batchRows)
    : controls_(module.controls()), feed_(feed), before_(hostside::CountsOf(controls_)),
      budget_(hostside::MemoryBudget::ForThisProcess()), longs_(module.exports()) {
    const uint64_t rowSize = feed.layout().recordSize();
    batchRows_ = hostside::BatchRows(batchRows, rowSize);
    batch_.resize(static_cast<size_t>(batchRows_ * rowSize));
    cache_ = std::make_unique<hostside::Cache>(module.exports(), static_cast<uint32_t>(rowSize),
                                               chunkHint);
    RowReaderInit(&reader_, cache_->handle(), nullptr, 0);
}

// Grows the index's array (a vector) to what the chain needs.
void Loader::Sync() {
    if (!hostside::IndexWhole(reader_, blocks_)) {
        throw hostside::RunFailed("no memory for the reader's index of " +
                                  std::to_string(RowReaderIndexAll(&reader_)) + " chunks");
    }
}

void Loader::Slice(double seconds) {
    const hostside::Stopwatch slice;
    waiting_ = false;
    // The clock is checked between batches, so a batch once begun is finished even if it overruns
    // `seconds`.
    while (loading_ && !waiting_ && slice.Seconds() < seconds) {
        ReadResult read = feed_.Read(batch_.data(), batchRows_, {longs_, budget_, rows()});
        Store(read.rows);
        waiting_ = read.rows == 0 && !read.done;
        // The last read may bring rows and the end together. If storing those rows failed, Store
        // has already stopped the load, and testing loading_ keeps its error from being
        // overwritten.
        if (read.done && loading_) {
            Stop(std::move(read.error));
        }
    }
}

// One AppendRow per batch.  A refused one stops the load; the rows stored
// before it (whole chunks of the batch included) stay browsable.
void Loader::Store(uint32_t count) {
    if (count == 0 || !loading_) {
        return;
    }
    try {
        cache_->Append(batch_.data(), count);
    } catch (const hostside::CacheFull &e) {
        Stop(e.what());
    } catch (const hostside::RunFailed &e) {
        Stop(e.what());
    }
}

// Callers check loading_ first, so the first reason and the load time stay fixed.
void Loader::Stop(std::string error) {
    loading_ = false;
    waiting_ = false;
    loadSeconds_ = watch_.Seconds();
    error_ = std::move(error);
}

void Loader::Cancel() {
    if (loading_) {
        Stop("cancelled");
        cancelled_ = true;
    } else if (!error_.empty()) {
        cancelled_ = true; // the query stopped at the request before the loop saw it
    }
}

double Loader::Rate() {
    const double seconds = loading_ ? watch_.Seconds() : loadSeconds_;
    return seconds > 0.0 ? rows() / seconds : 0.0;
}

uint64_t Loader::CacheBytes() {
    if (!controls_.present()) {
        // Without counts this covers the slots alone: 1,000 rows of 64 bytes give 64,000, whatever
        // the long values take.
        return uint64_t{rows()} * cache_->rowSize();
    }
    const HostsvcCounts now = hostside::CountsOf(controls_);
    return now.blockBytes - before_.blockBytes + now.recordBytes - before_.recordBytes;
}

// The counts are read after both caches are terminated, or their own blocks would show as
// outstanding. On success cache_ is gone, so rows() and cache() must not be called again.
std::string Loader::Terminate(bool &clean) {
    try {
        cache_->Terminate();
        longs_.Terminate();
    } catch (const hostside::RunFailed &e) {
        clean = false;
        return std::string("cache not terminated: ") + e.what();
    }
    cache_.reset();
    if (!controls_.present()) {
        clean = true;
        return "cache terminated (the host library keeps no counts to check it by)";
    }
    const HostsvcCounts after = hostside::CountsOf(controls_);
    const uint64_t records = after.records - before_.records;
    const uint64_t blocks = after.blocks - before_.blocks;
    clean = records == 0 && blocks == 0;
    return "cache terminated: " + hostside::Thousands(records) + " records, " +
           hostside::Thousands(blocks) + " blocks outstanding" + (clean ? ", nothing left" : "");
}

} // namespace browse
