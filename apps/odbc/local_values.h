// local_values.h - the few conversions the driver needs until the value
// conversions of values.cmake (types.h, convert.h, params.h) replace them:
// a column's ODBC description from its source type, a value converted to
// the common C types, a bound parameter's buffer turned into a value.
#ifndef ODBC_LOCAL_VALUES_H
#define ODBC_LOCAL_VALUES_H

#include <sql.h>
#include <sqlext.h>

#include <string>

#include "session.h"
#include "value.h"

namespace odbc {

void DescribePgColumn(unsigned int type, int modifier, ColumnInfo &column);
void DescribeSqliteColumn(const char *declared, ColumnInfo &column);

// The C type SQL_C_DEFAULT stands for with a column of `sqlType`.
SQLSMALLINT DefaultCType(SQLSMALLINT sqlType);

// The bytes a value of a fixed-size C type takes; 0 for the character and
// binary types, whose buffers have the length the application gives.
SQLLEN FixedSize(SQLSMALLINT cType);

// Whether `cType` is given in pieces by SQLGetData (character and binary).
bool PiecewiseType(SQLSMALLINT cType);

// The outcome of one conversion: SQL_SUCCESS, or SQL_SUCCESS_WITH_INFO
// or SQL_ERROR with the SQLSTATE.
struct Conversion {
    SQLRETURN code = SQL_SUCCESS;
    const char *state = "";
};

// A value (forms already printed, so text is as the server prints it)
// converted to a fixed-size C type at `target`.  `length` receives the
// bytes written.
Conversion ConvertFixed(const hostside::Value &value, SQLSMALLINT cType, void *target,
                        SQLLEN &length);

// A bound parameter's buffer as a value to send; false (07006) for a C
// type not converted here.
bool ParamFromBuffer(SQLSMALLINT cType, const void *buffer, SQLLEN bufferLength,
                     const SQLLEN *indicator, ParamValue &param);

// UTF-8 to UTF-16 and back, for the W entry points and SQL_C_WCHAR.
std::u16string Utf16Of(const std::string &utf8);
std::string Utf8Of(const SQLWCHAR *text, SQLLEN units);

} // namespace odbc

#endif // ODBC_LOCAL_VALUES_H
