// The host-side reader (rowreader.h) against GetRow and the chain's own
// descriptors: rows, runs in both directions and the cursor, across chunk
// edges, growth, Reset and the index's array running short.
#include <cstdlib>

#include "rowreader.h"
#include "support.h"
#include "vector_index.h"

namespace rowcache_test {
namespace {

// A reader over a vector, grown to the whole chain's index by RowReaderGrow.
struct Index {
    RowReader reader{};
    std::vector<void *> blocks;

    explicit Index(const RowCache *cache, uint32_t capacity = 0) : blocks(capacity) {
        RowReaderInit(&reader, cache, blocks.data(), capacity);
    }
    // The entries the chain needs, all made.
    uint32_t Grow() {
        EXPECT_TRUE(hostside::IndexWhole(reader, blocks));
        EXPECT_EQ(RowReaderIndexAll(&reader), reader.count);
        return reader.count;
    }
};

void *Got(RowCache *cache, uint32_t n) {
    void *at = nullptr;
    ErrorRecord record = UntouchedRecord();
    return GetRow(cache, &record, &at, n) == 1 ? at : nullptr;
}

// Every stored row through the reader, against GetRow and against the
// descriptor of the chunk that holds it: its address, the run forward to
// the chunk's end (or the last row) and the run back to the chunk's start.
void ExpectReaderAgrees(RowCache *cache, RowReader &reader) {
    const uint32_t last = LastRow(cache);
    const uint32_t s = cache->rowSize;
    const RowChunk *chunk = cache->head;
    for (uint32_t n = 1; n <= last; ++n) {
        if (n > chunk->maxRow) {
            chunk = chunk->next;
        }
        const auto *want = static_cast<const unsigned char *>(chunk->data) +
                           static_cast<size_t>(n - chunk->firstRow) * s;
        ASSERT_EQ(want, Got(cache, n)) << "the test's walk, row " << n;
        ASSERT_EQ(RowReaderRow(&reader, n), want) << "row " << n;
        uint32_t run = 0;
        ASSERT_EQ(RowReaderRun(&reader, n, &run), want) << "row " << n;
        ASSERT_EQ(run, std::min(chunk->maxRow, last) - n + 1) << "run from row " << n;
        ASSERT_EQ(RowReaderRunBack(&reader, n, &run), want) << "row " << n;
        ASSERT_EQ(run, n - chunk->firstRow + 1) << "run back from row " << n;
    }
}

// Row 0, the rows past the last and everything on an empty cache give
// nothing, runs included.
void ExpectNothingOutside(RowReader &reader, uint32_t last) {
    for (const uint32_t n : {0U, last + 1, last + 2, UINT32_MAX}) {
        uint32_t run = 7;
        EXPECT_EQ(RowReaderRow(&reader, n), nullptr) << "row " << n;
        EXPECT_EQ(RowReaderRun(&reader, n, &run), nullptr) << "row " << n;
        EXPECT_EQ(run, 0U);
        run = 7;
        EXPECT_EQ(RowReaderRunBack(&reader, n, &run), nullptr) << "row " << n;
        EXPECT_EQ(run, 0U);
    }
}

// A full scan each way with the cursor, against GetRow.  A step that finds
// no row leaves the cursor on the row it gave last: after the forward scan
// Prev gives the row before the last, after the backward scan Next row 2.
void ExpectCursorScans(RowCache *cache, RowReader &reader) {
    const uint32_t last = LastRow(cache);
    RowCursor cursor{};
    EXPECT_EQ(RowCursorSeek(&cursor, &reader, 0), nullptr);
    uint32_t seen = 0;
    for (const unsigned char *row = RowCursorNext(&cursor); row != nullptr;
         row = RowCursorNext(&cursor)) {
        ++seen;
        ASSERT_EQ(cursor.row, seen);
        ASSERT_EQ(row, Got(cache, seen)) << "forward, row " << seen;
    }
    EXPECT_EQ(seen, last);
    EXPECT_EQ(cursor.row, last);
    EXPECT_EQ(RowCursorPrev(&cursor), last >= 2 ? Got(cache, last - 1) : nullptr);

    seen = 0;
    for (const unsigned char *row = RowCursorSeek(&cursor, &reader, last); row != nullptr;
         row = RowCursorPrev(&cursor)) {
        ASSERT_EQ(cursor.row, last - seen);
        ASSERT_EQ(row, Got(cache, last - seen)) << "backward, row " << last - seen;
        ++seen;
    }
    EXPECT_EQ(seen, last);
    EXPECT_EQ(cursor.row, last == 0 ? 0U : 1U);
    EXPECT_EQ(RowCursorNext(&cursor), last >= 2 ? Got(cache, 2) : nullptr);
}

void StoreRows(RowCache *cache, uint32_t first, uint32_t last, uint32_t salt = 0) {
    constexpr uint32_t kBlock = 4096;
    for (uint32_t n = first; n <= last; n += kBlock) {
        const uint32_t count = std::min(kBlock, last - n + 1);
        const auto block = BlockBytes(n, count, cache->rowSize, salt);
        ErrorRecord record = UntouchedRecord();
        ASSERT_EQ(AppendRow(cache, &record, block.data(), static_cast<uint32_t>(block.size())), 1);
    }
}

// A row size and hint, and the rows a chunk they make holds.
struct ReaderCase {
    const char *name;
    uint32_t rowSize;
    uint32_t chunkHint;
    uint32_t rowsPerChunk;
};

void PrintTo(const ReaderCase &s, std::ostream *os) {
    *os << s.name;
}

class ReaderShapes : public CacheTest, public ::testing::WithParamInterface<ReaderCase> {};

TEST_P(ReaderShapes, AgreesWithGetRowOnEveryRowRunAndCursorStep) {
    const ReaderCase s = GetParam();
    RowCache *cache = Create(s.rowSize, s.chunkHint);
    ASSERT_EQ(cache->rowsPerChunk, s.rowsPerChunk);
    Index index(cache);
    ExpectNothingOutside(index.reader, 0);
    ExpectCursorScans(cache, index.reader);

    // Three full chunks and a part of a fourth, read through an index that
    // was made while the cache was empty.
    EXPECT_EQ(index.Grow(), 1U);
    const uint32_t last = 3 * s.rowsPerChunk + (s.rowsPerChunk + 1) / 2;
    StoreRows(cache, 1, last);
    EXPECT_EQ(index.Grow(), 4U);
    ExpectReaderAgrees(cache, index.reader);
    ExpectNothingOutside(index.reader, last);
    ExpectCursorScans(cache, index.reader);
    ExpectRows(cache, 1, last);
    Destroy(cache);
}

INSTANTIATE_TEST_SUITE_P(Reader, ReaderShapes,
                         ::testing::Values(ReaderCase{"one_byte_rows", 1, 0, 65537},
                                           ReaderCase{"rows_of_100", 100, 0, 656},
                                           ReaderCase{"one_row_chunks", 200000, 0, 1},
                                           ReaderCase{"rows_above_64_KiB", 70000, 524288, 7}),
                         [](const ::testing::TestParamInfo<ReaderCase> &info) {
                             return std::string(info.param.name);
                         });

constexpr uint32_t kRow = 4096; // with hint 0: 17 rows a chunk
constexpr uint32_t kSlots = 17;

TEST_F(CacheTest, ReaderExtendsItsIndexFromTheLastEntryAsTheChainGrows) {
    RowCache *cache = Create(kRow, 0);
    StoreRows(cache, 1, 2 * kSlots);
    Index index(cache);
    ASSERT_EQ(index.Grow(), 2U);
    // Entries once made are never written again: a mark left in the first
    // survives every later extension.
    void *const head = index.blocks[0];
    int mark = 0;
    index.blocks[0] = &mark;
    index.blocks.resize(16);
    RowReaderSetStorage(&index.reader, index.blocks.data(), 16);

    // Rows stored one at a time: each new chunk is indexed by the first
    // read that reaches it, no Sync needed while the array has room.
    for (uint32_t n = 2 * kSlots + 1; n <= 6 * kSlots; ++n) {
        InsertRows(cache, n, n);
        ASSERT_EQ(RowReaderRow(&index.reader, n), Got(cache, n)) << "row " << n;
    }
    EXPECT_EQ(index.reader.count, 6U);
    EXPECT_EQ(index.blocks[0], &mark);
    index.blocks[0] = head;
    ExpectReaderAgrees(cache, index.reader);
    Destroy(cache);
}

TEST_F(CacheTest, ReaderGivesNothingPastAFullArrayUntilTheArrayGrows) {
    RowCache *cache = Create(kRow, 0);
    StoreRows(cache, 1, 3 * kSlots);
    void *blocks[2] = {};
    RowReader reader{};
    RowReaderInit(&reader, cache, blocks, 2);
    EXPECT_EQ(RowReaderRow(&reader, kSlots + 1), Got(cache, kSlots + 1));
    EXPECT_EQ(RowReaderRow(&reader, 2 * kSlots + 1), nullptr) << "its chunk does not fit";
    EXPECT_EQ(RowReaderIndexAll(&reader), 3U) << "what the chain needs";
    EXPECT_EQ(reader.count, 2U);

    void *grown[3] = {blocks[0], blocks[1], nullptr};
    RowReaderSetStorage(&reader, grown, 1); // smaller than what is made: ignored
    EXPECT_EQ(reader.blocks, blocks);
    RowReaderSetStorage(&reader, grown, 3);
    EXPECT_EQ(RowReaderIndexAll(&reader), 3U);
    ExpectReaderAgrees(cache, reader);
    Destroy(cache);
}

// A realloc-style function that grants `allowed` calls, then refuses; it
// notes the sizes asked for.
struct Budget {
    int allowed = 0;
    std::vector<size_t> asked;
};

void *BudgetRealloc(void *context, void *blocks, size_t bytes) {
    auto &budget = *static_cast<Budget *>(context);
    budget.asked.push_back(bytes);
    if (static_cast<int>(budget.asked.size()) > budget.allowed) {
        return nullptr;
    }
    return std::realloc(blocks, bytes);
}

TEST_F(CacheTest, GrowAsksForTheChainsEntriesAndKeepsTheArrayWhenRefused) {
    RowCache *cache = Create(kRow, 0);
    StoreRows(cache, 1, kSlots);
    RowReader reader{};
    RowReaderInit(&reader, cache, nullptr, 0);
    Budget budget{1, {}};
    ASSERT_EQ(RowReaderGrow(&reader, BudgetRealloc, &budget), 1);
    EXPECT_EQ(budget.asked, std::vector<size_t>{sizeof(void *)});
    EXPECT_EQ(RowReaderGrow(&reader, BudgetRealloc, &budget), 1) << "nothing to grow";
    EXPECT_EQ(budget.asked.size(), 1U);

    void **const held = reader.blocks;
    StoreRows(cache, kSlots + 1, 3 * kSlots);
    EXPECT_EQ(RowReaderGrow(&reader, BudgetRealloc, &budget), 0);
    EXPECT_EQ(budget.asked.back(), 3 * sizeof(void *)) << "the whole chain's entries at once";
    EXPECT_EQ(reader.blocks, held) << "a refused growth must leave the array to the host";
    EXPECT_EQ(reader.capacity, 1U);
    EXPECT_EQ(RowReaderRow(&reader, kSlots), Got(cache, kSlots));
    EXPECT_EQ(RowReaderRow(&reader, kSlots + 1), nullptr);

    budget.allowed = 3;
    ASSERT_EQ(RowReaderGrow(&reader, BudgetRealloc, &budget), 1) << "a later call may succeed";
    EXPECT_EQ(reader.capacity, 3U);
    ExpectReaderAgrees(cache, reader);
    std::free(reader.blocks);
    Destroy(cache);
}

// One Next (step 1) or Prev (step -1) against the rule: the neighbour's
// address when it is stored and its chunk fits in the reader's array, else
// NULL with the cursor exactly as it was.
void ExpectStep(RowCache *cache, RowCursor &cursor, int step) {
    const RowCursor before = cursor;
    const uint32_t to = step > 0 ? before.row + 1 : before.row - 1; // wraps to no row
    const bool fits = (to - 1U) / cache->rowsPerChunk < cursor.reader->capacity;
    const void *want = fits ? Got(cache, to) : nullptr;
    const unsigned char *got = step > 0 ? RowCursorNext(&cursor) : RowCursorPrev(&cursor);
    ASSERT_EQ(got, want) << (step > 0 ? "Next" : "Prev") << " from row " << before.row;
    if (want == nullptr) {
        EXPECT_EQ(cursor.row, before.row) << "a step that found nothing moved";
        EXPECT_EQ(cursor.at, before.at);
    } else {
        EXPECT_EQ(cursor.row, to);
    }
}

TEST_F(CacheTest, CursorFollowsATailThatIsStillBeingStored) {
    RowCache *cache = Create(kRow, 0);
    StoreRows(cache, 1, 1);
    Index index(cache, 4);
    RowCursor cursor{};
    RowCursorSeek(&cursor, &index.reader, 0);
    EXPECT_EQ(RowCursorNext(&cursor), Got(cache, 1));
    EXPECT_EQ(RowCursorNext(&cursor), nullptr);
    EXPECT_EQ(RowCursorNext(&cursor), nullptr);
    EXPECT_EQ(cursor.row, 1U);
    StoreRows(cache, 2, 3);
    EXPECT_EQ(RowCursorNext(&cursor), Got(cache, 2)) << "row 2 was skipped";
    EXPECT_EQ(RowCursorNext(&cursor), Got(cache, 3));
    EXPECT_EQ(RowCursorNext(&cursor), nullptr);
    EXPECT_EQ(RowCursorNext(&cursor), nullptr);
    EXPECT_EQ(RowCursorPrev(&cursor), Got(cache, 2));
    Destroy(cache);
}

TEST_F(CacheTest, CursorResumesWhereAShortArrayStoppedIt) {
    RowCache *cache = Create(kRow, 0);
    StoreRows(cache, 1, 3 * kSlots - 4);
    Index index(cache, 1);
    RowCursor cursor{};
    uint32_t seen = 0;
    RowCursorSeek(&cursor, &index.reader, 0);
    for (int pass = 0; pass < 3; ++pass) { // the array grows between passes
        for (const unsigned char *row = RowCursorNext(&cursor); row != nullptr;
             row = RowCursorNext(&cursor)) {
            ASSERT_EQ(row, Got(cache, ++seen)) << "pass " << pass;
        }
        EXPECT_EQ(cursor.row, seen);
        index.blocks.resize(index.reader.capacity + 1);
        RowReaderSetStorage(&index.reader, index.blocks.data(), index.reader.capacity + 1);
    }
    EXPECT_EQ(seen, 3 * kSlots - 4);
    Destroy(cache);
}

TEST_F(CacheTest, CursorStepsAtTheEdgesMoveOnlyOntoReadableRows) {
    // The rows a start stands on with two full chunks stored: before the
    // first, the first, a chunk's last and first, LastRow, LastRow + 1.
    for (const uint32_t start : {0U, 1U, kSlots, kSlots + 1, 2 * kSlots, 2 * kSlots + 1}) {
        for (const int step : {1, -1}) {
            SCOPED_TRACE(testing::Message() << "start " << start << ", step " << step);
            RowCache *cache = Create(kRow, 0);
            StoreRows(cache, 1, 2 * kSlots);
            Index index(cache);
            index.Grow(); // an array of exactly two entries
            RowCursor cursor{};
            RowCursorSeek(&cursor, &index.reader, start);
            ExpectStep(cache, cursor, step);
            ExpectStep(cache, cursor, step);
            StoreRows(cache, 2 * kSlots + 1, 3 * kSlots); // a third chunk, past the array
            ExpectStep(cache, cursor, step);
            index.Grow();
            ExpectStep(cache, cursor, step);
            ExpectStep(cache, cursor, -step);
            Destroy(cache);
        }
    }
}

TEST_F(CacheTest, ReaderAgreesAfterResetAndRefillAtTheSameAddresses) {
    const uint32_t last = 3 * kSlots + 2;
    RowCache *cache = Create(kRow, 0);
    StoreRows(cache, 1, last);
    Index index(cache);
    index.Grow();
    std::vector<const unsigned char *> before;
    for (uint32_t n = 1; n <= last; ++n) {
        before.push_back(RowReaderRow(&index.reader, n));
    }
    // Cursors on the last row (its own limit), inside the first chunk (whose
    // end is its limit) and inside the second.
    RowCursor atLast{};
    RowCursor forward{};
    RowCursor backward{};
    ASSERT_NE(RowCursorSeek(&atLast, &index.reader, last), nullptr);
    ASSERT_NE(RowCursorSeek(&forward, &index.reader, 5), nullptr);
    ASSERT_NE(RowCursorSeek(&backward, &index.reader, kSlots + 5), nullptr);

    Reset(cache);
    ExpectNothingOutside(index.reader, 0);
    EXPECT_EQ(RowCursorNext(&atLast), nullptr) << "a cursor at its limit reads the count afresh";
    // Inside its limits a step reads nothing from the cache: it gives the
    // slots counted before the Reset, and stops at the chunk's edge.
    for (uint32_t n = 6; n <= kSlots; ++n) {
        ASSERT_EQ(RowCursorNext(&forward), before[n - 1]) << "row " << n;
    }
    EXPECT_EQ(RowCursorNext(&forward), nullptr) << "a step across a chunk's edge reads the count";
    for (uint32_t n = kSlots + 4; n > kSlots; --n) {
        ASSERT_EQ(RowCursorPrev(&backward), before[n - 1]) << "row " << n;
    }
    EXPECT_EQ(RowCursorPrev(&backward), nullptr);

    StoreRows(cache, 1, 2 * kSlots + 1, 9); // fewer rows, other bytes
    EXPECT_EQ(RowCursorNext(&forward), Got(cache, kSlots + 1)) << "the cursors stayed at the edge";
    EXPECT_EQ(RowCursorPrev(&backward), Got(cache, kSlots));
    EXPECT_EQ(RowCursorNext(&atLast), nullptr) << "row " << last + 1 << " is not stored";
    ExpectReaderAgrees(cache, index.reader);
    ExpectNothingOutside(index.reader, 2 * kSlots + 1);
    for (uint32_t n = 1; n <= 2 * kSlots + 1; ++n) {
        ASSERT_EQ(RowReaderRow(&index.reader, n), before[n - 1]) << "row " << n;
    }
    ExpectRows(cache, 1, 2 * kSlots + 1, 9);
    StoreRows(cache, 2 * kSlots + 2, 5 * kSlots, 9); // past the old chain's end
    EXPECT_EQ(RowCursorNext(&atLast), Got(cache, last + 1));
    EXPECT_EQ(index.Grow(), 5U);
    ExpectReaderAgrees(cache, index.reader);
    ExpectCursorScans(cache, index.reader);
    Destroy(cache);
}

} // namespace
} // namespace rowcache_test
