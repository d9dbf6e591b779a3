// types.cpp - the ODBC descriptions of PostgreSQL's and SQLite's columns.
#include "types.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace odbc {
namespace {

// The largest field PostgreSQL stores (1 GB less a byte), and SQLite's
// default maximum length of a text or blob.
constexpr SQLULEN kPgFieldMax = 1073741823;
constexpr SQLULEN kSqliteLengthMax = 1000000000;

ColumnType Described(SQLSMALLINT sqlType, SQLULEN size, SQLSMALLINT digits, SQLLEN display,
                     SQLLEN octets, std::string name) {
    ColumnType type;
    type.sqlType = sqlType;
    type.columnSize = size;
    type.decimalDigits = digits;
    type.displaySize = display;
    type.octetLength = octets;
    type.typeName = std::move(name);
    return type;
}

// Texts of `chars` characters: a character takes at most 4 bytes in UTF-8
// and in UTF-16 alike.
ColumnType BoundedText(SQLSMALLINT sqlType, SQLULEN chars, std::string name) {
    const auto display = static_cast<SQLLEN>(chars);
    return Described(sqlType, chars, 0, display, 4 * display, std::move(name));
}

// Texts bounded only by the source's `bytes`: UTF-16 takes at most twice
// the bytes of UTF-8 (2 for 1 byte, 4 for 4).
ColumnType LongText(SQLULEN bytes, std::string name) {
    const auto display = static_cast<SQLLEN>(bytes);
    return Described(SQL_WLONGVARCHAR, bytes, 0, display, 2 * display, std::move(name));
}

// ASCII-only texts (the server's prints of a time with its zone, an
// interval): 2 bytes a character in UTF-16.
ColumnType AsciiText(SQLULEN chars, std::string name) {
    const auto display = static_cast<SQLLEN>(chars);
    return Described(SQL_WVARCHAR, chars, 0, display, 2 * display, std::move(name));
}

ColumnType Integer(SQLSMALLINT sqlType, std::string name) {
    switch (sqlType) {
    case SQL_SMALLINT:
        return Described(sqlType, 5, 0, 6, 2, std::move(name));
    case SQL_INTEGER:
        return Described(sqlType, 10, 0, 11, 4, std::move(name));
    default:
        return Described(SQL_BIGINT, 19, 0, 20, 8, std::move(name));
    }
}

ColumnType Real(SQLSMALLINT sqlType, std::string name) {
    if (sqlType == SQL_REAL)
        return Described(sqlType, 7, 0, 14, 4, std::move(name));
    return Described(SQL_DOUBLE, 15, 0, 24, 8, std::move(name));
}

ColumnType Exact(SQLULEN precision, SQLSMALLINT scale, std::string name) {
    const auto text = static_cast<SQLLEN>(precision) + 2; // sign and point
    return Described(SQL_NUMERIC, precision, scale, text, text, std::move(name));
}

// Times and timestamps with `digits` of fractional seconds: the fraction
// takes its point and digits.
SQLULEN WithFraction(SQLULEN whole, int digits) {
    return digits > 0 ? whole + 1 + static_cast<SQLULEN>(digits) : whole;
}

ColumnType Time(int digits, std::string name) {
    const SQLULEN size = WithFraction(8, digits);
    return Described(SQL_TYPE_TIME, size, static_cast<SQLSMALLINT>(digits),
                     static_cast<SQLLEN>(size), sizeof(SQL_TIME_STRUCT), std::move(name));
}

ColumnType Timestamp(int digits, std::string name) {
    const SQLULEN size = WithFraction(19, digits);
    return Described(SQL_TYPE_TIMESTAMP, size, static_cast<SQLSMALLINT>(digits),
                     static_cast<SQLLEN>(size), sizeof(SQL_TIMESTAMP_STRUCT), std::move(name));
}

ColumnType Date(std::string name) {
    return Described(SQL_TYPE_DATE, 10, 0, 10, sizeof(SQL_DATE_STRUCT), std::move(name));
}

// A time's or timestamp's fractional digits from PostgreSQL's typmod: the
// precision itself, 6 (microseconds) when unconstrained.
int PgFraction(int32_t typmod) {
    return typmod >= 0 && typmod <= 6 ? typmod : 6;
}

// varchar(n) and bpchar(n) keep n + 4 in their typmod.
constexpr int32_t kVarHeader = 4;

ColumnType PgText(uint32_t oid, int32_t typmod) {
    const bool bounded = typmod >= kVarHeader;
    const auto chars = static_cast<SQLULEN>(typmod - kVarHeader);
    switch (oid) {
    case pgoid::kVarchar:
        return bounded ? BoundedText(SQL_WVARCHAR, chars, "varchar")
                       : LongText(kPgFieldMax, "varchar");
    case pgoid::kBpchar:
        return bounded ? BoundedText(SQL_WCHAR, chars, "bpchar") : LongText(kPgFieldMax, "bpchar");
    default: { // name: at most 63 bytes, so at most 63 characters and 126 UTF-16 bytes
        ColumnType type = BoundedText(SQL_WVARCHAR, 63, "name");
        type.octetLength = 126;
        return type;
    }
    }
}

// numeric(p, s) keeps ((p << 16) | s) + 4 in its typmod.  Unconstrained,
// it holds up to 131,072 digits before the point and 16,383 after, with no
// fixed scale.
ColumnType PgNumeric(int32_t typmod) {
    if (typmod < kVarHeader)
        return Exact(131072 + 16383, 0, "numeric");
    const auto bits = static_cast<uint32_t>(typmod - kVarHeader);
    return Exact(bits >> 16U, static_cast<SQLSMALLINT>(bits & 0xFFFFU), "numeric");
}

ColumnType PgNumber(uint32_t oid) {
    switch (oid) {
    case pgoid::kBool:
        return Described(SQL_BIT, 1, 0, 1, 1, "bool");
    case pgoid::kInt2:
        return Integer(SQL_SMALLINT, "int2");
    case pgoid::kInt4:
        return Integer(SQL_INTEGER, "int4");
    case pgoid::kOid: {
        ColumnType type = Described(SQL_INTEGER, 10, 0, 10, 4, "oid");
        type.isUnsigned = true;
        return type;
    }
    case pgoid::kFloat4: {
        ColumnType type = Real(SQL_REAL, "float4");
        type.realText = RealText::PgFloat4;
        return type;
    }
    case pgoid::kFloat8: {
        ColumnType type = Real(SQL_DOUBLE, "float8");
        type.realText = RealText::PgFloat8;
        return type;
    }
    default:
        return Integer(SQL_BIGINT, "int8");
    }
}

bool IsPgNumber(uint32_t oid) {
    switch (oid) {
    case pgoid::kBool:
    case pgoid::kInt2:
    case pgoid::kInt4:
    case pgoid::kInt8:
    case pgoid::kOid:
    case pgoid::kFloat4:
    case pgoid::kFloat8:
        return true;
    default:
        return false;
    }
}

std::string Upper(const std::string &text) {
    std::string upper = text;
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return upper;
}

bool Has(const std::string &upper, const char *part) {
    return upper.find(part) != std::string::npos;
}

// The first and second numbers of a declared "(p, s)", or `fallback`.
void DeclaredSizes(const std::string &declared, long &first, long &second) {
    const size_t open = declared.find('(');
    if (open == std::string::npos)
        return;
    char *end = nullptr;
    first = std::strtol(declared.c_str() + open + 1, &end, 10);
    while (*end == ' ')
        ++end;
    if (*end == ',')
        second = std::strtol(end + 1, nullptr, 10);
}

// A column of NUMERIC affinity: values are integers or reals when they
// look like numbers, else kept as written.  The usual declared names of
// booleans, dates and times are described as such; their values convert
// from the text SQLite keeps ('2024-01-31 12:00:00').
ColumnType SqliteNumeric(const std::string &declared, const std::string &upper) {
    if (Has(upper, "BOOL"))
        return Described(SQL_BIT, 1, 0, 1, 1, declared);
    if (Has(upper, "DATETIME") || Has(upper, "TIMESTAMP"))
        return Timestamp(6, declared);
    if (Has(upper, "DATE"))
        return Date(declared);
    if (Has(upper, "TIME"))
        return Time(6, declared);
    // A real keeps 15 significant digits.
    long precision = 15;
    long scale = 0;
    DeclaredSizes(declared, precision, scale);
    if (precision <= 0 || precision > 1000)
        precision = 15;
    if (scale < 0 || scale > precision)
        scale = 0;
    return Exact(static_cast<SQLULEN>(precision), static_cast<SQLSMALLINT>(scale), declared);
}

} // namespace

