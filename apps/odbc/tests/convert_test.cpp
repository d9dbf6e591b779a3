// Result values converted to each C type: a table of value, column, C
// type and buffer, with the bytes, length and SQLSTATE expected; pieces of
// SQLGetData; UTF-8 into UTF-16 in runs.
#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <string>
#include <vector>

#include "convert.h"
#include "values_fixture.h"

namespace odbc {
namespace {

using odbc_test::Blob;
using odbc_test::Int;
using odbc_test::Null;
using odbc_test::Raw;
using odbc_test::Real;
using odbc_test::Text;
using odbc_test::Wide;

// Most of the tests here are tables of rows that Check runs one at a time through ConvertValue,
// comparing SQLSTATE and return code, then bytes and length. Small helpers build the inputs:
// column types from an oid or a declared name, and ODBC structs whose raw bytes serve as the
// expected buffer. Reading in pieces, asking for a length alone, and results that a fixed row
// cannot state have tests of their own that fill a Target directly. The last tests drive
// Utf16Stream without ConvertValue: its Convert is called over the input, then its Finish for a
// sequence left incomplete. Utf16Whole does that in one pass, and its output is the reference for
// the split runs and for Utf16Counter.
ColumnType Pg(uint32_t oid, int32_t typmod = -1) {
    return PgColumnType(oid, typmod);
}

// Builds a column from its declared type name. SQLite does not tie a value's storage to that name,
// so rows can pair text with an INTEGER column or an integer with a DATE column.
ColumnType Lite(const char *declared) {
    return SqliteColumnType(declared);
}

// Builds an expected SQL_NUMERIC_STRUCT from an unscaled magnitude, so 123.45 at scale 2 is passed
// as 12345. The sign is apart from the magnitude: -7 at scale 3 is passed as false and 7000.
SQL_NUMERIC_STRUCT Numeric(int precision, int scale, bool positive, uint64_t magnitude) {
    SQL_NUMERIC_STRUCT numeric{};
    numeric.precision = static_cast<SQLCHAR>(precision);
    numeric.scale = static_cast<SQLSCHAR>(scale);
    // ODBC writes 1 for positive and 0 for negative here, the reverse of the interval struct's
    // sign, where SQL_TRUE means negative.
    numeric.sign = positive ? 1 : 0;
    // The value is stored lowest byte first whatever the host's byte order: 12345 is 0x3039, so
    // val[0] is 0x39 and val[1] is 0x30. A uint64_t fills just 8 of the 16 bytes and the zero
    // initialisation supplies the rest, so larger magnitudes need another way to be checked.
    for (size_t i = 0; i < 8; ++i)
        numeric.val[i] = static_cast<SQLCHAR>(magnitude >> (8 * i));
    return numeric;
}

// Builds an expected year-month interval. The sign covers the whole interval and the fields are
// unsigned, so -2 years is passed as negative with years 2.
SQL_INTERVAL_STRUCT YearMonth(SQLINTERVAL kind, bool negative, SQLUINTEGER years,
                              SQLUINTEGER months) {
    // The struct starts from zero because the rows expect its full size, and year_month fills less
    // of the union than day_second does. Without this the bytes after the months would be
    // indeterminate and the comparison would be unreliable.
    SQL_INTERVAL_STRUCT interval{};
    interval.interval_type = kind;
    interval.interval_sign = negative ? SQL_TRUE : SQL_FALSE;
    interval.intval.year_month = {years, months};
    return interval;
}

// Builds an expected day-time interval with one sign for all fields. The fraction is in millionths
// of a second in these tables, so .5 is 500000, whereas a timestamp struct's fraction counts
// billionths.
SQL_INTERVAL_STRUCT DaySecond(SQLINTERVAL kind, bool negative, SQLUINTEGER day, SQLUINTEGER hour,
                              SQLUINTEGER minute, SQLUINTEGER second, SQLUINTEGER fraction) {
    SQL_INTERVAL_STRUCT interval{};
    interval.interval_type = kind;
    interval.interval_sign = negative ? SQL_TRUE : SQL_FALSE;
    interval.intval.day_second = {day, hour, minute, second, fraction};
    return interval;
}

// The struct form of a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11, the uuid used throughout. The first
// three groups are integers in host byte order, so on a little-endian machine the struct's bytes
// differ from the order in which the text prints them.
SQLGUID Guid() {
    return {0xa0eebc99, 0x9c0b, 0x4ef8, {0xbb, 0x6d, 0x6b, 0xb9, 0xbd, 0x38, 0x0a, 0x11}};
}

// One row of a table. Rows are positional, so the numbers after the length are precision, scale
// and leading, in that order: "19, 10, 2" is length 19, precision 10, scale 2. To set leading, a
// row must also spell out the two before it, as in "38, 0, 0".
struct Case {
    const char *what;
    hostside::Value value;
    ColumnType column;
    SQLSMALLINT cType;
    // Rows for fixed-size C types pass 0 here and still expect success, since the size of such a
    // type comes from the C type. For character and binary forms it is the real limit.
    SQLLEN bufferLength;
    const char *state; // "" for SQL_SUCCESS
    // Must be built with an explicit length when it holds zero bytes, as a plain literal would
    // stop at the first one. On error rows it is a placeholder that is not compared.
    std::string bytes; // what the buffer holds (a character form without its terminator)
    // The length of the whole value in bytes, not of what fitted: "123.456" cut to "123." still
    // expects 7. Wide forms count two bytes for each code unit, and a NULL expects SQL_NULL_DATA.
    SQLLEN length;     // the length/indicator
    // The defaults suit rows that do not care: the widest precision, no fraction digits, and two
    // digits for an interval's leading field. A leading value of 0 stands for no limit.
    SQLSMALLINT precision = 38, scale = 0, leading = 2;
};

// The SQLRETURN a SQLSTATE goes with: class 01 is a warning.
SQLRETURN ReturnFor(const char *state) {
    if (*state == '\0')
        return SQL_SUCCESS;
    // Tests the prefix at position 0 only, so 01004 and 01S07 give SQL_SUCCESS_WITH_INFO and 22003
    // gives SQL_ERROR. SQL_NO_DATA is not covered, which is why the tests that expect it compare
    // rc themselves.
    return std::string(state).rfind("01", 0) == 0 ? SQL_SUCCESS_WITH_INFO : SQL_ERROR;
}

// Runs one row as a first read, at offset 0. Expectations are used so that one failing row does
// not stop the table, and the trace names the row. A row's expected bytes, with their terminator,
// must fit in the 256-byte buffer.
void Check(const Case &c) {
    SCOPED_TRACE(c.what);
    unsigned char buffer[256];
    // Filled with a byte that is not zero so that a missing terminator shows: over a zeroed buffer
    // the terminator check below would pass without one having been written.
    std::memset(buffer, 0xEE, sizeof buffer);
    Target target;
    target.cType = c.cType;
    target.buffer = buffer;
    target.bufferLength = c.bufferLength;
    target.precision = c.precision;
    target.scale = c.scale;
    target.leadingPrecision = c.leading;
    const Converted out = ConvertValue(c.value, c.column, target, 0);
    EXPECT_STREQ(out.state, c.state);
    EXPECT_EQ(out.rc, ReturnFor(c.state));
    // After an error the buffer and length are not compared, so the empty bytes and zero length in
    // such rows assert nothing.
    if (out.rc == SQL_ERROR)
        return;
    EXPECT_EQ(out.length, c.length);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(buffer), c.bytes.size()), c.bytes);
    // SQL_C_DEFAULT is resolved from the column's SQL type to learn which terminator to expect:
    // text resolves to wide and needs two zero bytes, numeric resolves to narrow and needs one.
    const SQLSMALLINT cType = c.cType == SQL_C_DEFAULT ? DefaultCType(c.column.sqlType) : c.cType;
    const size_t terminator = cType == SQL_C_WCHAR ? 2 : cType == SQL_C_CHAR ? 1 : 0;
    // No terminator is looked for on NULL, on forms that have none, or when the buffer cannot hold
    // one, as with length 0. A negative length would turn huge in the cast, but the row that has
    // one expects an error and normally returns before this.
    if (terminator > 0 && c.length != SQL_NULL_DATA &&
        static_cast<size_t>(c.bufferLength) >= terminator) {
        EXPECT_EQ(std::string(reinterpret_cast<char *>(buffer) + c.bytes.size(), terminator),
                  std::string(terminator, '\0'));
    }
}

