// The records as a host's debugger reads them: raw bytes at the documented
// offsets, written here as plain numbers rather than taken from the C
// declarations.  At 32 bits, the module's real target, a RowCache is 24
// bytes and a RowChunk 16; at 64 bits they are 32 and 24.  Under the
// sanitizers and valgrind, a read past a record the module made smaller
// than documented is caught as well.
#include "support.h"

namespace rowcache_test {
namespace {

// Byte offsets of the fields a debugger shows; head and data are at 0.
struct Offsets {
    size_t cacheBytes, current, rowCount, rowSize, chunkBytes, rowsPerChunk;
    size_t chunkRecordBytes, firstRow, maxRow, next;
};

constexpr Offsets kOffsets32{24, 4, 8, 12, 16, 20, 16, 4, 8, 12};
constexpr Offsets kOffsets64{32, 8, 16, 20, 24, 28, 24, 8, 12, 16};
constexpr Offsets kDocumented = sizeof(void *) == 4 ? kOffsets32 : kOffsets64;

uint32_t ReadU32(const void *record, size_t offset) {
    uint32_t value = 0;
    std::memcpy(&value, static_cast<const unsigned char *>(record) + offset, sizeof value);
    return value;
}

const void *ReadPointer(const void *record, size_t offset) {
    const void *value = nullptr;
    std::memcpy(&value, static_cast<const unsigned char *>(record) + offset, sizeof value);
    return value;
}

// What the debugger sees of one chunk of the chain.
struct SeenChunk {
    const void *record, *data;
    uint32_t firstRow, maxRow;
};

std::vector<SeenChunk> ReadChain(const void *cache) {
    std::vector<SeenChunk> chain;
    for (const void *c = ReadPointer(cache, 0); c != nullptr && chain.size() < 100;
         c = ReadPointer(c, kDocumented.next)) {
        chain.push_back({c, ReadPointer(c, 0), ReadU32(c, kDocumented.firstRow),
                         ReadU32(c, kDocumented.maxRow)});
    }
    return chain;
}

const void *RowAddress(RowCache *cache, uint32_t n) {
    void *address = nullptr;
    ErrorRecord record = UntouchedRecord();
    EXPECT_EQ(GetRow(cache, &record, &address, n), 1) << "row " << n;
    return address;
}

// Each chunk's range, its block and the slot of a row in it, as GetRow
// gives them; `current` is the chunk that holds row rowCount.
void ExpectChainAsDocumented(RowCache *cache, uint32_t rows, size_t chunks) {
    const uint32_t rowSize = ReadU32(cache, kDocumented.rowSize);
    const uint32_t perChunk = ReadU32(cache, kDocumented.rowsPerChunk);
    ASSERT_EQ(ReadU32(cache, kDocumented.rowCount), rows);
    ASSERT_EQ(LastRow(cache), rows);
    const std::vector<SeenChunk> chain = ReadChain(cache);
    ASSERT_EQ(chain.size(), chunks);
    const void *holdsLast = chain[0].record;
    for (size_t k = 0; k < chain.size(); ++k) {
        EXPECT_EQ(chain[k].firstRow, k * perChunk + 1) << "chunk " << k;
        EXPECT_EQ(chain[k].maxRow, (k + 1) * perChunk) << "chunk " << k;
        if (rows >= chain[k].firstRow) {
            const uint32_t n = std::min(rows, chain[k].maxRow);
            EXPECT_EQ(RowAddress(cache, n), static_cast<const unsigned char *>(chain[k].data) +
                                                size_t(n - chain[k].firstRow) * rowSize)
                << "row " << n;
            holdsLast = chain[k].record;
        }
    }
    EXPECT_EQ(ReadPointer(cache, kDocumented.current), holdsLast);
}

TEST_F(CacheTest, ADebuggerReadsTheCacheThroughTheDocumentedOffsets) {
    HostsvcEvent events[16];
    uint32_t count = 0;
    hostsvc_trace(events, 16, &count);
    RowCache *cache = Create(100, 0);
    ASSERT_NE(cache, nullptr);
    const uint32_t perChunk = ReadU32(cache, kDocumented.rowsPerChunk);
    const auto block = BlockBytes(1, 2 * perChunk + 5, 100);
    ErrorRecord record = UntouchedRecord();
    ASSERT_EQ(AppendRow(cache, &record, block.data(), static_cast<uint32_t>(block.size())), 1);
    hostsvc_trace(nullptr, 0, nullptr);

    EXPECT_EQ(ReadU32(cache, kDocumented.rowSize), 100U);
    EXPECT_EQ(ReadU32(cache, kDocumented.chunkBytes), 65600U);
    EXPECT_EQ(perChunk, 656U);
    ExpectChainAsDocumented(cache, 2 * perChunk + 5, 3);

    // The module asked for records of exactly the documented sizes: the
    // cache, then a descriptor and its block for each chunk.
    const std::vector<SeenChunk> chain = ReadChain(cache);
    ASSERT_EQ(count, 7U);
    EXPECT_EQ(events[0].address, cache);
    EXPECT_EQ(events[0].size, kDocumented.cacheBytes);
    for (size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(events[1 + 2 * k].request, HOSTSVC_RECORD);
        EXPECT_EQ(events[1 + 2 * k].address, chain[k].record);
        EXPECT_EQ(events[1 + 2 * k].size, kDocumented.chunkRecordBytes);
        EXPECT_EQ(events[2 + 2 * k].request, HOSTSVC_BLOCK);
        EXPECT_EQ(events[2 + 2 * k].address, chain[k].data);
    }

    // After a Reset the chain stays whole and `current` is the head again;
    // refilling moves it on through the kept chunks.
    Reset(cache);
    ExpectChainAsDocumented(cache, 0, 3);
    InsertRows(cache, 1, perChunk + 1);
    ExpectChainAsDocumented(cache, perChunk + 1, 3);
    Destroy(cache);
}

} // namespace
} // namespace rowcache_test
