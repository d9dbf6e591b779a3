// Every refusal the host library can make: a record, a block, a release.
// After each one the cache must describe exactly what is stored, keep
// working, and give back everything on Terminate.
#include "support.h"

namespace rowcache_test {
namespace {

constexpr uint32_t kRow = 100; // with hint 0: 656 slots per chunk
constexpr uint32_t kSlots = 656;
constexpr uint32_t kNoMemory = 12;

// Init fails at each of its allocations in turn, until it needs no more.
TEST_F(CacheTest, InitRefusedAtAnyAllocationKeepsNothing) {
    for (HostsvcRequest request : {HOSTSVC_RECORD, HOSTSVC_BLOCK}) {
        for (uint32_t nth = 1;; ++nth) {
            hostsvc_refuse(request, nth, kNoMemory);
            int marker = 0;
            void *handle = &marker;
            ErrorRecord record = UntouchedRecord();
            const int32_t result = Init(&handle, &record, kRow, 0);
            hostsvc_refuse_none();
            if (result == 1) {
                EXPECT_TRUE(IsUntouched(record));
                Destroy(static_cast<RowCache *>(handle));
                EXPECT_EQ(nth, request == HOSTSVC_RECORD ? 3U : 2U) << "allocations in Init";
                break;
            }
            EXPECT_EQ(handle, nullptr) << "request " << request << " #" << nth;
            EXPECT_TRUE(HasReport(record, {ROWCACHE_ERROR_ALLOCATION, "", 0}))
                << "request " << request << " #" << nth;
            EXPECT_STREQ(record.message, "row cache error 1 (allocation failed)");
            EXPECT_EQ(Counts().records, 0U);
            EXPECT_EQ(Counts().blocks, 0U);
        }
    }
}

class FullHead : public CacheTest {
protected:
    void SetUp() override {
        CacheTest::SetUp();
        cache_ = Create(kRow, 0);
        InsertRows(cache_, 1, kSlots);
        held_ = Counts();
    }
    void TearDown() override {
        Destroy(cache_);
        CacheTest::TearDown();
    }
    // After a refused advance: nothing gained, nothing lost, nothing linked.
    void ExpectUnchanged() {
        EXPECT_EQ(LastRow(cache_), kSlots);
        EXPECT_EQ(cache_->current, cache_->head);
        EXPECT_EQ(cache_->head->next, nullptr);
        EXPECT_EQ(Counts().records, held_.records);
        EXPECT_EQ(Counts().blocks, held_.blocks);
        ExpectSoundChain(cache_);
        ExpectRows(cache_, 1, kSlots);
    }
    RowCache *cache_ = nullptr;
    HostsvcCounts held_{};
};

TEST_F(FullHead, RefusedDescriptorStoresNothingAndALaterInsertRetries) {
    hostsvc_refuse(HOSTSVC_RECORD, 1, kNoMemory);
    const auto row = RowBytes(kSlots + 1, kRow);
    ErrorRecord record = UntouchedRecord();
    EXPECT_EQ(InsertRow(cache_, &record, row.data(), kRow), 0);
    EXPECT_TRUE(HasReport(record, {ROWCACHE_ERROR_ALLOCATION, "", 0}));
    ExpectUnchanged();
    InsertRows(cache_, kSlots + 1, kSlots + 2);
    ExpectRows(cache_, 1, kSlots + 2);
}

TEST_F(FullHead, RefusedBlockIsReportedWithTheSystemReasonThenItsDescriptorGivenBack) {
    hostsvc_refuse(HOSTSVC_BLOCK, 1, kNoMemory);
    const auto row = RowBytes(kSlots + 1, kRow);
    HostsvcEvent events[8];
    uint32_t count = 0;
    hostsvc_trace(events, 8, &count);
    ErrorRecord record = UntouchedRecord();
    EXPECT_EQ(InsertRow(cache_, &record, row.data(), kRow), 0);
    hostsvc_trace(nullptr, 0, nullptr);

    EXPECT_TRUE(HasReport(record, {ROWCACHE_ERROR_ALLOCATION, "", kNoMemory}));
    EXPECT_STREQ(record.message, "row cache error 1 (allocation failed), system error 12");
    // The report comes before anything else that could change the last error.
    ASSERT_EQ(count, 4U);
    EXPECT_EQ(events[0].request, HOSTSVC_RECORD);
    EXPECT_EQ(events[0].slot, reinterpret_cast<void **>(&cache_->head->next));
    EXPECT_EQ(events[1].request, HOSTSVC_BLOCK);
    EXPECT_EQ(events[1].slot, &static_cast<RowChunk *>(events[0].address)->data);
    EXPECT_EQ(events[1].granted, 0);
    EXPECT_EQ(events[2].request, HOSTSVC_REPORT);
    EXPECT_EQ(events[3].request, HOSTSVC_RECORD_RELEASE);
    EXPECT_EQ(events[3].address, events[0].address);
    ExpectUnchanged();
    InsertRows(cache_, kSlots + 1, kSlots + 1);
    ExpectRows(cache_, 1, kSlots + 1);
}

struct PartWay {
    HostsvcRequest request;
    uint32_t nth; // the refused request while appending
    uint32_t systemError;
};

class AppendRefused : public CacheTest, public ::testing::WithParamInterface<PartWay> {};

// 10 rows, then a 2,000-row block that needs three more chunks: refusing the
// k-th of them keeps the rows of the chunks filled before it.
TEST_P(AppendRefused, KeepsTheRowsCopiedBeforeTheRefusalAndARetryCompletes) {
    const PartWay p = GetParam();
    RowCache *cache = Create(kRow, 0);
    InsertRows(cache, 1, 10);
    const auto block = BlockBytes(11, 2000, kRow);

    hostsvc_refuse(p.request, p.nth, 28);
    ErrorRecord record = UntouchedRecord();
    EXPECT_EQ(AppendRow(cache, &record, block.data(), static_cast<uint32_t>(block.size())), 0);
    hostsvc_refuse_none();
    EXPECT_TRUE(HasReport(record, {ROWCACHE_ERROR_ALLOCATION, "", p.systemError}));

    const uint32_t stored = kSlots * p.nth; // head plus the chunks obtained before
    EXPECT_EQ(LastRow(cache), stored);
    EXPECT_EQ(Chain(cache).size(), p.nth);
    EXPECT_EQ(Counts().blocks, p.nth);
    EXPECT_EQ(Counts().records, p.nth + 1);
    ExpectSoundChain(cache);
    ExpectRows(cache, 1, stored);

    const uint32_t rest = 2010 - stored;
    const auto tail = BlockBytes(stored + 1, rest, kRow);
    ASSERT_EQ(AppendRow(cache, &record, tail.data(), rest * kRow), 1);
    EXPECT_EQ(LastRow(cache), 2010U);
    ExpectRows(cache, 1, 2010);
    ExpectSoundChain(cache);
    Destroy(cache);
}

INSTANTIATE_TEST_SUITE_P(
    Table, AppendRefused,
    ::testing::Values(PartWay{HOSTSVC_RECORD, 1, 0}, PartWay{HOSTSVC_RECORD, 2, 0},
                      PartWay{HOSTSVC_RECORD, 3, 0}, PartWay{HOSTSVC_BLOCK, 1, 28},
                      PartWay{HOSTSVC_BLOCK, 2, 28}, PartWay{HOSTSVC_BLOCK, 3, 28}));

// A release refused at the k-th of three chunks: Terminate reports it and
// leaves an empty cache over the chunks still held, numbered again from row 1.
// Every export works on it, across a chunk edge too, and a second Terminate
// gives back exactly the rest, nothing twice.
TEST_F(CacheTest, TerminateRefusedMidChainLeavesAnEmptyCacheOverWhatIsLeft) {
    for (uint32_t nth = 1; nth <= 3; ++nth) {
        for (bool reset : {false, true}) {
            SCOPED_TRACE(::testing::Message() << "release #" << nth << (reset ? ", reset" : ""));
            RowCache *cache = Create(kRow, 0);
            InsertRows(cache, 1, 2 * kSlots + 188); // 1,500 rows: three chunks
            if (reset) {
                Reset(cache);
            }
            const auto chain = Chain(cache);

            hostsvc_refuse(HOSTSVC_BLOCK_RELEASE, nth, 5);
            ErrorRecord record = UntouchedRecord();
            EXPECT_EQ(Terminate(cache, &record), 0);
            EXPECT_TRUE(HasReport(record, {ROWCACHE_ERROR_RELEASE, "", 5}));
            EXPECT_STREQ(record.message, "row cache error 2 (release failed), system error 5");
            const std::vector<RowChunk *> left(chain.begin() + (nth - 1), chain.end());
            EXPECT_EQ(Chain(cache), left) << "the chunks still held, in order";
            EXPECT_EQ(LastRow(cache), 0U);
            ExpectSoundChain(cache);
            EXPECT_EQ(Counts().blocks, left.size());
            EXPECT_EQ(Counts().records, left.size() + 1);

            void *address = nullptr;
            EXPECT_EQ(GetRow(cache, &record, &address, 1), 0) << "no row is counted";
            hostsvc_clear_totals();
            InsertRows(cache, 1, 1, 7);
            const uint32_t rows = static_cast<uint32_t>(left.size()) * kSlots - 1; // to the end
            const auto block = BlockBytes(2, rows, kRow, 7);
            ASSERT_EQ(AppendRow(cache, &record, block.data(), rows * kRow), 1);
            EXPECT_EQ(Counts().recordRequests + Counts().blockRequests, 0U) << "chunks reused";
            ExpectRows(cache, 1, rows + 1, 7);
            ExpectSoundChain(cache);
            InsertRows(cache, rows + 2, rows + 2, 7); // and past them into a new chunk
            ExpectRows(cache, 1, rows + 2, 7);
            EXPECT_EQ(Chain(cache).size(), left.size() + 1);

            Destroy(cache);
            EXPECT_EQ(Counts().blocks, 0U);
            EXPECT_EQ(Counts().records, 0U);
        }
    }
}

// Every record and block is asked for straight into the field that keeps it:
// the host's handle, the cache's head, the next of the full chunk, each
// chunk's data.
TEST_F(CacheTest, EveryRequestIsMadeWithTheFieldThatKeepsItsResult) {
    HostsvcEvent events[16];
    uint32_t count = 0;
    hostsvc_trace(events, 16, &count);
    void *handle = nullptr;
    ErrorRecord record = UntouchedRecord();
    ASSERT_EQ(Init(&handle, &record, kRow, 0), 1);
    auto *cache = static_cast<RowCache *>(handle);
    InsertRows(cache, 1, 2 * kSlots + 1); // two more chunks
    hostsvc_trace(nullptr, 0, nullptr);

    const auto chain = Chain(cache);
    ASSERT_EQ(chain.size(), 3U);
    void **const want[] = {
        &handle,         reinterpret_cast<void **>(&cache->head),
        &chain[0]->data, reinterpret_cast<void **>(&chain[0]->next),
        &chain[1]->data, reinterpret_cast<void **>(&chain[1]->next),
        &chain[2]->data,
    };
    const HostsvcRequest kinds[] = {HOSTSVC_RECORD, HOSTSVC_RECORD, HOSTSVC_BLOCK, HOSTSVC_RECORD,
                                    HOSTSVC_BLOCK,  HOSTSVC_RECORD, HOSTSVC_BLOCK};
    ASSERT_EQ(count, 7U);
    for (uint32_t i = 0; i < count; ++i) {
        EXPECT_EQ(events[i].request, kinds[i]) << "request " << i;
        EXPECT_EQ(events[i].granted, 1) << "request " << i;
        EXPECT_EQ(events[i].slot, want[i]) << "request " << i;
    }
    Destroy(cache);
}

// No chunk may reach past row 4,294,967,295.  Filling that many rows takes
// more memory than a test has, so the head is given the last range instead.
TEST_F(CacheTest, NoChunkReachesPastTheLastRowNumber) {
    RowCache *cache = Create(1, 0);
    const uint32_t r = cache->rowsPerChunk;
    RowChunk *head = cache->head;
    head->firstRow = UINT32_MAX - r + 1;
    head->maxRow = UINT32_MAX;
    cache->rowCount = UINT32_MAX - 5;
    hostsvc_clear_totals();

    const unsigned char block[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    ErrorRecord record = UntouchedRecord();
    EXPECT_EQ(AppendRow(cache, &record, block, sizeof block), 0);
    EXPECT_TRUE(HasReport(record, {ROWCACHE_ERROR_ALLOCATION, "", 0}));
    EXPECT_EQ(LastRow(cache), UINT32_MAX) << "the five rows that fit are stored";
    void *address = nullptr;
    ASSERT_EQ(GetRow(cache, &record, &address, UINT32_MAX), 1);
    EXPECT_EQ(*static_cast<unsigned char *>(address), 5);

    record = UntouchedRecord();
    EXPECT_EQ(InsertRow(cache, &record, block, 1), 0);
    EXPECT_TRUE(HasReport(record, {ROWCACHE_ERROR_ALLOCATION, "", 0}));
    EXPECT_EQ(LastRow(cache), UINT32_MAX);
    EXPECT_EQ(Counts().recordRequests + Counts().blockRequests, 0U) << "refused before asking";
    EXPECT_EQ(head->next, nullptr);
    Destroy(cache);
}

} // namespace
} // namespace rowcache_test