// Whether a short buffer gives a warning or an error depends on what would be lost. Text may be
// cut anywhere with 01004, a number or timestamp only within its fraction, and a date, uuid or
// number with an exponent not at all, giving 22003.
TEST(ConvertValue, ToCharacters) {
    // Buffer lengths include the terminator. "123.456" in 5 bytes keeps "123." and warns; in 3
    // bytes just two digits would fit, so it fails. In wide form, a, é and an emoji take 2 + 2 + 4
    // = 8 bytes; a 7-byte buffer holds the first two and a terminator, leaving one byte unused,
    // since half of the emoji's pair has no room either.
    const Case cases[] = {
        {"integer", Int(42), Pg(pgoid::kInt4), SQL_C_CHAR, 10, "", "42", 2},
        {"integer just fits", Int(-1234), Pg(pgoid::kInt4), SQL_C_CHAR, 6, "", "-1234", 5},
        {"integer cut: no digit may go", Int(12345), Pg(pgoid::kInt4), SQL_C_CHAR, 5, "22003", "",
         0},
        {"numeric cut in its fraction", Text("123.456"), Pg(pgoid::kNumeric), SQL_C_CHAR, 5,
         "01004", "123.", 7},
        {"numeric cut in its whole part", Text("123.456"), Pg(pgoid::kNumeric), SQL_C_CHAR, 3,
         "22003", "", 0},
        {"numeric NaN as printed", Text("NaN"), Pg(pgoid::kNumeric), SQL_C_CHAR, 10, "", "NaN", 3},
        {"float8 as the server prints it", Real(0.1), Pg(pgoid::kFloat8), SQL_C_CHAR, 32, "", "0.1",
         3},
        {"float4 at its own precision", Real(static_cast<double>(0.1F)), Pg(pgoid::kFloat4),
         SQL_C_CHAR, 32, "", "0.1", 3},
        {"SQLite real", Real(100.0), Lite("REAL"), SQL_C_CHAR, 32, "", "100.0", 5},
        {"an exponent is never cut", Real(1e20), Pg(pgoid::kFloat8), SQL_C_CHAR, 5, "22003", "", 0},
        {"bool as a bit", Int(1), Pg(pgoid::kBool), SQL_C_CHAR, 4, "", "1", 1},
        {"text cut by bytes", Text("h\xC3\xA9llo"), Pg(pgoid::kText), SQL_C_CHAR, 4, "01004",
         "h\xC3\xA9", 6},
        {"no room at all: the length alone", Text("abc"), Pg(pgoid::kText), SQL_C_CHAR, 0, "01004",
         "", 3},
        {"bytea in hex", Blob("\x0a\xff"), Pg(pgoid::kBytea), SQL_C_CHAR, 10, "", "0aff", 4},
        {"date whole", Text("2024-01-31"), Pg(pgoid::kDate), SQL_C_CHAR, 11, "", "2024-01-31", 10},
        {"date cut", Text("2024-01-31"), Pg(pgoid::kDate), SQL_C_CHAR, 10, "22003", "", 0},
        {"timestamp's fraction cut", Text("2024-01-31 12:00:00.5"), Pg(pgoid::kTimestamp),
         SQL_C_CHAR, 20, "01004", "2024-01-31 12:00:00", 21},
        {"timestamp's seconds cut", Text("2024-01-31 12:00:00.5"), Pg(pgoid::kTimestamp),
         SQL_C_CHAR, 19, "22003", "", 0},
        {"BC as printed", Text("2000-01-01 BC"), Pg(pgoid::kDate), SQL_C_CHAR, 20, "",
         "2000-01-01 BC", 13},
        {"interval as printed", Text("1 day 02:03:04"), Pg(pgoid::kInterval), SQL_C_CHAR, 20, "",
         "1 day 02:03:04", 14},
        {"uuid cut", Text("a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11"), Pg(pgoid::kUuid), SQL_C_CHAR, 36,
         "22003", "", 0},
        {"uuid in upper case", Text("a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11"), Pg(pgoid::kUuid),
         SQL_C_CHAR, 37, "", "A0EEBC99-9C0B-4EF8-BB6D-6BB9BD380A11", 36},
        {"NULL", Null(), Pg(pgoid::kText), SQL_C_CHAR, 10, "", "", SQL_NULL_DATA},
        {"bad buffer length", Text("abc"), Pg(pgoid::kText), SQL_C_CHAR, -1, "HY090", "", 0},
        {"wide: one of each length", Text("a\xC3\xA9\xF0\x9F\x98\x80"), Pg(pgoid::kText),
         SQL_C_WCHAR, 20, "", Wide(u"a\u00e9\U0001F600"), 8},
        {"wide cut in whole units", Text("a\xC3\xA9\xF0\x9F\x98\x80"), Pg(pgoid::kText),
         SQL_C_WCHAR, 7, "01004", Wide(u"a\u00e9"), 8},
        {"wide integer", Int(42), Pg(pgoid::kInt8), SQL_C_WCHAR, 10, "", Wide(u"42"), 4},
        {"wide integer cut", Int(42), Pg(pgoid::kInt8), SQL_C_WCHAR, 5, "22003", "", 0},
        {"wide: bad UTF-8 replaced", Text("a\xFF"), Pg(pgoid::kText), SQL_C_WCHAR, 10, "",
         Wide(u"a\uFFFD"), 4},
        {"default C type of text is wide", Text("ok"), Pg(pgoid::kText), SQL_C_DEFAULT, 10, "",
         Wide(u"ok"), 4},
        {"default C type of numeric is narrow", Text("1.50"), Pg(pgoid::kNumeric), SQL_C_DEFAULT,
         10, "", "1.50", 4},
    };
    for (const Case &c : cases)
        Check(c);
}

