// The ODBC descriptions of each source's column types, and the default C
// type of each SQL type.
#include <gtest/gtest.h>

#include "literals.h"
#include "types.h"

namespace odbc {
namespace {

// Pins the column descriptions the driver derives from PostgreSQL type oids and from SQLite's
// declared types, and the C type each SQL type falls back to. The table tests walk an array of
// rows holding inputs and expected fields, and SCOPED_TRACE names the row, so one wrong entry is
// reported without stopping the rest. PgCase is the row of the PostgreSQL table: oid and typmod go
// in, and the other fields are compared with the ColumnType that comes back. The tests share no
// state and can run in any order.
struct PgCase {
    uint32_t oid;
    int32_t typmod;
    SQLSMALLINT sqlType;
    SQLULEN size;
    SQLSMALLINT digits;
    SQLLEN display;
    SQLLEN octets;
    const char *name;
};

// Packs a numeric's precision and scale as PostgreSQL's typmod does: precision in the high 16
// bits, scale in the low ones, and 4 added. Modifier(10, 2) is 655360 + 2 + 4 = 655366.
constexpr int32_t Modifier(int32_t precision, int32_t scale) {
    return ((precision << 16) | scale) + 4;
}

TEST(PgColumnType, EachTypeAsTheReferenceSizesIt) {
    // A typmod of -1 means no modifier was given. For varchar and bpchar the length is the typmod
    // less 4, so 24 means 20 characters; for times and timestamps it is the count of fractional
    // digits, so 3 gives 19 + 1 + 3 = 23 characters. A numeric displays in its precision plus two,
    // for the sign and the point.
    const PgCase cases[] = {
        {pgoid::kBool, -1, SQL_BIT, 1, 0, 1, 1, "bool"},
        {pgoid::kInt2, -1, SQL_SMALLINT, 5, 0, 6, 2, "int2"},
        {pgoid::kInt4, -1, SQL_INTEGER, 10, 0, 11, 4, "int4"},
        {pgoid::kInt8, -1, SQL_BIGINT, 19, 0, 20, 8, "int8"},
        {pgoid::kOid, -1, SQL_INTEGER, 10, 0, 10, 4, "oid"},
        {pgoid::kFloat4, -1, SQL_REAL, 7, 0, 14, 4, "float4"},
        {pgoid::kFloat8, -1, SQL_DOUBLE, 15, 0, 24, 8, "float8"},
        {pgoid::kNumeric, Modifier(10, 2), SQL_NUMERIC, 10, 2, 12, 12, "numeric"},
        {pgoid::kNumeric, Modifier(5, 0), SQL_NUMERIC, 5, 0, 7, 7, "numeric"},
        {pgoid::kNumeric, -1, SQL_NUMERIC, 147455, 0, 147457, 147457, "numeric"},
        {pgoid::kText, -1, SQL_WLONGVARCHAR, 1073741823, 0, 1073741823, 2147483646, "text"},
        {pgoid::kVarchar, 24, SQL_WVARCHAR, 20, 0, 20, 80, "varchar"},
        {pgoid::kVarchar, -1, SQL_WLONGVARCHAR, 1073741823, 0, 1073741823, 2147483646, "varchar"},
        {pgoid::kBpchar, 9, SQL_WCHAR, 5, 0, 5, 20, "bpchar"},
        {pgoid::kName, -1, SQL_WVARCHAR, 63, 0, 63, 126, "name"},
        {pgoid::kBytea, -1, SQL_LONGVARBINARY, 1073741823, 0, 2147483646, 1073741823, "bytea"},
        {pgoid::kDate, -1, SQL_TYPE_DATE, 10, 0, 10, 6, "date"},
        {pgoid::kTime, -1, SQL_TYPE_TIME, 15, 6, 15, 6, "time"},
        {pgoid::kTime, 0, SQL_TYPE_TIME, 8, 0, 8, 6, "time"},
        {pgoid::kTimestamp, 3, SQL_TYPE_TIMESTAMP, 23, 3, 23, 16, "timestamp"},
        {pgoid::kTimestamptz, -1, SQL_TYPE_TIMESTAMP, 26, 6, 35, 16, "timestamptz"},
        {pgoid::kTimetz, -1, SQL_WVARCHAR, 24, 0, 24, 48, "timetz"},
        {pgoid::kInterval, -1, SQL_WVARCHAR, 80, 0, 80, 160, "interval"},
        {pgoid::kUuid, -1, SQL_GUID, 36, 0, 36, 16, "uuid"},
        {pgoid::kMoney, -1, SQL_DOUBLE, 15, 0, 24, 8, "money"},
        {pgoid::kJson, -1, SQL_WLONGVARCHAR, 1073741823, 0, 1073741823, 2147483646, "json"},
        {pgoid::kJsonb, -1, SQL_WLONGVARCHAR, 1073741823, 0, 1073741823, 2147483646, "jsonb"},
        {600, -1, SQL_WLONGVARCHAR, 1073741823, 0, 1073741823, 2147483646, "text"}, // point
    };
    for (const PgCase &c : cases) {
        SCOPED_TRACE(std::to_string(c.oid) + " typmod " + std::to_string(c.typmod));
        const ColumnType type = PgColumnType(c.oid, c.typmod);
        EXPECT_EQ(type.sqlType, c.sqlType);
        EXPECT_EQ(type.columnSize, c.size);
        EXPECT_EQ(type.decimalDigits, c.digits);
        EXPECT_EQ(type.displaySize, c.display);
        EXPECT_EQ(type.octetLength, c.octets);
        EXPECT_EQ(type.typeName, c.name);
        // Of the types in the table oid alone is unsigned, which is also why it displays in 10
        // characters where int4, with its sign, needs 11.
        EXPECT_EQ(type.isUnsigned, c.oid == pgoid::kOid);
    }
}

// money arrives as lc_monetary prints it, and is handed over as its amount.
TEST(PgColumnType, MoneyIsReadAsItsAmountInEveryLocale) {
    // The text alone must tell the decimal separator from the grouping one. With both present the
    // later one is decimal, as in KWD1,234.567; a single comma before three digits groups, so
    // JPY1,235 is 1235. Parentheses make an amount negative just as a minus sign does.
    const std::pair<const char *, double> cases[] = {
        {"$1,234.56", 1234.56},
        {"-$1.00", -1.0},
        {"$0.00", 0.0},
        {"($5.25)", -5.25},
        {"1.234,56 EUR", 1234.56},
        {"-1.234.567,89 kr", -1234567.89},
        {"JPY1,235", 1235.0},
        {"KWD1,234.567", 1234.567},
        {"$92,233,720,368,547,758.07", 92233720368547758.07},
    };
    for (const auto &c : cases) {
        double value = 0;
        EXPECT_TRUE(ParseMoney(c.first, value)) << c.first;
        // Compared within a few units in the last place, not exactly: the largest amount has 19
        // digits, more than a double can hold.
        EXPECT_DOUBLE_EQ(value, c.second) << c.first;
    }
    double value = 0;
    // A currency sign with no digits must be refused, not read as zero.
    EXPECT_FALSE(ParseMoney("$", value));
    EXPECT_EQ(PgColumnType(pgoid::kMoney, -1).realText, RealText::PgFloat8);
}

TEST(PgColumnType, OtherTypesKeepTheNameGivenAndPrintTheirRealsAsTheServer) {
    // The optional third argument names the type. Without it the same oid is called "text", as the
    // last row of the table above expects.
    EXPECT_EQ(PgColumnType(600, -1, "point").typeName, "point");
    // float4 and float8 need separate print rules: a float4 of 0.1 printed with a double's digits
    // would come out as 0.10000000149011612.
    EXPECT_EQ(PgColumnType(pgoid::kFloat4, -1).realText, RealText::PgFloat4);
    EXPECT_EQ(PgColumnType(pgoid::kFloat8, -1).realText, RealText::PgFloat8);
    EXPECT_EQ(SqliteColumnType("REAL").realText, RealText::Sqlite);
}

TEST(SqliteColumnType, AffinityRulesInTheirOrder) {
    // The order of the rules matters where a name fits several: CHARINT holds both CHAR and INT,
    // and INT wins. Case is ignored, as tinyint and text show. SQLite itself would give BOOLEAN
    // and the date and time names numeric affinity; here they get SQL types of their own.
    const struct {
        const char *declared;
        SQLSMALLINT sqlType;
        SQLULEN size;
        SQLSMALLINT digits;
    } cases[] = {
        {"INTEGER", SQL_BIGINT, 19, 0},
        {"tinyint", SQL_BIGINT, 19, 0},
        {"FLOATING POINT", SQL_BIGINT, 19, 0}, // "INT" comes first: integer affinity
        {"CHARINT", SQL_BIGINT, 19, 0},
        {"VARCHAR(20)", SQL_WLONGVARCHAR, 1000000000, 0}, // SQLite keeps longer texts
        {"NATIVE CHARACTER(70)", SQL_WLONGVARCHAR, 1000000000, 0},
        {"CLOB", SQL_WLONGVARCHAR, 1000000000, 0},
        {"text", SQL_WLONGVARCHAR, 1000000000, 0},
        {"BLOB", SQL_LONGVARBINARY, 1000000000, 0},
        {"", SQL_WLONGVARCHAR, 1000000000, 0},
        {"REAL", SQL_DOUBLE, 15, 0},
        {"DOUBLE PRECISION", SQL_DOUBLE, 15, 0},
        {"FLOAT", SQL_DOUBLE, 15, 0},
        {"NUMERIC", SQL_NUMERIC, 15, 0},
        {"DECIMAL(10,5)", SQL_NUMERIC, 10, 5},
        {"decimal( 12 , 3 )", SQL_NUMERIC, 12, 3},
        {"MONEY", SQL_NUMERIC, 15, 0},
        {"BOOLEAN", SQL_BIT, 1, 0},
        {"DATE", SQL_TYPE_DATE, 10, 0},
        {"DATETIME", SQL_TYPE_TIMESTAMP, 26, 6},
        {"TIMESTAMP", SQL_TYPE_TIMESTAMP, 26, 6},
        {"TIME", SQL_TYPE_TIME, 15, 6},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.declared);
        const ColumnType type = SqliteColumnType(c.declared);
        EXPECT_EQ(type.sqlType, c.sqlType);
        // Size and digits come from the parentheses for decimals only: decimal( 12 , 3 ) gives 12
        // and 3, blanks skipped, while a bare NUMERIC gets 15 and 0.
        EXPECT_EQ(type.columnSize, c.size);
        EXPECT_EQ(type.decimalDigits, c.digits);
        // The name comes back exactly as declared, with its case, blanks and parentheses, and an
        // empty declaration stays empty.
        EXPECT_EQ(type.typeName, c.declared);
    }
}

// With no declared type, the storage class of a value is all there is to go by. A null tells
// nothing, so it is described as long text, the same answer an empty declaration gets above.
TEST(SqliteColumnType, UntypedColumnsFromTheirFirstValue) {
    EXPECT_EQ(SqliteValueColumnType(hostside::Storage::Integer).sqlType, SQL_BIGINT);
    EXPECT_EQ(SqliteValueColumnType(hostside::Storage::Real).sqlType, SQL_DOUBLE);
    EXPECT_EQ(SqliteValueColumnType(hostside::Storage::Text).sqlType, SQL_WLONGVARCHAR);
    EXPECT_EQ(SqliteValueColumnType(hostside::Storage::Blob).sqlType, SQL_LONGVARBINARY);
    EXPECT_EQ(SqliteValueColumnType(hostside::Storage::Null).sqlType, SQL_WLONGVARCHAR);
}

TEST(DefaultCType, TheReferenceTable) {
    // SQL_INTEGER is listed twice because signedness changes its answer. NUMERIC and DECIMAL
    // default to characters, which keep every digit, and the older SQL_TIMESTAMP code must lead to
    // the same C type as its successor.
    const struct {
        SQLSMALLINT sqlType;
        bool isUnsigned;
        SQLSMALLINT cType;
    } cases[] = {
        {SQL_CHAR, false, SQL_C_CHAR},
        {SQL_WVARCHAR, false, SQL_C_WCHAR},
        {SQL_NUMERIC, false, SQL_C_CHAR},
        {SQL_DECIMAL, false, SQL_C_CHAR},
        {SQL_BIT, false, SQL_C_BIT},
        {SQL_TINYINT, true, SQL_C_UTINYINT},
        {SQL_SMALLINT, false, SQL_C_SSHORT},
        {SQL_INTEGER, false, SQL_C_SLONG},
        {SQL_INTEGER, true, SQL_C_ULONG},
        {SQL_BIGINT, false, SQL_C_SBIGINT},
        {SQL_REAL, false, SQL_C_FLOAT},
        {SQL_FLOAT, false, SQL_C_DOUBLE},
        {SQL_DOUBLE, false, SQL_C_DOUBLE},
        {SQL_LONGVARBINARY, false, SQL_C_BINARY},
        {SQL_TYPE_DATE, false, SQL_C_TYPE_DATE},
        {SQL_TYPE_TIME, false, SQL_C_TYPE_TIME},
        {SQL_TIMESTAMP, false, SQL_C_TYPE_TIMESTAMP},
        {SQL_GUID, false, SQL_C_GUID},
        {SQL_INTERVAL_DAY_TO_SECOND, false, SQL_C_INTERVAL_DAY_TO_SECOND},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.sqlType);
        EXPECT_EQ(DefaultCType(c.sqlType, c.isUnsigned), c.cType);
    }
}

