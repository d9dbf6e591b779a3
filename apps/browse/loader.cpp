// loader.cpp - slices of stores, the cache's bytes, the final count.
#include "loader.h"

#include <algorithm>
#include <string>
#include <utility>

#include "memory_budget.h"

namespace browse {

std::unique_ptr<hostside::RecordLoad> LoadOf(const hostside::LoadedModule &module, Feed &feed,
                                             uint32_t batchRows) {
    return std::make_unique<hostside::RecordLoad>(
        feed, module.exports(), hostside::MemoryBudget::ForThisProcess(), batchRows);
}

// Takes the host's counts before the cache is made, so CacheBytes() and Terminate() can report
// differences from them; whatever the host already held is left out.
Loader::Loader(const hostside::LoadedModule &module, std::unique_ptr<hostside::RecordLoad> load,
               uint32_t chunkHint)
    : controls_(module.controls()), before_(hostside::CountsOf(controls_)), load_(std::move(load)) {
    cache_ = std::make_unique<hostside::Cache>(module.exports(), load_->recordSize(), chunkHint);
    load_->CountChunks(*cache_->handle());
}

void Loader::Slice(double seconds) {
    const hostside::Stopwatch slice;
    waiting_ = false;
    // The clock is read only between batches, so a slice can run past `seconds` by as long as one
    // batch takes.
    while (loading() && !waiting_ && slice.Seconds() < seconds) {
        // Take() also returns 0 when the load ends or fails, so loading() is asked after it: only
        // a load still open with no rows is waiting.
        waiting_ = Take(load_->batchRows(), hostside::Pull::NoWait) == 0 && loading();
    }
}

void Loader::Fill(uint32_t most) {
    waiting_ = false;
    if (loading() && most > 0) {
        (void)Take(std::min(most, load_->batchRows()), hostside::Pull::Block);
    }
}

uint32_t Loader::Take(uint32_t most, hostside::Pull how) {
    try {
        const hostside::Batch batch = load_->Next(most, how);
        Store(batch);
        // The last batch can carry rows as well as the end, so it is stored first. Storing may
        // itself stop the load, and without the second loading() test Complete would overwrite
        // that Stopped outcome and its message.
        if (batch.ended && loading()) {
            Stop(LoadOutcome::Complete, std::string(), hostside::kExitOk);
        }
        return batch.rows;
    } catch (const hostside::DatabaseError &e) {
        Stopped(e);
    } catch (const hostside::CacheFull &e) {
        Stopped(e);
    }
    return 0;
}

// One AppendRow per batch.  A refused one stops the load; the rows stored
// before it (whole chunks of the batch included) stay browsable.
void Loader::Store(const hostside::Batch &batch) {
    if (batch.rows == 0 || !loading()) {
        return;
    }
    try {
        cache_->Append(batch.records, batch.rows);
    } catch (const hostside::CacheFull &e) {
        Stopped(e);
    } catch (const hostside::RunFailed &e) {
        Stopped(e);
    }
}

void Loader::Stopped(const std::exception &error) {
    Stop(LoadOutcome::Stopped, error.what(), hostside::ExitStatusOf(error));
}

void Loader::Stop(LoadOutcome outcome, std::string message, int status) {
    outcome_ = outcome;
    status_ = status;
    waiting_ = false;
    // Freezes the time, so Rate() stays at the load's own speed instead of falling while the user
    // browses.
    loadSeconds_ = watch_.Seconds();
    message_ = std::move(message);
}

void Loader::Cancel() {
    if (loading()) {
        Stop(LoadOutcome::Cancelled, "cancelled", hostside::kExitOk);
    } else if (outcome_ == LoadOutcome::Stopped) {
        // Only the outcome and status change; message_ keeps the failure's text.
        outcome_ = LoadOutcome::Cancelled; // the query stopped at the request first
        status_ = hostside::kExitOk;
    }
}

double Loader::Rate() {
    const double seconds = loading() ? watch_.Seconds() : loadSeconds_;
    return seconds > 0.0 ? rows() / seconds : 0.0;
}

uint64_t Loader::CacheBytes() {
    if (!controls_.present()) {
        // Widened before multiplying: 5,000,000 rows of 1,000 bytes pass what 32 bits hold.
        return uint64_t{rows()} * cache_->rowSize();
    }
    const HostsvcCounts now = hostside::CountsOf(controls_);
    return now.blockBytes - before_.blockBytes + now.recordBytes - before_.recordBytes;
}

// After success cache_ is null, so rows(), cache(), Rate() and CacheBytes() must not be called
// again; after a failure it is kept.
std::string Loader::Terminate(bool &clean) {
    try {
        cache_->Terminate();
        load_->longs().Terminate();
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
    // Clean means back at the constructor's counts: 3 blocks before and 5 now leaves 2
    // outstanding, and RunMeasured() then returns kExitFault whatever the load's own status.
    clean = records == 0 && blocks == 0;
    return "cache terminated: " + hostside::Thousands(records) + " records, " +
           hostside::Thousands(blocks) + " blocks outstanding" + (clean ? ", nothing left" : "");
}

} // namespace browse
