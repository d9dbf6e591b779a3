// harness.cpp - what every case of the benchmark program uses (see harness.h).
#include "harness.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <numeric>
#include <random>

namespace rowcache_bench {

void Fail(const char *what) {
    std::fprintf(stderr, "rowcache_bench: %s\n", what);
    std::abort();
}

// Each row size gets its bytes on first request and keeps them for the rest of the run. References
// into a std::map stay valid when other sizes are added, so a caller may hold the result while it
// asks for another size.
const Source &SourceFor(uint32_t rowSize) {
    static std::map<uint32_t, Source> sources;
    Source &source = sources[rowSize];
    if (source.bytes.empty()) {
        source.rowSize = rowSize;
        source.bytes.resize(static_cast<size_t>(kSourceRows) * rowSize);
        // Seeding with the row size gives the same bytes in every run.
        std::mt19937 random(rowSize);
        for (std::byte &b : source.bytes) {
            b = static_cast<std::byte>(random());
        }
    }
    return source;
}

void SetRowCounters(benchmark::State &state, uint32_t rows, uint32_t rowSize) {
    state.counters["rows"] = rows;
    // Items and bytes are totals over all iterations, which the library divides by the time;
    // "rows" stays a plain count per iteration.
    state.SetItemsProcessed(state.iterations() * rows);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(rows) * rowSize);
}

// The caller owns the cache and must hand it to DropCache. There is no null to check for, since a
// refused Init ends the program.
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

void StoreModule(RowCache *cache, const Source &source, uint32_t rows, uint32_t block) {
    ErrorRecord record{};
    const uint32_t rowSize = source.rowSize;
    bool stored = true;
    if (block == 0) {
        Feed(source, rows, 1, [&](const std::byte *first, uint32_t) {
            // The &= still makes the call after an earlier one has failed, so the fill runs to its
            // end and the single check after it decides.
            stored &= InsertRow(cache, &record, first, rowSize) == 1;
        });
    } else {
        Feed(source, rows, block, [&](const std::byte *first, uint32_t count) {
            // AppendRow takes a length in bytes, not rows. The last block may be short: 10000 rows
            // in blocks of 4096 arrive as 4096, 4096 and 1808.
            stored &= AppendRow(cache, &record, first, count * rowSize) == 1;
        });
    }
    if (!stored) {
        Fail(record.message);
    }
}

ChunkShape ChunkShapeFor(uint32_t rowSize, uint32_t hint) {
    RowCache *cache = NewCache(rowSize, hint);
    // The shape is copied out of an empty cache before that cache is terminated.
    const ChunkShape shape{cache->chunkBytes, cache->rowsPerChunk};
    DropCache(cache);
    return shape;
}

void CopyFlat(std::byte *to, const Source &source, uint32_t rows, uint32_t block) {
    const uint32_t rowSize = Opaque(source.rowSize);
    size_t at = 0;
    // Block 0 means one row a call here too. Passed on as 0, it would make Feed loop forever,
    // because its count would stay 0.
    Feed(source, rows, block == 0 ? 1 : block, [&](const std::byte *first, uint32_t count) {
        const size_t bytes = static_cast<size_t>(count) * rowSize;
        std::memcpy(to + at, first, bytes);
        at += bytes;
    });
    // The pointer is a scalar, so Keep's memory clobber is what makes the compiler treat the
    // copied bytes as used.
    Keep(to);
}

void PushRows(std::vector<std::byte> &rows, const Source &source, uint32_t count) {
    const uint32_t rowSize = source.rowSize;
    Feed(source, count, 1, [&](const std::byte *first, uint32_t) {
        rows.insert(rows.end(), first, first + rowSize);
    });
}

// Row numbers start at 1, so readers that index a buffer themselves subtract 1. No rows with
// Sequential or Random gives an empty list.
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
            // With 100000 rows and 16384 lookups, i = 1 gives row 7 and the last i gives row
            // 99994. The product needs 64 bits: 16383 * 10000000 does not fit in 32.
            numbers[i] = static_cast<uint32_t>(1 + uint64_t{i} * rows / count);
        }
        return numbers;
    }
    // The seed is the row count, so all subjects of one size are read in the same order.
    std::mt19937 random(rows);
    // Up to kLookups rows, each row comes up exactly once; above that the draws are independent
    // and may repeat a row. Zero rows also land here, which keeps the distribution from getting
    // the invalid range 1 to 0.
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

namespace {

const SubjectEntry &EntryOf(Subject subject) {
    for (const SubjectEntry &entry : kSubjects) {
        if (entry.subject == subject) {
            return entry;
        }
    }
    Fail("a subject missing from kSubjects");
}

// Names joined by commas.
template <class Entries, class NameOf> std::string Joined(const Entries &entries, NameOf name) {
    std::string list;
    for (const auto &entry : entries) {
        const std::string one = name(entry);
        // An empty name drops the entry without leaving a stray comma; AddNamesToContext uses this
        // to leave out kinds that are not compared.
        if (!one.empty()) {
            list += (list.empty() ? "" : ",") + one;
        }
    }
    return list;
}

} // namespace

std::string SubjectName(Subject subject) {
    const SubjectEntry &entry = EntryOf(subject);
    return entry.hint == nullptr ? std::string(entry.family) : WithHint(entry.family, subject);
}

std::string WithHint(const char *family, Subject subject) {
    const SubjectEntry &entry = EntryOf(subject);
    return entry.hint == nullptr ? std::string(family) : std::string(family) + "." + entry.hint;
}

uint32_t HintOf(Subject subject) {
    return EntryOf(subject).hintBytes;
}

const char *KindName(Kind kind) {
    for (const KindEntry &entry : kKinds) {
        if (entry.kind == kind) {
            return entry.name;
        }
    }
    Fail("a kind missing from kKinds");
}

void AddNamesToContext() {
    benchmark::AddCustomContext("subjects", Joined(kSubjects, [](const SubjectEntry &e) {
                                    return SubjectName(e.subject);
                                }));
    benchmark::AddCustomContext("compared_kinds", Joined(kKinds, [](const KindEntry &e) {
                                    return std::string(e.compared ? e.name : "");
                                }));
}

// One static pointer serves the DatasetFor of every row size, which is what limits the run to one
// data set. It is returned by reference so that callers can replace or empty it.
std::unique_ptr<Dataset> &HeldDataset() {
    static std::unique_ptr<Dataset> held;
    return held;
}

// For example, "get-seq/get/module.h512/100/10000".
std::string Name(Kind kind, const char *op, const std::string &subject, uint32_t rowSize,
                 uint32_t rows) {
    return std::string(KindName(kind)) + "/" + op + "/" + subject + "/" + std::to_string(rowSize) +
           "/" + std::to_string(rows);
}

} // namespace rowcache_bench
