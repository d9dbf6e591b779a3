// Storing, reading and overwriting one row at a time.
#include "support.h"

namespace rowcache_test {
namespace {

// Row size and slot count belong together: 656 slots of 100 bytes make the 65,600-byte block.
// Changing either moves the chunk edge that the literal row numbers below (656, 657, 680, 1312)
// depend on.
constexpr uint32_t kRow = 100; // with hint 0: 65,600-byte blocks of 656 slots
constexpr uint32_t kSlots = 656;

// Gives each test a fresh, empty cache with 100-byte rows and takes it back afterwards. Tests fill
// it through InsertRows, look at slots through Address and compare contents through ExpectRows.
class SingleRow : public CacheTest {
protected:
    void SetUp() override {
        CacheTest::SetUp();
        cache_ = Create(kRow, 0);
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs on a null
        // cache_.
        ASSERT_NE(cache_, nullptr);
    }
    void TearDown() override {
        // Must come before the base TearDown, which compares the outstanding records and blocks
        // with the counts taken in SetUp.
        Destroy(cache_);
        CacheTest::TearDown();
    }
    void *Address(uint32_t n) {
        void *address = nullptr;
        ErrorRecord record = UntouchedRecord();
        EXPECT_EQ(GetRow(cache_, &record, &address, n), 1) << "row " << n;
        return address;
    }
    RowCache *cache_ = nullptr;
};

TEST_F(SingleRow, RowsFillTheHeadThenRow657StartsASecondChunk) {
    InsertRows(cache_, 1, 1);
    EXPECT_EQ(Address(1), cache_->head->data) << "row 1 opens the head's block";

    InsertRows(cache_, 2, kSlots);
    EXPECT_EQ(Chain(cache_).size(), 1U);
    // Filling the last slot does not advance the chain; the insert of row 657 does.
    EXPECT_EQ(cache_->current, cache_->head) << "a full head stays current";

    InsertRows(cache_, kSlots + 1, kSlots + 1);
    ASSERT_EQ(Chain(cache_).size(), 2U);
    RowChunk *second = cache_->head->next;
    EXPECT_EQ(cache_->current, second);
    EXPECT_EQ(second->firstRow, 657U);
    // 657 + 656 - 1 = 1312.
    EXPECT_EQ(second->maxRow, 1312U);
    EXPECT_EQ(Address(657), second->data);
    // Row 656 has zero-based index 655, so it starts at byte 65,500 and takes the block's last 100
    // bytes.
    EXPECT_EQ(Address(656), static_cast<unsigned char *>(cache_->head->data) + 655 * kRow);
    EXPECT_EQ(LastRow(cache_), 657U);
    ExpectRows(cache_, 1, 657);
    ExpectSoundChain(cache_);
}

TEST_F(SingleRow, RowNumbersOutsideTheStoredRowsAreRefused) {
    const uint32_t emptyCases[] = {0, 1, 2, UINT32_MAX};
    const uint32_t filledCases[] = {0, 4, 5, UINT32_MAX};
    auto expectRefused = [this](uint32_t n) {
        // A known non-null address shows up a refusal that stores anything, even null.
        int marker = 0;
        void *address = &marker;
        ErrorRecord record = UntouchedRecord();
        EXPECT_EQ(GetRow(cache_, &record, &address, n), 0) << "row " << n;
        EXPECT_EQ(address, &marker) << "the address stays untouched";
        EXPECT_TRUE(HasReport(record, {ROWCACHE_ERROR_BAD_ARGUMENT, "mgetrow,1", 0}))
            << "row " << n;
        EXPECT_STREQ(record.message,
                     "row cache error 60 (argument does not fit the cache) at mgetrow,1");
    };
    for (uint32_t n : emptyCases) {
        expectRefused(n);
    }
    InsertRows(cache_, 1, 3);
    for (uint32_t n : filledCases) {
        expectRefused(n);
    }
    ExpectRows(cache_, 1, 3);
}

TEST_F(SingleRow, InsertOfAWrongLengthStoresNothing) {
    InsertRows(cache_, 1, 2);
    // One byte longer than a row, so the kRow + 1 case has real bytes behind it.
    const auto row = RowBytes(3, kRow + 1);
    for (uint32_t length : {0U, kRow - 1, kRow + 1, UINT32_MAX}) {
        ErrorRecord record = UntouchedRecord();
        EXPECT_EQ(InsertRow(cache_, &record, row.data(), length), 0) << "length " << length;
        EXPECT_TRUE(HasReport(record, {ROWCACHE_ERROR_BAD_ARGUMENT, "minsertrow,1", 0}));
    }
    EXPECT_EQ(LastRow(cache_), 2U);
    // The next good insert becomes row 3, which shows that the refused ones used up no slot.
    InsertRows(cache_, 3, 3);
    ExpectRows(cache_, 1, 3);
}

struct UpdateCase {
    uint32_t length;
    uint32_t rowNumber; // of 3 stored rows
    const char *location;
};

TEST_F(SingleRow, UpdateChecksTheLengthBeforeTheRowNumber) {
    InsertRows(cache_, 1, 3);
    // The first two cases have both a bad length and a bad row number; being reported at
    // mupdaterow,1 proves the order. The next two have only a bad length, the last three only a
    // bad row number.
    const UpdateCase cases[] = {
        {kRow - 1, 0, "mupdaterow,1"},      {kRow + 1, 4, "mupdaterow,1"},
        {kRow + 1, 2, "mupdaterow,1"},      {0, 1, "mupdaterow,1"},
        {kRow, 0, "mupdaterow,2"},          {kRow, 4, "mupdaterow,2"},
        {kRow, UINT32_MAX, "mupdaterow,2"},
    };
    const auto replacement = RowBytes(99, kRow + 1);
    for (const UpdateCase &c : cases) {
        ErrorRecord record = UntouchedRecord();
        EXPECT_EQ(UpdateRow(cache_, &record, c.rowNumber, replacement.data(), c.length), 0);
        EXPECT_TRUE(HasReport(record, {ROWCACHE_ERROR_BAD_ARGUMENT, c.location, 0}))
            << "length " << c.length << ", row " << c.rowNumber;
    }
    ExpectRows(cache_, 1, 3); // nothing was written
    EXPECT_EQ(LastRow(cache_), 3U);
}

TEST_F(SingleRow, UpdateOverwritesExactlyOneSlotInPlace) {
    // Rows 657 to 700 go to the second chunk, so row 680 is at index 23 there and the update has
    // to walk past the head.
    InsertRows(cache_, 1, 700);
    const auto before = Chain(cache_);
    void *address = Address(680);
    // Salt 7 makes these bytes differ from the ones InsertRows stored for row 680 with salt 0.
    const auto replacement = RowBytes(680, kRow, 7);
    ErrorRecord record = UntouchedRecord();
    ASSERT_EQ(UpdateRow(cache_, &record, 680, replacement.data(), kRow), 1);
    EXPECT_TRUE(IsUntouched(record));

    EXPECT_EQ(Address(680), address) << "updated in place";
    EXPECT_EQ(std::memcmp(address, replacement.data(), kRow), 0);
    ExpectRows(cache_, 1, 679);
    ExpectRows(cache_, 681, 700);
    EXPECT_EQ(LastRow(cache_), 700U);
    EXPECT_EQ(Chain(cache_), before);
}

// A row address stays valid until Terminate, so a host may pass one back as
// a source, overlapping the very slot being written.
TEST_F(SingleRow, ASourceInsideTheCacheIsCopiedAsItWasBeforeTheCall) {
    InsertRows(cache_, 1, 3);
    auto *row1 = static_cast<unsigned char *>(Address(1));
    // Saved before the call because source bytes 50 to 149 overlap row 2 at bytes 100 to 199. A
    // plain forward copy would overwrite bytes 100 to 149 before reading them.
    std::vector<unsigned char> want(row1 + 50, row1 + 150); // half of row 1, half of row 2
    ErrorRecord record = UntouchedRecord();
    ASSERT_EQ(UpdateRow(cache_, &record, 2, row1 + 50, kRow), 1);
    EXPECT_EQ(std::memcmp(Address(2), want.data(), kRow), 0);

    // After a Reset, row 1 is stored again from bytes straddling its own slot.
    want.assign(row1 + 30, row1 + 130);
    // Reset keeps the block and its bytes, so row1 still points at the first slot. This time the
    // source lies above the target, bytes 30 to 129 onto 0 to 99, the overlap in the other
    // direction.
    Reset(cache_);
    ASSERT_EQ(InsertRow(cache_, &record, row1 + 30, kRow), 1);
    EXPECT_EQ(std::memcmp(Address(1), want.data(), kRow), 0);
    EXPECT_TRUE(IsUntouched(record));
}

TEST_F(SingleRow, DeleteRowAndHintDoNothing) {
    ErrorRecord record = UntouchedRecord();
    EXPECT_EQ(DeleteRow(), 0);
    EXPECT_EQ(Hint(), 1);
    InsertRows(cache_, 1, 2);
    EXPECT_EQ(DeleteRow(), 0);
    EXPECT_EQ(Hint(), 1);
    EXPECT_TRUE(IsUntouched(record));
    EXPECT_EQ(Counts().reports, 0U);
    EXPECT_EQ(LastRow(cache_), 2U);
    ExpectRows(cache_, 1, 2);
}

TEST_F(CacheTest, TwoCachesKeepTheirRowsApart) {
    RowCache *narrow = Create(16, 0);
    RowCache *wide = Create(1000, 70000);
    ErrorRecord record = UntouchedRecord();
    for (uint32_t n = 1; n <= 5000; ++n) {
        // Different salts keep the two caches' contents distinct, so a row landing in the wrong
        // cache would fail the comparison.
        const auto a = RowBytes(n, 16, 1);
        const auto b = RowBytes(n, 1000, 2);
        ASSERT_EQ(InsertRow(narrow, &record, a.data(), 16), 1);
        // The first 500 inserts alternate between the caches; after that only the narrow one
        // grows.
        if (n <= 500) {
            ASSERT_EQ(InsertRow(wide, &record, b.data(), 1000), 1);
        }
    }
    EXPECT_EQ(LastRow(narrow), 5000U);
    EXPECT_EQ(LastRow(wide), 500U);
    ExpectRows(narrow, 1, 5000, 1);
    ExpectRows(wide, 1, 500, 2);
    ExpectSoundChain(narrow);
    ExpectSoundChain(wide);
    // Resetting and then terminating one cache must leave the other's rows readable, so the wide
    // rows are checked after each step.
    Reset(narrow);
    ExpectRows(wide, 1, 500, 2);
    Destroy(narrow);
    ExpectRows(wide, 1, 500, 2);
    Destroy(wide);
}

} // namespace
} // namespace rowcache_test