// Binary has no terminator, so a buffer of exactly the value's size is enough. Only byta-like data
// and text have pieces that mean something alone.
TEST(ConvertValue, ToBinary) {
    // Bytes of bytea may be cut with 01004, but an int4 in 2 bytes or the text "12.5" in 3 fails
    // with 22003, because part of a number would read as a different value. The date is 6 bytes
    // because its struct is three 16-bit fields.
    const Case cases[] = {
        {"bytea", Blob("\x00\x01\x02"), Pg(pgoid::kBytea), SQL_C_BINARY, 10, "",
         std::string("\x00\x01\x02", 3), 3},
        {"bytea cut", Blob("\x00\x01\x02"), Pg(pgoid::kBytea), SQL_C_BINARY, 2, "01004",
         std::string("\x00\x01", 2), 3},
        {"text's UTF-8", Text("h\xC3\xA9"), Pg(pgoid::kText), SQL_C_BINARY, 10, "", "h\xC3\xA9", 3},
        {"int4 as its C integer", Int(42), Pg(pgoid::kInt4), SQL_C_BINARY, 10, "", Raw(int32_t{42}),
         4},
        {"int4 in too small a buffer", Int(42), Pg(pgoid::kInt4), SQL_C_BINARY, 2, "22003", "", 0},
        {"float8", Real(1.5), Pg(pgoid::kFloat8), SQL_C_BINARY, 8, "", Raw(1.5), 8},
        {"date as its struct", Text("2024-01-31"), Pg(pgoid::kDate), SQL_C_BINARY, 10, "",
         Raw(SQL_DATE_STRUCT{2024, 1, 31}), 6},
        {"numeric's text whole", Text("12.5"), Pg(pgoid::kNumeric), SQL_C_BINARY, 4, "", "12.5", 4},
        {"numeric's text never cut", Text("12.5"), Pg(pgoid::kNumeric), SQL_C_BINARY, 3, "22003",
         "", 0},
        {"uuid as its struct", Text("a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11"), Pg(pgoid::kUuid),
         SQL_C_BINARY, 16, "", Raw(Guid()), 16},
    };
    for (const Case &c : cases)
        Check(c);
}

