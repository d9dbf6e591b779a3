// The chain across Reset and Terminate: chunks are reused in order and given
// back block first, the cache record last.
#include "support.h"

namespace rowcache_test {
namespace {

// The row numbers below are built from these two: chunk k, counted from 1, holds rows (k - 1) * 17
// + 1 to k * 17.
constexpr uint32_t kRow = 4096; // with hint 0: 69,632-byte blocks of 17 slots
constexpr uint32_t kSlots = 17;

TEST_F(CacheTest, ResetOfANullHandleDoesNothing) {
    EXPECT_EQ(Reset(nullptr), 1);
}

// Pass k adds exactly one chunk's worth, rows 35..51 for k = 3, so a chunk obtained as soon as the
// last one fills, before a row needs it, would show as k + 1.
TEST_F(CacheTest, KChunksHoldExactlyKTimesRowsPerChunk) {
    RowCache *cache = Create(kRow, 0);
    for (uint32_t k = 1; k <= 4; ++k) {
        InsertRows(cache, (k - 1) * kSlots + 1, k * kSlots);
        EXPECT_EQ(Chain(cache).size(), k);
        EXPECT_EQ(Counts().blocks, k);
    }
    // Row 69 is the first that no longer fits in four chunks.
    InsertRows(cache, 4 * kSlots + 1, 4 * kSlots + 1);
    EXPECT_EQ(Chain(cache).size(), 5U);
    ExpectSoundChain(cache);
    ExpectRows(cache, 1, 4 * kSlots + 1);
    Destroy(cache);
}

TEST_F(CacheTest, ResetReusesEveryChunkInOrderBeforeObtainingMore) {
    RowCache *cache = Create(kRow, 0);
    InsertRows(cache, 1, 2 * kSlots + 3); // three chunks, the third part-filled
    std::vector<void *> addresses;
    ErrorRecord record = UntouchedRecord();
    // Rows 38..51 are not stored yet and keep a null entry, so that addresses[n - 1] belongs to
    // row n. The comparison after Reset stops at row 37 for that reason.
    for (uint32_t n = 1; n <= 3 * kSlots; ++n) {
        void *address = nullptr;
        if (n <= LastRow(cache)) {
            ASSERT_EQ(GetRow(cache, &record, &address, n), 1);
        }
        addresses.push_back(address);
    }
    const auto chain = Chain(cache);
    ASSERT_EQ(chain.size(), 3U);

    EXPECT_EQ(Reset(cache), 1);
    EXPECT_EQ(LastRow(cache), 0U);
    EXPECT_EQ(cache->current, cache->head);
    EXPECT_EQ(Chain(cache), chain) << "no chunk is given back";
    void *stale = nullptr;
    EXPECT_EQ(GetRow(cache, &record, &stale, 1), 0) << "no row is counted after Reset";

    // Cleared here so that the counts below cover only what the inserts after Reset ask for.
    hostsvc_clear_totals();
    InsertRows(cache, 1, 3 * kSlots, 5); // to the end of the third chunk
    EXPECT_EQ(Counts().recordRequests, 0U);
    EXPECT_EQ(Counts().blockRequests, 0U);
    EXPECT_EQ(Chain(cache), chain);
    EXPECT_EQ(cache->current, chain[2]);
    for (uint32_t n = 1; n <= 2 * kSlots + 3; ++n) {
        void *address = nullptr;
        ASSERT_EQ(GetRow(cache, &record, &address, n), 1);
        EXPECT_EQ(address, addresses[n - 1]) << "row " << n << " lands in its old slot";
    }
    ExpectRows(cache, 1, 3 * kSlots, 5);

    // Row 52 finds no chunk left to reuse, so exactly one block is requested.
    InsertRows(cache, 3 * kSlots + 1, 3 * kSlots + 1, 5); // past the chain's end
    EXPECT_EQ(Counts().blockRequests, 1U);
    EXPECT_EQ(Chain(cache).size(), 4U);
    ExpectSoundChain(cache);
    Destroy(cache);
}

TEST_F(CacheTest, TerminateGivesBackEachBlockBeforeItsDescriptorAndTheCacheLast) {
    RowCache *cache = Create(kRow, 0);
    InsertRows(cache, 1, 2 * kSlots + 1);
    Reset(cache);
    InsertRows(cache, 1, 1); // chunks beyond current are given back too
    const auto chain = Chain(cache);
    ASSERT_EQ(chain.size(), 3U);
    // The block addresses are saved now because the descriptors that hold them are gone once
    // Destroy returns.
    std::vector<void *> blocks;
    for (RowChunk *c : chain) {
        blocks.push_back(c->data);
    }

    // Tracing is on only around Destroy, so the events are those of the teardown alone.
    HostsvcEvent events[16];
    uint32_t count = 0;
    hostsvc_trace(events, 16, &count);
    Destroy(cache);
    hostsvc_trace(nullptr, 0, nullptr);

    // Three chunks give two events each, block then descriptor, and the cache record makes the
    // seventh.
    ASSERT_EQ(count, 7U);
    for (size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(events[2 * k].request, HOSTSVC_BLOCK_RELEASE);
        EXPECT_EQ(events[2 * k].address, blocks[k]);
        EXPECT_EQ(events[2 * k].size, 69632U);
        EXPECT_EQ(events[2 * k + 1].request, HOSTSVC_RECORD_RELEASE);
        EXPECT_EQ(events[2 * k + 1].address, chain[k]);
    }
    EXPECT_EQ(events[6].request, HOSTSVC_RECORD_RELEASE);
    EXPECT_EQ(events[6].address, cache);
}

} // namespace
} // namespace rowcache_test
