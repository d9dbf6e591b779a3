// support.h - shared fixture of the unit suite.
//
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

#include "rowcache.h"
#include "standin_control.h"

namespace rowcache_test {

inline HostsvcCounts Counts() {
    HostsvcCounts counts{};
    hostsvc_counts(&counts);
    return counts;
}

// An error record filled with a marker byte, so that a test can tell whether
// a call wrote any of it.
inline ErrorRecord UntouchedRecord() {
    ErrorRecord record;
    std::memset(&record, 0xA5, sizeof record);
    return record;
}

inline bool IsUntouched(const ErrorRecord &record) {
    const ErrorRecord marker = UntouchedRecord();
    return std::memcmp(&record, &marker, sizeof record) == 0;
}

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

// The error report a failed call should leave, as RowErrorMsgSet received it.
struct Report {
    int32_t errorCode;
    const char *location;
    uint32_t systemError;
};

inline ::testing::AssertionResult HasReport(const ErrorRecord &record, const Report &want) {
    if (record.messageNumber != 1000 || record.trailing != 0 ||
        record.errorCode != want.errorCode || record.systemError != want.systemError ||
        std::string(record.location) != want.location) {
        return ::testing::AssertionFailure()
               << "report was message " << record.messageNumber << ", code "
               << record.errorCode << ", location \"" << record.location << "\", system error "
               << record.systemError << ", trailing " << record.trailing << "; wanted code "
               << want.errorCode << ", location \"" << want.location << "\", system error "
               << want.systemError;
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
        std::vector<RowChunk *> chunks;
        for (RowChunk *c = cache->head; c != nullptr; c = c->next) {
            chunks.push_back(c);
        }
        return chunks;
    }

    // Checks the chain's invariants: ranges k*R+1..(k+1)*R, a block for every
    // chunk, and `current` holding row rowCount (head when empty).
    static void ExpectSoundChain(const RowCache *cache) {
        const uint32_t r = cache->rowsPerChunk;
        ASSERT_GE(r, 1U);
        ASSERT_EQ(r, cache->chunkBytes / cache->rowSize);
        const auto chunks = Chain(cache);
        bool currentSeen = false;
        for (size_t k = 0; k < chunks.size(); ++k) {
            ASSERT_NE(chunks[k]->data, nullptr) << "chunk " << k;
            ASSERT_EQ(chunks[k]->firstRow, k * r + 1) << "chunk " << k;
            ASSERT_EQ(chunks[k]->maxRow, (k + 1) * r) << "chunk " << k;
            currentSeen = currentSeen || chunks[k] == cache->current;
        }
        ASSERT_TRUE(currentSeen) << "current is not in the chain";
        if (cache->rowCount == 0) {
            ASSERT_EQ(cache->current, cache->head);
        } else {
            ASSERT_GE(cache->rowCount, cache->current->firstRow);
            ASSERT_LE(cache->rowCount, cache->current->maxRow);
        }
    }

private:
    HostsvcCounts before_{};
};

} // namespace rowcache_test