// Rows sit on both sides of each type's limits. The SQLSTATE tells why a value fails: 22003 for a
// number out of range, 22018 for characters that are not a number, 07006 for a column type that
// has no such conversion.
TEST(ConvertValue, ToBitAndIntegers) {
    // The bit and the unsigned integers treat a small negative differently: -0.5 to a bit is out
    // of range, while -0.5 to an unsigned tinyint is first cut to 0 and gives 01S07. NaN depends
    // on the column too: in a numeric column it is a number out of range (22003), in a text column
    // it is not a number (22018).
    const Case cases[] = {
        {"bool", Int(1), Pg(pgoid::kBool), SQL_C_BIT, 0, "", Raw(uint8_t{1}), 1},
        {"text 0", Text("0"), Pg(pgoid::kText), SQL_C_BIT, 0, "", Raw(uint8_t{0}), 1},
        {"bit of 0.5", Text("0.5"), Pg(pgoid::kNumeric), SQL_C_BIT, 0, "01S07", Raw(uint8_t{0}), 1},
        {"bit of 1.5", Text("1.5"), Pg(pgoid::kNumeric), SQL_C_BIT, 0, "01S07", Raw(uint8_t{1}), 1},
        {"bit of 0.75 real", Real(0.75), Pg(pgoid::kFloat8), SQL_C_BIT, 0, "01S07", Raw(uint8_t{0}),
         1},
        {"bit of 2", Int(2), Pg(pgoid::kInt4), SQL_C_BIT, 0, "22003", "", 0},
        {"bit of -1", Int(-1), Pg(pgoid::kInt4), SQL_C_BIT, 0, "22003", "", 0},
        {"bit of -0.5", Text("-0.5"), Pg(pgoid::kNumeric), SQL_C_BIT, 0, "22003", "", 0},
        {"bit of a word", Text("yes"), Pg(pgoid::kText), SQL_C_BIT, 0, "22018", "", 0},
        {"tinyint top", Int(127), Pg(pgoid::kInt4), SQL_C_STINYINT, 0, "", Raw(int8_t{127}), 1},
        {"tinyint past top", Int(128), Pg(pgoid::kInt4), SQL_C_TINYINT, 0, "22003", "", 0},
        {"tinyint bottom", Int(-128), Pg(pgoid::kInt4), SQL_C_STINYINT, 0, "", Raw(int8_t{-128}),
         1},
        {"unsigned tinyint top", Int(255), Pg(pgoid::kInt4), SQL_C_UTINYINT, 0, "",
         Raw(uint8_t{255}), 1},
        {"unsigned tinyint of -1", Int(-1), Pg(pgoid::kInt4), SQL_C_UTINYINT, 0, "22003", "", 0},
        {"unsigned of -0.5: 0, cut", Real(-0.5), Pg(pgoid::kFloat8), SQL_C_UTINYINT, 0, "01S07",
         Raw(uint8_t{0}), 1},
        {"short bottom", Int(-32768), Pg(pgoid::kInt4), SQL_C_SSHORT, 0, "", Raw(int16_t{-32768}),
         2},
        {"short past top", Int(32768), Pg(pgoid::kInt4), SQL_C_SHORT, 0, "22003", "", 0},
        {"unsigned short top", Int(65535), Pg(pgoid::kInt4), SQL_C_USHORT, 0, "",
         Raw(uint16_t{65535}), 2},
        {"long past top", Int(2147483648), Pg(pgoid::kInt8), SQL_C_SLONG, 0, "22003", "", 0},
        {"long bottom", Int(INT32_MIN), Pg(pgoid::kInt8), SQL_C_LONG, 0, "", Raw(INT32_MIN), 4},
        {"unsigned long of an oid", Int(4294967295), Pg(pgoid::kOid), SQL_C_ULONG, 0, "",
         Raw(uint32_t{4294967295}), 4},
        {"bigint bottom", Int(INT64_MIN), Pg(pgoid::kInt8), SQL_C_SBIGINT, 0, "", Raw(INT64_MIN),
         8},
        {"unsigned bigint top", Text("18446744073709551615"), Pg(pgoid::kNumeric), SQL_C_UBIGINT, 0,
         "", Raw(UINT64_MAX), 8},
        {"unsigned bigint past top", Text("18446744073709551616"), Pg(pgoid::kNumeric),
         SQL_C_UBIGINT, 0, "22003", "", 0},
        {"fraction cut", Text("12.7"), Pg(pgoid::kNumeric), SQL_C_SLONG, 0, "01S07",
         Raw(int32_t{12}), 4},
        {"negative fraction cut toward 0", Text("-12.7"), Pg(pgoid::kNumeric), SQL_C_SLONG, 0,
         "01S07", Raw(int32_t{-12}), 4},
        {"exponent", Text("1.5e3"), Pg(pgoid::kText), SQL_C_SLONG, 0, "", Raw(int32_t{1500}), 4},
        {"spaces around", Text("  42 "), Pg(pgoid::kText), SQL_C_SLONG, 0, "", Raw(int32_t{42}), 4},
        {"real too large", Real(1e20), Pg(pgoid::kFloat8), SQL_C_SBIGINT, 0, "22003", "", 0},
        {"numeric NaN out of range", Text("NaN"), Pg(pgoid::kNumeric), SQL_C_SLONG, 0, "22003", "",
         0},
        {"text NaN no number", Text("NaN"), Pg(pgoid::kText), SQL_C_SLONG, 0, "22018", "", 0},
        {"text no number", Text("12abc"), Pg(pgoid::kText), SQL_C_SLONG, 0, "22018", "", 0},
        {"SQLite text in an integer column", Text("abc"), Lite("INTEGER"), SQL_C_SLONG, 0, "22018",
         "", 0},
        {"bytea", Blob("\x01"), Pg(pgoid::kBytea), SQL_C_SLONG, 0, "07006", "", 0},
        {"date", Text("2024-01-31"), Pg(pgoid::kDate), SQL_C_SLONG, 0, "07006", "", 0},
        {"default of int4", Int(7), Pg(pgoid::kInt4), SQL_C_DEFAULT, 0, "", Raw(int32_t{7}), 4},
        {"unknown C type", Int(7), Pg(pgoid::kInt4), 12345, 0, "HY003", "", 0},
    };
    for (const Case &c : cases)
        Check(c);
}

// Covers the floating types and SQL_NUMERIC_STRUCT, whose precision and scale come from the row
// through Target. Digits past the scale are cut with 01S07, but digits past the precision fail
// with 22003.
TEST(ConvertValue, ToFloatingAndNumeric) {
    // 123.456 at scale 2 becomes 12345 with a warning, not a rounded 12346. -0.5 at scale 0
    // becomes 0 with a positive sign, so there is no negative zero. The double 0.1 at scale 1
    // gives 1 without a warning, which holds only if its shortest decimal form is used; its exact
    // binary value has many more digits and would count as cut.
    const Case cases[] = {
        {"integer to double", Int(3), Pg(pgoid::kInt4), SQL_C_DOUBLE, 0, "", Raw(3.0), 8},
        {"numeric to double", Text("1.5"), Pg(pgoid::kNumeric), SQL_C_DOUBLE, 0, "", Raw(1.5), 8},
        {"Infinity to double", Text("-Infinity"), Pg(pgoid::kFloat8), SQL_C_DOUBLE, 0, "",
         Raw(-HUGE_VAL), 8},
        {"real to float", Real(0.5), Pg(pgoid::kFloat8), SQL_C_FLOAT, 0, "", Raw(0.5F), 4},
        {"real too large for float", Real(1e300), Pg(pgoid::kFloat8), SQL_C_FLOAT, 0, "22003", "",
         0},
        {"text too large for double", Text("1e400"), Pg(pgoid::kText), SQL_C_DOUBLE, 0, "22003", "",
         0},
        {"text no number", Text("one"), Pg(pgoid::kText), SQL_C_DOUBLE, 0, "22018", "", 0},
        {"numeric scaled", Text("123.45"), Pg(pgoid::kNumeric), SQL_C_NUMERIC, 0, "",
         Raw(Numeric(10, 2, true, 12345)), 19, 10, 2},
        {"numeric negative", Text("-7"), Pg(pgoid::kNumeric), SQL_C_NUMERIC, 0, "",
         Raw(Numeric(38, 3, false, 7000)), 19, 38, 3},
        {"numeric past its scale", Text("123.456"), Pg(pgoid::kNumeric), SQL_C_NUMERIC, 0, "01S07",
         Raw(Numeric(10, 2, true, 12345)), 19, 10, 2},
        {"numeric below its scale: 0, positive", Text("-0.5"), Pg(pgoid::kNumeric), SQL_C_NUMERIC,
         0, "01S07", Raw(Numeric(38, 0, true, 0)), 19},
        {"numeric past its precision", Text("12345"), Pg(pgoid::kNumeric), SQL_C_NUMERIC, 0,
         "22003", "", 0, 4, 0},
        {"real's shortest digits", Real(0.1), Pg(pgoid::kFloat8), SQL_C_NUMERIC, 0, "",
         Raw(Numeric(38, 1, true, 1)), 19, 38, 1},
        {"exponent", Text("1e-2"), Pg(pgoid::kText), SQL_C_NUMERIC, 0, "",
         Raw(Numeric(5, 2, true, 1)), 19, 5, 2},
        {"numeric NaN", Text("NaN"), Pg(pgoid::kNumeric), SQL_C_NUMERIC, 0, "22003", "", 0},
    };
    for (const Case &c : cases)
        Check(c);
}

