// text_args.h - string arguments of the entry points: ANSI bytes (UTF-8)
// or UTF-16 in, and out with ODBC's lengths and truncation.
//
// Lengths are in characters of the argument's kind (bytes for ANSI, UTF-16
// units for wide), except where an entry point counts bytes whatever the
// kind (SQLColAttributeW, SQLGetInfoW, SQLGetConnectAttrW,
// SQLGetDiagFieldW, SQLGetStmtAttrW): `inBytes` says so.
#ifndef ODBC_TEXT_ARGS_H
#define ODBC_TEXT_ARGS_H

#include <sql.h>
#include <sqlext.h>

#include <string>

namespace odbc {

std::string AnsiIn(const SQLCHAR *text, SQLINTEGER length);
std::string WideIn(const SQLWCHAR *text, SQLINTEGER length);

// Writes `utf8` into `out` (room for `capacity` units, or bytes when
// `inBytes`), cut to fit with a terminator; the whole length, in the same
// unit, into `length` when not null.  True when it was cut (01004).
bool AnsiOut(const std::string &utf8, SQLPOINTER out, SQLLEN capacity, SQLLEN *length);
bool WideOut(const std::string &utf8, SQLPOINTER out, SQLLEN capacity, bool inBytes,
             SQLLEN *length);

} // namespace odbc

#endif // ODBC_TEXT_ARGS_H
