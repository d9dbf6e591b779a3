// scans.cpp - reading many rows.
//
// scan-fwd, scan-back  every row once, first to last or last to first
// read-rand            kRandomRows distinct rows at random (all of them, shuffled,
//                      when there are fewer): far more than the caches hold, so
//                      that a pass reads from memory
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
//   blocks.h0, blocks.h512  a plain block index over the same chunks: a vector
//                           of their blocks, scanned block by block with a
//                           pointer step, read at random with a division
//   deque                   std::deque iterated (scans) or indexed (random)
//   limit                   one flat array: a pointer step, or base + (n-1)*S
// Every way reads the first 8 bytes of each row it reaches.
#include <algorithm>
#include <memory>
#include <numeric>
#include <random>
#include <utility>
#include <vector>

#include "harness.h"
#include "rowreader.h"
#include "vector_index.h"

namespace rowcache_bench {
namespace {

enum class Way { GetRow, Reader, Cursor, Blocks, Deque, Limit };
enum class Pass { Forward, Backward, Random };

constexpr uint32_t kScanWindows = 16;
constexpr uint32_t kWindowRows = 128;
constexpr uint32_t kGetRowLookups = 512;
constexpr uint32_t kRandomRows = 2000000;

// min(rows, kRandomRows) distinct row numbers in random order: the head of a
// shuffle of all of them.
std::vector<uint32_t> DistinctRandomRows(uint32_t rows) {
    std::vector<uint32_t> numbers(rows);
    std::iota(numbers.begin(), numbers.end(), 1U);
    std::mt19937 random(rows);
    const uint32_t count = std::min(rows, kRandomRows);
    for (uint32_t i = 0; i < count; ++i) { // a partial Fisher-Yates shuffle
        std::uniform_int_distribution<uint32_t> pick(i, rows - 1);
        std::swap(numbers[i], numbers[pick(random)]);
    }
    numbers.resize(count);
    return numbers;
}

// The sampled rows of a GetRow pass, in reading order.
std::vector<uint32_t> GetRowSample(Pass pass, uint32_t rows) {
    std::vector<uint32_t> numbers;
    if (pass == Pass::Random) {
        numbers = DistinctRandomRows(rows);
        numbers.resize(std::min<size_t>(numbers.size(), kGetRowLookups));
        return numbers;
    }
    const uint32_t window = std::min(kWindowRows, rows / kScanWindows);
    for (uint32_t w = 0; w < kScanWindows; ++w) {
        const auto start = static_cast<uint32_t>(
            1 + (uint64_t{w} * 2 + 1) * rows / (2 * kScanWindows) - window / 2);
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
        if (!support::IndexWhole(reader, blocks)) {
            Fail("no memory for the reader's index");
        }
    }
};

// The chain's blocks in a vector, as a host without the reader would index
// them: row n at blocks[(n - 1) / R] + ((n - 1) % R) * S.
struct BlockIndex {
    std::vector<const std::byte *> blocks;
    uint32_t rowsPerChunk = 0;

    explicit BlockIndex(const RowCache *cache) : rowsPerChunk(cache->rowsPerChunk) {
        for (const RowChunk *chunk = cache->head; chunk != nullptr; chunk = chunk->next) {
            blocks.push_back(static_cast<const std::byte *>(chunk->data));
        }
    }
};

template <uint32_t S> uint64_t ScanBlocks(const BlockIndex &index, uint32_t rows, Pass pass) {
    uint64_t sum = 0;
    const uint32_t perChunk = index.rowsPerChunk;
    const auto chunks = static_cast<uint32_t>((uint64_t{rows} + perChunk - 1) / perChunk);
    if (pass == Pass::Forward) {
        for (uint32_t k = 0; k < chunks; ++k) {
            const uint32_t inChunk = k + 1 < chunks ? perChunk : rows - k * perChunk;
            const std::byte *at = index.blocks[k];
            for (const std::byte *end = at + static_cast<size_t>(inChunk) * S; at != end; at += S) {
                sum += Load64(at);
            }
        }
    } else {
        for (uint32_t k = chunks; k-- != 0;) {
            const uint32_t inChunk = k + 1 < chunks ? perChunk : rows - k * perChunk;
            const std::byte *first = index.blocks[k];
            for (const std::byte *at = first + static_cast<size_t>(inChunk) * S; at != first;) {
                at -= S;
                sum += Load64(at);
            }
        }
    }
    return sum;
}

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
uint64_t ReadPass(Dataset &data, Indexed *indexed, const BlockIndex *blocks, Way way, Pass pass,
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
    case Way::Blocks:
        if (pass != Pass::Random) {
            return ScanBlocks<S>(*blocks, data.rows, pass);
        }
        for (const uint32_t n : numbers) {
            const uint32_t index = n - 1;
            sum += Load64(blocks->blocks[index / blocks->rowsPerChunk] +
                          static_cast<size_t>(index % blocks->rowsPerChunk) * S);
        }
        break;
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
    std::unique_ptr<BlockIndex> blocks;
    if (way == Way::Blocks) {
        blocks = std::make_unique<BlockIndex>(data.cache);
    }
    std::vector<uint32_t> numbers;
    if (way == Way::GetRow) {
        numbers = GetRowSample(pass, rows);
    } else if (pass == Pass::Random) {
        numbers = DistinctRandomRows(rows);
    }
    const bool scan = pass != Pass::Random && way != Way::GetRow;
    const uint32_t perIteration = scan ? rows : static_cast<uint32_t>(numbers.size());
    uint64_t sum = 0;
    for (auto _ : state) {
        sum += ReadPass<S>(data, indexed.get(), blocks.get(), way, pass, numbers);
        Keep(sum);
    }
    SetRowCounters(state, perIteration, S);
    state.counters["sampled"] = way == Way::GetRow ? 1 : 0;
}

} // namespace

// Reading many rows, 100-byte rows: each data set's ways in a row, so that
// every data set is filled once.
void RegisterScans() {
    constexpr std::pair<Way, const char *> kModuleWays[] = {{Way::GetRow, "getrow"},
                                                            {Way::Reader, "reader"},
                                                            {Way::Cursor, "cursor"},
                                                            {Way::Blocks, "blocks"}};
    constexpr std::pair<Pass, Kind> kPasses[] = {{Pass::Forward, Kind::ScanFwd},
                                                 {Pass::Backward, Kind::ScanBack},
                                                 {Pass::Random, Kind::ReadRand}};
    const auto add = [](Kind kind, const std::string &name, Subject subject, Way way, Pass pass,
                        uint32_t rows) {
        benchmark::RegisterBenchmark(Name(kind, "read", name, 100, rows).c_str(), ReadMany<100>,
                                     subject, way, pass, rows);
    };
    for (const uint32_t rows : {1000000U, 10000000U}) {
        for (const Subject subject : {Subject::ModuleH0, Subject::ModuleH512}) {
            for (const auto &[way, family] : kModuleWays) {
                for (const auto &[pass, kind] : kPasses) {
                    if (way != Way::Cursor || pass != Pass::Random) {
                        add(kind, WithHint(family, subject), subject, way, pass, rows);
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

} // namespace rowcache_bench
