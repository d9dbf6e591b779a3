// catalog.h - the result sets of the ODBC catalog functions (SQLTables,
// SQLColumns and the rest): the columns ODBC defines for each, and the
// query that makes their rows on each source, from PostgreSQL's system
// catalogs or SQLite's pragmas.
//
// The driver runs a CatalogQuery as it runs any query with parameters
// (PQexecParams on PostgreSQL, sqlite3_bind_text on SQLite), and describes
// its columns by CatalogColumns, not by what the source reports.  Every
// name and pattern the application passes is a parameter of the query:
// none is ever part of its text.
//
// The columns that follow from a column's type (DATA_TYPE, COLUMN_SIZE and
// the like in SQLColumns, SQLSpecialColumns and SQLProcedureColumns) come
// back NULL from the query, which adds the source's own description of the
// type after ODBC's columns: the type's OID and modifier on PostgreSQL, the
// declared type on SQLite.  The driver describes that type as it describes
// a result column, fills the slots TypeSlotsOf names with TypeColumnsFor's
// values, and drops the trailing columns.
#ifndef ODBC_CATALOG_H
#define ODBC_CATALOG_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <sql.h>
#include <sqlext.h>

#include "types.h"

namespace odbc {

enum class CatalogFunction : uint8_t {
    Tables,
    Columns,
    PrimaryKeys,
    ForeignKeys,
    Statistics,
    SpecialColumns,
    Procedures,
    ProcedureColumns,
    TablePrivileges,
    ColumnPrivileges
};

// One column of a catalog result set, as ODBC 3 names and orders them.
// Texts are wide (SQL_WVARCHAR), as every text column the driver describes.
struct CatalogColumn {
    const char *name;
    SQLSMALLINT sqlType;
    bool nullable;
};

struct CatalogColumns {
    const CatalogColumn *columns;
    size_t count;
};
CatalogColumns CatalogColumnsOf(CatalogFunction function);

// A string argument of a catalog function: absent (a null pointer from the
// application) or a text, already in UTF-8.
using CatalogArg = std::optional<std::string>;

// What the application asked, in the function's own terms.  Arguments a
// function does not take are left absent.  metadataId is the statement's
// SQL_ATTR_METADATA_ID: its arguments are then identifiers (quoted: taken
// as written; unquoted: folded as the source folds them) and never
// patterns.
struct CatalogRequest {
    CatalogFunction function = CatalogFunction::Tables;
    CatalogArg catalog, schema, table, column; // column: also a procedure's column
    CatalogArg procedure;
    CatalogArg tableTypes;                        // SQLTables: 'TABLE','VIEW',...
    CatalogArg fkCatalog, fkSchema, fkTable;      // SQLForeignKeys' foreign-key table
    SQLUSMALLINT unique = SQL_INDEX_ALL;          // SQLStatistics
    SQLUSMALLINT identifierType = SQL_BEST_ROWID; // SQLSpecialColumns
    SQLUSMALLINT scope = SQL_SCOPE_CURROW;
    SQLUSMALLINT nullable = SQL_NULLABLE;
    bool metadataId = false;
};

// A query with $1..$n (PostgreSQL) or ?1..?n (SQLite) and the parameters'
// values, all of them text.  typeKeys is the number of trailing columns
// that describe a type: 0; or 3 on PostgreSQL (TYPE_OID, TYPE_MOD, and
// TYPE_OTHER_NAME, the type's own name, for PgColumnType's otherName);
// or 1 on SQLite (TYPE_DECLARED, the declared type, for SqliteColumnType).
struct CatalogQuery {
    std::string sql;
    std::vector<std::string> params;
    size_t typeKeys = 0;
};

// The query for the request, or a refusal: the SQLSTATE of an argument
// ODBC forbids: HY009 for a table name a function needs, or an identifier
// absent under SQL_ATTR_METADATA_ID; HY097, HY098 and HY099 for
// SQLSpecialColumns' identifier type, scope and nullable; HY100 for
// SQLStatistics' uniqueness.
struct CatalogPlan {
    CatalogQuery query;
    const char *sqlState = nullptr; // set when refused
};
CatalogPlan PlanCatalog(Source source, const CatalogRequest &request);

// An ODBC search pattern (% and _ wildcards, \ escaping either or itself)
// as a LIKE pattern of escape character \: every other character is
// literal.
std::string LikeFromSearchPattern(const std::string &pattern);
// A name to match exactly, as a LIKE pattern of escape character \.
std::string LikeFromName(const std::string &name);
// An identifier argument (SQL_ATTR_METADATA_ID): quoted, its quotes removed
// and doubled quotes undoubled; unquoted, trailing blanks removed and
// folded to lower case (PostgreSQL's folding; SQLite's names match without
// regard to case either way).
std::string IdentifierName(const std::string &argument);

// The type-dependent columns of one row, from the type's description.
struct TypeColumnValues {
    SQLSMALLINT dataType = 0;
    std::string typeName;
    std::optional<SQLINTEGER> columnSize, bufferLength;
    std::optional<SQLSMALLINT> decimalDigits, radix;
    SQLSMALLINT sqlDataType = 0; // the verbose type
    std::optional<SQLSMALLINT> datetimeSub;
    std::optional<SQLINTEGER> charOctetLength;
};
TypeColumnValues TypeColumnsFor(const ColumnType &type);

// Where a function's rows take TypeColumnsFor's values, as 0-based column
// positions; -1 for a value the function's rows do not have.  A function
// without type columns has every slot -1.
struct TypeSlots {
    int dataType = -1, typeName = -1, columnSize = -1, bufferLength = -1, decimalDigits = -1,
        radix = -1, sqlDataType = -1, datetimeSub = -1, charOctetLength = -1;
};
TypeSlots TypeSlotsOf(CatalogFunction function);

} // namespace odbc

#endif // ODBC_CATALOG_H
