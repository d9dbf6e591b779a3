// types.h - how the driver describes a result column to an application:
// the ODBC type of a PostgreSQL column (from its type OID and typmod) or of
// a SQLite column (from its declared type, by SQLite's affinity rules),
// with the sizes SQLDescribeCol and SQLColAttribute report, and the C type
// each SQL type converts to by default.
//
// Texts are wide (SQL_WCHAR, SQL_WVARCHAR, SQL_WLONGVARCHAR).  Both sources
// hold Unicode text (a PostgreSQL database in UTF-8 as the driver asks its
// client encoding, SQLite always), and a narrow SQL type tells an
// application the data is in its own code page: an application choosing its
// C type from the SQL type (pyodbc does) then decodes UTF-8 as whatever
// its locale says.  A wide type makes it ask for SQL_C_WCHAR, which the
// driver converts exactly; an application that binds SQL_C_CHAR anyway
// (isql) still gets the source's UTF-8 bytes unchanged.
#ifndef ODBC_TYPES_H
#define ODBC_TYPES_H

#include <cstdint>
#include <string>

#include <sql.h>
#include <sqlext.h>

#include "value.h"

namespace odbc {

enum class Source : uint8_t { Postgres, Sqlite };

// How a real number of the column is printed as text (SQL_C_CHAR): as the
// source's own client prints it (number_text.h).
enum class RealText : uint8_t { Sqlite, PgFloat4, PgFloat8 };

// One result column's description.  Sizes follow the ODBC reference's
// tables of column size, decimal digits, display size and octet length;
// a size that has no bound in the source is the source's own limit (1 GB of
// a PostgreSQL field, SQLite's default maximum length).
struct ColumnType {
    SQLSMALLINT sqlType = SQL_WLONGVARCHAR; // the concise type
    SQLULEN columnSize = 0;
    SQLSMALLINT decimalDigits = 0;
    SQLLEN displaySize = 0;
    SQLLEN octetLength = 0; // the most bytes of the value in its default C type
    bool isUnsigned = false;
    std::string typeName; // as the source names it: int4, varchar, INTEGER
    RealText realText = RealText::Sqlite;
};

// PostgreSQL's type OIDs the driver describes by name; every other type is
// described as text (its values arrive as the server prints them).
namespace pgoid {
constexpr uint32_t kBool = 16, kBytea = 17, kName = 19, kInt8 = 20, kInt2 = 21, kInt4 = 23,
                   kText = 25, kOid = 26, kJson = 114, kFloat4 = 700, kFloat8 = 701, kMoney = 790,
                   kBpchar = 1042, kVarchar = 1043, kDate = 1082, kTime = 1083, kTimestamp = 1114,
                   kTimestamptz = 1184, kInterval = 1186, kTimetz = 1266, kNumeric = 1700,
                   kUuid = 2950, kJsonb = 3802;
} // namespace pgoid

// A PostgreSQL column of type `oid` and modifier `typmod` (-1 for none).
// `otherName` names a type the driver does not know (its pg_type.typname,
// when the driver has it); empty gives "text".
ColumnType PgColumnType(uint32_t oid, int32_t typmod, const std::string &otherName = "");

// A SQLite column of declared type `declared` (empty for an expression or
// a column declared without a type).
ColumnType SqliteColumnType(const std::string &declared);
// A column of no declared type, described by the storage class of its first
// value (an expression's: count(*) is an integer); NULL gives text.
ColumnType SqliteValueColumnType(hostside::Storage storage);

// The C type SQL_C_DEFAULT stands for with a column of `sqlType` (the
// unsigned C integers for an unsigned column).
SQLSMALLINT DefaultCType(SQLSMALLINT sqlType, bool isUnsigned = false);

// The verbose type (SQL_DESC_TYPE) and the datetime subcode
// (SQL_DESC_DATETIME_INTERVAL_CODE) of a concise type: SQL_DATETIME and
// SQL_CODE_DATE for SQL_TYPE_DATE, SQL_INTERVAL and its code for an
// interval, the type itself and 0 for every other.
SQLSMALLINT VerboseType(SQLSMALLINT sqlType);
SQLSMALLINT DatetimeSubcode(SQLSMALLINT sqlType);

// The kind of data a SQL type holds, as the conversion tables group them.
enum class TypeClass : uint8_t {
    Char,      // CHAR, VARCHAR, LONGVARCHAR and the wide ones
    Exact,     // DECIMAL, NUMERIC
    Integer,   // TINYINT, SMALLINT, INTEGER, BIGINT
    Float,     // REAL, FLOAT, DOUBLE
    Bit,       // BIT
    Binary,    // BINARY, VARBINARY, LONGVARBINARY
    Date,      // TYPE_DATE, DATE
    Time,      // TYPE_TIME, TIME
    Timestamp, // TYPE_TIMESTAMP, TIMESTAMP
    Guid,      // GUID
    Interval,  // the INTERVAL types
    Unknown
};
TypeClass ClassOf(SQLSMALLINT sqlType);

} // namespace odbc

#endif // ODBC_TYPES_H