ColumnType PgColumnType(uint32_t oid, int32_t typmod, const std::string &otherName) {
    if (IsPgNumber(oid))
        return PgNumber(oid);
    switch (oid) {
    case pgoid::kNumeric:
        return PgNumeric(typmod);
    case pgoid::kVarchar:
    case pgoid::kBpchar:
    case pgoid::kName:
        return PgText(oid, typmod);
    case pgoid::kBytea:
        return Described(SQL_LONGVARBINARY, kPgFieldMax, 0, 2 * static_cast<SQLLEN>(kPgFieldMax),
                         static_cast<SQLLEN>(kPgFieldMax), "bytea");
    case pgoid::kDate:
        return Date("date");
    case pgoid::kTime:
        return Time(PgFraction(typmod), "time");
    case pgoid::kTimestamp:
        return Timestamp(PgFraction(typmod), "timestamp");
    case pgoid::kTimestamptz: {
        // Printed in the session's time zone, so the struct's fields are the
        // value; the text adds the zone's offset, +hh:mm:ss at most.
        ColumnType type = Timestamp(PgFraction(typmod), "timestamptz");
        type.displaySize += 9;
        return type;
    }
    case pgoid::kTimetz:
        // Each value carries its own zone, which a time struct cannot hold:
        // described as its text, 24:00:00.000000+15:59:59 at the longest.
        return AsciiText(24, "timetz");
    case pgoid::kInterval:
        // A PostgreSQL interval mixes months, days and time, which no one
        // SQL interval type holds; its text (postgres style) is at most
        // 68 characters, -178000000 years -11 mons -2147483648 days
        // -2562047788:00:54.775808.  The C interval types convert from it.
        return AsciiText(80, "interval");
    case pgoid::kUuid:
        return Described(SQL_GUID, 36, 0, 36, sizeof(SQLGUID), "uuid");
    case pgoid::kMoney: {
        // An amount in the currency's smallest unit, printed by the locale
        // (lc_monetary): the session reads it as a number (ParseMoney), so
        // an application is handed the amount, not the currency's text.
        ColumnType type = Real(SQL_DOUBLE, "money");
        type.realText = RealText::PgFloat8;
        return type;
    }
    case pgoid::kJson:
        return LongText(kPgFieldMax, "json");
    case pgoid::kJsonb:
        return LongText(kPgFieldMax, "jsonb");
    case pgoid::kText:
        return LongText(kPgFieldMax, "text");
    default:
        return LongText(kPgFieldMax, otherName.empty() ? "text" : otherName);
    }
}

