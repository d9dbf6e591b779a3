// stores.cpp - filling each subject with rows.
//
//   first    from nothing: the subject is created, filled and timed; its
//            teardown is not timed; memory counters as memory.h says
//   refill   a subject already filled once is emptied (Reset, clear) and
//            filled again
// Ops: insert (one row a call, for the limit one memcpy a row), append1,
// append64, append4096 (blocks of that many rows).
#include <cstring>
#include <vector>

#include "harness.h"
#include "memory.h"
#include "standin_control.h"

namespace rowcache_bench {
namespace {

// ---- the module ------------------------------------------------------------

void FirstFillModule(benchmark::State &state, StoreCase c) {
    const Source &source = SourceFor(c.rowSize);
    HostsvcCounts before{};
    // Both counts are overwritten in each iteration, so the memory counters set after the loop
    // describe the last fill.
    HostsvcCounts after{};
    for (auto _ : state) {
        RowCache *cache = nullptr;
        hostsvc_clear_totals();
        hostsvc_counts(&before);
        state.SetIterationTime(Timed([&] {
            cache = NewCache(c.rowSize, c.hint);
            StoreModule(cache, source, c.rows, c.block);
        }));
        // Read before DropCache, so that the counts show the cache while it is full and not after
        // its memory has gone back.
        hostsvc_counts(&after);
        DropCache(cache);
    }
    SetRowCounters(state, c.rows, c.rowSize);
    SetHostMemoryCounters(state, before, after, DataBytes(c));
}

void RefillModule(benchmark::State &state, StoreCase c) {
    const Source &source = SourceFor(c.rowSize);
    RowCache *cache = NewCache(c.rowSize, c.hint);
    // This untimed fill gives the first timed Reset a full cache to empty; later iterations find
    // the rows of the one before.
    StoreModule(cache, source, c.rows, c.block);
    for (auto _ : state) {
        state.SetIterationTime(Timed([&] {
            Reset(cache);
            StoreModule(cache, source, c.rows, c.block);
        }));
    }
    DropCache(cache);
    SetRowCounters(state, c.rows, c.rowSize);
}

// ---- the limit: memcpy into one buffer --------------------------------------

void FirstFillLimit(benchmark::State &state, StoreCase c) {
    const Source &source = SourceFor(c.rowSize);
    // Widened before multiplying: 10,000,000 rows of 1000 bytes make 10,000,000,000, which does
    // not fit in 32 bits.
    const size_t bytes = static_cast<size_t>(c.rows) * c.rowSize;
    for (auto _ : state) {
        Mapping buffer;
        state.SetIterationTime(Timed([&] {
            // The buffer is mapped inside the timed part, so a first fill pays for obtaining its
            // memory; RefillLimit maps and writes its buffer before the loop instead.
            buffer = MapFresh(bytes);
            CopyFlat(buffer.address, source, c.rows, c.block);
        }));
        Unmap(buffer);
    }
    SetRowCounters(state, c.rows, c.rowSize);
    SetFlatMemoryCounters(state, bytes, DataBytes(c));
}

void RefillLimit(benchmark::State &state, StoreCase c) {
    const Source &source = SourceFor(c.rowSize);
    const Mapping buffer = MapFresh(static_cast<size_t>(c.rows) * c.rowSize);
    CopyFlat(buffer.address, source, c.rows, c.block);
    for (auto _ : state) {
        state.SetIterationTime(Timed([&] { CopyFlat(buffer.address, source, c.rows, c.block); }));
    }
    Unmap(buffer);
    SetRowCounters(state, c.rows, c.rowSize);
}

// ---- the stand-in's blocks without the module -------------------------------

// The module's fills with the module taken out: rows copied by plain memcpy
// into blocks of the module's chunk size, split at the same boundaries.
// blocks[k] is reused when present (a refill), else obtained from the
// stand-in as rows spill into it (a first fill).
void CopyIntoBlocks(std::vector<void *> &blocks, const ChunkShape &chunk, const Source &source,
                    uint32_t rows, uint32_t block) {
    const uint32_t rowSize = Opaque(source.rowSize);
    // These three variables outlive a single callback from Feed: a call that ends inside a block
    // leaves its place here, and the next call goes on from it. Starting with no room makes the
    // first row fetch a block.
    size_t next = 0;
    std::byte *at = nullptr;
    uint32_t room = 0;
    // An insert case has block 0, which is fed here as one row a call, the same as append1.
    Feed(source, rows, block == 0 ? 1 : block, [&](const std::byte *first, uint32_t count) {
        // Splits one call at block boundaries. With 40 rows to a block, a call of 64 stores 40,
        // moves to the next block and stores 24, leaving room for 16; the next call of 64 begins
        // with those 16.
        while (count != 0) {
            // Tested only while rows are waiting, so rows that end exactly at a boundary obtain no
            // extra block: 80 rows at 40 a block take two.
            if (room == 0) {
                if (next == blocks.size()) {
                    void *obtained = nullptr;
                    if (ssmem_valloc(&obtained, chunk.chunkBytes) == 0) {
                        Fail("the stand-in refused a block");
                    }
                    blocks.push_back(obtained);
                }
                at = static_cast<std::byte *>(blocks[next++]);
                room = chunk.rowsPerChunk;
            }
            // Neither count nor room is 0 here, so at least one row is stored and the loop always
            // advances.
            const uint32_t stored = std::min(count, room);
            const size_t bytes = static_cast<size_t>(stored) * rowSize;
            std::memcpy(at, first, bytes);
            at += bytes;
            first += bytes;
            room -= stored;
            count -= stored;
        }
    });
    Keep(blocks);
}

// Blocks go back with the same size they were obtained with, so the caller must pass the chunk
// shape used for the fill. Clearing the vector makes the next CopyIntoBlocks obtain new blocks,
// while the vector keeps its capacity.
void ReleaseBlocks(std::vector<void *> &blocks, const ChunkShape &chunk) {
    for (void *block : blocks) {
        ssmem_vfree(block, chunk.chunkBytes);
    }
    blocks.clear();
}

void FirstFillStandin(benchmark::State &state, StoreCase c) {
    const Source &source = SourceFor(c.rowSize);
    const ChunkShape chunk = ChunkShapeFor(c.rowSize, c.hint);
    std::vector<void *> blocks;
    // Reserved so that growing the vector stays out of the timing. The extra one covers a partly
    // filled last block: 100 rows at 40 a block give 2 + 1 = 3.
    blocks.reserve(c.rows / chunk.rowsPerChunk + 1);
    for (auto _ : state) {
        state.SetIterationTime(
            Timed([&] { CopyIntoBlocks(blocks, chunk, source, c.rows, c.block); }));
        ReleaseBlocks(blocks, chunk);
    }
    SetRowCounters(state, c.rows, c.rowSize);
}

void RefillStandin(benchmark::State &state, StoreCase c) {
    const Source &source = SourceFor(c.rowSize);
    const ChunkShape chunk = ChunkShapeFor(c.rowSize, c.hint);
    std::vector<void *> blocks;
    CopyIntoBlocks(blocks, chunk, source, c.rows, c.block);
    for (auto _ : state) {
        state.SetIterationTime(
            Timed([&] { CopyIntoBlocks(blocks, chunk, source, c.rows, c.block); }));
    }
    ReleaseBlocks(blocks, chunk);
    SetRowCounters(state, c.rows, c.rowSize);
}

// ---- the containers ---------------------------------------------------------

template <class Container> void FirstFillContainer(benchmark::State &state, StoreCase c) {
    const Source &source = SourceFor(c.rowSize);
    size_t asked = 0;
    size_t held = 0;
    for (auto _ : state) {
        ReturnFreedHeap();
        Container rows;
        // Both readings follow the container's construction, so the differences cover only the
        // fill.
        const size_t askedBefore = HeapAsked();
        const size_t returnedBefore = HeapReturned();
        state.SetIterationTime(Timed([&] {
            PushRows(rows, source, c.rows);
            Keep(rows);
        }));
        asked = HeapAsked() - askedBefore;
        // What was asked for less what was given back during the fill. A vector growing through
        // 100, 200 and 400 bytes asks for 700, returns 300 and holds 400.
        held = asked - (HeapReturned() - returnedBefore);
    }
    SetRowCounters(state, c.rows, c.rowSize);
    SetHeapCounters(state, asked, held, DataBytes(c));
}

template <class Container> void RefillContainer(benchmark::State &state, StoreCase c) {
    const Source &source = SourceFor(c.rowSize);
    Container rows;
    PushRows(rows, source, c.rows);
    for (auto _ : state) {
        state.SetIterationTime(Timed([&] {
            // A vector keeps its capacity through clear, so its refill needs no new memory for the
            // same rows.
            rows.clear();
            PushRows(rows, source, c.rows);
            Keep(rows);
        }));
    }
    SetRowCounters(state, c.rows, c.rowSize);
}

// ---- registration ---------------------------------------------------------------

using StoreRun = void (*)(benchmark::State &, StoreCase);

struct StoreOp {
    const char *name;
    // Rows in one call; 0 marks insert, which keeps it apart from append1 when RegisterStores
    // chooses the subjects.
    uint32_t block;
};
constexpr StoreOp kStoreOps[] = {
    {"insert", 0}, {"append1", 1}, {"append64", 64}, {"append4096", 4096}};

// With manual time the library uses only what SetIterationTime reports, so every runner registered
// here must call it once in each iteration.
void AddManual(const std::string &name, StoreRun run, StoreCase c) {
    benchmark::RegisterBenchmark(name.c_str(), run, c)->UseManualTime();
}

template <class Container> StoreRun FillOf(bool refill) {
    return refill ? RefillContainer<Container> : FirstFillContainer<Container>;
}

// The deque's row type has its size fixed at compile time, so the run-time size picks an
// instantiation. A new row size needs its own case, since the default stores 1000-byte rows.
StoreRun DequeFill(uint32_t rowSize, bool refill) {
    switch (rowSize) {
    case 16:
        return FillOf<std::deque<Row<16>>>(refill);
    case 100:
        return FillOf<std::deque<Row<100>>>(refill);
    default:
        return FillOf<std::deque<Row<1000>>>(refill);
    }
}

} // namespace

void RegisterStores(uint32_t rowSize, uint32_t rows) {
    for (const bool refill : {false, true}) {
        const Kind kind = refill ? Kind::Refill : Kind::First;
        const auto add = [&](Subject subject, const char *op, StoreRun run, uint32_t block) {
            AddManual(Name(kind, op, SubjectName(subject), rowSize, rows), run,
                      StoreCase{rowSize, rows, block, HintOf(subject)});
        };
        for (const StoreOp &op : kStoreOps) {
            for (const Subject subject : {Subject::ModuleH0, Subject::ModuleH512}) {
                add(subject, op.name, refill ? RefillModule : FirstFillModule, op.block);
            }
            if (op.block != 1) { // the limit copies a row at a time for insert and append1
                add(Subject::Limit, op.name, refill ? RefillLimit : FirstFillLimit, op.block);
            }
            // append1 is left out because CopyIntoBlocks would run it exactly as insert.
            if (op.block == 0 || op.block == kSourceRows) {
                for (const Subject subject : {Subject::StandinH0, Subject::StandinH512}) {
                    add(subject, op.name, refill ? RefillStandin : FirstFillStandin, op.block);
                }
            }
        }
        // PushRows takes no block size, so the containers are registered once per kind, outside
        // the loop over the ops. The vector holds plain bytes and needs no choice by row size.
        add(Subject::Vector, "insert", FillOf<std::vector<std::byte>>(refill), 0);
        add(Subject::Deque, "insert", DequeFill(rowSize, refill), 0);
    }
}

} // namespace rowcache_bench
