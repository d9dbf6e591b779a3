// params.h - a parameter bound with SQLBindParameter turned into the value
// a statement sends: the C value read by its C type, converted to its SQL
// type as the ODBC reference's tables of conversions from C to SQL data
// types say, and given the form the source takes.  Parameters are always
// sent apart from the SQL text (PostgreSQL's extended protocol,
// sqlite3_bind_*), never written into it.
#ifndef ODBC_PARAMS_H
#define ODBC_PARAMS_H

#include <cstdint>
#include <string>

#include <sql.h>
#include <sqlext.h>

namespace odbc {

// One parameter as bound, for one row of the parameter set: the driver has
// applied the bind offset and the row's stride to both pointers.
struct BoundParameter {
    SQLSMALLINT cType = SQL_C_CHAR; // SQL_C_DEFAULT: the SQL type's default C type
    SQLSMALLINT sqlType = SQL_VARCHAR;
    SQLULEN columnSize = 0;
    SQLSMALLINT decimalDigits = 0;
    const void *value = nullptr;
    SQLLEN bufferLength = 0;
    const SQLLEN *lengthOrIndicator = nullptr; // NULL: not NULL, texts end with a NUL
};

// What to send.  Text is in the source's input syntax: numbers as decimal
// digits, dates 2024-01-31, times 12:00:00.5, timestamps
// 2024-01-31 12:00:00.5, uuids in 8-4-4-4-12 hex, intervals as
// '1 day 02:03:04'.
struct SendValue {
    enum class Kind : uint8_t { Null, Integer, Real, Text, Bytes };
    Kind kind = Kind::Null;
    int64_t integer = 0;
    double real = 0.0;
    std::string bytes; // a text's UTF-8, or a blob's bytes

    // PostgreSQL: the type OID to send it as (0: the server infers it
    // from where the parameter stands, as it does for a quoted literal).
    // The text of every kind but Bytes goes in text format (PgText); Bytes
    // go in binary format as bytea.
    uint32_t pgType = 0;
};

// The parameter's text for PostgreSQL's text format: integers and reals
// printed so that they read back the same (NaN, Infinity, -Infinity
// included); a text as it is.
std::string PgText(const SendValue &value);

// The outcome: `state` is "" on success, else the SQLSTATE of the refusal
// (rc SQL_ERROR): HY090 a bad length, HY003 an unknown C type, HY009 no
// value, HYC00 data at execution, 07006 no such conversion, 22001 a
// character parameter's fraction for an integer or bit, 22003 out of the
// SQL type's range, 22018 not a value of the SQL type, 22007 a date or
// time struct with a field out of range, 22008 a part that would be lost
// (a date's time of day) or a date no struct holds (BC).  A number's
// fraction for an integer type is dropped without a word, as ODBC allows.
struct ParameterValue {
    SQLRETURN rc = SQL_SUCCESS;
    const char *state = "";
    SendValue value;
};

// The value `parameter` sends.  SQLite binds kinds as they are
// (sqlite3_bind_null, _int64, _double, _text, _blob); PostgreSQL sends
// Kind::Bytes as binary bytea and the others as PgText with pgType.
ParameterValue ReadParameter(const BoundParameter &parameter);

} // namespace odbc

#endif // ODBC_PARAMS_H
