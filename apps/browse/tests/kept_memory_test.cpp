// What the browser keeps beside the rows: values read whole are lent, not
// kept; a sort keeps its order and gives its keys back; the record view's
// copies outlive the next read; and each action that needs memory it is
// refused, by the budget or by the allocator, says so and leaves the rows
// and the order as they were.
//
// This program replaces operator new, so that a test can have it refuse
// every large allocation: the refusals under test are the browser's own,
// which the stand-in host library does not see.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "built_cache.h"
#include "cells.h"
#include "errors.h"
#include "kept_values.h"
#include "memory_budget.h"
#include "tasks.h"

namespace {

// Allocations of at least this many bytes are refused (SIZE_MAX: none).
size_t refusedFrom = SIZE_MAX;

} // namespace

void *operator new(size_t size) {
    void *block = size >= refusedFrom ? nullptr : std::malloc(size == 0 ? 1 : size);
    if (block == nullptr) {
        throw std::bad_alloc();
    }
    return block;
}
void operator delete(void *block) noexcept {
    std::free(block);
}
void operator delete(void *block, size_t) noexcept {
    std::free(block);
}

namespace browse {
namespace {

using namespace browse_test;

constexpr uint32_t kPage = 10;
constexpr uint32_t kRows = 200;
constexpr uint32_t kLongBytes = 300000;

// Refuses large allocations while it lives.
struct RefusingAllocator {
    RefusingAllocator() {
        refusedFrom = size_t{64} * 1024;
    }
    ~RefusingAllocator() {
        refusedFrom = SIZE_MAX;
    }
    RefusingAllocator(const RefusingAllocator &) = delete;
    RefusingAllocator &operator=(const RefusingAllocator &) = delete;
};

// Rows (id, note): every tenth note a long text out of line, of its row's
// letter, the rest short.
BuiltCache LongRows() {
    return BuiltCache(2, 16, kRows, [](uint32_t n, std::vector<Value> &row) {
        static std::vector<std::string> notes(kRows + 1);
        notes[n] = n % 10 == 0 ? std::string(kLongBytes, static_cast<char>('a' + n % 26))
                               : "note " + std::to_string(n);
        row = {Int(n), Text(notes[n])};
    });
}

// LongRows stored whole, read through `rows`, and a budget of `bytes`.
struct Stored {
    explicit Stored(uint64_t bytes = UINT64_MAX) : budget(bytes, "a test's") {
        built.StoreAll();
    }

