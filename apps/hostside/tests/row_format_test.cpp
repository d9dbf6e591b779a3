// row_format_test.cpp - records packed and read back: every storage class
// at the edges of its field, and records that cannot be right.
#include "row_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace hostside {
namespace {

// Values whose bytes live as long as the test's strings.
Value Null() {
    return Value{};
}

Value Integer(int64_t n) {
    Value value;
    value.storage = Storage::Integer;
    value.integer = n;
    return value;
}

Value Real(double x) {
    Value value;
    value.storage = Storage::Real;
    value.real = x;
    return value;
}

// Keeps a pointer into the string and copies nothing, so the string must outlive the value: a
// temporary is gone at the end of its statement, before a later Pack could read it.
Value Bytes(const std::string &bytes, Storage storage) {
    Value value;
    value.storage = storage;
    value.bytes = reinterpret_cast<const unsigned char *>(bytes.data());
    value.size = static_cast<uint32_t>(bytes.size());
    return value;
}

using Rows = std::vector<std::vector<Value>>;

// The column count comes from the first row, so rows must not be empty; every row is then
// measured, and Finish comes before the record size is read.
RowLayout Measured(const Rows &rows) {
    RowLayout layout(rows.front().size());
    for (const auto &row : rows) {
        layout.Measure(row);
    }
    layout.Finish();
    return layout;
}

// At namespace scope because the values in the parameter table only point into these strings and
// are read long after the table was built.
const std::string kEmpty;
const std::string kFour = "abcd";
// The explicit length keeps the NUL and the x after it; built from the pointer alone, the string
// would end after 3 bytes.
const std::string kControls("\x1b\r\x07\0x", 5);
const std::string kWide(1 << 20, 'w'); // a 1 MiB field, filled to its last byte
const std::string kBlob("\x00\xff\x00\xfe", 4);
const std::string kTwenty(20, 'n');

struct RoundTrip {
    const char *what;
    Rows rows;
    // One class byte a column plus the widest payload measured in it: an integer beside a 20-byte
    // text makes (1 + 8) + (1 + 4 + 20) = 34.
    uint64_t recordSize;
};

class PackUnpack : public ::testing::TestWithParam<RoundTrip> {};

// Every row packs into the measured layout and reads back the same, value
// for value and digest for digest.
TEST_P(PackUnpack, EveryRowReadsBackTheSame) {
    const RoundTrip &c = GetParam();
    const RowLayout layout = Measured(c.rows);
    EXPECT_EQ(layout.recordSize(), c.recordSize) << c.what;
    // One buffer serves all rows of a case, so a row is also packed over the leftovers of the one
    // before it, such as a NULL over kMax.
    std::vector<unsigned char> record(static_cast<size_t>(layout.recordSize()));
    for (const auto &row : c.rows) {
        ASSERT_EQ(layout.Pack(row, record.data()), 0U) << c.what;
        std::vector<Value> back;
        ASSERT_TRUE(layout.Unpack(record.data(), back)) << c.what;
        // Fatal, because the loop below indexes back by the row's own size.
        ASSERT_EQ(back.size(), row.size());
        for (size_t i = 0; i < row.size(); ++i) {
            EXPECT_TRUE(SameValue(back[i], row[i])) << c.what << ", column " << i + 1;
        }
        EXPECT_EQ(Digest(back), Digest(row)) << c.what;
    }
}

const double kInf = std::numeric_limits<double>::infinity();
const int64_t kMin = std::numeric_limits<int64_t>::min();
const int64_t kMax = std::numeric_limits<int64_t>::max();

// The classes in a column share one slot, as wide as the largest payload: an empty text (4 + 0)
// beside numbers (8) gives 1 + 8 = 9, alone 1 + 4 = 5, and a column of NULLs just 1.
INSTANTIATE_TEST_SUITE_P(
    EveryStorageClass, PackUnpack,
    ::testing::Values(
        RoundTrip{
            "integers at their limits, NULL", {{Integer(kMin)}, {Integer(kMax)}, {Null()}}, 9},
        RoundTrip{"reals: -0, infinity, NaN, NULL",
                  {{Real(-0.0)}, {Real(-kInf)}, {Real(std::nan(""))}, {Null()}},
                  9},
        RoundTrip{"texts: empty, exactly full, NULL",
                  {{Bytes(kEmpty, Storage::Text)}, {Bytes(kFour, Storage::Text)}, {Null()}},
                  1 + 4 + 4},
        RoundTrip{"a text of control bytes and a NUL",
                  {{Bytes(kControls, Storage::Text)}},
                  1 + 4 + kControls.size()},
        RoundTrip{"blobs: empty, exactly full, NULL",
                  {{Bytes(kEmpty, Storage::Blob)}, {Bytes(kBlob, Storage::Blob)}, {Null()}},
                  1 + 4 + 4},
        RoundTrip{"an empty text alone: the length only", {{Bytes(kEmpty, Storage::Text)}}, 5},
        RoundTrip{
            "a column of NULLs takes its class byte", {{Null(), Null()}, {Null(), Null()}}, 2},
        RoundTrip{"a text shorter than the numbers beside it",
                  {{Integer(1)}, {Bytes(kEmpty, Storage::Text)}, {Real(2.5)}},
                  9},
        RoundTrip{"a 1 MiB text, full", {{Bytes(kWide, Storage::Text)}}, 1 + 4 + kWide.size()},
        RoundTrip{"the documented example: id INTEGER, name TEXT of 20 bytes",
                  {{Integer(1), Bytes(kTwenty, Storage::Text)}},
                  34},
        RoundTrip{"NULL in every column kind",
                  {{Integer(1), Real(1), Bytes(kFour, Storage::Text), Bytes(kBlob, Storage::Blob)},
                   {Null(), Null(), Null(), Null()}},
                  9 + 9 + 9 + 9}));

// The measured payloads are 8, 4 + 4 and 0 bytes. Pack answers with the number of the column,
// counted from 1, since 0 means success.
TEST(Pack, NamesTheFirstColumnWiderThanMeasured) {
    const RowLayout layout = Measured({{Integer(1), Bytes(kFour, Storage::Text), Null()}});
    std::vector<unsigned char> record(static_cast<size_t>(layout.recordSize()));
    const std::string five = "abcde";
    // Five bytes of text need 4 + 5 = 9, one more than the 8 measured.
    EXPECT_EQ(layout.Pack({Integer(2), Bytes(five, Storage::Text), Null()}, record.data()), 2U);
    EXPECT_EQ(layout.Pack({Integer(2), Null(), Integer(3)}, record.data()), 3U)
        << "a column of NULLs has no room for a number";
    EXPECT_EQ(layout.Pack({Bytes(five, Storage::Text), Null(), Null()}, record.data()), 1U);
}

TEST(Pack, EqualRowsMakeEqualRecordsWhateverTheBufferHeld) {
    const RowLayout layout = Measured({{Bytes(kFour, Storage::Text), Integer(1)}});
    const std::string ab = "ab";
    // The two buffers start out different: "ab" leaves 2 of the text's 4 bytes unused and the NULL
    // leaves 8, so the 18-byte records match only if Pack overwrites the unused bytes too.
    std::vector<unsigned char> clean(static_cast<size_t>(layout.recordSize()), 0x00);
    std::vector<unsigned char> dirty(clean.size(), 0xAA);
    ASSERT_EQ(layout.Pack({Bytes(ab, Storage::Text), Null()}, clean.data()), 0U);
    ASSERT_EQ(layout.Pack({Bytes(ab, Storage::Text), Null()}, dirty.data()), 0U);
    EXPECT_EQ(clean, dirty);
}

// Records that no Pack of this layout could have written.
TEST(Unpack, RefusesACorruptRecord) {
    // Column 1: a text of at most 4 bytes (offset 0); column 2: integers (offset 9).
    const RowLayout layout = Measured({{Bytes(kFour, Storage::Text), Integer(1)}});
    std::vector<unsigned char> good(static_cast<size_t>(layout.recordSize()));
    ASSERT_EQ(layout.Pack({Bytes(kFour, Storage::Text), Integer(7)}, good.data()), 0U);
    const auto length = [](uint32_t n) {
        std::vector<unsigned char> bytes(sizeof n);
        std::memcpy(bytes.data(), &n, sizeof n);
        return bytes;
    };
    // Offset 0 is the text's class byte, 1 its length, 9 the integer column's class byte. The 5 is
    // also the number of Form::Date, which this layout of plain values has to refuse. The largest
    // length tests the arithmetic: in 32 bits 4 + 0xFFFFFFFF wraps to 3, which would seem to fit.
    const struct {
        const char *what;
        size_t at;
        std::vector<unsigned char> bytes;
    } cases[] = {
        {"a class byte past BLOB", 0, {5}},
        {"a class byte of 0xff", 9, {0xFF}},
        {"a text length one past the field", 1, length(5)},
        {"a length of 2^32 - 1", 1, length(0xFFFFFFFFU)},
    };
    for (const auto &c : cases) {
        // A fresh copy, so that each case has just one fault.
        std::vector<unsigned char> record = good;
        std::memcpy(record.data() + c.at, c.bytes.data(), c.bytes.size());
        std::vector<Value> row;
        EXPECT_FALSE(layout.Unpack(record.data(), row)) << c.what;
    }
}

TEST(Unpack, RefusesAClassWithNoRoomInAColumnOfNulls) {
    const RowLayout layout = Measured({{Null(), Integer(1)}});
    std::vector<unsigned char> record(static_cast<size_t>(layout.recordSize()));
    ASSERT_EQ(layout.Pack({Null(), Integer(1)}, record.data()), 0U);
    // Integer is a valid class, so only the missing room can give it away: read as a number, it
    // would take the 8 bytes from offset 1, which belong to column 2.
    record[0] = static_cast<unsigned char>(Storage::Integer);
    std::vector<Value> row;
    EXPECT_FALSE(layout.Unpack(record.data(), row));
}

} // namespace
} // namespace hostside
