// Bound parameters into the values sent: a table per C type of the value
// bound, the SQL type, and the value, PostgreSQL type and SQLSTATE
// expected.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "params.h"
#include "types.h"
#include "values_fixture.h"

namespace odbc {
namespace {

using Kind = SendValue::Kind;

// Drives ReadParameter from tables: each row gives a bound C value with its types and indicator,
// and either the SQLSTATE it is refused with or the value sent. Check builds a BoundParameter from
// a row, calls ReadParameter once and compares the kind, the PostgreSQL text form and the type.
// Numeric, Raw and Wide lay the C values out as the bytes an application's buffer would hold.
// NULLs, data at execution and null pointers fall outside the table's shape, so the last test sets
// up its own parameter.
struct Case {
    const char *what;
    SQLSMALLINT cType;
    SQLSMALLINT sqlType;
    std::string bytes; // the C value's bytes
    // For texts and bytes a length counts bytes, not characters. Rows of fixed-size C types put 0,
    // as their size follows from the type.
    SQLLEN indicator;  // SQL_NTS for a NUL-terminated value
    const char *state; // "" when sent
    Kind kind;
    std::string text; // PgText of what is sent
    // Zero names no type and leaves the server to infer it, as the rows with character SQL types
    // expect.
    uint32_t pgType;
    // Left at 0, it sets no limit: the numeric rows without it pass with more digits than that.
    // One row gives 4 and 2 to test the precision.
    SQLULEN columnSize = 0;
    SQLSMALLINT decimalDigits = 0;
};

void Check(const Case &c) {
    SCOPED_TRACE(c.what);
    std::string held = c.bytes;
    // Four zero bytes end a narrow text as well as a wide one with units of up to four bytes. They
    // are added to a copy, which lives until ReadParameter has returned.
    held.append(4, '\0'); // the terminator of a text or a wide text
    BoundParameter parameter;
    parameter.cType = c.cType;
    parameter.sqlType = c.sqlType;
    parameter.columnSize = c.columnSize;
    parameter.decimalDigits = c.decimalDigits;
    parameter.value = held.data();
    // Leaves out the padding, so the terminator lies past the stated length.
    parameter.bufferLength = static_cast<SQLLEN>(c.bytes.size());
    parameter.lengthOrIndicator = &c.indicator;
    const ParameterValue out = ReadParameter(parameter);
    EXPECT_STREQ(out.state, c.state);
    // The return code must agree with the state: no state means plain SQL_SUCCESS, so success with
    // a warning fails too.
    EXPECT_EQ(out.rc, *c.state == '\0' ? SQL_SUCCESS : SQL_ERROR);
    // A refused parameter has no value to compare, so the kind, text and type in rows with a state
    // are fillers.
    if (out.rc != SQL_SUCCESS)
        return;
    EXPECT_EQ(out.value.kind, c.kind);
    EXPECT_EQ(PgText(out.value), c.text);
    EXPECT_EQ(out.value.pgType, c.pgType);
}

using odbc_test::Raw;
using odbc_test::Wide;

// Gives the bytes of a numeric struct worth magnitude divided by ten to the scale: Numeric(2,
// false, 12345) is -123.45. In this struct the sign is 1 for positive and 0 for negative.
std::string Numeric(int scale, bool positive, uint64_t magnitude) {
    SQL_NUMERIC_STRUCT numeric{};
    numeric.precision = 38;
    numeric.scale = static_cast<SQLSCHAR>(scale);
    numeric.sign = positive ? 1 : 0;
    // The struct holds its magnitude with the lowest byte first: 12345 is 0x3039, so val[0] is
    // 0x39 and val[1] is 0x30. The upper eight bytes stay zero from the initialiser.
    for (size_t i = 0; i < 8; ++i)
        numeric.val[i] = static_cast<SQLCHAR>(magnitude >> (8 * i));
    return Raw(numeric);
}

// A number outside the target's range is refused with 22003, never wrapped, but a lost fraction is
// accepted: 1.75 to INTEGER sends 1, and the struct for 123.45 sends 123. A text with a fraction
// is treated more strictly in the next test. Pairs of types with no conversion, such as a double
// to an interval, give 07006.
TEST(ReadParameter, Numbers) {
    // The largest 64-bit unsigned value is past BIGINT but goes to NUMERIC as its 20 digits. 12345
    // at scale 2 has five digits, so a precision of 4 refuses it, while 5 at scale 4 gains leading
    // zeros and becomes 0.0005. NaN and infinity are sent as doubles, but NaN has no integer form
    // and counts as out of range.
    const Case cases[] = {
        {"long", SQL_C_SLONG, SQL_INTEGER, Raw(int32_t{42}), 0, "", Kind::Integer, "42",
         pgoid::kInt4},
        {"default C type of INTEGER", SQL_C_DEFAULT, SQL_INTEGER, Raw(int32_t{-7}), 0, "",
         Kind::Integer, "-7", pgoid::kInt4},
        {"bigint past INTEGER", SQL_C_SBIGINT, SQL_INTEGER, Raw(int64_t{5000000000}), 0, "22003",
         Kind::Null, "", 0},
        {"unsigned past BIGINT", SQL_C_UBIGINT, SQL_BIGINT, Raw(UINT64_MAX), 0, "22003", Kind::Null,
         "", 0},
        {"unsigned as NUMERIC", SQL_C_UBIGINT, SQL_NUMERIC, Raw(UINT64_MAX), 0, "", Kind::Text,
         "18446744073709551615", pgoid::kNumeric},
        {"short to SMALLINT", SQL_C_SSHORT, SQL_SMALLINT, Raw(int16_t{-32768}), 0, "",
         Kind::Integer, "-32768", pgoid::kInt2},
        {"tinyint", SQL_C_STINYINT, SQL_TINYINT, Raw(int8_t{-5}), 0, "", Kind::Integer, "-5",
         pgoid::kInt2},
        {"double's fraction dropped", SQL_C_DOUBLE, SQL_INTEGER, Raw(1.75), 0, "", Kind::Integer,
         "1", pgoid::kInt4},
        {"double", SQL_C_DOUBLE, SQL_DOUBLE, Raw(1.5), 0, "", Kind::Real, "1.5", pgoid::kFloat8},
        {"double's shortest digits", SQL_C_DOUBLE, SQL_FLOAT, Raw(0.1), 0, "", Kind::Real, "0.1",
         pgoid::kFloat8},
        {"NaN", SQL_C_DOUBLE, SQL_DOUBLE, Raw(std::nan("")), 0, "", Kind::Real, "NaN",
         pgoid::kFloat8},
        {"infinity", SQL_C_DOUBLE, SQL_DOUBLE, Raw(-HUGE_VAL), 0, "", Kind::Real, "-Infinity",
         pgoid::kFloat8},
        {"double past REAL", SQL_C_DOUBLE, SQL_REAL, Raw(1e300), 0, "22003", Kind::Null, "", 0},
        {"float to REAL", SQL_C_FLOAT, SQL_REAL, Raw(0.5F), 0, "", Kind::Real, "0.5",
         pgoid::kFloat4},
        {"double NaN to INTEGER", SQL_C_DOUBLE, SQL_INTEGER, Raw(std::nan("")), 0, "22003",
         Kind::Null, "", 0},
        {"double as text", SQL_C_DOUBLE, SQL_VARCHAR, Raw(2.5), 0, "", Kind::Text, "2.5", 0},
        {"numeric struct", SQL_C_NUMERIC, SQL_NUMERIC, Numeric(2, false, 12345), 0, "", Kind::Text,
         "-123.45", pgoid::kNumeric},
        {"numeric struct, scale past its digits", SQL_C_NUMERIC, SQL_DECIMAL, Numeric(4, true, 5),
         0, "", Kind::Text, "0.0005", pgoid::kNumeric},
        {"numeric zero", SQL_C_NUMERIC, SQL_NUMERIC, Numeric(2, false, 0), 0, "", Kind::Text, "0",
         pgoid::kNumeric},
        {"numeric past the precision", SQL_C_NUMERIC, SQL_NUMERIC, Numeric(2, true, 12345), 0,
         "22003", Kind::Null, "", 0, 4, 2},
        {"numeric struct to INTEGER", SQL_C_NUMERIC, SQL_INTEGER, Numeric(2, true, 12345), 0, "",
         Kind::Integer, "123", pgoid::kInt4},
        {"bit", SQL_C_BIT, SQL_BIT, Raw(uint8_t{1}), 0, "", Kind::Integer, "1", pgoid::kBool},
        {"bit of 2", SQL_C_BIT, SQL_BIT, Raw(uint8_t{2}), 0, "22003", Kind::Null, "", 0},
        {"long to a single-field interval", SQL_C_SLONG, SQL_INTERVAL_DAY, Raw(int32_t{5}), 0, "",
         Kind::Text, "5 days", pgoid::kInterval},
        {"double to an interval", SQL_C_DOUBLE, SQL_INTERVAL_DAY, Raw(5.0), 0, "07006", Kind::Null,
         "", 0},
        {"long to a date", SQL_C_SLONG, SQL_TYPE_DATE, Raw(int32_t{5}), 0, "07006", Kind::Null, "",
         0},
    };
    // Check's expectations are not fatal, so one failing row does not hide the rows after it, and
    // its trace names the row.
    for (const Case &c : cases)
        Check(c);
}

// Texts headed for a number fail in three ways: "12.5" to INTEGER would lose its fraction (22001),
// "99999" is past SMALLINT (22003), and "12abc" is no number (22018). Spaces around a number are
// allowed. Texts for character types pass through unchanged, quotes included, because they are
// sent as values and not put into the SQL.
TEST(ReadParameter, TextsAndBytes) {
    // Wide texts are UTF-16 with lengths in bytes: 4 bytes of "abc" are two units, "ab", and 3
    // would split a unit, hence HY090. The bytes 00 D8 are the unit 0xD800, half of a pair, and
    // become U+FFFD, EF BF BD in UTF-8. Hex is read two digits to a byte, so "abc" gives 0xAB and
    // the c is left out.
    const Case cases[] = {
        {"text to VARCHAR: the server infers", SQL_C_CHAR, SQL_VARCHAR, "hello", SQL_NTS, "",
         Kind::Text, "hello", 0},
        {"text of a length", SQL_C_CHAR, SQL_WVARCHAR, "hello", 3, "", Kind::Text, "hel", 0},
        {"text with quotes is only data", SQL_C_CHAR, SQL_VARCHAR, "'); DROP TABLE t; --", SQL_NTS,
         "", Kind::Text, "'); DROP TABLE t; --", 0},
        {"bad length", SQL_C_CHAR, SQL_VARCHAR, "hello", -5, "HY090", Kind::Null, "", 0},
        {"wide text to UTF-8", SQL_C_WCHAR, SQL_WVARCHAR, Wide(u"h\u00e9\U0001F600"), SQL_NTS, "",
         Kind::Text, "h\xC3\xA9\xF0\x9F\x98\x80", 0},
        {"wide text of a length", SQL_C_WCHAR, SQL_WVARCHAR, Wide(u"abc"), 4, "", Kind::Text, "ab",
         0},
        {"wide text of an odd length", SQL_C_WCHAR, SQL_WVARCHAR, Wide(u"abc"), 3, "HY090",
         Kind::Null, "", 0},
        {"a lone surrogate replaced", SQL_C_WCHAR, SQL_WVARCHAR,
         Wide(u"a") + std::string("\x00\xD8", 2), 4, "", Kind::Text, "a\xEF\xBF\xBD", 0},
        {"text to INTEGER", SQL_C_CHAR, SQL_INTEGER, " 123 ", SQL_NTS, "", Kind::Integer, "123",
         pgoid::kInt4},
        {"text's fraction to INTEGER", SQL_C_CHAR, SQL_INTEGER, "12.5", SQL_NTS, "22001",
         Kind::Null, "", 0},
        {"text past SMALLINT", SQL_C_CHAR, SQL_SMALLINT, "99999", SQL_NTS, "22003", Kind::Null, "",
         0},
        {"text no number", SQL_C_CHAR, SQL_INTEGER, "12abc", SQL_NTS, "22018", Kind::Null, "", 0},
        {"text to DOUBLE", SQL_C_CHAR, SQL_DOUBLE, "-2.5e-3", SQL_NTS, "", Kind::Real, "-0.0025",
         pgoid::kFloat8},
        {"text to DECIMAL in positional digits", SQL_C_CHAR, SQL_DECIMAL, "1.5e3", SQL_NTS, "",
         Kind::Text, "1500", pgoid::kNumeric},
        {"text NaN to NUMERIC", SQL_C_CHAR, SQL_NUMERIC, "NaN", SQL_NTS, "", Kind::Text, "NaN",
         pgoid::kNumeric},
        {"text of 0.5 to BIT", SQL_C_CHAR, SQL_BIT, "0.5", SQL_NTS, "22001", Kind::Null, "", 0},
        {"bytes", SQL_C_BINARY, SQL_VARBINARY, std::string("\x00\x01\xff", 3), 3, "", Kind::Bytes,
         std::string("\x00\x01\xff", 3), pgoid::kBytea},
        {"hex text to BINARY", SQL_C_CHAR, SQL_BINARY, "0aFF", SQL_NTS, "", Kind::Bytes, "\x0a\xff",
         pgoid::kBytea},
        {"odd hex: the last digit left out", SQL_C_CHAR, SQL_LONGVARBINARY, "abc", SQL_NTS, "",
         Kind::Bytes, "\xab", pgoid::kBytea},
        {"not hex", SQL_C_CHAR, SQL_BINARY, "0g", SQL_NTS, "22018", Kind::Null, "", 0},
        {"bytes to INTEGER", SQL_C_BINARY, SQL_INTEGER, "ab", 2, "07006", Kind::Null, "", 0},
        {"unknown C type", 999, SQL_INTEGER, "ab", 2, "HY003", Kind::Null, "", 0},
    };
    for (const Case &c : cases)
        Check(c);
}

// Whether a conversion may drop part of a value depends on what is lost: a timestamp goes to DATE
// when its time is midnight and is refused with 22008 otherwise. An impossible field in a struct
// gives 22007, whereas a text that cannot be read as the type gives 22018.
TEST(ReadParameter, DatesTimesUuidsIntervals) {
    SQL_INTERVAL_STRUCT interval{};
    interval.interval_type = SQL_IS_DAY_TO_SECOND;
    // One sign covers the whole interval, but PostgreSQL reads a sign for each part, so the
    // expected text repeats the minus before the days and the time. The last field, 7, comes out
    // as microseconds: .000007.
    interval.interval_sign = SQL_TRUE;
    interval.intval.day_second = {3, 4, 5, 6, 7};
    // The sign is left at zero by the initialiser, which makes this interval positive.
    SQL_INTERVAL_STRUCT months{};
    months.interval_type = SQL_IS_YEAR_TO_MONTH;
    months.intval.year_month = {1, 2};
    // The first three fields are integers in the machine's byte order, so the text must be printed
    // from their values and not from the raw bytes. The expected form is lower case without
    // braces, also for the text given in capitals and braces.
    const SQLGUID guid{
        0xa0eebc99, 0x9c0b, 0x4ef8, {0xbb, 0x6d, 0x6b, 0xb9, 0xbd, 0x38, 0x0a, 0x11}};
    const std::string uuid = "a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11";
    // The fraction counts nanoseconds: 500000000 is half a second and prints as .5. A fraction of
    // 1000000000 would be a full second, so the row that has it expects a refusal.
    const SQL_TIMESTAMP_STRUCT stamp{2024, 1, 31, 12, 0, 0, 500000000};
    const Case cases[] = {
        {"date", SQL_C_TYPE_DATE, SQL_TYPE_DATE, Raw(SQL_DATE_STRUCT{2024, 2, 29}), 0, "",
         Kind::Text, "2024-02-29", pgoid::kDate},
        {"ODBC 2's date code", SQL_C_DATE, SQL_DATE, Raw(SQL_DATE_STRUCT{2024, 2, 29}), 0, "",
         Kind::Text, "2024-02-29", pgoid::kDate},
        {"no such day", SQL_C_TYPE_DATE, SQL_TYPE_DATE, Raw(SQL_DATE_STRUCT{2023, 2, 29}), 0,
         "22007", Kind::Null, "", 0},
        {"year 0", SQL_C_TYPE_DATE, SQL_TYPE_DATE, Raw(SQL_DATE_STRUCT{0, 1, 1}), 0, "22007",
         Kind::Null, "", 0},
        {"date to TIMESTAMP", SQL_C_TYPE_DATE, SQL_TYPE_TIMESTAMP,
         Raw(SQL_DATE_STRUCT{2024, 2, 29}), 0, "", Kind::Text, "2024-02-29 00:00:00",
         pgoid::kTimestamp},
        {"date to TIME", SQL_C_TYPE_DATE, SQL_TYPE_TIME, Raw(SQL_DATE_STRUCT{2024, 2, 29}), 0,
         "07006", Kind::Null, "", 0},
        {"time", SQL_C_TYPE_TIME, SQL_TYPE_TIME, Raw(SQL_TIME_STRUCT{12, 30, 0}), 0, "", Kind::Text,
         "12:30:00", pgoid::kTime},
        {"minute 60", SQL_C_TYPE_TIME, SQL_TYPE_TIME, Raw(SQL_TIME_STRUCT{12, 60, 0}), 0, "22007",
         Kind::Null, "", 0},
        {"timestamp", SQL_C_TYPE_TIMESTAMP, SQL_TYPE_TIMESTAMP, Raw(stamp), 0, "", Kind::Text,
         "2024-01-31 12:00:00.5", pgoid::kTimestamp},
        {"timestamp to DATE loses the time", SQL_C_TYPE_TIMESTAMP, SQL_TYPE_DATE, Raw(stamp), 0,
         "22008", Kind::Null, "", 0},
        {"timestamp to TIME loses the fraction", SQL_C_TYPE_TIMESTAMP, SQL_TYPE_TIME, Raw(stamp), 0,
         "22008", Kind::Null, "", 0},
        {"timestamp as text", SQL_C_TYPE_TIMESTAMP, SQL_VARCHAR, Raw(stamp), 0, "", Kind::Text,
         "2024-01-31 12:00:00.5", 0},
        {"fraction past a second", SQL_C_TYPE_TIMESTAMP, SQL_TYPE_TIMESTAMP,
         Raw(SQL_TIMESTAMP_STRUCT{2024, 1, 31, 12, 0, 0, 1000000000}), 0, "22007", Kind::Null, "",
         0},
        {"text date to TIMESTAMP", SQL_C_CHAR, SQL_TYPE_TIMESTAMP, "2024-01-31", SQL_NTS, "",
         Kind::Text, "2024-01-31 00:00:00", pgoid::kTimestamp},
        {"text timestamp to DATE", SQL_C_CHAR, SQL_TYPE_DATE, "2024-01-31 10:00:00", SQL_NTS,
         "22008", Kind::Null, "", 0},
        {"text timestamp at midnight to DATE", SQL_C_CHAR, SQL_TYPE_DATE, " 2024-01-31 00:00:00 ",
         SQL_NTS, "", Kind::Text, "2024-01-31", pgoid::kDate},
        {"text no date", SQL_C_CHAR, SQL_TYPE_DATE, "tomorrow", SQL_NTS, "22018", Kind::Null, "",
         0},
        {"guid", SQL_C_GUID, SQL_GUID, Raw(guid), 0, "", Kind::Text, uuid, pgoid::kUuid},
        {"guid as text", SQL_C_GUID, SQL_WVARCHAR, Raw(guid), 0, "", Kind::Text, uuid, 0},
        {"text uuid in capitals", SQL_C_CHAR, SQL_GUID, "{A0EEBC99-9C0B-4EF8-BB6D-6BB9BD380A11}",
         SQL_NTS, "", Kind::Text, uuid, pgoid::kUuid},
        {"text no uuid", SQL_C_CHAR, SQL_GUID, "a0eebc99", SQL_NTS, "22018", Kind::Null, "", 0},
        {"day-time interval", SQL_C_INTERVAL_DAY_TO_SECOND, SQL_INTERVAL_DAY_TO_SECOND,
         Raw(interval), 0, "", Kind::Text, "-3 days -4:05:06.000007", pgoid::kInterval},
        {"year-month interval", SQL_C_INTERVAL_YEAR_TO_MONTH, SQL_INTERVAL_YEAR_TO_MONTH,
         Raw(months), 0, "", Kind::Text, "1 years 2 mons", pgoid::kInterval},
        {"text interval, read by the server", SQL_C_CHAR, SQL_INTERVAL_DAY, "1 day", SQL_NTS, "",
         Kind::Text, "1 day", pgoid::kInterval},
    };
    for (const Case &c : cases)
        Check(c);
}

// One parameter is changed step by step, so each check depends on the settings left by those
// before it.
TEST(ReadParameter, NullsDataAtExecutionAndMissingValues) {
    const int32_t number = 5;
    BoundParameter parameter;
    parameter.cType = SQL_C_SLONG;
    parameter.sqlType = SQL_INTEGER;
    parameter.value = &number;
    // The value pointer is already set, which shows that the indicator alone makes the parameter
    // NULL.
    SQLLEN indicator = SQL_NULL_DATA;
    parameter.lengthOrIndicator = &indicator;
    ParameterValue out = ReadParameter(parameter);
    EXPECT_EQ(out.rc, SQL_SUCCESS);
    EXPECT_EQ(out.value.kind, Kind::Null);
    EXPECT_EQ(out.value.pgType, pgoid::kInt4); // a NULL keeps its type
    // Data at execution has two forms: a fixed code, and a length folded into a negative number,
    // -110 for 10. Both must be recognised and refused, not taken for bad lengths.
    for (SQLLEN atExecution : {SQLLEN{SQL_DATA_AT_EXEC}, SQLLEN{SQL_LEN_DATA_AT_EXEC(10)}}) {
        indicator = atExecution;
        out = ReadParameter(parameter);
        EXPECT_EQ(out.rc, SQL_ERROR);
        EXPECT_STREQ(out.state, "HYC00");
    }
    // The variable still holds the data-at-execution code, but with the pointer gone it must not
    // be looked at, and the number is read.
    parameter.lengthOrIndicator = nullptr; // no indicator: not NULL
    out = ReadParameter(parameter);
    EXPECT_EQ(out.value.integer, 5);
    // With no indicator to say NULL, a null value pointer is an error and not a NULL.
    parameter.value = nullptr;
    EXPECT_STREQ(ReadParameter(parameter).state, "HY009");
    const char text[] = "abc";
    parameter.cType = SQL_C_CHAR;
    parameter.sqlType = SQL_VARCHAR;
    parameter.value = text; // no indicator: a text ends at its NUL
    EXPECT_EQ(ReadParameter(parameter).value.bytes, "abc");
}

} // namespace
} // namespace odbc
