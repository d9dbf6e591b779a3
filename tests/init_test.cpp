// Creating a cache: the chunk-size rule, the head chunk, and the row sizes
// and hints that cannot make a cache.
#include "support.h"

namespace rowcache_test {
namespace {

struct ChunkCase {
    uint32_t rowSize;
    uint32_t chunkHint;
    uint32_t chunkBytes;
    uint32_t rowsPerChunk;
};

void PrintTo(const ChunkCase &c, std::ostream *os) {
    *os << "rowSize " << c.rowSize << ", hint " << c.chunkHint;
}

class ChunkSizeRule : public CacheTest, public ::testing::WithParamInterface<ChunkCase> {};

TEST_P(ChunkSizeRule, GivesTheBlockSizeAndAnEmptyHeadChunk) {
    const ChunkCase c = GetParam();
    HostsvcEvent events[8];
    uint32_t count = 0;
    hostsvc_trace(events, 8, &count);
    RowCache *cache = Create(c.rowSize, c.chunkHint);
    hostsvc_trace(nullptr, 0, nullptr);
    ASSERT_NE(cache, nullptr);

    EXPECT_EQ(cache->chunkBytes, c.chunkBytes);
    EXPECT_EQ(cache->rowsPerChunk, c.rowsPerChunk);
    EXPECT_EQ(cache->rowSize, c.rowSize);
    EXPECT_EQ(cache->chunkBytes % c.rowSize, c.chunkHint % c.rowSize) << "remainder kept";
    EXPECT_EQ(cache->rowCount, 0U);
    EXPECT_EQ(LastRow(cache), 0U);
    EXPECT_EQ(cache->current, cache->head);
    EXPECT_EQ(cache->head->firstRow, 1U);
    EXPECT_EQ(cache->head->maxRow, c.rowsPerChunk);
    EXPECT_EQ(cache->head->next, nullptr);

    // The cache record, the head descriptor, then one block of chunkBytes.
    ASSERT_EQ(count, 3U);
    EXPECT_EQ(events[0].request, HOSTSVC_RECORD);
    EXPECT_EQ(events[0].address, cache);
    EXPECT_EQ(events[0].size, sizeof(RowCache));
    EXPECT_EQ(events[1].request, HOSTSVC_RECORD);
    EXPECT_EQ(events[1].address, cache->head);
    EXPECT_EQ(events[1].size, sizeof(RowChunk));
    EXPECT_EQ(events[2].request, HOSTSVC_BLOCK);
    EXPECT_EQ(events[2].address, cache->head->data);
    EXPECT_EQ(events[2].size, c.chunkBytes);
    Destroy(cache);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ChunkSizeRule,
    ::testing::Values(
        // Hints below 65,536 rise by whole rows to the first size above it.
        ChunkCase{100, 0, 65600, 656}, ChunkCase{100, 65436, 65636, 656},
        ChunkCase{100, 65535, 65635, 656}, ChunkCase{64, 0, 65600, 1025},
        ChunkCase{4096, 0, 69632, 17}, ChunkCase{65536, 0, 131072, 2},
        ChunkCase{200000, 0, 200000, 1}, ChunkCase{1, 0, 65537, 65537},
        ChunkCase{1, 65535, 65537, 65537}, ChunkCase{7, 65530, 65537, 9362},
        // Hints from 65,536 to 524,288 are kept.
        ChunkCase{100, 65536, 65536, 655}, ChunkCase{100, 524288, 524288, 5242},
        ChunkCase{100000, 300000, 300000, 3},
        // Hints above 524,288 fall into 524,288 .. 524,288 + rowSize - 1.
        ChunkCase{100, 524289, 524289, 5242}, ChunkCase{100, 600000, 524300, 5243},
        ChunkCase{100, UINT32_MAX, 524295, 5242},
        // A row larger than the rule's block gets one more row: one slot.
        ChunkCase{300000, 100000, 400000, 1}, ChunkCase{600000, 1124288, 1124288, 1},
        ChunkCase{600000, 1124287, 1124287, 1}));

struct RefusedShape {
    uint32_t rowSize;
    uint32_t chunkHint;
};

class UnusableShape : public CacheTest, public ::testing::WithParamInterface<RefusedShape> {};

TEST_P(UnusableShape, IsRefusedBeforeAnythingIsObtained) {
    const RefusedShape c = GetParam();
    int marker = 0;
    void *handle = &marker;
    ErrorRecord record = UntouchedRecord();
    EXPECT_EQ(Init(&handle, &record, c.rowSize, c.chunkHint), 0);
    EXPECT_EQ(handle, nullptr);
    EXPECT_TRUE(HasReport(record, {ROWCACHE_ERROR_BAD_ARGUMENT, "minit,1", 0}));
    EXPECT_STREQ(record.message, "row cache error 60 (argument does not fit the cache) at minit,1");
    const HostsvcCounts counts = Counts();
    EXPECT_EQ(counts.recordRequests, 0U);
    EXPECT_EQ(counts.blockRequests, 0U);
}

INSTANTIATE_TEST_SUITE_P(Table, UnusableShape,
                         ::testing::Values(
                             // No row size.
                             RefusedShape{0, 0}, RefusedShape{0, 65536}, RefusedShape{0, 600000},
                             // Raised past 4,294,967,295 bytes by the rise to 65,537 ...
                             RefusedShape{UINT32_MAX, 65535}, RefusedShape{UINT32_MAX - 100, 200},
                             // ... or by the extra row a block smaller than one row gets.
                             RefusedShape{4000000000U, 294967296U},
                             RefusedShape{UINT32_MAX, 524288}));

} // namespace
} // namespace rowcache_test