// The Numeric helper takes 64 bits at most, so this test reads the struct's 16 bytes back into
// decimal digits instead of comparing it with an expected struct.
TEST(ConvertValue, ToNumericOfManyDigits) {
    // 30 digits: past 64 bits, in the struct's 16 bytes little-endian.
    unsigned char buffer[sizeof(SQL_NUMERIC_STRUCT)];
    // Precision and scale are left at Target's own defaults, which must admit 30 whole digits with
    // no scaling for the result below to hold.
    Target target;
    target.cType = SQL_C_NUMERIC;
    target.buffer = buffer;
    const auto value = Text("123456789012345678901234567890");
    ASSERT_EQ(ConvertValue(value, Pg(pgoid::kNumeric), target, 0).rc, SQL_SUCCESS);
    SQL_NUMERIC_STRUCT numeric{};
    // Copied out instead of cast, since a plain byte array need not be aligned for the struct or
    // be readable through its type.
    std::memcpy(&numeric, buffer, sizeof numeric);
    __extension__ unsigned __int128 magnitude = 0;
    // Goes from the highest byte to the lowest, multiplying by 256 each time, to undo the
    // little-endian order. The decrement inside the condition lets an unsigned index reach 0
    // without wrapping.
    for (size_t i = sizeof numeric.val; i-- > 0;)
        magnitude = magnitude * 256 + numeric.val[i];
    std::string digits;
    // Remainders come out lowest digit first, so each goes in at the front. A magnitude of 0 would
    // leave the string empty and fail the comparison.
    for (; magnitude > 0; magnitude /= 10)
        digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(magnitude % 10)));
    EXPECT_EQ(digits, "123456789012345678901234567890");
}

// The state separates three failures for a date column: 22007 when the text is not in the expected
// form, 22008 when it is a date the struct cannot take here (BC, infinity, a year past 9999), and
// 07006 when the column type lacks the part asked for. A text column holding something else gives
// 22018.
TEST(ConvertValue, ToDatesAndTimes) {
    // The fraction is in billionths of a second, so .789 is 789000000. The same struct is expected
    // from a timestamptz with +05:30, which shows that the clock time is kept as printed and not
    // shifted to another zone.
    const SQL_TIMESTAMP_STRUCT stamp{2024, 1, 31, 12, 34, 56, 789000000};
    // Dropping a time of day warns only when something is lost: 12:34:56 cut from a timestamp
    // gives 01S07, midnight gives none. 2024-02-29 passes and 2023-02-29 does not, so the day is
    // checked against the year, and 24:00:00 is accepted as the end of a day while minute 60 is
    // refused.
    const Case cases[] = {
        {"date", Text("2024-02-29"), Pg(pgoid::kDate), SQL_C_TYPE_DATE, 0, "",
         Raw(SQL_DATE_STRUCT{2024, 2, 29}), 6},
        {"ODBC 2's date code", Text("2024-02-29"), Pg(pgoid::kDate), SQL_C_DATE, 0, "",
         Raw(SQL_DATE_STRUCT{2024, 2, 29}), 6},
        {"date to timestamp: midnight", Text("2024-02-29"), Pg(pgoid::kDate), SQL_C_TYPE_TIMESTAMP,
         0, "", Raw(SQL_TIMESTAMP_STRUCT{2024, 2, 29, 0, 0, 0, 0}), 16},
        {"text not a date", Text("2023-02-29"), Pg(pgoid::kText), SQL_C_TYPE_DATE, 0, "22018", "",
         0},
        {"a DateStyle not ISO", Text("01/31/2024"), Pg(pgoid::kDate), SQL_C_TYPE_DATE, 0, "22007",
         "", 0},
        {"BC", Text("2000-01-01 BC"), Pg(pgoid::kDate), SQL_C_TYPE_DATE, 0, "22008", "", 0},
        {"infinity", Text("infinity"), Pg(pgoid::kTimestamp), SQL_C_TYPE_TIMESTAMP, 0, "22008", "",
         0},
        {"year past 9999", Text("10000-01-01"), Pg(pgoid::kDate), SQL_C_TYPE_DATE, 0, "22008", "",
         0},
        {"timestamp", Text("2024-01-31 12:34:56.789"), Pg(pgoid::kTimestamp), SQL_C_TYPE_TIMESTAMP,
         0, "", Raw(stamp), 16},
        {"ODBC 2's timestamp code", Text("2024-01-31 12:34:56.789"), Pg(pgoid::kTimestamp),
         SQL_C_TIMESTAMP, 0, "", Raw(stamp), 16},
        {"timestamptz: the offset left out", Text("2024-01-31 12:34:56.789+05:30"),
         Pg(pgoid::kTimestamptz), SQL_C_TYPE_TIMESTAMP, 0, "", Raw(stamp), 16},
        {"SQLite's T", Text("2024-01-31T12:34:56.789"), Lite("DATETIME"), SQL_C_TYPE_TIMESTAMP, 0,
         "", Raw(stamp), 16},
        {"timestamp's date, time cut", Text("2024-01-31 12:34:56"), Pg(pgoid::kTimestamp),
         SQL_C_TYPE_DATE, 0, "01S07", Raw(SQL_DATE_STRUCT{2024, 1, 31}), 6},
        {"timestamp's date at midnight", Text("2024-01-31 00:00:00"), Pg(pgoid::kTimestamp),
         SQL_C_TYPE_DATE, 0, "", Raw(SQL_DATE_STRUCT{2024, 1, 31}), 6},
        {"timestamp's time, fraction cut", Text("2024-01-31 12:34:56.789"), Pg(pgoid::kTimestamp),
         SQL_C_TYPE_TIME, 0, "01S07", Raw(SQL_TIME_STRUCT{12, 34, 56}), 6},
        {"time", Text("12:34:56"), Pg(pgoid::kTime), SQL_C_TYPE_TIME, 0, "",
         Raw(SQL_TIME_STRUCT{12, 34, 56}), 6},
        {"the end of a day", Text("24:00:00"), Pg(pgoid::kTime), SQL_C_TIME, 0, "",
         Raw(SQL_TIME_STRUCT{24, 0, 0}), 6},
        {"minute 60", Text("12:60:00"), Pg(pgoid::kTime), SQL_C_TYPE_TIME, 0, "22007", "", 0},
        {"time has no date", Text("12:34:56"), Pg(pgoid::kTime), SQL_C_TYPE_DATE, 0, "07006", "",
         0},
        {"text time has no date", Text("12:34:56"), Pg(pgoid::kText), SQL_C_TYPE_DATE, 0, "22018",
         "", 0},
        {"date has no time", Text("2024-01-31"), Pg(pgoid::kDate), SQL_C_TYPE_TIME, 0, "07006", "",
         0},
        {"integer", Int(20240131), Pg(pgoid::kInt4), SQL_C_TYPE_DATE, 0, "07006", "", 0},
        {"SQLite integer in a date column", Int(20240131), Lite("DATE"), SQL_C_TYPE_DATE, 0,
         "22018", "", 0},
    };
    for (const Case &c : cases)
        Check(c);
}

