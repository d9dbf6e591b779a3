// Storing a block of consecutive rows in one call.
#include "support.h"

namespace rowcache_test {
namespace {

constexpr uint32_t kRow = 100; // with hint 0: 656 slots per chunk
constexpr uint32_t kSlots = 656;

// Appends rows first..first+count-1 as one block and expects success.
void AppendRows(RowCache *cache, uint32_t first, uint32_t count, uint32_t salt = 0) {
    const auto block = BlockBytes(first, count, cache->rowSize, salt);
    ErrorRecord record = UntouchedRecord();
    ASSERT_EQ(AppendRow(cache, &record, block.data(), static_cast<uint32_t>(block.size())), 1);
    EXPECT_TRUE(IsUntouched(record));
}

TEST_F(CacheTest, AppendSplitsABlockAtChunkBoundaries) {
    RowCache *cache = Create(kRow, 0);
    InsertRows(cache, 1, 10);
    AppendRows(cache, 11, 2000);

    const auto chain = Chain(cache);
    ASSERT_EQ(chain.size(), 4U);
    EXPECT_EQ(LastRow(cache), 2010U);
    EXPECT_EQ(cache->current, chain[3]);
    EXPECT_EQ(chain[3]->firstRow, 1969U);
    ExpectRows(cache, 1, 2010);
    ExpectSoundChain(cache);
    Destroy(cache);
}

// A block appended after rows stored one at a time.
struct AppendCase {
    uint32_t rowSize;
    uint32_t chunkHint;
    uint32_t before; // rows stored one at a time first
    uint32_t block;  // rows of the appended block
};

void PrintTo(const AppendCase &s, std::ostream *os) {
    *os << "rowSize " << s.rowSize << ", hint " << s.chunkHint << ", " << s.before << " + "
        << s.block << " rows";
}

class AppendLanding : public CacheTest, public ::testing::WithParamInterface<AppendCase> {};

// Each row of the block must land in the slot, of the same chunk position,
// that InsertRow would have given it; the chunks' contents tell which copy
// filled which slots.
TEST_P(AppendLanding, RowsLandWhereInsertRowPutsThem) {
    const AppendCase s = GetParam();
    RowCache *appended = Create(s.rowSize, s.chunkHint);
    RowCache *inserted = Create(s.rowSize, s.chunkHint);
    InsertRows(appended, 1, s.before);
    AppendRows(appended, s.before + 1, s.block);
    InsertRows(inserted, 1, s.before + s.block);

    const uint32_t last = s.before + s.block;
    ASSERT_EQ(LastRow(appended), last);
    const auto a = Chain(appended);
    const auto b = Chain(inserted);
    ASSERT_EQ(a.size(), b.size());
    for (size_t k = 0; k < a.size(); ++k) {
        EXPECT_EQ(a[k]->firstRow, b[k]->firstRow);
        const uint32_t used = std::min(a[k]->maxRow, last) - a[k]->firstRow + 1;
        EXPECT_EQ(std::memcmp(a[k]->data, b[k]->data, static_cast<size_t>(used) * s.rowSize), 0)
            << "chunk " << k;
    }
    EXPECT_EQ(appended->current->firstRow, inserted->current->firstRow);
    ExpectRows(appended, 1, last);
    ExpectSoundChain(appended);
    Destroy(appended);
    Destroy(inserted);
}

INSTANTIATE_TEST_SUITE_P(
    Table, AppendLanding,
    ::testing::Values(AppendCase{100, 0, 0, 5000}, AppendCase{100, 0, 10, 2000},
                      AppendCase{100, 524288, 7, 12000}, AppendCase{16, 0, 4095, 9000},
                      AppendCase{1, 0, 0, 200000}, AppendCase{4096, 0, 16, 60},
                      AppendCase{1000, 100000, 99, 1000}, AppendCase{65536, 0, 1, 7},
                      AppendCase{200000, 0, 0, 3}, AppendCase{7, 65530, 9362, 9362}));

TEST_F(CacheTest, AppendAfterResetReusesTheChainWithoutAllocating) {
    RowCache *cache = Create(kRow, 0);
    InsertRows(cache, 1, 2 * kSlots + 1);
    const auto chain = Chain(cache);
    ASSERT_EQ(chain.size(), 3U);
    Reset(cache);
    hostsvc_clear_totals();

    AppendRows(cache, 1, 1500, 3);
    EXPECT_EQ(Counts().recordRequests, 0U);
    EXPECT_EQ(Counts().blockRequests, 0U);
    EXPECT_EQ(Chain(cache), chain);
    EXPECT_EQ(cache->current, chain[2]);
    EXPECT_EQ(LastRow(cache), 1500U);
    ExpectRows(cache, 1, 1500, 3);
    Destroy(cache);
}

TEST_F(CacheTest, AppendOfNoRowsChangesNothingEvenOnAFullChunk) {
    RowCache *cache = Create(kRow, 0);
    InsertRows(cache, 1, kSlots);
    hostsvc_clear_totals();
    ErrorRecord record = UntouchedRecord();
    EXPECT_EQ(AppendRow(cache, &record, nullptr, 0), 1);
    EXPECT_TRUE(IsUntouched(record));
    EXPECT_EQ(LastRow(cache), kSlots);
    EXPECT_EQ(cache->current, cache->head);
    EXPECT_EQ(cache->head->next, nullptr);
    EXPECT_EQ(Counts().recordRequests + Counts().blockRequests, 0U);
    Destroy(cache);
}

TEST_F(CacheTest, ABlockEndingAtAChunksEndLeavesThatChunkCurrent) {
    RowCache *cache = Create(kRow, 0);
    InsertRows(cache, 1, 6);
    AppendRows(cache, 7, kSlots - 6);
    EXPECT_EQ(LastRow(cache), kSlots);
    EXPECT_EQ(cache->current, cache->head);
    EXPECT_EQ(cache->head->next, nullptr) << "no chunk until a row needs it";

    AppendRows(cache, kSlots + 1, kSlots); // starts in a full chunk
    ASSERT_NE(cache->head->next, nullptr);
    EXPECT_EQ(cache->current, cache->head->next);
    EXPECT_EQ(cache->current->next, nullptr);
    InsertRows(cache, 2 * kSlots + 1, 2 * kSlots + 1); // the next single row advances
    EXPECT_EQ(Chain(cache).size(), 3U);
    EXPECT_EQ(cache->current->firstRow, 2 * kSlots + 1);
    ExpectRows(cache, 1, 2 * kSlots + 1);
    ExpectSoundChain(cache);
    Destroy(cache);
}

// After a Reset, a block taken from row addresses of before it overlaps the
// slots it is stored into; it lands as it was before the call.
TEST_F(CacheTest, ABlockFromTheCachesOwnRowsLandsAsItWas) {
    RowCache *cache = Create(kRow, 0);
    InsertRows(cache, 1, 4);
    void *address = nullptr;
    ErrorRecord record = UntouchedRecord();
    ASSERT_EQ(GetRow(cache, &record, &address, 1), 1);
    Reset(cache);
    InsertRows(cache, 1, 1, 9);
    auto *row1 = static_cast<unsigned char *>(address);
    const std::vector<unsigned char> want(row1, row1 + 3 * kRow); // new row 1, old rows 2 and 3
    ASSERT_EQ(AppendRow(cache, &record, row1, 3 * kRow), 1);
    EXPECT_TRUE(IsUntouched(record));
    ASSERT_EQ(GetRow(cache, &record, &address, 2), 1);
    EXPECT_EQ(std::memcmp(address, want.data(), want.size()), 0);
    Destroy(cache);
}

TEST_F(CacheTest, AppendOfAPartialRowStoresNothing) {
    RowCache *cache = Create(kRow, 0);
    InsertRows(cache, 1, 3);
    const auto block = BlockBytes(4, 3, kRow);
    for (uint32_t length : {150U, 1U, 99U, 301U, UINT32_MAX}) {
        ErrorRecord record = UntouchedRecord();
        EXPECT_EQ(AppendRow(cache, &record, block.data(), length), 0) << "length " << length;
        EXPECT_TRUE(HasReport(record, {ROWCACHE_ERROR_BAD_ARGUMENT, "mappendrow,1", 0}));
    }
    EXPECT_EQ(LastRow(cache), 3U);
    AppendRows(cache, 4, 3);
    ExpectRows(cache, 1, 6);
    Destroy(cache);
}

} // namespace
} // namespace rowcache_test
