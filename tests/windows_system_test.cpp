// What the Windows system itself says reaches the host's error record: the
// stand-in takes its blocks from VirtualAlloc and gives them back with
// VirtualFree, and a refusal leaves the system's own last-error code, not
// one of the stand-in's planned refusals.  The expected codes are asked of
// the system itself, so the tests hold on Windows and under Wine alike.
#include <windows.h>

#include "support.h"

namespace rowcache_test {
namespace {

TEST_F(CacheTest, RefusedBlockLeavesTheSystemsReason) {
    // More than a 32-bit process's address space can hold at once.
    constexpr uint32_t kHuge = 0xFFFF0000U;
    SetLastError(0);
    ASSERT_EQ(VirtualAlloc(nullptr, kHuge, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE), nullptr);
    const DWORD reason = GetLastError();
    ASSERT_NE(reason, 0U);

    int marker = 0;
    void *address = &marker;
    SetLastError(0);
    EXPECT_EQ(ssmem_valloc(&address, kHuge), 0);
    EXPECT_EQ(GetLastError(), reason);
    EXPECT_EQ(address, &marker) << "a refused block leaves the address as it was";
}

// A block that the system no longer holds (released behind the cache's
// back) is refused release: Terminate reports 2 with the system's code,
// keeps the chain from that chunk on, and succeeds once the block is back.
TEST_F(CacheTest, TerminateReportsTheSystemsReasonForARefusedRelease) {
    RowCache *cache = Create(100, 0);
    InsertRows(cache, 1, 700); // two chunks
    RowChunk *second = cache->head->next;
    ASSERT_NE(second, nullptr);
    void *block = second->data;
    ASSERT_NE(VirtualFree(block, 0, MEM_RELEASE), 0);
    SetLastError(0);
    ASSERT_EQ(VirtualFree(block, 0, MEM_RELEASE), 0);
    const DWORD reason = GetLastError();
    ASSERT_NE(reason, 0U);

    ErrorRecord record = UntouchedRecord();
    EXPECT_EQ(Terminate(cache, &record), 0);
    EXPECT_TRUE(HasReport(record, {ROWCACHE_ERROR_RELEASE, "", reason}));
    EXPECT_EQ(cache->head, second);

    ASSERT_EQ(VirtualAlloc(block, cache->chunkBytes, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE),
              block)
        << "the block's addresses are free again";
    Destroy(cache);
}

} // namespace
} // namespace rowcache_test