// A time converted to a timestamp takes the current local date, so the expected result changes
// from run to run and cannot be a table row.
TEST(ConvertValue, TimeToTimestampIsToday) {
    SQL_TIMESTAMP_STRUCT stamp{};
    Target target;
    target.cType = SQL_C_TYPE_TIMESTAMP;
    target.buffer = &stamp;
    // Read before the conversion and then broken down in local time, so both sides use the same
    // zone. The year alone is compared with it, so the check can differ only if the year turns
    // between the two clock readings.
    const std::time_t before = std::time(nullptr);
    ASSERT_EQ(ConvertValue(Text("01:02:03.5"), Pg(pgoid::kTime), target, 0).rc, SQL_SUCCESS);
    std::tm local{};
    localtime_r(&before, &local);
    EXPECT_EQ(stamp.year, local.tm_year + 1900); // the day turning mid-test aside
    EXPECT_EQ(stamp.hour, 1);
    EXPECT_EQ(stamp.minute, 2);
    EXPECT_EQ(stamp.second, 3);
    EXPECT_EQ(stamp.fraction, 500000000U);
}

// A uuid in a text column may have braces and capitals. One digit short, with 11 in its last group
// instead of 12, it is 22018, while an integer column is refused by its type with 07006.
TEST(ConvertValue, ToGuid) {
    const Case cases[] = {
        {"uuid", Text("a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11"), Pg(pgoid::kUuid), SQL_C_GUID, 0, "",
         Raw(Guid()), 16},
        {"text in braces and capitals", Text("{A0EEBC99-9C0B-4EF8-BB6D-6BB9BD380A11}"),
         Pg(pgoid::kText), SQL_C_GUID, 0, "", Raw(Guid()), 16},
        {"text no uuid", Text("a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a1"), Pg(pgoid::kText), SQL_C_GUID,
         0, "22018", "", 0},
        {"integer", Int(1), Pg(pgoid::kInt4), SQL_C_GUID, 0, "07006", "", 0},
    };
    for (const Case &c : cases)
        Check(c);
}

// Values of the printed kinds kept in their binary form (value.h's Form)
// convert as their print does.
TEST(ConvertValue, PrintedKindsInTheirBinaryForm) {
    // The uuid's 16 bytes in the order they print. The array also holds the literal's closing
    // zero, so the length is passed as 16 and not taken from the array. The conversion has to
    // assemble the struct's integers from these bytes, highest first.
    const char bytes[] = "\xa0\xee\xbc\x99\x9c\x0b\x4e\xf8\xbb\x6d\x6b\xb9\xbd\x38\x0a\x11";
    hostside::Value uuid = odbc_test::Bytes(hostside::Storage::Text, bytes, 16);
    uuid.form = hostside::Form::Uuid;
    // Int supplies the integer, then storage is relabelled as Text and form says how to read it.
    // Both must be set, as storage alone would describe printed characters. Day -1 is the day
    // before 2000-01-01, so 1999-12-31; a negative count must step back over the year.
    hostside::Value date = Int(-1); // days from 2000-01-01
    date.storage = hostside::Storage::Text;
    date.form = hostside::Form::Date;
    // 1500000 microseconds are 1.5 seconds past midnight: second 1 with a fraction of 500000000 in
    // the struct. As text the trailing zeros go, leaving "2000-01-01 00:00:01.5", which is 21
    // characters.
    hostside::Value stamp = Int(1500000); // microseconds from 2000-01-01
    stamp.storage = hostside::Storage::Text;
    stamp.form = hostside::Form::Timestamp;
    const Case cases[] = {
        {"uuid", uuid, Pg(pgoid::kUuid), SQL_C_GUID, 0, "", Raw(Guid()), 16},
        {"uuid as text, in upper case", uuid, Pg(pgoid::kUuid), SQL_C_CHAR, 40, "",
         "A0EEBC99-9C0B-4EF8-BB6D-6BB9BD380A11", 36},
        {"date", date, Pg(pgoid::kDate), SQL_C_TYPE_DATE, 0, "", Raw(SQL_DATE_STRUCT{1999, 12, 31}),
         6},
        {"date as text", date, Pg(pgoid::kDate), SQL_C_CHAR, 20, "", "1999-12-31", 10},
        {"timestamp as its struct's bytes", stamp, Pg(pgoid::kTimestamp), SQL_C_BINARY, 16, "",
         Raw(SQL_TIMESTAMP_STRUCT{2000, 1, 1, 0, 0, 1, 500000000}), 16},
        {"timestamp as text", stamp, Pg(pgoid::kTimestamp), SQL_C_CHAR, 30, "",
         "2000-01-01 00:00:01.5", 21},
    };
    for (const Case &c : cases)
        Check(c);
}

