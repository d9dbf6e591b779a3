// info.h - what the driver says of itself: SQLGetInfo's answers, the
// functions SQLGetFunctions lists, and the rows of SQLGetTypeInfo for each
// source, as plain data the driver hands back or turns into a result set.
// Every answer is true of the driver: static and forward-only cursors,
// read-only, every fetch orientation, SQLSetPos for positioning alone,
// fixed-length bookmarks, SQLGetData on any column in any order,
// parameters bound with SQLBindParameter, their values given whole or at
// execution (SQLParamData, SQLPutData).
#ifndef ODBC_INFO_H
#define ODBC_INFO_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <sql.h>
#include <sqlext.h>

#include "types.h"

namespace odbc {

// What depends on the connection and the build, for the answers.
struct ConnectionFacts {
    Source source = Source::Postgres;
    std::string dbmsName;        // PostgreSQL, SQLite
    std::string dbmsVersion;     // ##.##.#### as ODBC asks, and the server's own after it
    std::string databaseName;    // the current database, or the SQLite file
    std::string userName;        // the session's user ("" for SQLite)
    std::string serverName;      // SQL_SERVER_NAME: the host or socket folder, or the file
    std::string dataSourceName;  // the DSN connected with, "" for a connection string
    std::string identifierQuote; // '"' on both sources
    std::string driverFileName;  // the driver library's file name
    std::string driverVersion;   // ##.##.####
};

// The shape of one answer, as SQLGetInfo's reference gives each info type.
enum class InfoKind : uint8_t {
    Text,   // a character string ("Y"/"N" included)
    UShort, // SQLUSMALLINT
    UInt,   // SQLUINTEGER
    Mask    // SQLUINTEGER bitmask
};

struct InfoAnswer {
    SQLUSMALLINT infoType = 0;
    InfoKind kind = InfoKind::Text;
    uint32_t number = 0; // UShort, UInt, Mask
    std::string text;    // Text
};

// Every info type the driver answers, in ascending infoType; an info type
// not listed is HY096 for the driver to give.
std::vector<InfoAnswer> InfoAnswers(const ConnectionFacts &facts);
// The answer to `infoType` in `answers`, or NULL.
const InfoAnswer *FindInfo(const std::vector<InfoAnswer> &answers, SQLUSMALLINT infoType);

// The SQL_API_ numbers of the functions the driver implements, ascending.
const std::vector<SQLUSMALLINT> &DriverFunctions();
// SQLGetFunctions with SQL_API_ODBC3_ALL_FUNCTIONS: the bitmap of them
// (SQL_API_ODBC3_ALL_FUNCTIONS_SIZE words); with SQL_API_ALL_FUNCTIONS:
// 100 flags, SQL_TRUE for each ODBC 2 function below 100 it implements.
void FunctionBitmap(SQLUSMALLINT *words);
void FunctionFlags(SQLUSMALLINT *flags);
// SQLGetFunctions for one function.
bool HasFunction(SQLUSMALLINT function);

// One row of SQLGetTypeInfo's result, its columns in order; an empty
// optional is NULL.
struct TypeInfoRow {
    std::string typeName;
    SQLSMALLINT dataType = 0;
    std::optional<int32_t> columnSize;
    std::optional<std::string> literalPrefix;
    std::optional<std::string> literalSuffix;
    std::optional<std::string> createParams;
    SQLSMALLINT nullable = SQL_NULLABLE;
    SQLSMALLINT caseSensitive = SQL_FALSE;
    SQLSMALLINT searchable = SQL_SEARCHABLE;
    std::optional<SQLSMALLINT> unsignedAttribute;
    SQLSMALLINT fixedPrecScale = SQL_FALSE;
    std::optional<SQLSMALLINT> autoUniqueValue;
    std::optional<std::string> localTypeName;
    std::optional<SQLSMALLINT> minimumScale;
    std::optional<SQLSMALLINT> maximumScale;
    SQLSMALLINT sqlDataType = 0;
    std::optional<SQLSMALLINT> sqlDatetimeSub;
    std::optional<int32_t> numPrecRadix;
    std::optional<SQLSMALLINT> intervalPrecision;
};

// SQLGetTypeInfo's column names, in order.
const std::vector<std::string> &TypeInfoColumns();
// The source's types of `dataType` (SQL_ALL_TYPES for all), ordered by
// DATA_TYPE and then by how closely each maps to it, as ODBC asks.
std::vector<TypeInfoRow> TypeInfoRows(Source source, SQLSMALLINT dataType);

} // namespace odbc

#endif // ODBC_INFO_H
