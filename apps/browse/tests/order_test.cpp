// The sort: the order of values across and within storage classes, NULLs
// last both ways, stability, and a sort of the rows loaded so far.
#include "order.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "built_cache.h"
#include "errors.h"
#include "memory_budget.h"
#include "split_mix.h"

namespace browse {
namespace {

using namespace browse_test;

TEST(Order, ValuesCompareAsDocumented) {
    const double kTwo53 = 9007199254740992.0;
    const double kNaN = std::nan("");
    const std::string zeroByte("\x00", 1); // outlives the values that point into it
    // Each row: a below b.
    const std::vector<std::pair<Value, Value>> below = {
        {Int(-5), Int(3)},
        {Real(-0.5), Int(0)},
        {Int(0), Real(0.5)},
        {Real(kTwo53), Int(9007199254740993)}, // above 2^53: no rounding to the real
        {Int(-9223372036854775807 - 1), Real(-9.2233720368547748e18)},
        {Int(9223372036854775807), Real(9223372036854775808.0)},
        {Real(1e300), Real(kNaN)},
        {Int(1), Real(kNaN)},
        {Real(kNaN), Text("")},
        {Text("ab"), Text("abc")},
        {Text("Z"), Text("a")},
        {Text("z"), Text("\xc3\xa9")}, // code point order
        {Text("zzz"), Blob("")},
        {Blob(std::string_view("\x00", 1)), Blob("\x01")}, // a literal: the bytes outlive the table
        {Blob("\xff"), Null()},
    };
    for (const auto &pair : below) {
        EXPECT_LT(CompareValues(pair.first, pair.second), 0) << Describe(pair.first);
        EXPECT_GT(CompareValues(pair.second, pair.first), 0) << Describe(pair.first);
    }
    EXPECT_EQ(CompareValues(Int(1), Real(1.0)), 0);
    EXPECT_EQ(CompareValues(Real(-0.0), Real(0.0)), 0);
    EXPECT_EQ(CompareValues(Null(), Null()), 0);
}

struct Sorted {
    std::vector<std::string> keys;
    std::vector<uint32_t> rows;
};

// Rows (key, id): the key column mixes NULLs, equal values and classes.
BuiltCache Mixed() {
    return BuiltCache(2, 3, 9, [](uint32_t n, std::vector<Value> &row) {
        const Value keys[] = {Text("b"), Null(),    Int(2),       Real(1.5), Text("a"),
                              Null(),    Real(2.0), Blob("\x01"), Int(-1)};
        row = {keys[n - 1], Int(n)};
    });
}

std::vector<uint32_t> Rows(const RowOrder &order) {
    return order.rows;
}

TEST(Order, NullsLastBothWaysAndEqualValuesKeepTheirOrder) {
    BuiltCache built = Mixed();
    built.StoreAll();
    ResultRows rows(built.cache(), built.layout(), built.longs());
    // Int 2 (row 3) and Real 2.0 (row 7) are equal: row 3 first both ways.
    EXPECT_EQ(Rows(SortRows(rows, 0, SortDirection::Ascending, 9)),
              (std::vector<uint32_t>{9, 4, 3, 7, 5, 1, 8, 2, 6}));
    EXPECT_EQ(Rows(SortRows(rows, 0, SortDirection::Descending, 9)),
              (std::vector<uint32_t>{8, 1, 5, 3, 7, 4, 9, 2, 6}));
}

TEST(Order, SortsTheRowsLoadedAndLeavesTheRestInStoredOrder) {
    BuiltCache built = Mixed();
    built.Store(5);
    ResultRows rows(built.cache(), built.layout(), built.longs());
    const RowOrder order = SortRows(rows, 0, SortDirection::Ascending, rows.count());
    EXPECT_EQ(order.covered(), 5U);
    EXPECT_EQ(Rows(order), (std::vector<uint32_t>{4, 3, 5, 1, 2}));
    built.StoreAll();
    EXPECT_EQ(order.RowAt(1), 4U);
    EXPECT_EQ(order.RowAt(5), 2U);
    EXPECT_EQ(order.RowAt(6), 6U); // stored after the sort
    EXPECT_EQ(order.PositionOf(3), 2U);
    EXPECT_EQ(order.PositionOf(8), 8U);
    const RowOrder stored;
    EXPECT_EQ(stored.RowAt(7), 7U);
}

// Long values differ only in their last byte, far past their prefix in the
// record and, for most, past an edge of the long values' 512 KiB chunks: the
// sort compares them whole, every value it holds still valid while it reads
// the others, and each reads back as stored.
TEST(Order, LongValuesCompareWholeAcrossTheStoresChunks) {
    const char last[] = "dbfaec";
    std::vector<std::string> values;
    for (const char c : last) {
        if (c != '\0') {
            values.push_back(std::string(300000, 'x') + c);
        }
    }
    BuiltCache built(2, 4, static_cast<uint32_t>(values.size()),
                     [&values](uint32_t n, std::vector<Value> &row) {
                         row = {Text(values[n - 1]), Int(n)};
                     });
    built.StoreAll();
    ResultRows rows(built.cache(), built.layout(), built.longs());
    ASSERT_LT(built.layout().inlineBytes(0), values[0].size()) << "the values are not out of line";
    for (uint32_t n = 1; n <= values.size(); ++n) {
        const Value value = rows.Get(n, 0);
        ASSERT_EQ(value.size, values[n - 1].size());
        EXPECT_EQ(std::string(reinterpret_cast<const char *>(value.bytes), value.size),
                  values[n - 1])
            << "row " << n;
    }
    const RowOrder order = SortRows(rows, 0, SortDirection::Ascending, rows.count());
    EXPECT_EQ(Rows(order), (std::vector<uint32_t>{4, 2, 6, 1, 5, 3}));
}

// Columns of each kind the sort reads its own way, beside each other so
// that every column but the first lies past others in the record: whole
// numbers, reals, short texts (all compared straight from their slots), a
// column mixing every class, and texts of which a few go out of line
// (compared by their heads, then as values with the long ones copied).  Each is drawn from a small
// set, so equal values are many.
constexpr size_t kKinds = 5;
constexpr uint32_t kDrawn = 500;

std::vector<std::vector<Value>> DrawnColumns(std::vector<std::string> &texts) {
    const double kInf = std::numeric_limits<double>::infinity();
    const std::vector<Value> integers = {Int(-9223372036854775807 - 1), Int(-1), Int(0), Int(7),
                                         Int(9223372036854775807)};
    const std::vector<Value> reals = {Real(-kInf), Real(-0.0), Real(0.0),
                                      Real(1.5),   Real(kInf), Real(std::nan(""))};
    texts = {"",
             "a",
             "ab",
             "abc",
             "b",
             "\xc3\xa9",
             std::string(3000, 'q') + "1",
             std::string(3000, 'q'),
             "qq",    // a whole value that is a long value's prefix
             "qqqr"}; // a whole value that differs from the long ones' heads
    const std::vector<Value> shorts = {Text(texts[0]), Text(texts[1]), Text(texts[2]),
                                       Text(texts[3]), Text(texts[4]), Text(texts[5])};
    const std::vector<Value> mixed = {Int(2),         Real(2.0),      Real(-0.5),
                                      Text(texts[1]), Blob(texts[2]), Int(-3)};
    std::vector<std::vector<Value>> rows(kDrawn);
    uint64_t state = 36;
    for (uint32_t n = 0; n < kDrawn; ++n) {
        auto pick = [&state](const std::vector<Value> &from) {
            const uint64_t draw = SplitMix(state) % (from.size() + 1);
            return draw == from.size() ? Null() : from[draw];
        };
        const uint64_t longDraw = SplitMix(state) % 50;
        const Value sometimesLong = longDraw < 2   ? Text(texts[6 + longDraw])
                                    : longDraw < 6 ? Text(texts[8 + longDraw % 2])
                                                   : pick(shorts);
        rows[n] = {pick(integers), pick(reals), pick(shorts), pick(mixed), sometimesLong};
    }
    return rows;
}

// The order the sort must give: CompareValues' order, NULLs last both
// ways, equal values in stored order.
std::vector<uint32_t> Expected(const std::vector<std::vector<Value>> &drawn, size_t column,
                               SortDirection direction, uint32_t count) {
    std::vector<uint32_t> rows(count);
    for (uint32_t n = 1; n <= count; ++n) {
        rows[n - 1] = n;
    }
    const int sign = direction == SortDirection::Ascending ? 1 : -1;
    std::stable_sort(rows.begin(), rows.end(), [&](uint32_t a, uint32_t b) {
        const Value &x = drawn[a - 1][column];
        const Value &y = drawn[b - 1][column];
        if (x.storage == Storage::Null || y.storage == Storage::Null) {
            return y.storage == Storage::Null && x.storage != Storage::Null;
        }
        return sign * CompareValues(x, y) < 0;
    });
    return rows;
}

TEST(Order, EveryKindSortsAsItsValuesCompareAcrossChunks) {
    std::vector<std::string> texts;
    const std::vector<std::vector<Value>> drawn = DrawnColumns(texts);
    BuiltCache built(kKinds, 7, kDrawn,
                     [&drawn](uint32_t n, std::vector<Value> &row) { row = drawn[n - 1]; });
    built.StoreAll();
    ResultRows rows(built.cache(), built.layout(), built.longs());
    ASSERT_LT(built.layout().inlineBytes(4), texts[6].size()) << "no long value to copy";
    for (size_t column = 0; column < kKinds; ++column) {
        for (const SortDirection direction :
             {SortDirection::Ascending, SortDirection::Descending}) {
            for (const uint32_t count : {kDrawn, 333U, 1U}) { // 333: mid-chunk
                EXPECT_EQ(Rows(SortRows(rows, column, direction, count)),
                          Expected(drawn, column, direction, count))
                    << "column " << column
                    << (direction == SortDirection::Ascending ? " up" : " down") << ", " << count
                    << " rows";
            }
        }
    }
}

// What a sort claims while it runs is its order, 4 bytes a row, beside an
// address for each of the cache's chunks: a budget of little more holds
// it, one short of the order refuses it.
TEST(Order, ASortClaimsItsOrderAndLittleMore) {
    BuiltCache built(2, 64, 1000, [](uint32_t n, std::vector<Value> &row) {
        row = {Int(static_cast<int64_t>(n * 7919 % 1000)), Int(n)};
    });
    built.StoreAll();
    ResultRows rows(built.cache(), built.layout(), built.longs());
    const uint64_t order = 1000 * sizeof(uint32_t);
    hostside::MemoryBudget enough(order + 16 * sizeof(void *), "a test's");
    const RowOrder sorted = SortRows(rows, 0, SortDirection::Ascending, 1000, &enough);
    EXPECT_EQ(sorted.RowAt(1), 1000U); // 1000 * 7919 % 1000 == 0
    EXPECT_EQ(enough.kept(), 0U) << "given back when it returns";
    hostside::MemoryBudget shortOfIt(order - 1, "a test's");
    EXPECT_THROW(SortRows(rows, 0, SortDirection::Ascending, 1000, &shortOfIt),
                 hostside::CacheFull);
    EXPECT_EQ(shortOfIt.kept(), 0U);
}

} // namespace
} // namespace browse