    BuiltCache built = LongRows();
    hostside::MemoryBudget budget;
    ResultRows rows{built.cache(), built.layout(), built.longs()};
};

void Finish(Tasks &tasks, View &view) {
    for (int i = 0; i < 1000 && tasks.busy(); ++i) {
        tasks.Step(view, kPage, false, 1.0);
    }
}

TEST(KeptMemory, ValuesReadWholeAreLentNotKept) {
    Stored stored;
    ResultRows &rows = stored.rows;
    hostside::MemoryBudget &budget = stored.budget;
    rows.ClaimFrom(budget);
    for (uint32_t n = 10; n <= kRows; n += 10) {
        const Value note = rows.Get(n, 1);
        ASSERT_EQ(note.size, kLongBytes);
        EXPECT_EQ(note.bytes[kLongBytes - 1], 'a' + n % 26) << n;
    }
    EXPECT_GE(rows.lentBytes(), kLongBytes);
    EXPECT_LT(rows.lentBytes(), 2 * kLongBytes) << "one value a column, not every one read";
    EXPECT_EQ(budget.kept(), rows.lentBytes());
    rows.Forget();
    EXPECT_EQ(budget.kept(), 0U);
}

TEST(KeptMemory, ASortKeepsItsOrderAndGivesItsKeysBack) {
    Stored stored;
    ResultRows &rows = stored.rows;
    hostside::MemoryBudget &budget = stored.budget;
    Tasks tasks(rows, {"id", "note"}, Rendering(), &budget);
    View view;
    view.column = 1;
    view.action = Action::SortDescending;
    tasks.Take(view, kPage);
    ASSERT_EQ(tasks.order().covered(), kRows);
    // The long notes compare by their letters ("y..." of rows 50 and 180
    // the highest), read whole from the store for the compare.
    EXPECT_EQ(tasks.order().RowAt(1), 50U);
    EXPECT_EQ(tasks.order().RowAt(2), 180U);
    EXPECT_EQ(budget.kept(), kRows * sizeof(uint32_t)) << "the order, not its 20 copied keys";
    view.action = Action::StoredOrder;
    tasks.Take(view, kPage);
    EXPECT_EQ(budget.kept(), 0U);
}

TEST(KeptMemory, TheRecordViewsCopiesOutliveTheNextRead) {
    Stored stored;
    ResultRows &rows = stored.rows;
    hostside::MemoryBudget &budget = stored.budget;
    Value kept;
    {
        KeptValues copies(&budget, "the record view");
        rows.Forward(10, 10, [&](const ResultRows::Row &row) {
            kept = copies.Keep(row, 1);
            return true;
        });
        EXPECT_EQ(rows.Get(20, 1).bytes[0], 'u'); // the column's next read
        ASSERT_EQ(kept.size, kLongBytes);
        EXPECT_EQ(kept.bytes[0], 'k');
        EXPECT_EQ(kept.bytes[kLongBytes - 1], 'k');
        EXPECT_EQ(budget.kept(), kLongBytes);
        const hostside::MemoryBudget small(1000, "a small budget");
        hostside::MemoryBudget tight = small;
        KeptValues refused(&tight, "the record view");
        rows.Forward(30, 30, [&](const ResultRows::Row &row) {
            EXPECT_THROW(refused.Keep(row, 1), hostside::CacheFull);
            EXPECT_EQ(refused.Keep(row, 0).integer, 30) << "a number is in the record";
            return true;
        });
    }
    EXPECT_EQ(budget.kept(), 0U);
}

// Each action that needs memory, refused by a budget too small for one long
// value and by the allocator: the message says so, the loop is free, the
// rows read as before and the order is the stored one still.  (A search
// reads a long value a piece at a time, and keeps nothing the budget
// would refuse.)
TEST(KeptMemory, EachActionRefusedSaysSoAndKeepsTheRows) {
    const std::string path =
        ::testing::TempDir() + "kept_memory_save_" + std::to_string(::getpid()) + ".csv";
    // A file a failed case left behind is not this case's.
    const auto removeLeftover = [&path] {
        EXPECT_TRUE(std::remove(path.c_str()) == 0 || errno == ENOENT) << path;
    };
    const struct {
        Action action;
        const char *notice;
        bool byBudget;
    } actions[] = {
        {Action::Search, "search dropped: ", false},
        {Action::SortAscending, "not sorted: ", true},
        {Action::Save, "not saved: ", true},
    };
    for (const bool allocator : {false, true}) {
        for (const auto &c : actions) {
            if (!allocator && !c.byBudget) {
                continue;
            }
            Stored stored(allocator ? UINT64_MAX : kLongBytes / 2);
            ResultRows &rows = stored.rows;
            hostside::MemoryBudget &budget = stored.budget;
            rows.ClaimFrom(budget);
            Tasks tasks(rows, {"id", "note"}, Rendering(), &budget);
            View view;
            view.column = 1;
            view.needle = "zzz";
            view.searchColumn = kAllColumns;
            view.saveName = path;
            view.action = c.action;
            removeLeftover();
            {
                const std::unique_ptr<RefusingAllocator> refusing(allocator ? new RefusingAllocator
                                                                            : nullptr);
                tasks.Take(view, kPage);
                Finish(tasks, view);
            }
            const std::string why = allocator ? "out of memory" : "not enough memory for ";
            EXPECT_EQ(view.notice.rfind(c.notice + why, 0), 0U)
                << view.notice << " (allocator " << allocator << ")";
            EXPECT_FALSE(tasks.busy());
            EXPECT_EQ(tasks.order().covered(), 0U);
            EXPECT_EQ(rows.Get(kRows, 0).integer, kRows);
            EXPECT_NE(::access(path.c_str(), F_OK), 0) << "no partial file is left";
        }
    }
    removeLeftover();
}

} // namespace
} // namespace browse