// ODBC splits a datetime or interval type into a general type and a subcode, so SQL_TYPE_TIMESTAMP
// becomes SQL_DATETIME with SQL_CODE_TIMESTAMP. Any other type is its own verbose type, with
// subcode 0, as SQL_WVARCHAR shows.
TEST(VerboseType, DatetimesAndIntervalsAndTheirCodes) {
    EXPECT_EQ(VerboseType(SQL_TYPE_TIMESTAMP), SQL_DATETIME);
    EXPECT_EQ(DatetimeSubcode(SQL_TYPE_TIMESTAMP), SQL_CODE_TIMESTAMP);
    EXPECT_EQ(DatetimeSubcode(SQL_TYPE_DATE), SQL_CODE_DATE);
    EXPECT_EQ(VerboseType(SQL_INTERVAL_HOUR_TO_MINUTE), SQL_INTERVAL);
    EXPECT_EQ(DatetimeSubcode(SQL_INTERVAL_HOUR_TO_MINUTE), SQL_CODE_HOUR_TO_MINUTE);
    EXPECT_EQ(VerboseType(SQL_WVARCHAR), SQL_WVARCHAR);
    EXPECT_EQ(DatetimeSubcode(SQL_WVARCHAR), 0);
}

} // namespace
} // namespace odbc
