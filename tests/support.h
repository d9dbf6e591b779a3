// support.h - shared fixture of the unit suite.
//
// GoogleTest's wrappers of the checks shared with the fuzz driver
// (predicates.h), row contents made from a row number, and CacheTest.
// CacheTest starts every test with no refusal planned and the stand-in's
// totals cleared, and ends it by checking that the test gave back every
// record and block it obtained and that the module never freed an unknown
// address or released a block with the wrong size.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "predicates.h"
#include "rowcache.h"
#include "standin_control.h"

namespace rowcache_test {

inline HostsvcCounts Counts() {
    HostsvcCounts counts{};
    hostsvc_counts(&counts);
    return counts;
}

using rowcache_checks::IsUntouched;
using rowcache_checks::Report;
using rowcache_checks::UntouchedRecord;

// The bytes of row n of a cache of rowSize-byte rows, distinct per row.
inline std::vector<unsigned char> RowBytes(uint32_t n, uint32_t rowSize, uint32_t salt = 0) {
    std::vector<unsigned char> bytes(rowSize);
    uint32_t x = n * 2654435761U + salt * 40503U + 1;
    for (auto &b : bytes) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = static_cast<unsigned char>(x);
    }
    return bytes;
}

// Rows first..first+count-1, back to back, as one block.
inline std::vector<unsigned char> BlockBytes(uint32_t first, uint32_t count, uint32_t rowSize,
                                             uint32_t salt = 0) {
    std::vector<unsigned char> block;
    block.reserve(static_cast<size_t>(count) * rowSize);
    for (uint32_t n = first; n < first + count; ++n) {
        const auto row = RowBytes(n, rowSize, salt);
        block.insert(block.end(), row.begin(), row.end());
    }
    return block;
}

// GoogleTest's form of rowcache_checks::HasReport.
inline ::testing::AssertionResult HasReport(const ErrorRecord &record, const Report &want) {
    if (!rowcache_checks::HasReport(record, want)) {
        return ::testing::AssertionFailure()
               << "report was " << rowcache_checks::DescribeRecord(record) << "; wanted "
               << rowcache_checks::DescribeReport(want);
    }
    return ::testing::AssertionSuccess();
}

class CacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        hostsvc_refuse_none();
        hostsvc_clear_totals();
        before_ = Counts();
    }

    void TearDown() override {
        hostsvc_refuse_none();
        const HostsvcCounts after = Counts();
        EXPECT_EQ(after.records, before_.records) << "records left outstanding";
        EXPECT_EQ(after.blocks, before_.blocks) << "blocks left outstanding";
        EXPECT_EQ(after.misuses, 0U) << "freed an unknown address or released with a wrong size";
    }

    // Creates a cache that the test must terminate.
    RowCache *Create(uint32_t rowSize, uint32_t chunkHint) {
        void *handle = nullptr;
        ErrorRecord record = UntouchedRecord();
        EXPECT_EQ(Init(&handle, &record, rowSize, chunkHint), 1);
        EXPECT_TRUE(IsUntouched(record));
        return static_cast<RowCache *>(handle);
    }

    static void Destroy(RowCache *cache) {
        ErrorRecord record = UntouchedRecord();
        ASSERT_EQ(Terminate(cache, &record), 1);
        EXPECT_TRUE(IsUntouched(record));
    }

    // Stores rows first..last one at a time, as InsertRow does for a host.
    static void InsertRows(RowCache *cache, uint32_t first, uint32_t last, uint32_t salt = 0) {
        ErrorRecord record = UntouchedRecord();
        for (uint32_t n = first; n <= last; ++n) {
            const auto row = RowBytes(n, cache->rowSize, salt);
            ASSERT_EQ(InsertRow(cache, &record, row.data(), cache->rowSize), 1) << "row " << n;
        }
        EXPECT_TRUE(IsUntouched(record));
    }

    // Checks through GetRow that rows first..last hold what RowBytes made.
    static void ExpectRows(RowCache *cache, uint32_t first, uint32_t last, uint32_t salt = 0) {
        ErrorRecord record = UntouchedRecord();
        for (uint32_t n = first; n <= last; ++n) {
            void *address = nullptr;
            ASSERT_EQ(GetRow(cache, &record, &address, n), 1) << "row " << n;
            const auto want = RowBytes(n, cache->rowSize, salt);
            ASSERT_EQ(std::memcmp(address, want.data(), want.size()), 0) << "row " << n;
        }
    }

    // The chain as a list of descriptors, head first.
    static std::vector<RowChunk *> Chain(const RowCache *cache) {
        return rowcache_checks::ChainOf(cache);
    }

    // Checks the invariants that tie the cache's fields to its chain.
    static void ExpectSoundChain(const RowCache *cache) {
        ASSERT_EQ(rowcache_checks::ChainFault(cache, Chain(cache)), "");
    }

private:
    HostsvcCounts before_{};
};

} // namespace rowcache_test
