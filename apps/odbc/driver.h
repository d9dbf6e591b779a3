// driver.h - what the entry points do, with strings in UTF-8.  The ANSI
// and the wide entry points (api.cpp) convert their strings and call these;
// the driver manager calls whichever of the two its application called.
//
// Each function runs inside Guarded (api.cpp), which clears the handle's
// diagnostics first and turns an OdbcError into a record and SQL_ERROR.
// Warnings are added to the handle's records, with SQL_SUCCESS_WITH_INFO.
#ifndef ODBC_DRIVER_H
#define ODBC_DRIVER_H

#include <cstring>
#include <string>

#include "catalog.h"
#include "handles.h"
#include "module_loader.h"

namespace odbc {

// The module and its host library, loaded from the driver's own folder at
// the first connection and kept until the process ends.
const hostside::LoadedModule &Module();

// SQLDriverConnect's connection string, or SQLConnect's DSN with its user
// and password; `completed` receives the string to hand back.
SQLRETURN Connect(Connection &conn, const std::string &text, std::string &completed);
SQLRETURN ConnectDsn(Connection &conn, const std::string &dsn, const std::string &user,
                     const std::string &password);
SQLRETURN Disconnect(Connection &conn);

SQLRETURN SetConnectAttr(Connection &conn, SQLINTEGER attribute, SQLPOINTER value,
                         const std::string &text);
// A numeric attribute's value in `number`, or a string one's in `text`;
// `isText` says which.
SQLRETURN GetConnectAttr(Connection &conn, SQLINTEGER attribute, SQLULEN &number, std::string &text,
                         bool &isText);
SQLRETURN EndTransaction(Connection &conn, SQLSMALLINT completion);

SQLRETURN Prepare(Statement &stmt, const std::string &sql);
SQLRETURN Execute(Statement &stmt);
SQLRETURN ExecDirect(Statement &stmt, const std::string &sql);
// Data at execution: the next parameter that waits (its buffer pointer as
// bound, in `token`) with SQL_NEED_DATA, or, after the last, the run.
SQLRETURN ParamData(Statement &stmt, SQLPOINTER *token);
SQLRETURN PutData(Statement &stmt, SQLPOINTER data, SQLLEN length);
SQLRETURN BindParameter(Statement &stmt, SQLUSMALLINT number, SQLSMALLINT ioType, SQLSMALLINT cType,
                        SQLSMALLINT sqlType, SQLULEN size, SQLSMALLINT digits, SQLPOINTER buffer,
                        SQLLEN bufferLength, SQLLEN *indicator);
SQLRETURN BindCol(Statement &stmt, SQLUSMALLINT column, SQLSMALLINT cType, SQLPOINTER target,
                  SQLLEN length, SQLLEN *indicator);
SQLRETURN FreeStmt(Statement &stmt, SQLUSMALLINT option);
SQLRETURN CloseCursor(Statement &stmt);
SQLRETURN MoreResults(Statement &stmt);

SQLRETURN SetStmtAttr(Statement &stmt, SQLINTEGER attribute, SQLPOINTER value);
SQLRETURN GetStmtAttr(Statement &stmt, SQLINTEGER attribute, SQLPOINTER value);

// Writes a number answer, or a handle's or a buffer's address (an
// attribute, an info type, a descriptor's or a diagnostic's field), into
// the application's buffer, as wide as its own type; a null buffer takes
// nothing.
template <typename Number> SQLRETURN PutNumber(SQLPOINTER value, Number number) {
    if (value != nullptr) {
        std::memcpy(value, &number, sizeof number);
    }
    return SQL_SUCCESS;
}

// SQLFetchScroll; SQLFetch is NEXT, and SQLExtendedFetch passes its own
// rows-fetched and status array in place of the statement's.
SQLRETURN FetchScroll(Statement &stmt, SQLSMALLINT orientation, SQLLEN offset);
SQLRETURN ExtendedFetch(Statement &stmt, SQLUSMALLINT orientation, SQLLEN offset,
                        SQLULEN *rowsFetched, SQLUSMALLINT *rowStatus);
SQLRETURN SetPos(Statement &stmt, SQLSETPOSIROW row, SQLUSMALLINT operation);
SQLRETURN GetData(Statement &stmt, SQLUSMALLINT column, SQLSMALLINT cType, SQLPOINTER target,
                  SQLLEN length, SQLLEN *indicator);

// Stores the rest of the result still arriving on the connection, so that
// a new statement can use it.
void FinishLoading(Connection &conn);

// The connection's session; 08003 when it is not open.
Session &OpenSession(Connection &conn);
// The kind of source the open connection reads.
Source SourceOf(const Connection &conn);

// Makes `rows` the statement's open cursor, of `columns`: its first batch
// is stored now, the rest as fetches need it (stored_result.h).
void StoreResult(Statement &stmt, std::unique_ptr<hostside::RowStream> rows,
                 std::vector<ColumnInfo> columns);
// A column of a result the driver makes (SQLGetTypeInfo's, the catalog
// functions'): SQL_WVARCHAR of `chars` characters (0: no bound), SQL_WCHAR,
// SQL_SMALLINT or SQL_INTEGER.
ColumnInfo MadeColumn(const std::string &name, SQLSMALLINT sqlType, SQLULEN chars);

// SQLGetTypeInfo: the source's types of `dataType` as the statement's result.
SQLRETURN TypeInfo(Statement &stmt, SQLSMALLINT dataType);
// A catalog function (SQLTables and the rest) as the statement's result;
// the statement's SQL_ATTR_METADATA_ID applies.
SQLRETURN CatalogResult(Statement &stmt, const CatalogRequest &request);

// A column's description; column 1 and up.
const ColumnInfo &ColumnOf(Statement &stmt, SQLUSMALLINT column);
// SQLColAttribute: a string in `text`, else a number.
SQLRETURN ColumnAttribute(Statement &stmt, SQLUSMALLINT column, SQLUSMALLINT field,
                          std::string &text, SQLLEN &number, bool &isText);

// SQLGetInfo: a string in `text`, else a number of `numberBytes` bytes.
SQLRETURN GetInfo(Connection &conn, SQLUSMALLINT type, std::string &text, SQLULEN &number,
                  int &numberBytes, bool &isText);

} // namespace odbc

#endif // ODBC_DRIVER_H
