// harness.h - what every case of the benchmark program uses: the rows to
// store, timing, keeping results alive, the subjects' fills, the filled data
// sets that reads work on, and case names.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "rowcache.h"

namespace rowcache_bench {

using Clock = std::chrono::steady_clock;

constexpr uint32_t kLargeHint = 512 * 1024;
constexpr uint32_t kSourceRows = 4096; // the rows a host has at hand to store
constexpr uint32_t kLookups = 16384;   // row numbers read or written per iteration
constexpr uint32_t kLastRowReads = 256;

[[noreturn]] void Fail(const char *what);

template <class Work> double Timed(Work &&work) {
    const auto start = Clock::now();
    work();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

inline uint64_t Load64(const void *address) {
    uint64_t value = 0;
    std::memcpy(&value, address, sizeof value);
    return value;
}

// A row size the compiler cannot see, so that the limit copies with a real
// memcpy call of a run-time length, as a host that learns its row size late.
inline uint32_t Opaque(uint32_t value) {
    volatile uint32_t hidden = value;
    return hidden;
}

// Keeps a computed value, or the memory behind an address, alive.  Google
// Benchmark's DoNotOptimize offers GCC a memory alternative under which GCC
// may drop the very value it should keep, so the program uses its own.
template <class T> void Keep(const T &value) {
#if defined(__GNUC__)
    if constexpr (std::is_scalar_v<T>) {
        asm volatile("" : : "r"(value) : "memory");
    } else {
        asm volatile("" : : "r"(&value) : "memory");
    }
#else
    benchmark::DoNotOptimize(value);
#endif
}

// kSourceRows distinct rows of rowSize bytes, back to back.
struct Source {
    uint32_t rowSize = 0;
    std::vector<std::byte> bytes;

    const std::byte *Row(uint32_t index) const {
        return bytes.data() + static_cast<size_t>(index % kSourceRows) * rowSize;
    }
};

const Source &SourceFor(uint32_t rowSize);

// Hands the rows 0..rows-1 of the source to store(first, count) in blocks of
// `block` rows.  Blocks divide kSourceRows, so a block never wraps.
template <class Store>
void Feed(const Source &source, uint32_t rows, uint32_t block, Store &&store) {
    for (uint32_t done = 0; done < rows;) {
        const uint32_t count = std::min(block, rows - done);
        store(source.Row(done), count);
        done += count;
    }
}

// What a store case fills: rows of rowSize bytes, stored one at a time or in
// blocks, into a cache made with a chunk hint.
struct StoreCase {
    uint32_t rowSize;
    uint32_t rows;
    uint32_t block; // 0: one row a call (InsertRow), else rows per block
    uint32_t hint;
};

// The bytes of row data a case stores, the unit of its memory counters.
inline double DataBytes(const StoreCase &c) {
    return static_cast<double>(c.rows) * c.rowSize;
}

// Rows handled per iteration, and their count and bytes per second.
void SetRowCounters(benchmark::State &state, uint32_t rows, uint32_t rowSize);

// ---- the module ------------------------------------------------------------

RowCache *NewCache(uint32_t rowSize, uint32_t hint);
void DropCache(RowCache *cache);
// Stores the rows with InsertRow (block 0) or AppendRow in blocks.
void StoreModule(RowCache *cache, const Source &source, uint32_t rows, uint32_t block);

// The chunk the module uses for this row size and hint.
struct ChunkShape {
    uint32_t chunkBytes;
    uint32_t rowsPerChunk;
};
ChunkShape ChunkShapeFor(uint32_t rowSize, uint32_t hint);

// ---- the limit and the containers -------------------------------------------

// memcpy of the rows into one buffer, a block at a time.
void CopyFlat(std::byte *to, const Source &source, uint32_t rows, uint32_t block);

template <uint32_t S> using Row = std::array<std::byte, S>;

void PushRows(std::vector<std::byte> &rows, const Source &source, uint32_t count);

template <size_t S>
void PushRows(std::deque<std::array<std::byte, S>> &rows, const Source &source, uint32_t count) {
    Feed(source, count, 1, [&](const std::byte *first, uint32_t) {
        std::array<std::byte, S> row;
        std::memcpy(row.data(), first, S);
        rows.push_back(row);
    });
}

// ---- filled data sets for reads ---------------------------------------------

enum class Access { Sequential, Random, Last };

// The row numbers of one iteration: min(rows, kLookups) evenly spaced or at
// random (a permutation of all rows when there are fewer), or the last row
// kLastRowReads times.
std::vector<uint32_t> RowNumbers(Access access, uint32_t rows);

// ---- subjects and kinds of cases: the names, once ---------------------------

// What a case measures, named in kSubjects:
//   module.h0, module.h512  the row cache, chunk hint 0 and 512 KiB
//   standin.h0, standin.h512
//                           the stand-in host library's blocks, one
//                           ssmem_valloc per chunk of the module's size, filled
//                           by plain memcpy split where the module splits: the
//                           module's fills without the module
//   limit                   memcpy into one buffer of N*S bytes: mapped fresh
//                           for a first fill, already touched for a refill
//   vector                  std::vector<std::byte> growing by one row a push
//   deque                   std::deque of fixed-size rows
//   call-floor.h0, call-floor.h512
//                           what any export call costs a reader, measured on a
//                           module cache: a call of Hint (which does nothing)
//                           and the row's address computed in the caller, for
//                           the rows of the first chunk only
enum class Subject {
    ModuleH0,
    ModuleH512,
    StandinH0,
    StandinH512,
    Limit,
    Vector,
    Deque,
    CallFloorH0,
    CallFloorH512
};

struct SubjectEntry {
    Subject subject;
    const char *family; // the name before the hint
    const char *hint;   // "h0", "h512", or null for a subject without chunks
    uint32_t hintBytes; // the chunk size hint passed to Init
};
// In the order the report lists them.
inline constexpr SubjectEntry kSubjects[] = {
    {Subject::ModuleH0, "module", "h0", 0},
    {Subject::ModuleH512, "module", "h512", kLargeHint},
    {Subject::StandinH0, "standin", "h0", 0},
    {Subject::StandinH512, "standin", "h512", kLargeHint},
    {Subject::Limit, "limit", nullptr, 0},
    {Subject::Vector, "vector", nullptr, 0},
    {Subject::Deque, "deque", nullptr, 0},
    {Subject::CallFloorH0, "call-floor", "h0", 0},
    {Subject::CallFloorH512, "call-floor", "h512", kLargeHint},
};

// The kinds of cases, named in kKinds; `compared`: the kinds the report's
// comparison sets every subject of beside the others.
enum class Kind {
    First,      // a fill of fresh memory (stores.cpp)
    Refill,     // a fill of memory already touched (stores.cpp)
    GetSeq,     // reads.cpp: ascending, evenly spaced row numbers
    GetRand,    // reads.cpp: random row numbers
    UpdateRand, // reads.cpp: updates at random row numbers
    Chunk1,     // reads.cpp: random rows of the first chunk
    Last,       // reads.cpp: the last row
    ScanFwd,    // scans.cpp: every row, first to last
    ScanBack,   // scans.cpp: every row, last to first
    ReadRand,   // scans.cpp: many distinct rows at random
};

struct KindEntry {
    Kind kind;
    const char *name;
    bool compared;
};
inline constexpr KindEntry kKinds[] = {
    {Kind::First, "first", true},
    {Kind::Refill, "refill", true},
    {Kind::GetSeq, "get-seq", true},
    {Kind::GetRand, "get-rand", true},
    {Kind::UpdateRand, "update-rand", true},
    {Kind::Chunk1, "chunk1", false},
    {Kind::Last, "last", false},
    {Kind::ScanFwd, "scan-fwd", false},
    {Kind::ScanBack, "scan-back", false},
    {Kind::ReadRand, "read-rand", false},
};

// "module.h0", "limit": the subject's name in case names.
std::string SubjectName(Subject subject);
// A name of the same hint as `subject`'s: "getrow" and module.h512 give
// "getrow.h512".
std::string WithHint(const char *family, Subject subject);
// The chunk size hint of a subject with chunks, else 0.
uint32_t HintOf(Subject subject);
const char *KindName(Kind kind);
// The names for the report, through the results' context: "subjects" (all,
// in kSubjects' order) and "compared_kinds".
void AddNamesToContext();

// The filled subject that reads work on.  One lives at a time: a case for
// another subject or size drops it first, so a run holds one large data set.
struct Dataset {
    Subject subject{};
    uint32_t rowSize = 0;
    uint32_t rows = 0;
    RowCache *cache = nullptr;
    std::vector<std::byte> flat;
    std::deque<Row<16>> deque16;
    std::deque<Row<100>> deque100;
    std::deque<Row<1000>> deque1000;

    Dataset() = default;
    Dataset(const Dataset &) = delete;
    Dataset &operator=(const Dataset &) = delete;
    ~Dataset() {
        if (cache != nullptr) {
            DropCache(cache);
        }
    }
};

template <uint32_t S> std::deque<Row<S>> &DequeOf(Dataset &data) {
    if constexpr (S == 16) {
        return data.deque16;
    } else if constexpr (S == 100) {
        return data.deque100;
    } else {
        static_assert(S == 1000, "row sizes of the benchmark: 16, 100, 1000");
        return data.deque1000;
    }
}

std::unique_ptr<Dataset> &HeldDataset();

template <uint32_t S> Dataset &DatasetFor(Subject subject, uint32_t rows) {
    std::unique_ptr<Dataset> &held = HeldDataset();
    if (held && held->subject == subject && held->rowSize == S && held->rows == rows) {
        return *held;
    }
    held.reset();
    held = std::make_unique<Dataset>();
    held->subject = subject;
    held->rowSize = S;
    held->rows = rows;
    const Source &source = SourceFor(S);
    switch (subject) {
    case Subject::ModuleH0:
    case Subject::ModuleH512:
    case Subject::CallFloorH0:
    case Subject::CallFloorH512:
        held->cache = NewCache(S, HintOf(subject));
        StoreModule(held->cache, source, rows, kSourceRows);
        break;
    case Subject::Limit:
        held->flat.resize(static_cast<size_t>(rows) * S);
        CopyFlat(held->flat.data(), source, rows, kSourceRows);
        break;
    case Subject::Deque:
        PushRows(DequeOf<S>(*held), source, rows);
        break;
    case Subject::StandinH0:
    case Subject::StandinH512:
    case Subject::Vector:
        Fail("reads have no data set of this subject");
    }
    return *held;
}

// ---- case names and registration ---------------------------------------------

// <kind>/<op>/<subject>/<row bytes>/<rows>, as bench/report.py reads them.
std::string Name(Kind kind, const char *op, const std::string &subject, uint32_t rowSize,
                 uint32_t rows);

// stores.cpp: first fills and refills of every subject.
void RegisterStores(uint32_t rowSize, uint32_t rows);
// reads.cpp: get-seq, get-rand and update-rand of every subject.
void RegisterReads(uint32_t rowSize, uint32_t rows);
// reads.cpp: chunk1 of every row size.
void RegisterFirstChunks();
// reads.cpp: the last row at row counts in 1-2-5 steps.
void RegisterLastRows();
// scans.cpp: reading many rows.
void RegisterScans();

} // namespace rowcache_bench
