// reads.cpp - reading and updating rows one call at a time.
//
//   get-seq, get-rand, update-rand
//            min(N, 16384) row numbers, ascending and evenly spaced, or at
//            random (a permutation of all rows when N is smaller)
//   chunk1   get-rand over the rows of the module's first chunk only
//   last     GetRow of the last row, 256 times
// Ops: get, update.  Every read takes the first 8 bytes of its row.
#include <cstring>
#include <utility>
#include <vector>

#include "harness.h"

namespace rowcache_bench {
namespace {

// The data set and the row numbers are ready before the state loop starts the clock, and the
// subject is chosen outside it, so only the reads are timed. DatasetFor hands back the held data
// set when subject, row size and row count match, so a repeated call does not fill again.
template <uint32_t S>
void Read(benchmark::State &state, Subject subject, Access access, uint32_t rows) {
    Dataset &data = DatasetFor<S>(subject, rows);
    const std::vector<uint32_t> numbers = RowNumbers(access, rows);
    uint64_t sum = 0;
    if (subject == Subject::Limit) {
        const std::byte *base = data.flat.data();
        for (auto _ : state) {
            for (const uint32_t n : numbers) {
                // Row numbers start at 1: row 3 of 100 bytes begins at byte 200.
                sum += Load64(base + static_cast<size_t>(n - 1) * S);
            }
            // Every loaded word goes into sum, so keeping sum alive keeps the loads.
            Keep(sum);
        }
    } else if (subject == Subject::Deque) {
        const std::deque<Row<S>> &deque = DequeOf<S>(data);
        for (auto _ : state) {
            for (const uint32_t n : numbers) {
                sum += Load64(deque[n - 1].data());
            }
            Keep(sum);
        }
    } else if (subject == Subject::CallFloorH0 || subject == Subject::CallFloorH512) {
        // Addresses are computed from the head chunk alone, so rows must not exceed that chunk's
        // row count. RegisterFirstChunk ensures this by passing rowsPerChunk.
        const auto *base = static_cast<const std::byte *>(data.cache->head->data);
        for (auto _ : state) {
            for (const uint32_t n : numbers) {
                // The result is checked as GetRow's is below, so that both loops pay for a call
                // and a test per row.
                if (Hint() != 1) {
                    Fail("Hint");
                }
                sum += Load64(base + static_cast<size_t>(n - 1) * S);
            }
            Keep(sum);
        }
    } else {
        RowCache *cache = data.cache;
        ErrorRecord record{};
        for (auto _ : state) {
            for (const uint32_t n : numbers) {
                void *at = nullptr;
                if (GetRow(cache, &record, &at, n) != 1) {
                    Fail(record.message);
                }
                sum += Load64(at);
            }
            Keep(sum);
        }
    }
    // The count is that of the lookups, not of the data set: with 1000000 rows an iteration still
    // handles 16384, and with Access::Last 256.
    SetRowCounters(state, static_cast<uint32_t>(numbers.size()), S);
}

// Rows are overwritten in place in the held data set. Their number and size do not change, so a
// later case may go on using it, but must not expect the rows in their source order.
template <uint32_t S> void Update(benchmark::State &state, Subject subject, uint32_t rows) {
    Dataset &data = DatasetFor<S>(subject, rows);
    const std::vector<uint32_t> numbers = RowNumbers(Access::Random, rows);
    const Source &source = SourceFor(S);
    if (subject == Subject::Limit) {
        std::byte *base = data.flat.data();
        const uint32_t rowSize = Opaque(S);
        for (auto _ : state) {
            // Starting again at 0 makes each iteration write the same source rows to the same
            // places. Row() wraps after 4096, so 16384 updates use each source row four times.
            uint32_t i = 0;
            for (const uint32_t n : numbers) {
                std::memcpy(base + static_cast<size_t>(n - 1) * rowSize, source.Row(i++), rowSize);
            }
            // The data set is not a scalar, so Keep passes its address, and the memory clobber
            // keeps the writes from being dropped.
            Keep(data);
        }
    } else if (subject == Subject::Deque) {
        std::deque<Row<S>> &deque = DequeOf<S>(data);
        for (auto _ : state) {
            uint32_t i = 0;
            for (const uint32_t n : numbers) {
                // The length is a compile-time constant here, unlike the limit's, so the compiler
                // may expand the copy inline.
                std::memcpy(deque[n - 1].data(), source.Row(i++), S);
            }
            Keep(data);
        }
    } else {
        RowCache *cache = data.cache;
        ErrorRecord record{};
        for (auto _ : state) {
            uint32_t i = 0;
            for (const uint32_t n : numbers) {
                if (UpdateRow(cache, &record, n, source.Row(i++), S) != 1) {
                    Fail(record.message);
                }
            }
            Keep(data);
        }
    }
    SetRowCounters(state, static_cast<uint32_t>(numbers.size()), S);
}

// The row numbers a read kind takes.
Access AccessOf(Kind kind) {
    switch (kind) {
    case Kind::GetSeq:
        return Access::Sequential;
    case Kind::Last:
        return Access::Last;
    // Of the kinds that RegisterRead sends here, this covers get-rand; chunk1 passes
    // Access::Random itself.
    default:
        return Access::Random;
    }
}

// The arguments after the function are stored and passed to it behind the state on each run.
template <uint32_t S> void RegisterRead(Kind kind, uint32_t rows, Subject subject) {
    if (kind == Kind::UpdateRand) {
        benchmark::RegisterBenchmark(Name(kind, "update", SubjectName(subject), S, rows).c_str(),
                                     Update<S>, subject, rows);
    } else {
        benchmark::RegisterBenchmark(Name(kind, "get", SubjectName(subject), S, rows).c_str(),
                                     Read<S>, subject, AccessOf(kind), rows);
    }
}

template <uint32_t S> void RegisterReadsOf(uint32_t rows) {
    // Cases run in the order they are registered. With the subject in the outer loop, its three
    // kinds follow one another and share one filling; swapping the loops would refill for every
    // case.
    for (const Subject subject :
         {Subject::ModuleH0, Subject::ModuleH512, Subject::Limit, Subject::Deque}) {
        for (const Kind kind : {Kind::GetSeq, Kind::GetRand, Kind::UpdateRand}) {
            RegisterRead<S>(kind, rows, subject);
        }
    }
}

// GetRow over the first chunk in scattered order, against the same rows in
// a deque and in one buffer.
template <uint32_t S> void RegisterFirstChunk() {
    for (const auto &[module, floor] : {std::pair{Subject::ModuleH0, Subject::CallFloorH0},
                                        std::pair{Subject::ModuleH512, Subject::CallFloorH512}}) {
        // This makes and drops an empty cache during registration to learn the row count. The
        // count depends on the hint, so the limit and the deque are registered once for each hint,
        // at that chunk's size.
        const uint32_t rows = ChunkShapeFor(S, HintOf(module)).rowsPerChunk;
        for (const Subject subject : {module, floor, Subject::Limit, Subject::Deque}) {
            benchmark::RegisterBenchmark(
                Name(Kind::Chunk1, "get", SubjectName(subject), S, rows).c_str(), Read<S>, subject,
                Access::Random, rows);
        }
    }
}

} // namespace

// Turns the run-time row size into the template argument. Any size other than 16 and 100 is run
// and named as 1000, so callers must pass only these three.
void RegisterReads(uint32_t rowSize, uint32_t rows) {
    switch (rowSize) {
    case 16:
        RegisterReadsOf<16>(rows);
        break;
    case 100:
        RegisterReadsOf<100>(rows);
        break;
    default:
        RegisterReadsOf<1000>(rows);
        break;
    }
}

void RegisterFirstChunks() {
    RegisterFirstChunk<16>();
    RegisterFirstChunk<100>();
    RegisterFirstChunk<1000>();
}

// The read path's growth with the row count: 1-2-5 steps.
void RegisterLastRows() {
    for (uint32_t decade = 10000; decade <= 10000000; decade *= 10) {
        for (const uint32_t step : {1U, 2U, 5U}) {
            const uint32_t rows = decade * step;
            // Only the last decade reaches this: 20000000 and 50000000 are skipped, which leaves
            // ten row counts from 10000 to 10000000.
            if (rows > 10000000) {
                continue;
            }
            // Neighbouring cases differ in subject or row count, so each one fills its own data
            // set, up to 1 GB of rows.
            RegisterRead<100>(Kind::Last, rows, Subject::ModuleH0);
            RegisterRead<100>(Kind::Last, rows, Subject::ModuleH512);
        }
    }
}

} // namespace rowcache_bench
