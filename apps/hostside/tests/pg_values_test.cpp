// The example host's PostgreSQL values: binary fields printed as the server
// prints their text, text fields read back, and fields of the wrong shape
// refused.  The server cases (demo_pg_types, demo_pg_printed) set the same
// readings against libpq's own text result.
#include "pg_values.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace hostside {
namespace pg {
namespace {

// `bytes` of `value`, big-endian.
std::string BigEndian(uint64_t value, int bytes) {
    std::string out;
    // The highest byte goes out first. Only the low `bytes` bytes are kept, so a negative number
    // must be cast to an unsigned type of its own width: -1 as uint32_t over 4 bytes gives ff ff
    // ff ff.
    for (int i = bytes - 1; i >= 0; --i) {
        // The shift binds tighter than the mask, so this takes byte i of the value: for 0x8000
        // over 2 bytes, first 0x80 and then 0x00.
        out += static_cast<char>(value >> (8 * i) & 0xff);
    }
    return out;
}

// A numeric field as sent: four 16-bit words (digit count, weight, sign, scale), then one word a
// base-10,000 digit. The first digit counts 10,000^weight and each later one a power less, so
// weight 0, scale 2 and digits 1, 5000 make 1 + 5000/10,000, printed 1.50. Nothing is checked
// here, which lets the cases build fields with a wrong sign or digit.
std::string Numeric(int weight, uint16_t sign, int scale, const std::vector<int> &digits) {
    std::string out = BigEndian(digits.size(), 2) + BigEndian(static_cast<uint16_t>(weight), 2) +
                      BigEndian(sign, 2) + BigEndian(static_cast<uint16_t>(scale), 2);
    for (int d : digits) {
        out += BigEndian(static_cast<uint16_t>(d), 2);
    }
    return out;
}

// A value's bytes, or the print of its binary form (what a reader of the
// record is given).
std::string Text(const Value &value) {
    std::string printed;
    // A value that still holds its binary form has no text to point at, so it is printed first. A
    // print that fails marks the test failed but does not stop it.
    if (value.form != Form::None) {
        EXPECT_TRUE(PrintForm(value, printed)) << "a form that does not print";
        return printed;
    }
    // The size sets the length, so a NUL inside a blob does not cut the copy short.
    return std::string(reinterpret_cast<const char *>(value.bytes), value.size);
}

struct PrintCase {
    Kind kind;
    std::string field;
    const char *text; // the server's text form; null when the field is refused
};

TEST(PgValues, BinaryFieldsPrintAsTheServersText) {
    constexpr uint16_t kNeg = 0x4000;
    constexpr int64_t kDay = 86400000000LL;
    const int64_t kMin64 = std::numeric_limits<int64_t>::min();
    const int64_t kMax64 = std::numeric_limits<int64_t>::max();
    const PrintCase cases[] = {
        {Kind::Numeric, Numeric(0, 0, 0, {}), "0"},
        {Kind::Numeric, Numeric(0, 0, 3, {}), "0.000"},
        {Kind::Numeric, Numeric(0, 0, 2, {1, 5000}), "1.50"},
        {Kind::Numeric, Numeric(-1, kNeg, 3, {10}), "-0.001"},
        {Kind::Numeric, Numeric(-2, 0, 5, {1000}), "0.00001"},
        {Kind::Numeric, Numeric(1, 0, 0, {1}), "10000"},
        {Kind::Numeric, Numeric(2, kNeg, 4, {12, 3456, 7890, 1}), "-1234567890.0001"},
        {Kind::Numeric, Numeric(0, 0, 0, {7}), "7"},
        {Kind::Numeric, Numeric(0, 0xC000, 0, {}), "NaN"},
        {Kind::Numeric, Numeric(0, 0xD000, 0, {}), "Infinity"},
        {Kind::Numeric, Numeric(0, 0xF000, 0, {}), "-Infinity"},
        {Kind::Numeric, Numeric(0, 0x1234, 0, {}), nullptr},          // no such sign
        {Kind::Numeric, Numeric(0, 0, 0, {10000}), nullptr},          // not a base-10,000 digit
        {Kind::Numeric, Numeric(0, 0, 0, {1}).substr(0, 9), nullptr}, // cut short
        {Kind::Date, BigEndian(0, 4), "2000-01-01"},
        {Kind::Date, BigEndian(static_cast<uint32_t>(-1), 4), "1999-12-31"},
        {Kind::Date, BigEndian(59, 4), "2000-02-29"},
        {Kind::Date, BigEndian(static_cast<uint32_t>(-36465), 4), "1900-03-01"},
        {Kind::Date, BigEndian(static_cast<uint32_t>(-730119), 4), "0001-01-01"},
        {Kind::Date, BigEndian(static_cast<uint32_t>(-730120), 4), "0001-12-31 BC"},
        {Kind::Date, BigEndian(static_cast<uint32_t>(-2451545), 4), "4714-11-24 BC"},
        {Kind::Date, BigEndian(2145031948, 4), "5874897-12-31"},
        {Kind::Date, BigEndian(0x7fffffff, 4), "infinity"},
        {Kind::Date, BigEndian(0x80000000, 4), "-infinity"},
        {Kind::Date, BigEndian(0, 2), nullptr},
        {Kind::Timestamp, BigEndian(0, 8), "2000-01-01 00:00:00"},
        {Kind::Timestamp, BigEndian(500000, 8), "2000-01-01 00:00:00.5"},
        {Kind::Timestamp, BigEndian(1, 8), "2000-01-01 00:00:00.000001"},
        {Kind::Timestamp, BigEndian(static_cast<uint64_t>(-1), 8), "1999-12-31 23:59:59.999999"},
        {Kind::Timestamp, BigEndian(static_cast<uint64_t>(-2451545 * kDay), 8),
         "4714-11-24 00:00:00 BC"},
        {Kind::Timestamp, BigEndian(static_cast<uint64_t>(kMax64), 8), "infinity"},
        {Kind::Timestamp, BigEndian(static_cast<uint64_t>(kMin64), 8), "-infinity"},
        {Kind::Time, BigEndian(0, 8), "00:00:00"},
        {Kind::Time, BigEndian(static_cast<uint64_t>(kDay), 8), "24:00:00"},
        {Kind::Time, BigEndian(45296789000, 8), "12:34:56.789"},
        {Kind::Time, BigEndian(static_cast<uint64_t>(kDay + 1), 8), nullptr},
        {Kind::Uuid,
         std::string("\xa0\xee\xbc\x99\x9c\x0b\x4e\xf8\xbb\x6d\x6b\xb9\xbd\x38\x0a\x11"),
         "a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11"},
        {Kind::Uuid, std::string(15, '\0'), nullptr},
    };
    for (const PrintCase &c : cases) {
        Value value;
        const bool read = DecodeBinary(c.field.data(), c.field.size(), c.kind, value);
        if (c.text == nullptr) {
            EXPECT_FALSE(read) << Text(value);
            continue;
        }
        ASSERT_TRUE(read) << c.text;
        EXPECT_EQ(value.storage, Storage::Text) << c.text;
        EXPECT_EQ(Text(value), c.text);
    }
}

// The digit count is unsigned on the wire: 9e131071 + 1 has 32,768
// base-10,000 digits, 9000, then zeros, then 1.
TEST(PgValues, NumericOfMoreThan32767Digits) {
    std::vector<int> digits(32768, 0);
    digits.front() = 9000;
    digits.back() = 1;
    const std::string field = Numeric(32767, 0, 0, digits);
    Value value;
    ASSERT_TRUE(DecodeBinary(field.data(), field.size(), Kind::Numeric, value));
    const std::string text = Text(value);
    EXPECT_EQ(text.size(), 131072U);
    EXPECT_EQ(text.substr(0, 4), "9000");
    EXPECT_EQ(text.find_first_not_of('0', 1), text.size() - 1);
    EXPECT_EQ(text.back(), '1');
}

// A sort's numeric keys: numerics in groups of ascending value, those of
// a group equal in value or apart only past the third base-10,000 digit.
// A group's keys are one key, below every key of the next group, so the
// keys never order two numerics against their values.
TEST(PgValues, NumericKeysOrderAsTheValues) {
    constexpr uint16_t kNeg = 0x4000;
    const std::vector<std::vector<std::string>> groups = {
        {Numeric(0, 0xF000, 0, {})},      // -Infinity
        {Numeric(32767, kNeg, 0, {1})},   // the largest weight, negative
        {Numeric(1, kNeg, 0, {1})},       // -10000
        {Numeric(0, kNeg, 1, {1, 5000})}, // -1.5
        {Numeric(0, kNeg, 12, {1, 0, 0, 1}), Numeric(0, kNeg, 0, {1})}, // -1.000000000001, -1
        {Numeric(-1, kNeg, 3, {10})},                                   // -0.001
        {Numeric(0, 0, 0, {}), Numeric(0, 0, 3, {}), Numeric(0, 0, 0, {0, 0}),
         Numeric(0, kNeg, 0, {})},       // zeros, -0 among them
        {Numeric(-32768, 0, 0, {0, 1})}, // trimmed below the weight's type
        {Numeric(-32768, 0, 0, {1})},
        {Numeric(-2, 0, 5, {1000}), Numeric(-1, 0, 5, {0, 1000})}, // 0.00001, untrimmed
        {Numeric(0, 0, 12, {1, 0, 1}), Numeric(0, 0, 12, {1, 0, 1, 9999})},
        {Numeric(0, 0, 2, {1, 5000}), Numeric(0, 0, 0, {1, 5000, 0})}, // 1.50, 1.5
        {Numeric(1, 0, 0, {1})},                                       // 10000
        {Numeric(32767, 0, 0, {9999, 9999, 9999})},                    // the largest weight
        {Numeric(0, 0xD000, 0, {})},                                   // Infinity
        {Numeric(0, 0xC000, 0, {})},                                   // NaN
    };
    uint64_t below = 0;
    for (size_t g = 0; g < groups.size(); ++g) {
        const uint64_t key = NumericOrderKey(groups[g].front().data());
        EXPECT_TRUE(g == 0 || below < key) << "group " << g;
        for (const std::string &numeric : groups[g]) {
            EXPECT_EQ(NumericOrderKey(numeric.data()), key) << "group " << g;
        }
        below = key;
    }
}

TEST(PgValues, BinaryNumbersAndBytes) {
    Value value;
    const std::string i2 = BigEndian(0x8000, 2);
    ASSERT_TRUE(DecodeBinary(i2.data(), i2.size(), Kind::Int2, value));
    EXPECT_EQ(value.integer, -32768);
    // Each integer type has one binary width: an 8-byte field is no int2,
    // a 2-byte one no int4 or int8.
    const std::string i8 = BigEndian(1, 8);
    EXPECT_FALSE(DecodeBinary(i8.data(), i8.size(), Kind::Int2, value));
    EXPECT_FALSE(DecodeBinary(i8.data(), i8.size(), Kind::Int4, value));
    EXPECT_FALSE(DecodeBinary(i2.data(), i2.size(), Kind::Int4, value));
    EXPECT_FALSE(DecodeBinary(i2.data(), i2.size(), Kind::Int8, value));
    const std::string f4 = BigEndian(0x3dcccccd, 4); // 0.1f
    ASSERT_TRUE(DecodeBinary(f4.data(), f4.size(), Kind::Float4, value));
    EXPECT_EQ(value.storage, Storage::Real);
    EXPECT_EQ(value.real, static_cast<double>(0.1F));
    EXPECT_FALSE(DecodeBinary(f4.data(), f4.size(), Kind::Float8, value));
    const std::string blob("\0\xff", 2);
    ASSERT_TRUE(DecodeBinary(blob.data(), blob.size(), Kind::Bytes, value));
    EXPECT_EQ(value.storage, Storage::Blob);
    EXPECT_EQ(Text(value), blob);
    EXPECT_EQ(static_cast<const void *>(value.bytes),
              blob.data()); // the bytes stay where they were
}

TEST(PgValues, TextFields) {
    struct Case {
        const char *text;
        Kind kind;
        Storage storage;
        std::string held; // the bytes held, for text and blob
    };
    const Case cases[] = {
        {"\\x00ff0a", Kind::Bytes, Storage::Blob, std::string("\0\xff\n", 3)},
        {"a\\\\b\\001", Kind::Bytes, Storage::Blob, std::string("a\\b\x01")},
        {"", Kind::Bytes, Storage::Blob, ""},
        {"2000-01-01", Kind::Date, Storage::Text, "2000-01-01"},
        {"12.50", Kind::Numeric, Storage::Text, "12.50"},
    };
    for (const Case &c : cases) {
        std::string scratch;
        Value value;
        ASSERT_TRUE(DecodeText(c.text, std::strlen(c.text), c.kind, scratch, value)) << c.text;
        EXPECT_EQ(value.storage, c.storage) << c.text;
        EXPECT_EQ(Text(value), c.held) << c.text;
    }
    for (const char *bad : {"\\x0g", "\\x0", "\\9", "a\\"}) {
        std::string scratch;
        Value value;
        EXPECT_FALSE(DecodeText(bad, std::strlen(bad), Kind::Bytes, scratch, value)) << bad;
    }
    std::string scratch;
    Value value;
    ASSERT_TRUE(DecodeText("t", 1, Kind::Boolean, scratch, value));
    EXPECT_EQ(value.integer, 1);
    ASSERT_TRUE(DecodeText("-9223372036854775808", 20, Kind::Int8, scratch, value));
    EXPECT_EQ(value.integer, std::numeric_limits<int64_t>::min());
    ASSERT_TRUE(DecodeText("0.1", 3, Kind::Float4, scratch, value));
    EXPECT_EQ(value.real, static_cast<double>(0.1F)); // the float's own value, widened
}

// Each bound is the widest text the type prints, with its 4 length bytes;
// the modifiers are PQfmod's (the length plus 4, numeric's precision and
// scale packed plus 4, a timestamp's fraction digits).
TEST(PgValues, BoundedWidths) {
    // A width of 0 means no bound, as for a varchar with modifier -1. The two number types answer
    // 8. charBytes multiplies a declared character count: 10 characters at 4 bytes give 4 + 40, at
    // 1 byte 4 + 10. A numeric(1,0) needs two characters for -9 but three for NaN, so NaN sets its
    // bound.
    struct Case {
        TypeId type;
        int modifier;
        uint64_t charBytes;
        uint64_t width;
    } const cases[] = {
        {kInt2, -1, kWidestChar, 8},
        {kFloat4, -1, kWidestChar, 8},
        {kVarchar, 10 + 4, kWidestChar, 4 + 40},
        {kBpchar, 10 + 4, 1, 4 + 10}, // a single-byte client encoding
        {kVarchar, -1, kWidestChar, 0},
        {kText, -1, kWidestChar, 0},
        {kNumeric, (5 << 16 | 2) + 4, kWidestChar, 4 + 7}, // -999.99
        {kNumeric, (5 << 16 | 0) + 4, kWidestChar, 4 + 6}, // -99999
        {kNumeric, (3 << 16 | 5) + 4, kWidestChar, 4 + 8}, // -0.00999
        {kNumeric, (1 << 16 | 0) + 4, kWidestChar, 4 + 3}, // NaN
        {kNumeric, -1, kWidestChar, 0},
        {kDate, -1, kWidestChar, 4 + 13},      // 5874897-12-31
        {kTimestamp, -1, kWidestChar, 4 + 29}, // 4713-11-24 00:00:00.123456 BC
        {kTimestamp, 0, kWidestChar, 4 + 22},  // 294276-12-31 23:59:59
        {kTimestamptz, 3, kWidestChar, 4 + 35},
        {kUuid, -1, kWidestChar, 4 + 36},
        {kTime, -1, kWidestChar, 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(BoundedWidth(c.type, c.modifier, c.charBytes), c.width)
            << "type " << c.type << " modifier " << c.modifier;
    }
}

} // namespace
} // namespace pg
} // namespace hostside