// SQLite's affinity rules, in their order: INT; CHAR, CLOB or TEXT; BLOB
// or no type; REAL, FLOA or DOUB; else NUMERIC.
ColumnType SqliteColumnType(const std::string &declared) {
    const std::string upper = Upper(declared);
    if (Has(upper, "INT"))
        return Integer(SQL_BIGINT, declared);
    if (Has(upper, "CHAR") || Has(upper, "CLOB") || Has(upper, "TEXT"))
        return LongText(kSqliteLengthMax, declared);
    if (Has(upper, "BLOB"))
        return Described(SQL_LONGVARBINARY, kSqliteLengthMax, 0,
                         2 * static_cast<SQLLEN>(kSqliteLengthMax),
                         static_cast<SQLLEN>(kSqliteLengthMax), declared);
    if (upper.empty()) // any value: every one of them has a text
        return LongText(kSqliteLengthMax, "");
    if (Has(upper, "REAL") || Has(upper, "FLOA") || Has(upper, "DOUB"))
        return Real(SQL_DOUBLE, declared);
    return SqliteNumeric(declared, upper);
}

ColumnType SqliteValueColumnType(hostside::Storage storage) {
    switch (storage) {
    case hostside::Storage::Integer:
        return Integer(SQL_BIGINT, "INTEGER");
    case hostside::Storage::Real:
        return Real(SQL_DOUBLE, "REAL");
    case hostside::Storage::Blob:
        return SqliteColumnType("BLOB");
    default:
        return LongText(kSqliteLengthMax, "TEXT");
    }
}

