// rowcache_bench.cpp - the row cache against the limit and against what a
// host would use instead, measured side by side in one run.
//
// Subjects:
//   module.h0, module.h512  the row cache, chunk hint 0 and 512 KiB
//   limit                   memcpy into one buffer of N*S bytes: mapped fresh
//                           for a first fill, already touched for a refill
//   standin.h0, standin.h512
//                           the stand-in host library's blocks, one
//                           ssmem_valloc per chunk of the module's size, filled
//                           by plain memcpy split where the module splits: the
//                           module's fills without the module
//   vector                  std::vector<std::byte> growing by one row a push
//   deque                   std::deque of fixed-size rows
//
// Case names are <case>/<op>/<subject>/<row bytes>/<rows>:
//   first        from nothing: the subject is created, filled and timed;
//                its teardown is not timed
//   refill       a subject already filled once is emptied (Reset, clear) and
//                filled again
//   get-seq, get-rand, update-rand
//                min(N, 16384) row numbers, ascending and evenly spaced, or
//                at random (a permutation of all rows when N is smaller)
//   chunk1       get-rand over the rows of the module's first chunk only
//   last         GetRow of the last row, 256 times
//   op           insert (one row a call, for the limit one memcpy a row),
//                append1, append64, append4096 (blocks of that many rows),
//                get, update
// Counters: rows handled per iteration, and for first fills the bytes
// obtained per byte of row data: `obtained` asked of the host (module) or of
// operator new (containers) during the fill, `held` still held at its end,
// `mapped` the pages behind the stand-in's blocks or the limit's buffer.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <new>
#include <numeric>
#include <random>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "heap_count.h"
#include "rowcache.h"
#include "rowreader.h"
#include "standin_control.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint32_t kLargeHint = 512 * 1024;
constexpr uint32_t kSourceRows = 4096; // the rows a host has at hand to store
constexpr uint32_t kLookups = 16384;   // row numbers read or written per iteration
constexpr uint32_t kLastRowReads = 256;

[[noreturn]] void Fail(const char *what) {
    std::fprintf(stderr, "rowcache_bench: %s\n", what);
    std::abort();
}

