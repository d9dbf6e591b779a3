// The memory budget: the system's texts parsed as given, the tightest limit
// chosen and named, claims past the budget refused, and a resource limit
// set on this process seen.
#include "memory_budget.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "errors.h"
#include "win32.h"

#if !defined(_WIN32)
#include <sys/resource.h>
#endif

namespace hostside {
namespace {

// Checks the memory budget from the bottom up: the text parsers on literal strings, then the
// choice of the tightest limit on hand-filled MemoryLimits, then the claims counted against a
// MemoryBudget, and last the readings of the running process. This value stands for "no limit" in
// the expectations; zero cannot, since a group limit of 0 is a real one.
constexpr uint64_t kUnset = UINT64_MAX;
constexpr uint64_t kMiB = uint64_t{1} << 20;

TEST(MemoryTexts, KilobyteFields) {
    // The table below keeps pointers into this string, so it has to outlive the loop.
    const std::string meminfo = "MemTotal:       24678064 kB\n"
                                "MemFree:         1000000 kB\n"
                                "MemAvailable:   23814132 kB\n";
    const struct {
        const char *text;
        const char *field;
        uint64_t bytes;
    } cases[] = {
        {meminfo.c_str(), "MemAvailable", 23814132ULL * 1024},
        {meminfo.c_str(), "MemTotal", 24678064ULL * 1024},
        {meminfo.c_str(), "Mem", kUnset},                 // a field's name whole, not its start
        {"MemFree: 1 kB\n", "MemAvailable", kUnset},      // an old kernel's: no such field
        {"VmData:\t  2048 kB", "VmData", 2048ULL * 1024}, // a tab, and no newline at the end
        {"MemAvailable: kB\n", "MemAvailable", kUnset},
        {"MemAvailable: 99999999999999999999 kB\n", "MemAvailable", kUnset},
        {"", "MemAvailable", kUnset},
    };
    // A field that is absent, has no digits or overflows reads as unset: 99999999999999999999 is
    // above the 64-bit maximum of about 1.8e19, and a wrapped value would look like a real limit.
    for (const auto &c : cases) {
        EXPECT_EQ(ParseKilobytes(c.text, c.field), c.bytes) << c.field << " in " << c.text;
    }
}

// "No limit" comes in two forms, the word max and a number just 4096 below 2^63, so a text that
// parses as a number can still mean unset.
TEST(MemoryTexts, GroupLimits) {
    const struct {
        const char *text;
        uint64_t bytes;
    } cases[] = {
        {"max\n", kUnset},
        {"1073741824\n", 1073741824},
        {"  536870912", 536870912},
        {"9223372036854771712\n", kUnset}, // v1's "no limit"
        {"0\n", 0},
        {"", kUnset},
        {"garbage", kUnset},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(ParseGroupBytes(c.text), c.bytes) << "'" << c.text << "'";
    }
}

TEST(MemoryTexts, GroupPaths) {
    const struct {
        const char *text;
        const char *unified;
        const char *memory;
    } cases[] = {
        {"0::/user.slice/session-2.scope\n", "/user.slice/session-2.scope", ""},
        {"0::/\n", "/", ""},
        {"5:devices:/\n4:memory:/process_api/4335\n1:cpu:/\n0::/\n", "/", "/process_api/4335"},
        {"3:cpu,memory,blkio:/a/b\n", "", "/a/b"},
        {"9:name=systemd:/x\n2:cpuacct:/y\n", "", ""},
        {"4:memoryless:/z\n", "", ""},
        {"garbage\n", "", ""},
        {"", "", ""},
    };
    for (const auto &c : cases) {
        // Both outputs start out filled, so a row expecting "" also proves that the parser clears
        // what it does not find.
        std::string unified = "stale";
        std::string memory = "stale";
        // A controller counts only as a whole entry of the comma-separated list:
        // "cpu,memory,blkio" matches, "memoryless" does not.
        ParseGroupPaths(c.text, unified, memory);
        EXPECT_EQ(unified, c.unified) << c.text;
        EXPECT_EQ(memory, c.memory) << c.text;
    }
}

TEST(MemoryTexts, GroupAncestorsEndAtTheRoot) {
    using Paths = std::vector<std::string>;
    // The order runs from the group itself up to the root, a trailing slash adds no level, and a
    // path without a leading slash has no ancestors.
    EXPECT_EQ(GroupAncestors("/a/b"), (Paths{"/a/b", "/a", "/"}));
    EXPECT_EQ(GroupAncestors("/a/"), (Paths{"/a", "/"}));
    EXPECT_EQ(GroupAncestors("/"), (Paths{"/"}));
    EXPECT_EQ(GroupAncestors(""), Paths{});
    EXPECT_EQ(GroupAncestors("relative"), Paths{});
}

TEST(MemoryLimitsTest, TightestLimitIsChosenAndNamed) {
    MemoryLimits limits;
    limits.physical = {16384 * kMiB, "the machine's memory"};
    limits.available = {8192 * kMiB, "the machine's available memory"};
    limits.group = {4096 * kMiB, "the control group's memory.max"};
    limits.groupLeft = 3072 * kMiB;
    // Ceiling compares whole limits, Available what is left under them: the group gives 4096 MiB
    // for the first and 3072 MiB for the second, below the machine's 8192 MiB.
    EXPECT_EQ(limits.Ceiling().bytes, 4096 * kMiB);
    EXPECT_EQ(limits.Ceiling().name, "the control group's memory.max");
    EXPECT_EQ(limits.Available().bytes, 3072 * kMiB);
    EXPECT_EQ(limits.Available().name, "the control group's memory.max");

    // An address space limit, less what is mapped already.
    limits.addressSpace = {2048 * kMiB, "RLIMIT_AS"};
    limits.addressUsed = 1536 * kMiB;
    EXPECT_EQ(limits.Ceiling().name, "RLIMIT_AS");
    EXPECT_EQ(limits.Available().bytes, 512 * kMiB);
    // The subtraction is unsigned: 2048 - 4096 MiB would wrap to a huge amount and lift the limit.
    limits.addressUsed = 4096 * kMiB; // mapped past it: nothing left, no wrap
    EXPECT_EQ(limits.Available().bytes, 0U);

    EXPECT_FALSE(MemoryLimits().Ceiling().set());
    EXPECT_FALSE(MemoryLimits().Available().set());
}

TEST(MemoryBudgetTest, ClaimsPastTheBudgetAreRefusedAndNameTheRows) {
    MemoryBudget budget(1000, "a test's limit");
    // The arguments are the bytes wanted, the rows they hold and the rows stored before. This
    // leaves 400 of 1000 bytes, and a store of exactly 400 still fits.
    budget.Claim(600, 60, 0);
    EXPECT_TRUE(budget.MayStore(400));
    EXPECT_FALSE(budget.MayStore(401));
    try {
        budget.Claim(500, 10, 60);
        ADD_FAILURE() << "a claim past the budget was granted";
    } catch (const CacheFull &full) {
        EXPECT_STREQ(full.what(), "the result does not fit the memory this process may use: 60 "
                                  "rows stored in 600 bytes; the next 10 rows need 500 bytes "
                                  "more, past the budget of 1,000 bytes (a test's limit)");
    }
    // A refused claim must leave the count alone, or the exact fit claimed next would fail.
    EXPECT_EQ(budget.claimed(), 600U);
    budget.Claim(400, 1, 60);
    EXPECT_EQ(budget.left(), 0U);
}

TEST(MemoryBudgetTest, BudgetKeepsAnEighthOfWhatIsAvailable) {
    MemoryLimits limits;
    limits.available = {8000 * kMiB, "the machine's available memory"};
    const MemoryBudget budget = MemoryBudget::From(limits);
    // 8000 MiB less an eighth, 1000 MiB, is 7000 MiB. With no limit set the budget stays unset
    // rather than becoming seven eighths of the maximum.
    EXPECT_EQ(budget.bytes(), 7000 * kMiB);
    EXPECT_EQ(budget.bound(), "seven eighths of the machine's available memory");
    EXPECT_EQ(MemoryBudget::From(MemoryLimits()).bytes(), kUnset);
}

// A region as VirtualQuery gives it, and whether a block can be reserved
// in it (a pool of Wine's).
AddressRegion Region(uint64_t base, uint64_t size, AddressRegion::State state, bool pool = false) {
    AddressRegion region;
    region.base = base;
    region.size = size;
    region.state = state;
    region.pool = pool;
    return region;
}

// What blocks can be reserved in: free regions and pools in whole
// granules; never what something holds reserved (a heap's uncommitted
// rest, a chunk's tail past its pages).
TEST(AddressSpace, ReservableBytesCountWholeGranules) {
    constexpr uint64_t kGranule = uint64_t{64} * 1024;
    using R = AddressRegion;
    const struct {
        const char *name;
        std::vector<AddressRegion> regions;
        uint64_t bytes;
    } cases[] = {
        {"aligned free", {Region(0x100000, 4 * kGranule, R::Free)}, 4 * kGranule},
        {"free, clipped to granules at both ends",
         {Region(0x101000, 4 * kGranule, R::Free)},
         3 * kGranule},
        {"a free fragment inside one granule", {Region(0x101000, 0xE000, R::Free)}, 0},
        {"a pool", {Region(0x200000, 8 * kGranule, R::Reserved, true)}, 8 * kGranule},
        {"a pool not on a granule",
         {Region(0x206000, 8 * kGranule, R::Reserved, true)},
         7 * kGranule},
        {"held reserved", {Region(0x200000, 8 * kGranule, R::Reserved)}, 0},
        {"committed", {Region(0x400000, kGranule, R::Committed)}, 0},
        {"a mix",
         {Region(0x10000, 2 * kGranule, R::Free), Region(0x30000, kGranule, R::Committed),
          Region(0x40000, 5 * kGranule, R::Reserved, true), Region(0x90000, 3 * kGranule, R::Free),
          Region(0xC0000, 0x1000, R::Committed), Region(0xC1000, 0xF000, R::Reserved)},
         10 * kGranule},
        {"nothing", {}, 0},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(ReservableBytes(c.regions, kGranule), c.bytes) << c.name;
    }
}

// A budget rounds a block up to the unit of the limit that bounds it.
TEST(MemoryBudgetTest, ABlockTakesWholeUnitsOfTheBoundingLimit) {
    MemoryLimits limits;
    limits.available = {8000 * kMiB, "the machine's available memory", 4096};
    limits.addressFree = {1800 * kMiB, "the process's free address space", 65536};
    EXPECT_EQ(MemoryBudget::From(limits).BlockBytes(65540), 131072U);
    EXPECT_EQ(MemoryBudget::From(limits).BlockBytes(524288), 524288U);
    limits.addressFree = MemoryLimit();
    EXPECT_EQ(MemoryBudget::From(limits).BlockBytes(65540), 69632U);
    EXPECT_EQ(MemoryBudget(1000, "a test's limit").BlockBytes(65540), 65540U);
}

TEST(ChunkClaimsTest, ABlockIsClaimedWhenItsChunksFirstRowIsStored) {
    ChunkClaims chunks(10, 4096);
    EXPECT_EQ(chunks.More(1), 4096U); // row 1: the head chunk
    chunks.Add(1);
    EXPECT_EQ(chunks.More(9), 0U); // rows 2..10 in it
    EXPECT_EQ(chunks.More(10), 4096U);
    EXPECT_EQ(chunks.More(21), 2 * 4096U); // rows 2..22 reach chunks 2 and 3
    chunks.Add(9);
    EXPECT_EQ(chunks.More(1), 4096U); // row 11
    chunks.Drop();
    EXPECT_EQ(chunks.More(1), 4096U); // after a Reset, row 1's chunk again
    EXPECT_EQ(ChunkClaims().More(1000), 0U);
}

TEST(MemoryBudgetTest, ThisProcessHasLimits) {
    const MemoryLimits limits = ReadMemoryLimits();
    EXPECT_TRUE(limits.physical.set());
    EXPECT_TRUE(limits.available.set());
    EXPECT_LE(limits.Available().bytes, limits.physical.bytes);
    EXPECT_GT(MemoryBudget::ForThisProcess().bytes(), 0U);
}

#if defined(_WIN32)
void ExpectFallsBy(SIZE_T bytes, DWORD kind) {
    const uint64_t before = ReadMemoryLimits().addressFree.bytes;
    ASSERT_GT(before, uint64_t{bytes}) << "too little address space to reserve from";
    void *block = VirtualAlloc(nullptr, bytes, kind, PAGE_READWRITE);
    ASSERT_NE(block, nullptr);
    const uint64_t during = ReadMemoryLimits().addressFree.bytes;
    VirtualFree(block, 0, MEM_RELEASE);
    const uint64_t after = ReadMemoryLimits().addressFree.bytes;
    EXPECT_LE(during, before - bytes);
    EXPECT_GE(during, before - bytes - 16 * kMiB) << "more went than the block";
    EXPECT_GE(after, during + bytes) << "the block given back did not come back";
}

// The address space left falls as blocks are taken, committed as the host
// library's are or only reserved, and comes back as they are given back.
// (Under Wine, GlobalMemoryStatusEx's ullAvailVirtual stays where it was.)
TEST(MemoryBudgetTest, FreeAddressSpaceFallsByABlock) {
    for (const DWORD kind : {DWORD{MEM_RESERVE | MEM_COMMIT}, DWORD{MEM_RESERVE}}) {
        SCOPED_TRACE(kind == MEM_RESERVE ? "reserved" : "committed");
        ExpectFallsBy(256 * kMiB, kind);
    }
}

#else
// A data limit set on this process bounds its ceiling and its budget.  It
// must lie below the machine's memory to be the tightest, and above what is
// mapped already (under a sanitizer's shadow that is more than the machine
// has: the case is skipped there).
TEST(MemoryBudgetTest, DataLimitIsHonoured) {
    const MemoryLimits before = ReadMemoryLimits();
    const uint64_t limit = before.dataUsed + 512 * kMiB;
    if (before.dataUsed == 0 || limit >= before.physical.bytes || limit >= before.Ceiling().bytes) {
        GTEST_SKIP() << "this process maps " << before.dataUsed << " bytes of data";
    }
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_DATA, &saved), 0);
    if (saved.rlim_max != RLIM_INFINITY && saved.rlim_max < limit) {
        GTEST_SKIP() << "the hard data limit is below " << limit;
    }
    rlimit lowered = saved;
    lowered.rlim_cur = static_cast<rlim_t>(limit);
    ASSERT_EQ(setrlimit(RLIMIT_DATA, &lowered), 0);
    const MemoryLimits limits = ReadMemoryLimits();
    const MemoryBudget budget = MemoryBudget::From(limits);
    ASSERT_EQ(setrlimit(RLIMIT_DATA, &saved), 0);

    EXPECT_EQ(limits.data.bytes, limit);
    EXPECT_EQ(limits.Ceiling().bytes, limit);
    EXPECT_EQ(limits.Ceiling().name, "RLIMIT_DATA");
    EXPECT_LE(budget.bytes(), 512 * kMiB);
    EXPECT_EQ(budget.bound(), "seven eighths of RLIMIT_DATA");
}
#endif

} // namespace
} // namespace hostside