// Months and days do not convert into each other, so an interval holding both kinds fails with
// 22018 when asked for one. Within a kind, larger units flow into the leading field: 1 year 2
// months is 14 months, and 3 days 4 hours is 76 hours.
TEST(ConvertValue, ToIntervals) {
    const ColumnType interval = Pg(pgoid::kInterval);
    // Mixed signs are summed before the split into fields: -1 day +02:03:04 is -86400 + 7384 =
    // -79016 seconds, so minus 21:56:56. As minutes to seconds it is 1316 and 56; the four digits
    // of 1316 exceed a leading precision of 2 and give 22015, while precision 0 lets them through.
    // 2147483647 days is about 1.9e20 microseconds, past a signed 64-bit integer, and must also
    // end in 22015.
    const Case cases[] = {
        {"year to month", Text("1 year 2 mons"), interval, SQL_C_INTERVAL_YEAR_TO_MONTH, 0, "",
         Raw(YearMonth(SQL_IS_YEAR_TO_MONTH, false, 1, 2)), sizeof(SQL_INTERVAL_STRUCT)},
        {"months", Text("1 year 2 mons"), interval, SQL_C_INTERVAL_MONTH, 0, "",
         Raw(YearMonth(SQL_IS_MONTH, false, 0, 14)), sizeof(SQL_INTERVAL_STRUCT)},
        {"years, months cut", Text("1 year 2 mons"), interval, SQL_C_INTERVAL_YEAR, 0, "01S07",
         Raw(YearMonth(SQL_IS_YEAR, false, 1, 0)), sizeof(SQL_INTERVAL_STRUCT)},
        {"negative years", Text("-2 years"), interval, SQL_C_INTERVAL_YEAR, 0, "",
         Raw(YearMonth(SQL_IS_YEAR, true, 2, 0)), sizeof(SQL_INTERVAL_STRUCT)},
        {"day to second", Text("3 days 04:05:06.5"), interval, SQL_C_INTERVAL_DAY_TO_SECOND, 0, "",
         Raw(DaySecond(SQL_IS_DAY_TO_SECOND, false, 3, 4, 5, 6, 500000)),
         sizeof(SQL_INTERVAL_STRUCT)},
        {"hours take the days", Text("3 days 04:05:06"), interval, SQL_C_INTERVAL_HOUR, 0, "01S07",
         Raw(DaySecond(SQL_IS_HOUR, false, 0, 76, 0, 0, 0)), sizeof(SQL_INTERVAL_STRUCT)},
        {"days, time cut", Text("3 days 04:05:06"), interval, SQL_C_INTERVAL_DAY, 0, "01S07",
         Raw(DaySecond(SQL_IS_DAY, false, 3, 0, 0, 0, 0)), sizeof(SQL_INTERVAL_STRUCT)},
        {"mixed signs", Text("-1 days +02:03:04"), interval, SQL_C_INTERVAL_DAY_TO_SECOND, 0, "",
         Raw(DaySecond(SQL_IS_DAY_TO_SECOND, true, 0, 21, 56, 56, 0)), sizeof(SQL_INTERVAL_STRUCT)},
        {"negative seconds", Text("-00:00:01.25"), interval, SQL_C_INTERVAL_SECOND, 0, "",
         Raw(DaySecond(SQL_IS_SECOND, true, 0, 0, 0, 1, 250000)), sizeof(SQL_INTERVAL_STRUCT)},
        {"leading field past its 2 digits", Text("-1 days +02:03:04"), interval,
         SQL_C_INTERVAL_MINUTE_TO_SECOND, 0, "22015", "", 0},
        {"leading field with no limit", Text("-1 days +02:03:04"), interval,
         SQL_C_INTERVAL_MINUTE_TO_SECOND, 0, "",
         Raw(DaySecond(SQL_IS_MINUTE_TO_SECOND, true, 0, 0, 1316, 56, 0)),
         sizeof(SQL_INTERVAL_STRUCT), 38, 0, 0},
        {"months in a day-time type", Text("1 mon 2 days"), interval, SQL_C_INTERVAL_DAY, 0,
         "22018", "", 0},
        {"days in a year-month type", Text("1 year 2 days"), interval, SQL_C_INTERVAL_YEAR, 0,
         "22018", "", 0},
        {"not postgres style", Text("P1Y2M"), interval, SQL_C_INTERVAL_YEAR, 0, "22018", "", 0},
        {"days past 64 bits of microseconds", Text("2147483647 days"), interval, SQL_C_INTERVAL_DAY,
         0, "22015", "", 0, 38, 0, 0},
        {"integer", Int(3), Pg(pgoid::kInt4), SQL_C_INTERVAL_DAY, 0, "07006", "", 0},
    };
    for (const Case &c : cases)
        Check(c);
}

// SQLGetData in pieces: each call starts where the last one's `written`
// ended, and the call after the last piece has no data.
TEST(ConvertValue, InPieces) {
    // The piece sizes follow from the buffer less its terminator: 4 bytes hold three characters, 6
    // bytes hold two wide units, and 3 binary bytes hold three. At 5 bytes a wide piece is one
    // unit plus its terminator, with a byte left over.
    const struct {
        SQLSMALLINT cType;
        SQLLEN bufferLength;
        std::vector<std::string> pieces;
    } cases[] = {
        {SQL_C_CHAR, 4, {"abc", "def", "g"}},
        {SQL_C_BINARY, 3, {"abc", "def", "g"}},
        {SQL_C_WCHAR, 6, {Wide(u"ab"), Wide(u"cd"), Wide(u"ef"), Wide(u"g")}},
        // An odd buffer holds whole code units; a pair may be split between pieces.
        {SQL_C_WCHAR,
         5,
         {Wide(u"a"), Wide(u"b"), Wide(u"c"), Wide(u"d"), Wide(u"e"), Wide(u"f"), Wide(u"g")}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.cType);
        const auto value = Text("abcdefg");
        // Bytes per character of the output form, for the total of 7 or 14. Offsets count bytes of
        // the converted form, not of the stored UTF-8.
        const size_t unit = c.cType == SQL_C_WCHAR ? 2 : 1;
        SQLLEN offset = 0;
        for (const std::string &piece : c.pieces) {
            unsigned char buffer[16];
            Target target;
            target.cType = c.cType;
            target.buffer = buffer;
            target.bufferLength = c.bufferLength;
            const Converted out = ConvertValue(value, Pg(pgoid::kText), target, offset);
            // The length reported is what remained before this call, not the whole value: for the
            // narrow form it goes 7, 4, 1.
            EXPECT_EQ(out.length, static_cast<SQLLEN>(7 * unit) - offset);
            EXPECT_EQ(std::string(reinterpret_cast<char *>(buffer), piece.size()), piece);
            EXPECT_EQ(out.written, static_cast<SQLLEN>(piece.size()));
            // written leaves out the terminator. Were it counted, the next piece would start one
            // character too late and data would be lost between pieces.
            offset += out.written;
        }
        // The offset now equals the whole length. No buffer is set, so the end must be reported
        // before a missing buffer is taken for a request for the length.
        Target target;
        target.cType = c.cType;
        EXPECT_EQ(ConvertValue(value, Pg(pgoid::kText), target, offset).rc, SQL_NO_DATA);
    }
    // A fixed-size value is delivered whole by one call, so a second read at offset 4, the size of
    // the integer, has nothing left to give.
    Target fixed;
    fixed.cType = SQL_C_SLONG;
    EXPECT_EQ(ConvertValue(Int(1), Pg(pgoid::kInt4), fixed, 4).rc, SQL_NO_DATA);
}