template <class Work> double Timed(Work &&work) {
    const auto start = Clock::now();
    work();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

uint64_t Load64(const void *address) {
    uint64_t value = 0;
    std::memcpy(&value, address, sizeof value);
    return value;
}

// A row size the compiler cannot see, so that the limit copies with a real
// memcpy call of a run-time length, as a host that learns its row size late.
uint32_t Opaque(uint32_t value) {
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

const Source &SourceFor(uint32_t rowSize) {
    static std::map<uint32_t, Source> sources;
    Source &source = sources[rowSize];
    if (source.bytes.empty()) {
        source.rowSize = rowSize;
        source.bytes.resize(static_cast<size_t>(kSourceRows) * rowSize);
        std::mt19937 random(rowSize);
        for (std::byte &b : source.bytes) {
            b = static_cast<std::byte>(random());
        }
    }
    return source;
}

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

struct Mapping {
    std::byte *address = nullptr;
    size_t size = 0;
};

size_t PageBytes() {
#if defined(_WIN32)
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return info.dwPageSize;
#else
    return static_cast<size_t>(sysconf(_SC_PAGESIZE));
#endif
}

Mapping MapFresh(size_t size) {
#if defined(_WIN32)
    void *address = VirtualAlloc(nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    if (address == nullptr) {
        Fail("VirtualAlloc refused the limit's buffer");
    }
#else
    void *address = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (address == MAP_FAILED) {
        Fail("mmap refused the limit's buffer");
    }
#endif
    return Mapping{static_cast<std::byte *>(address), size};
}

void Unmap(const Mapping &mapping) {
#if defined(_WIN32)
    VirtualFree(mapping.address, 0, MEM_RELEASE);
#else
    munmap(mapping.address, mapping.size);
#endif
}

// ---- the module ------------------------------------------------------------

RowCache *NewCache(uint32_t rowSize, uint32_t hint) {
    void *handle = nullptr;
    ErrorRecord record{};
    if (Init(&handle, &record, rowSize, hint) != 1) {
        Fail(record.message);
    }
    return static_cast<RowCache *>(handle);
}

void DropCache(RowCache *cache) {
    ErrorRecord record{};
    if (Terminate(cache, &record) != 1) {
        Fail(record.message);
    }
}

// Stores the rows with InsertRow (block 0) or AppendRow in blocks.
void StoreModule(RowCache *cache, const Source &source, uint32_t rows, uint32_t block) {
    ErrorRecord record{};
    const uint32_t rowSize = source.rowSize;
    bool stored = true;
    if (block == 0) {
        Feed(source, rows, 1, [&](const std::byte *first, uint32_t) {
            stored &= InsertRow(cache, &record, first, rowSize) == 1;
        });
    } else {
        Feed(source, rows, block, [&](const std::byte *first, uint32_t count) {
            stored &= AppendRow(cache, &record, first, count * rowSize) == 1;
        });
    }
    if (!stored) {
        Fail(record.message);
    }
}

struct Shape {
    uint32_t rowSize;
    uint32_t rows;
    uint32_t block; // 0: one row a call (InsertRow), else rows per block
    uint32_t hint;
};

double RowBytes(const Shape &shape) {
    return static_cast<double>(shape.rows) * shape.rowSize;
}

void SetRowCounters(benchmark::State &state, const Shape &shape) {
    state.counters["rows"] = shape.rows;
    state.SetItemsProcessed(state.iterations() * shape.rows);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(shape.rows) * shape.rowSize);
}

void FirstFillModule(benchmark::State &state, Shape shape) {
    const Source &source = SourceFor(shape.rowSize);
    HostsvcCounts before{};
    HostsvcCounts after{};
    for (auto _ : state) {
        RowCache *cache = nullptr;
        hostsvc_clear_totals();
        hostsvc_counts(&before);
        state.SetIterationTime(Timed([&] {
            cache = NewCache(shape.rowSize, shape.hint);
            StoreModule(cache, source, shape.rows, shape.block);
        }));
        hostsvc_counts(&after);
        DropCache(cache);
    }
    SetRowCounters(state, shape);
    state.counters["obtained"] = static_cast<double>(after.bytesRequested) / RowBytes(shape);
    state.counters["held"] = static_cast<double>(after.blockBytes - before.blockBytes +
                                                 after.recordBytes - before.recordBytes) /
                             RowBytes(shape);
    state.counters["mapped"] =
        static_cast<double>(after.mappedBytes - before.mappedBytes) / RowBytes(shape);
}

void RefillModule(benchmark::State &state, Shape shape) {
    const Source &source = SourceFor(shape.rowSize);
    RowCache *cache = NewCache(shape.rowSize, shape.hint);
    StoreModule(cache, source, shape.rows, shape.block);
    for (auto _ : state) {
        state.SetIterationTime(Timed([&] {
            Reset(cache);
            StoreModule(cache, source, shape.rows, shape.block);
        }));
    }
    DropCache(cache);
    SetRowCounters(state, shape);
}

// ---- the limit: memcpy into one buffer --------------------------------------

void CopyFlat(std::byte *to, const Source &source, uint32_t rows, uint32_t block) {
    const uint32_t rowSize = Opaque(source.rowSize);
    size_t at = 0;
    Feed(source, rows, block == 0 ? 1 : block, [&](const std::byte *first, uint32_t count) {
        const size_t bytes = static_cast<size_t>(count) * rowSize;
        std::memcpy(to + at, first, bytes);
        at += bytes;
    });
    Keep(to);
}

void FirstFillLimit(benchmark::State &state, Shape shape) {
    const Source &source = SourceFor(shape.rowSize);
    const size_t bytes = static_cast<size_t>(shape.rows) * shape.rowSize;
    for (auto _ : state) {
        Mapping buffer;
        state.SetIterationTime(Timed([&] {
            buffer = MapFresh(bytes);
            CopyFlat(buffer.address, source, shape.rows, shape.block);
        }));
        Unmap(buffer);
    }
    SetRowCounters(state, shape);
    const size_t page = PageBytes();
    state.counters["obtained"] = static_cast<double>(bytes) / RowBytes(shape);
    state.counters["held"] = state.counters["obtained"];
    state.counters["mapped"] =
        static_cast<double>((bytes + page - 1) / page * page) / RowBytes(shape);
}

void RefillLimit(benchmark::State &state, Shape shape) {
    const Source &source = SourceFor(shape.rowSize);
    const Mapping buffer = MapFresh(static_cast<size_t>(shape.rows) * shape.rowSize);
    CopyFlat(buffer.address, source, shape.rows, shape.block);
    for (auto _ : state) {
        state.SetIterationTime(
            Timed([&] { CopyFlat(buffer.address, source, shape.rows, shape.block); }));
    }
    Unmap(buffer);
    SetRowCounters(state, shape);
}

// ---- the stand-in's blocks without the module -------------------------------

// The chunk the module would use for this row size and hint.
struct ChunkShape {
    uint32_t chunkBytes;
    uint32_t rowsPerChunk;
};

ChunkShape ChunkShapeFor(uint32_t rowSize, uint32_t hint) {
    RowCache *cache = NewCache(rowSize, hint);
    const ChunkShape shape{cache->chunkBytes, cache->rowsPerChunk};
    DropCache(cache);
    return shape;
}

// The module's fills with the module taken out: rows copied by plain memcpy
// into blocks of the module's chunk size, split at the same boundaries.
// blocks[k] is reused when present (a refill), else obtained from the
// stand-in as rows spill into it (a first fill).
void CopyIntoBlocks(std::vector<void *> &blocks, const ChunkShape &chunk, const Source &source,
                    uint32_t rows, uint32_t block) {
    const uint32_t rowSize = Opaque(source.rowSize);
    size_t next = 0;
    std::byte *at = nullptr;
    uint32_t room = 0;
    Feed(source, rows, block == 0 ? 1 : block, [&](const std::byte *first, uint32_t count) {
        while (count != 0) {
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

void ReleaseBlocks(std::vector<void *> &blocks, const ChunkShape &chunk) {
    for (void *block : blocks) {
        ssmem_vfree(block, chunk.chunkBytes);
    }
    blocks.clear();
}

void FirstFillStandin(benchmark::State &state, Shape shape) {
    const Source &source = SourceFor(shape.rowSize);
    const ChunkShape chunk = ChunkShapeFor(shape.rowSize, shape.hint);
    std::vector<void *> blocks;
    blocks.reserve(shape.rows / chunk.rowsPerChunk + 1);
    for (auto _ : state) {
        state.SetIterationTime(
            Timed([&] { CopyIntoBlocks(blocks, chunk, source, shape.rows, shape.block); }));
        ReleaseBlocks(blocks, chunk);
    }
    SetRowCounters(state, shape);
}

void RefillStandin(benchmark::State &state, Shape shape) {
    const Source &source = SourceFor(shape.rowSize);
    const ChunkShape chunk = ChunkShapeFor(shape.rowSize, shape.hint);
    std::vector<void *> blocks;
    CopyIntoBlocks(blocks, chunk, source, shape.rows, shape.block);
    for (auto _ : state) {
        state.SetIterationTime(
            Timed([&] { CopyIntoBlocks(blocks, chunk, source, shape.rows, shape.block); }));
    }
    ReleaseBlocks(blocks, chunk);
    SetRowCounters(state, shape);
}

// ---- the containers ---------------------------------------------------------

template <uint32_t S> using Row = std::array<std::byte, S>;

void PushRows(std::vector<std::byte> &rows, const Source &source, uint32_t count) {
    const uint32_t rowSize = source.rowSize;
    Feed(source, count, 1, [&](const std::byte *first, uint32_t) {
        rows.insert(rows.end(), first, first + rowSize);
    });
}

template <size_t S>
void PushRows(std::deque<std::array<std::byte, S>> &rows, const Source &source, uint32_t count) {
    Feed(source, count, 1, [&](const std::byte *first, uint32_t) {
        std::array<std::byte, S> row;
        std::memcpy(row.data(), first, S);
        rows.push_back(row);
    });
}

// Gives every free page of the heap back to the system, so that a
// container's first fill touches fresh pages even where the heap could
// serve it from memory that earlier cases freed (a free block inside the
// heap is served without asking the system, whatever the thresholds).
void ReturnFreedHeap() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

template <class Container> void FirstFillContainer(benchmark::State &state, Shape shape) {
    const Source &source = SourceFor(shape.rowSize);
    size_t asked = 0;
    size_t held = 0;
    for (auto _ : state) {
        ReturnFreedHeap();
        Container rows;
        const size_t askedBefore = HeapAsked();
        const size_t returnedBefore = HeapReturned();
        state.SetIterationTime(Timed([&] {
            PushRows(rows, source, shape.rows);
            Keep(rows);
        }));
        asked = HeapAsked() - askedBefore;
        held = asked - (HeapReturned() - returnedBefore);
    }
    SetRowCounters(state, shape);
    state.counters["obtained"] = static_cast<double>(asked) / RowBytes(shape);
    state.counters["held"] = static_cast<double>(held) / RowBytes(shape);
}

template <class Container> void RefillContainer(benchmark::State &state, Shape shape) {
    const Source &source = SourceFor(shape.rowSize);
    Container rows;
    PushRows(rows, source, shape.rows);
    for (auto _ : state) {
        state.SetIterationTime(Timed([&] {
            rows.clear();
            PushRows(rows, source, shape.rows);
            Keep(rows);
        }));
    }
    SetRowCounters(state, shape);
}

// ---- reads and updates --------------------------------------------------------

enum class Access { Sequential, Random, Last };

std::vector<uint32_t> RowNumbers(Access access, uint32_t rows) {
    std::vector<uint32_t> numbers;
    if (access == Access::Last) {
        numbers.assign(kLastRowReads, rows);
        return numbers;
    }
    const uint32_t count = std::min(rows, kLookups);
    numbers.resize(count);
    if (access == Access::Sequential) {
        for (uint32_t i = 0; i < count; ++i) {
            numbers[i] = static_cast<uint32_t>(1 + uint64_t{i} * rows / count);
        }
        return numbers;
    }
    std::mt19937 random(rows);
    if (count == rows) {
        std::iota(numbers.begin(), numbers.end(), 1U);
        std::shuffle(numbers.begin(), numbers.end(), random);
    } else {
        std::uniform_int_distribution<uint32_t> pick(1, rows);
        for (uint32_t &n : numbers) {
            n = pick(random);
        }
    }
    return numbers;
}

// CallFloor*: what any export call costs a reader, measured on a module
// cache: a call of Hint (which does nothing) and the row's address computed
// in the caller, for the rows of the first chunk only.
enum class Subject { ModuleH0, ModuleH512, Limit, Deque, CallFloorH0, CallFloorH512 };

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

std::unique_ptr<Dataset> &HeldDataset() {
    static std::unique_ptr<Dataset> held;
    return held;
}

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
        held->cache = NewCache(
            S, subject == Subject::ModuleH0 || subject == Subject::CallFloorH0 ? 0 : kLargeHint);
        StoreModule(held->cache, source, rows, kSourceRows);
        break;
    case Subject::Limit:
        held->flat.resize(static_cast<size_t>(rows) * S);
        CopyFlat(held->flat.data(), source, rows, kSourceRows);
        break;
    case Subject::Deque:
        PushRows(DequeOf<S>(*held), source, rows);
        break;
    }
    return *held;
}

template <uint32_t S>
void Read(benchmark::State &state, Subject subject, Access access, uint32_t rows) {
    Dataset &data = DatasetFor<S>(subject, rows);
    const std::vector<uint32_t> numbers = RowNumbers(access, rows);
    uint64_t sum = 0;
    if (subject == Subject::Limit) {
        const std::byte *base = data.flat.data();
        for (auto _ : state) {
            for (const uint32_t n : numbers) {
                sum += Load64(base + static_cast<size_t>(n - 1) * S);
            }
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
        const auto *base = static_cast<const std::byte *>(data.cache->head->data);
        for (auto _ : state) {
            for (const uint32_t n : numbers) {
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
    state.counters["rows"] = static_cast<double>(numbers.size());
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(numbers.size()));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(numbers.size()) * S);
}

template <uint32_t S> void Update(benchmark::State &state, Subject subject, uint32_t rows) {
    Dataset &data = DatasetFor<S>(subject, rows);
    const std::vector<uint32_t> numbers = RowNumbers(Access::Random, rows);
    const Source &source = SourceFor(S);
    if (subject == Subject::Limit) {
        std::byte *base = data.flat.data();
        const uint32_t rowSize = Opaque(S);
        for (auto _ : state) {
            uint32_t i = 0;
            for (const uint32_t n : numbers) {
                std::memcpy(base + static_cast<size_t>(n - 1) * rowSize, source.Row(i++), rowSize);
            }
            Keep(data);
        }
    } else if (subject == Subject::Deque) {
        std::deque<Row<S>> &deque = DequeOf<S>(data);
        for (auto _ : state) {
            uint32_t i = 0;
            for (const uint32_t n : numbers) {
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
    state.counters["rows"] = static_cast<double>(numbers.size());
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(numbers.size()));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(numbers.size()) * S);
}

// ---- reading many rows ----------------------------------------------------------
//
// scan-fwd, scan-back  every row once, first to last or last to first
// read-rand            kLookups rows at random (RowNumbers), as in get-rand
// Ways, as subjects of op `read`:
//   getrow.h0, getrow.h512  one GetRow per row.  Its walk from the head makes
//                           a full scan of 10,000,000 rows take minutes, so it
//                           reads a sample: kScanWindows windows of
//                           kWindowRows consecutive rows, evenly spread over
//                           the rows (in the scan's direction and order), or
//                           the first kGetRowLookups random row numbers.  The
//                           time per row is the sample's; a full run is that
//                           times the row count, as the report says.
//   reader.h0, reader.h512  rowreader.h: scans by runs with a pointer step,
//                           random reads by RowReaderRow; the index is made
//                           before timing, once per data set
//   cursor.h0, cursor.h512  scans with a RowCursor, row by row
//   deque                   std::deque iterated (scans) or indexed (random)
//   limit                   one flat array: a pointer step, or base + (n-1)*S
// Every way reads the first 8 bytes of each row it reaches.

enum class Way { GetRow, Reader, Cursor, Deque, Limit };
enum class Pass { Forward, Backward, Random };

constexpr uint32_t kScanWindows = 16;
constexpr uint32_t kWindowRows = 128;
constexpr uint32_t kGetRowLookups = 512;

// The sampled rows of a GetRow pass, in reading order.
std::vector<uint32_t> GetRowSample(Pass pass, uint32_t rows) {
    std::vector<uint32_t> numbers;
    if (pass == Pass::Random) {
        numbers = RowNumbers(Access::Random, rows);
        numbers.resize(std::min<size_t>(numbers.size(), kGetRowLookups));
        return numbers;
    }
    const uint32_t window = std::min(kWindowRows, rows / kScanWindows);
    for (uint32_t w = 0; w < kScanWindows; ++w) {
        const auto start =
            static_cast<uint32_t>(1 + (uint64_t{w} * 2 + 1) * rows / (2 * kScanWindows) - window / 2);
        for (uint32_t i = 0; i < window; ++i) {
            numbers.push_back(start + i);
        }
    }
    if (pass == Pass::Backward) {
        std::reverse(numbers.begin(), numbers.end());
    }
    return numbers;
}

// A reader over the data set's cache with its index made.
struct Indexed {
    std::vector<void *> blocks;
    RowReader reader{};

    explicit Indexed(const RowCache *cache) {
        RowReaderInit(&reader, cache, nullptr, 0);
        uint32_t need = 0;
        while ((need = RowReaderSync(&reader)) > reader.capacity) {
            blocks.resize(need);
            RowReaderSetStorage(&reader, blocks.data(), need);
        }
    }
};

template <uint32_t S> uint64_t ScanByRuns(RowReader &reader, uint32_t rows, Pass pass) {
    uint64_t sum = 0;
    uint32_t run = 0;
    if (pass == Pass::Forward) {
        for (uint32_t n = 1; n <= rows; n += run) {
            const unsigned char *at = RowReaderRun(&reader, n, &run);
            for (const unsigned char *end = at + static_cast<size_t>(run) * S; at != end; at += S) {
                sum += Load64(at);
            }
        }
    } else {
        for (uint32_t n = rows; n != 0; n -= run) {
            const unsigned char *at = RowReaderRunBack(&reader, n, &run);
            for (const unsigned char *end = at - static_cast<size_t>(run) * S; at != end; at -= S) {
                sum += Load64(at);
            }
        }
    }
    return sum;
}

uint64_t ScanByCursor(RowReader &reader, uint32_t rows, Pass pass) {
    uint64_t sum = 0;
    RowCursor cursor{};
    if (pass == Pass::Forward) {
        for (const unsigned char *at = RowCursorSeek(&cursor, &reader, 1); at != nullptr;
             at = RowCursorNext(&cursor)) {
            sum += Load64(at);
        }
    } else {
        for (const unsigned char *at = RowCursorSeek(&cursor, &reader, rows); at != nullptr;
             at = RowCursorPrev(&cursor)) {
            sum += Load64(at);
        }
    }
    return sum;
}

template <uint32_t S> uint64_t ScanDeque(const std::deque<Row<S>> &deque, Pass pass) {
    uint64_t sum = 0;
    if (pass == Pass::Forward) {
        for (const Row<S> &row : deque) {
            sum += Load64(row.data());
        }
    } else {
        for (auto row = deque.rbegin(); row != deque.rend(); ++row) {
            sum += Load64(row->data());
        }
    }
    return sum;
}

template <uint32_t S> uint64_t ScanFlat(const std::byte *base, uint32_t rows, Pass pass) {
    uint64_t sum = 0;
    const std::byte *end = base + static_cast<size_t>(rows) * S;
    if (pass == Pass::Forward) {
        for (const std::byte *at = base; at != end; at += S) {
            sum += Load64(at);
        }
    } else {
        for (const std::byte *at = end; at != base;) {
            at -= S;
            sum += Load64(at);
        }
    }
    return sum;
}

// The rows one iteration reads: all of them, or the random row numbers.
template <uint32_t S>
uint64_t ReadPass(Dataset &data, Indexed *indexed, Way way, Pass pass,
                  const std::vector<uint32_t> &numbers) {
    uint64_t sum = 0;
    switch (way) {
    case Way::GetRow: {
        ErrorRecord record{};
        for (const uint32_t n : numbers) {
            void *at = nullptr;
            if (GetRow(data.cache, &record, &at, n) != 1) {
                Fail(record.message);
            }
            sum += Load64(at);
        }
        break;
    }
    case Way::Reader:
        if (pass != Pass::Random) {
            return ScanByRuns<S>(indexed->reader, data.rows, pass);
        }
        for (const uint32_t n : numbers) {
            sum += Load64(RowReaderRow(&indexed->reader, n));
        }
        break;
    case Way::Cursor:
        return ScanByCursor(indexed->reader, data.rows, pass);
    case Way::Deque: {
        const std::deque<Row<S>> &deque = DequeOf<S>(data);
        if (pass != Pass::Random) {
            return ScanDeque<S>(deque, pass);
        }
        for (const uint32_t n : numbers) {
            sum += Load64(deque[n - 1].data());
        }
        break;
    }
    case Way::Limit:
        if (pass != Pass::Random) {
            return ScanFlat<S>(data.flat.data(), data.rows, pass);
        }
        for (const uint32_t n : numbers) {
            sum += Load64(data.flat.data() + static_cast<size_t>(n - 1) * S);
        }
        break;
    }
    return sum;
}

template <uint32_t S>
void ReadMany(benchmark::State &state, Subject subject, Way way, Pass pass, uint32_t rows) {
    Dataset &data = DatasetFor<S>(subject, rows);
    std::unique_ptr<Indexed> indexed;
    if (way == Way::Reader || way == Way::Cursor) {
        indexed = std::make_unique<Indexed>(data.cache);
    }
    std::vector<uint32_t> numbers;
    if (way == Way::GetRow) {
        numbers = GetRowSample(pass, rows);
    } else if (pass == Pass::Random) {
        numbers = RowNumbers(Access::Random, rows);
    }
    const bool scan = pass != Pass::Random && way != Way::GetRow;
    const double perIteration = scan ? rows : static_cast<double>(numbers.size());
    uint64_t sum = 0;
    for (auto _ : state) {
        sum += ReadPass<S>(data, indexed.get(), way, pass, numbers);
        Keep(sum);
    }
    state.counters["rows"] = perIteration;
    state.counters["sampled"] = way == Way::GetRow ? 1 : 0;
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(perIteration));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(perIteration) * S);
}

// ---- the matrix ---------------------------------------------------------------

constexpr uint32_t kRowSizes[] = {16, 100, 1000};
constexpr uint32_t kRowCounts[] = {10000, 100000, 1000000, 10000000};
// Data sets up to 1 GB (10M rows of 100 bytes); rows of 1,000 bytes stop at
// 100,000 rows (100 MB), which keeps the whole run near ten minutes.
constexpr double kMaxRowBytes = 1e9;
constexpr uint32_t kMaxLargeRows = 100000;

struct StoreOp {
    const char *name;
    uint32_t block;
};
constexpr StoreOp kStoreOps[] = {
    {"insert", 0}, {"append1", 1}, {"append64", 64}, {"append4096", 4096}};

std::string Name(const char *kind, const char *op, const char *subject, uint32_t rowSize,
                 uint32_t rows) {
    return std::string(kind) + "/" + op + "/" + subject + "/" + std::to_string(rowSize) + "/" +
           std::to_string(rows);
}

void AddManual(const std::string &name, void (*run)(benchmark::State &, Shape), Shape shape) {
    benchmark::RegisterBenchmark(name.c_str(), run, shape)->UseManualTime();
}

void RegisterStores(uint32_t rowSize, uint32_t rows) {
    for (const bool refill : {false, true}) {
        const char *kind = refill ? "refill" : "first";
        for (const StoreOp &op : kStoreOps) {
            for (const uint32_t hint : {0U, kLargeHint}) {
                AddManual(
                    Name(kind, op.name, hint == 0 ? "module.h0" : "module.h512", rowSize, rows),
                    refill ? RefillModule : FirstFillModule, Shape{rowSize, rows, op.block, hint});
            }
            if (op.block != 1) { // the limit copies a row at a time for insert and append1
                AddManual(Name(kind, op.name, "limit", rowSize, rows),
                          refill ? RefillLimit : FirstFillLimit, Shape{rowSize, rows, op.block, 0});
            }
            if (op.block == 0 || op.block == kSourceRows) {
                for (const uint32_t hint : {0U, kLargeHint}) {
                    AddManual(Name(kind, op.name, hint == 0 ? "standin.h0" : "standin.h512",
                                   rowSize, rows),
                              refill ? RefillStandin : FirstFillStandin,
                              Shape{rowSize, rows, op.block, hint});
                }
            }
        }
        using Vector = std::vector<std::byte>;
        AddManual(Name(kind, "insert", "vector", rowSize, rows),
                  refill ? RefillContainer<Vector> : FirstFillContainer<Vector>,
                  Shape{rowSize, rows, 0, 0});
        void (*deque)(benchmark::State &, Shape) = nullptr;
        switch (rowSize) {
        case 16:
            deque = refill ? RefillContainer<std::deque<Row<16>>>
                           : FirstFillContainer<std::deque<Row<16>>>;
            break;
        case 100:
            deque = refill ? RefillContainer<std::deque<Row<100>>>
                           : FirstFillContainer<std::deque<Row<100>>>;
            break;
        default:
            deque = refill ? RefillContainer<std::deque<Row<1000>>>
                           : FirstFillContainer<std::deque<Row<1000>>>;
            break;
        }
        AddManual(Name(kind, "insert", "deque", rowSize, rows), deque, Shape{rowSize, rows, 0, 0});
    }
}

const char *SubjectName(Subject subject) {
    switch (subject) {
    case Subject::ModuleH0:
        return "module.h0";
    case Subject::ModuleH512:
        return "module.h512";
    case Subject::Limit:
        return "limit";
    case Subject::Deque:
        return "deque";
    case Subject::CallFloorH0:
        return "call-floor.h0";
    case Subject::CallFloorH512:
        return "call-floor.h512";
    }
    return "?";
}

template <uint32_t S> void RegisterReads(const char *kind, uint32_t rows, Subject subject) {
    const std::string subjectName = SubjectName(subject);
    if (std::string(kind) != "update-rand") {
        const Access access = std::string(kind) == "get-seq" ? Access::Sequential
                              : std::string(kind) == "last"  ? Access::Last
                                                             : Access::Random;
        benchmark::RegisterBenchmark(Name(kind, "get", subjectName.c_str(), S, rows).c_str(),
                                     Read<S>, subject, access, rows);
    } else {
        benchmark::RegisterBenchmark(Name(kind, "update", subjectName.c_str(), S, rows).c_str(),
                                     Update<S>, subject, rows);
    }
}

template <uint32_t S> void RegisterReadsFor(uint32_t rows) {
    for (const Subject subject :
         {Subject::ModuleH0, Subject::ModuleH512, Subject::Limit, Subject::Deque}) {
        for (const char *kind : {"get-seq", "get-rand", "update-rand"}) {
            RegisterReads<S>(kind, rows, subject);
        }
    }
}

// GetRow over the first chunk in scattered order, against the same rows in
// a deque and in one buffer.
template <uint32_t S> void RegisterFirstChunk() {
    for (const uint32_t hint : {0U, kLargeHint}) {
        const uint32_t rows = ChunkShapeFor(S, hint).rowsPerChunk;
        const Subject module = hint == 0 ? Subject::ModuleH0 : Subject::ModuleH512;
        const Subject floor = hint == 0 ? Subject::CallFloorH0 : Subject::CallFloorH512;
        for (const Subject subject : {module, floor, Subject::Limit, Subject::Deque}) {
            benchmark::RegisterBenchmark(
                Name("chunk1", "get", SubjectName(subject), S, rows).c_str(), Read<S>, subject,
                Access::Random, rows);
        }
    }
}

// Reading many rows, 100-byte rows: each data set's ways in a row, so that
// every data set is filled once.
void RegisterReadMany() {
    struct WayName {
        Way way;
        const char *h0;
        const char *h512;
    };
    constexpr WayName kModuleWays[] = {{Way::GetRow, "getrow.h0", "getrow.h512"},
                                       {Way::Reader, "reader.h0", "reader.h512"},
                                       {Way::Cursor, "cursor.h0", "cursor.h512"}};
    constexpr std::pair<Pass, const char *> kPasses[] = {
        {Pass::Forward, "scan-fwd"}, {Pass::Backward, "scan-back"}, {Pass::Random, "read-rand"}};
    const auto add = [](const char *kind, const char *name, Subject subject, Way way, Pass pass,
                        uint32_t rows) {
        benchmark::RegisterBenchmark(Name(kind, "read", name, 100, rows).c_str(), ReadMany<100>,
                                     subject, way, pass, rows);
    };
    for (const uint32_t rows : {1000000U, 10000000U}) {
        for (const Subject subject : {Subject::ModuleH0, Subject::ModuleH512}) {
            for (const WayName &way : kModuleWays) {
                for (const auto &[pass, kind] : kPasses) {
                    if (way.way != Way::Cursor || pass != Pass::Random) {
                        add(kind, subject == Subject::ModuleH0 ? way.h0 : way.h512, subject,
                            way.way, pass, rows);
                    }
                }
            }
        }
        for (const auto &[subject, way] :
             {std::pair{Subject::Deque, Way::Deque}, std::pair{Subject::Limit, Way::Limit}}) {
            for (const auto &[pass, kind] : kPasses) {
                add(kind, SubjectName(subject), subject, way, pass, rows);
            }
        }
    }
}

void RegisterAll() {
    for (const uint32_t rowSize : kRowSizes) {
        for (const uint32_t rows : kRowCounts) {
            if (static_cast<double>(rows) * rowSize > kMaxRowBytes ||
                (rowSize >= 1000 && rows > kMaxLargeRows)) {
                continue;
            }
            RegisterStores(rowSize, rows);
            switch (rowSize) {
            case 16:
                RegisterReadsFor<16>(rows);
                break;
            case 100:
                RegisterReadsFor<100>(rows);
                break;
            default:
                RegisterReadsFor<1000>(rows);
                break;
            }
        }
    }
    RegisterFirstChunk<16>();
    RegisterFirstChunk<100>();
    RegisterFirstChunk<1000>();
    // The read path's growth with the row count: 1-2-5 steps.
    for (uint32_t decade = 10000; decade <= 10000000; decade *= 10) {
        for (const uint32_t step : {1U, 2U, 5U}) {
            const uint32_t rows = decade * step;
            if (rows > 10000000) {
                continue;
            }
            RegisterReads<100>("last", rows, Subject::ModuleH0);
            RegisterReads<100>("last", rows, Subject::ModuleH512);
        }
    }
    RegisterReadMany();
}

} // namespace

int main(int argc, char **argv) {
#if defined(__GLIBC__)
    // A first fill starts from memory the process has not touched, for the
    // containers as for the module, whose blocks the stand-in maps afresh.
    // Fixed thresholds stop glibc from keeping freed large blocks for reuse
    // (large ones are mapped and unmapped) and make it give back the top of
    // the heap.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    mallopt(M_TRIM_THRESHOLD, 128 * 1024);
#endif
    RegisterAll();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    HeldDataset().reset();
    benchmark::Shutdown();
    return 0;
}
