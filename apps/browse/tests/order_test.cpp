// The sort: the order of values across and within storage classes, NULLs
// last both ways, stability, and a sort of the rows loaded so far.
#include "order.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "built_cache.h"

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

} // namespace
} // namespace browse