// No buffer: SQLGetData asking the length alone, of the form it would give.
TEST(ConvertValue, LengthAlone) {
    const auto value = Text("a\xC3\xA9\xF0\x9F\x98\x80");
    for (const auto &[cType, length] :
         {std::pair<SQLSMALLINT, SQLLEN>{SQL_C_CHAR, 7}, {SQL_C_WCHAR, 8}, {SQL_C_BINARY, 7}}) {
        Target target;
        target.cType = cType;
        const Converted out = ConvertValue(value, Pg(pgoid::kText), target, 0);
        EXPECT_EQ(out.rc, SQL_SUCCESS) << cType;
        EXPECT_EQ(out.length, length) << cType;
        EXPECT_EQ(out.written, 0) << cType;
    }
}

// Converts the input in one run with more than enough room, giving the result that the split runs
// are measured against.
std::string Utf16Whole(const std::string &utf8) {
    // One input byte yields at most one 2-byte unit, as when each ill-formed byte becomes U+FFFD,
    // so twice the input is enough. The 8 bytes more leave room for Finish even so.
    std::string out(2 * utf8.size() + 8, '\0');
    Utf16Stream stream;
    size_t written = 0;
    auto *to = reinterpret_cast<unsigned char *>(out.data());
    // Convert must take all of the input, including a sequence cut short at the end, which it
    // keeps in the stream's state until Finish.
    EXPECT_EQ(stream.Convert(reinterpret_cast<const unsigned char *>(utf8.data()), utf8.size(), to,
                             out.size(), written),
              utf8.size());
    // Finish writes the replacement for a sequence the input left incomplete, so it has to come
    // after the last Convert and write just behind its output.
    written += stream.Finish(to + written, out.size() - written);
    out.resize(written);
    return out;
}

// A valid start that breaks off counts as one part, so F0 9F 98 gives one replacement. When the
// second byte cannot follow the first, the lead stands alone and each later byte is replaced too,
// so ED A0 80 gives three.
TEST(Utf16Stream, IllFormedPartsEachBecomeOneReplacement) {
    // The literal for "cut short by another character" is in two parts because a hex escape takes
    // all the hex digits that follow it, and the letter a would become part of \x98. The inputs
    // are read as C strings, so a row cannot contain a zero byte.
    const struct {
        const char *utf8;
        std::u16string utf16;
    } cases[] = {
        {"a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", u"a\u00e9\u20ac\U0001F600"},
        {"\xC0\xAF", u"\uFFFD\uFFFD"},                     // an overlong form's lead byte
        {"\xE0\x80\x80", u"\uFFFD\uFFFD\uFFFD"},           // overlong: E0 admits A0..BF only
        {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},           // a surrogate
        {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"}, // past U+10FFFF
        {"\xF0\x9F\x98", u"\uFFFD"},                       // cut short at the end
        {"\xF0\x9F\x98"
         "a",
         u"\uFFFDa"},          // cut short by another character
        {"\x80z", u"\uFFFDz"}, // a lone continuation byte
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.utf8);
        EXPECT_EQ(Utf16Whole(c.utf8), Wide(c.utf16));
    }
}

// Every split of the input into two runs, into outputs of every room from
// 1 byte: the same UTF-16 as at once, and the counter agrees.
TEST(Utf16Stream, RunsAndRoomsSplitAnywhere) {
    // 13 bytes with sequences of one to four bytes, an invalid byte and an unfinished tail, so
    // that splits fall inside every length of sequence. The whole result is 14 bytes: 2 + 2 + 4 +
    // 2 for the characters and 2 for each of two replacements.
    const std::string utf8 = "x\xC3\xA9\xF0\x9F\x98\x80\xE2\x82\xAC\xFF\xF0\x9F";
    const std::string whole = Utf16Whole(utf8);
    const auto *in = reinterpret_cast<const unsigned char *>(utf8.data());
    // Both ends are included, so either run may be empty.
    for (size_t split = 0; split <= utf8.size(); ++split) {
        // Rooms of 1 and 3 end in the middle of a code unit and room 2 in the middle of a
        // surrogate pair, so the stream must hold back the rest for the next call.
        for (size_t room = 1; room <= 5; ++room) {
            SCOPED_TRACE("split " + std::to_string(split) + " room " + std::to_string(room));
            Utf16Stream stream;
            std::string out;
            unsigned char buffer[8];
            for (const auto &run :
                 {std::make_pair(in, split), std::make_pair(in + split, utf8.size() - split)}) {
                size_t read = 0;
                // Input may be used up while output still waits for room, so the loop goes on
                // until nothing is pending. An incomplete sequence must not count as pending, or
                // this would never end when a split falls inside a character.
                while (read < run.second || stream.Pending()) {
                    size_t written = 0;
                    read +=
                        stream.Convert(run.first + read, run.second - read, buffer, room, written);
                    out.append(reinterpret_cast<char *>(buffer), written);
                }
            }
            // Starts at 1 merely to enter the loop. With room for one byte the final replacement
            // takes two calls, and a third that returns 0 shows the stream is empty.
            for (size_t written = 1; written > 0;) {
                written = stream.Finish(buffer, room);
                out.append(reinterpret_cast<char *>(buffer), written);
            }
            EXPECT_EQ(out, whole);
            // The counter gets the same split and must carry a broken sequence across it as the
            // stream does. Its total is in bytes and includes the replacement for the unfinished
            // tail, so it is 14 here.
            Utf16Counter counter;
            counter.Feed(in, split);
            counter.Feed(in + split, utf8.size() - split);
            EXPECT_EQ(counter.Finish(), whole.size());
        }
    }
}

} // namespace
} // namespace odbc