TypeClass ClassOf(SQLSMALLINT sqlType) {
    switch (sqlType) {
    case SQL_CHAR:
    case SQL_VARCHAR:
    case SQL_LONGVARCHAR:
    case SQL_WCHAR:
    case SQL_WVARCHAR:
    case SQL_WLONGVARCHAR:
        return TypeClass::Char;
    case SQL_DECIMAL:
    case SQL_NUMERIC:
        return TypeClass::Exact;
    case SQL_TINYINT:
    case SQL_SMALLINT:
    case SQL_INTEGER:
    case SQL_BIGINT:
        return TypeClass::Integer;
    case SQL_REAL:
    case SQL_FLOAT:
    case SQL_DOUBLE:
        return TypeClass::Float;
    case SQL_BIT:
        return TypeClass::Bit;
    case SQL_BINARY:
    case SQL_VARBINARY:
    case SQL_LONGVARBINARY:
        return TypeClass::Binary;
    case SQL_TYPE_DATE:
    case SQL_DATE:
        return TypeClass::Date;
    case SQL_TYPE_TIME:
    case SQL_TIME:
        return TypeClass::Time;
    case SQL_TYPE_TIMESTAMP:
    case SQL_TIMESTAMP:
        return TypeClass::Timestamp;
    case SQL_GUID:
        return TypeClass::Guid;
    default:
        return sqlType >= SQL_INTERVAL_YEAR && sqlType <= SQL_INTERVAL_MINUTE_TO_SECOND
                   ? TypeClass::Interval
                   : TypeClass::Unknown;
    }
}

// The ODBC reference's table of default C types.
SQLSMALLINT DefaultCType(SQLSMALLINT sqlType, bool isUnsigned) {
    switch (sqlType) {
    case SQL_WCHAR:
    case SQL_WVARCHAR:
    case SQL_WLONGVARCHAR:
        return SQL_C_WCHAR;
    case SQL_BIT:
        return SQL_C_BIT;
    case SQL_TINYINT:
        return isUnsigned ? SQL_C_UTINYINT : SQL_C_STINYINT;
    case SQL_SMALLINT:
        return isUnsigned ? SQL_C_USHORT : SQL_C_SSHORT;
    case SQL_INTEGER:
        return isUnsigned ? SQL_C_ULONG : SQL_C_SLONG;
    case SQL_BIGINT:
        return isUnsigned ? SQL_C_UBIGINT : SQL_C_SBIGINT;
    case SQL_REAL:
        return SQL_C_FLOAT;
    case SQL_FLOAT:
    case SQL_DOUBLE:
        return SQL_C_DOUBLE;
    case SQL_BINARY:
    case SQL_VARBINARY:
    case SQL_LONGVARBINARY:
        return SQL_C_BINARY;
    case SQL_TYPE_DATE:
    case SQL_DATE:
        return SQL_C_TYPE_DATE;
    case SQL_TYPE_TIME:
    case SQL_TIME:
        return SQL_C_TYPE_TIME;
    case SQL_TYPE_TIMESTAMP:
    case SQL_TIMESTAMP:
        return SQL_C_TYPE_TIMESTAMP;
    case SQL_GUID:
        return SQL_C_GUID;
    default: // the narrow texts, DECIMAL and NUMERIC
        if (ClassOf(sqlType) == TypeClass::Interval)
            return sqlType; // each SQL interval type's C type has its code
        return SQL_C_CHAR;
    }
}

SQLSMALLINT VerboseType(SQLSMALLINT sqlType) {
    switch (ClassOf(sqlType)) {
    case TypeClass::Date:
    case TypeClass::Time:
    case TypeClass::Timestamp:
        return SQL_DATETIME;
    case TypeClass::Interval:
        return SQL_INTERVAL;
    default:
        return sqlType;
    }
}

SQLSMALLINT DatetimeSubcode(SQLSMALLINT sqlType) {
    switch (ClassOf(sqlType)) {
    case TypeClass::Date:
        return SQL_CODE_DATE;
    case TypeClass::Time:
        return SQL_CODE_TIME;
    case TypeClass::Timestamp:
        return SQL_CODE_TIMESTAMP;
    case TypeClass::Interval:
        return static_cast<SQLSMALLINT>(sqlType - SQL_INTERVAL_YEAR + SQL_CODE_YEAR);
    default:
        return 0;
    }
}

} // namespace odbc
