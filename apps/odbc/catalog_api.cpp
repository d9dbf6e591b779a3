// catalog_api.cpp - the catalog functions' entry points, ANSI and wide:
// each gathers its arguments into a CatalogRequest (a null pointer is an
// argument left out, which matches everything) and makes the result set
// (catalog_result.cpp).
#include "entry_points.h"
#include "trace.h"

namespace odbc {
namespace {

// Turns the C calls of the ODBC catalog functions into requests of one common form. An entry point
// packs its pointer and length pairs into Names and calls the helper for its shape of arguments,
// with Ansi or Wide choosing the character type and the conversion. The helper passes Catalog a
// lambda that fills a fresh CatalogRequest, and CatalogResult makes the statement's result set
// from it. Nothing is kept here between calls, and the SQLRETURN travels back through Traced to
// the application. Argument values are carried on unjudged, so refusing one is left to the code
// that reads the request.
template <typename K> CatalogArg Arg(const typename K::Char *text, SQLSMALLINT length) {
    // The pointer alone decides absence, and the length beside a null pointer is not looked at. A
    // non-null pointer with length 0 still goes through K::In and gives a present argument. The
    // difference matters to ODBC: SQLTables with catalog "%" and empty, not null, schema and table
    // asks for the list of catalogs.
    if (text == nullptr) {
        return std::nullopt;
    }
    // The length goes on exactly as the application gave it, so K::In has to deal with SQL_NTS,
    // the negative length ODBC uses for a null-terminated string, as well as with a count.
    return K::In(text, length);
}

// The common path of the helpers below. Fill is a callable taking CatalogRequest &, and it runs
// inside the body given to Guarded, so the arguments are converted there and not before the raw
// handle has been turned into a Statement. The body captures by reference, which relies on Guarded
// running it before it returns.
template <typename Fill> SQLRETURN Catalog(SQLHSTMT raw, CatalogFunction function, Fill fill) {
    return Guarded<Statement>(raw, HandleKind::Statement, [&](Statement &stmt) -> SQLRETURN {
        // A new request for each call, so a field the fill does not touch keeps its default from
        // catalog.h: an absent text, or for example SQL_INDEX_ALL for unique. No argument of an
        // earlier call on the same statement can leak in.
        CatalogRequest request;
        // Set before fill runs; the fills below write arguments and leave function alone.
        request.function = function;
        fill(request);
        // The statement goes along with the request. The fills leave metadataId at its default,
        // because it mirrors an attribute of the statement and is no argument of the call.
        return CatalogResult(stmt, request);
    });
}

// The three arguments naming a table (or a procedure): catalog, schema, name.
template <typename K> struct Names {
    // The entry points fill this struct by position from a braced list, so the order of the
    // members is part of the contract: reordering catalog, schema and name would still compile and
    // would send texts to the wrong fields. The pointers are borrowed from the application and are
    // used only during the call; the request holds strings of its own.
    const typename K::Char *catalog;
    SQLSMALLINT catalogLength;
    const typename K::Char *schema;
    SQLSMALLINT schemaLength;
    const typename K::Char *name;
    SQLSMALLINT nameLength;

    // The destinations are parameters because the same three names land in different fields:
    // r.table for a table, r.procedure for a procedure, and the fk fields for the second table of
    // SQLForeignKeys. All three are assigned, so a null name makes its destination absent whatever
    // it held.
    void Into(CatalogArg &catalogArg, CatalogArg &schemaArg, CatalogArg &nameArg) const {
        catalogArg = Arg<K>(catalog, catalogLength);
        schemaArg = Arg<K>(schema, schemaLength);
        nameArg = Arg<K>(name, nameLength);
    }
    // For example, a null catalog, schema "public" of length 6 and table "ord%" of length 4 leave
    // r.catalog absent, r.schema "public" and r.table "ord%". Wildcards are not interpreted at
    // this stage.
    void IntoTable(CatalogRequest &r) const {
        Into(r.catalog, r.schema, r.table);
    }
};

// K cannot be deduced from a braced list or from K::Char, so callers must name it, as in
// Tables<Ansi>.
template <typename K>
SQLRETURN Tables(SQLHSTMT raw, const Names<K> &table, const typename K::Char *types,
                 SQLSMALLINT typesLength) {
    return Catalog(raw, CatalogFunction::Tables, [&](CatalogRequest &r) {
        table.IntoTable(r);
        // The type list stays one text, such as 'TABLE','VIEW', and is not split here.
        r.tableTypes = Arg<K>(types, typesLength);
    });
}

// Serves the functions that take a table and a column. The enumerator is all that tells them
// apart, so a wrong one at a call site compiles and yields another function's result set.
template <typename K>
SQLRETURN TableAndColumn(SQLHSTMT raw, CatalogFunction function, const Names<K> &table,
                         const typename K::Char *column, SQLSMALLINT columnLength) {
    return Catalog(raw, function, [&](CatalogRequest &r) {
        table.IntoTable(r);
        r.column = Arg<K>(column, columnLength);
    });
}

// For functions whose whole input is the three names; r.column stays absent.
template <typename K>
SQLRETURN TableOnly(SQLHSTMT raw, CatalogFunction function, const Names<K> &t) {
    return Catalog(raw, function, [&](CatalogRequest &r) { t.IntoTable(r); });
}

// Both tables have the same type, so their order at the call matters: primary first, then foreign,
// as in SQLForeignKeys itself.
template <typename K>
SQLRETURN ForeignKeys(SQLHSTMT raw, const Names<K> &primary, const Names<K> &foreign) {
    return Catalog(raw, CatalogFunction::ForeignKeys, [&](CatalogRequest &r) {
        // The primary-key table takes the ordinary table fields and the foreign-key table the fk
        // ones. With a null primary table and foreign table "orders", r.table is absent and
        // r.fkTable is "orders", so the request still shows which side was named.
        primary.IntoTable(r);
        foreign.Into(r.fkCatalog, r.fkSchema, r.fkTable);
    });
}

template <typename K>
SQLRETURN Statistics(SQLHSTMT raw, const Names<K> &table, SQLUSMALLINT unique) {
    return Catalog(raw, CatalogFunction::Statistics, [&](CatalogRequest &r) {
        table.IntoTable(r);
        // Copied without a range check: PlanCatalog has a refusal, HY100, for a uniqueness ODBC
        // does not define.
        r.unique = unique;
    });
}

// The parameters follow the order of SQLSpecialColumns, with identifierType ahead of the names and
// scope and nullable after them. All three are SQLUSMALLINT, so the compiler would not notice two
// of them exchanged.
template <typename K>
SQLRETURN SpecialColumns(SQLHSTMT raw, SQLUSMALLINT identifierType, const Names<K> &table,
                         SQLUSMALLINT scope, SQLUSMALLINT nullable) {
    return Catalog(raw, CatalogFunction::SpecialColumns, [&](CatalogRequest &r) {
        table.IntoTable(r);
        // These three values are copied as they came; PlanCatalog answers bad ones with HY097,
        // HY098 and HY099 in this order.
        r.identifierType = identifierType;
        r.scope = scope;
        r.nullable = nullable;
    });
}

template <typename K>
SQLRETURN Procedures(SQLHSTMT raw, CatalogFunction function, const Names<K> &procedure,
                     const typename K::Char *column, SQLSMALLINT columnLength) {
    return Catalog(raw, function, [&](CatalogRequest &r) {
        // The name goes to r.procedure and not r.table, which stays absent for both procedure
        // functions.
        procedure.Into(r.catalog, r.schema, r.procedure);
        // SQLProcedures has no column argument and passes null and 0 to fill the parameters; the
        // test keeps r.column untouched for it.
        if (function == CatalogFunction::ProcedureColumns) {
            r.column = Arg<K>(column, columnLength);
        }
    });
}

} // namespace
} // namespace odbc

using namespace odbc;

extern "C" {

// The ANSI and wide entry points differ in the character type and in the Ansi or Wide argument, so
// a change to one belongs in its twin too. __func__ is taken here, in the entry point, so that the
// trace carries the name the application called.
SQLRETURN SQL_API SQLTables(SQLHSTMT stmt, SQLCHAR *catalog, SQLSMALLINT catalogLength,
                            SQLCHAR *schema, SQLSMALLINT schemaLength, SQLCHAR *table,
                            SQLSMALLINT tableLength, SQLCHAR *types, SQLSMALLINT typesLength) {
    return Traced(__func__, stmt,
                  Tables<Ansi>(stmt,
                               {catalog, catalogLength, schema, schemaLength, table, tableLength},
                               types, typesLength));
}

// ODBC counts the lengths of the wide functions in characters, not bytes. They are passed on
// unchanged, so Wide::In receives character counts.
SQLRETURN SQL_API SQLTablesW(SQLHSTMT stmt, SQLWCHAR *catalog, SQLSMALLINT catalogLength,
                             SQLWCHAR *schema, SQLSMALLINT schemaLength, SQLWCHAR *table,
                             SQLSMALLINT tableLength, SQLWCHAR *types, SQLSMALLINT typesLength) {
    return Traced(__func__, stmt,
                  Tables<Wide>(stmt,
                               {catalog, catalogLength, schema, schemaLength, table, tableLength},
                               types, typesLength));
}

SQLRETURN SQL_API SQLColumns(SQLHSTMT stmt, SQLCHAR *catalog, SQLSMALLINT catalogLength,
                             SQLCHAR *schema, SQLSMALLINT schemaLength, SQLCHAR *table,
                             SQLSMALLINT tableLength, SQLCHAR *column, SQLSMALLINT columnLength) {
    return Traced(
        __func__, stmt,
        TableAndColumn<Ansi>(stmt, CatalogFunction::Columns,
                             {catalog, catalogLength, schema, schemaLength, table, tableLength},
                             column, columnLength));
}

SQLRETURN SQL_API SQLColumnsW(SQLHSTMT stmt, SQLWCHAR *catalog, SQLSMALLINT catalogLength,
                              SQLWCHAR *schema, SQLSMALLINT schemaLength, SQLWCHAR *table,
                              SQLSMALLINT tableLength, SQLWCHAR *column, SQLSMALLINT columnLength) {
    return Traced(
        __func__, stmt,
        TableAndColumn<Wide>(stmt, CatalogFunction::Columns,
                             {catalog, catalogLength, schema, schemaLength, table, tableLength},
                             column, columnLength));
}

// Takes the same arguments as SQLColumns and shares its helper; ColumnPrivileges is what selects
// the other result set.
SQLRETURN SQL_API SQLColumnPrivileges(SQLHSTMT stmt, SQLCHAR *catalog, SQLSMALLINT catalogLength,
                                      SQLCHAR *schema, SQLSMALLINT schemaLength, SQLCHAR *table,
                                      SQLSMALLINT tableLength, SQLCHAR *column,
                                      SQLSMALLINT columnLength) {
    return Traced(
        __func__, stmt,
        TableAndColumn<Ansi>(stmt, CatalogFunction::ColumnPrivileges,
                             {catalog, catalogLength, schema, schemaLength, table, tableLength},
                             column, columnLength));
}

SQLRETURN SQL_API SQLColumnPrivilegesW(SQLHSTMT stmt, SQLWCHAR *catalog, SQLSMALLINT catalogLength,
                                       SQLWCHAR *schema, SQLSMALLINT schemaLength, SQLWCHAR *table,
                                       SQLSMALLINT tableLength, SQLWCHAR *column,
                                       SQLSMALLINT columnLength) {
    return Traced(
        __func__, stmt,
        TableAndColumn<Wide>(stmt, CatalogFunction::ColumnPrivileges,
                             {catalog, catalogLength, schema, schemaLength, table, tableLength},
                             column, columnLength));
}

SQLRETURN SQL_API SQLPrimaryKeys(SQLHSTMT stmt, SQLCHAR *catalog, SQLSMALLINT catalogLength,
                                 SQLCHAR *schema, SQLSMALLINT schemaLength, SQLCHAR *table,
                                 SQLSMALLINT tableLength) {
    return Traced(
        __func__, stmt,
        TableOnly<Ansi>(stmt, CatalogFunction::PrimaryKeys,
                        {catalog, catalogLength, schema, schemaLength, table, tableLength}));
}

SQLRETURN SQL_API SQLPrimaryKeysW(SQLHSTMT stmt, SQLWCHAR *catalog, SQLSMALLINT catalogLength,
                                  SQLWCHAR *schema, SQLSMALLINT schemaLength, SQLWCHAR *table,
                                  SQLSMALLINT tableLength) {
    return Traced(
        __func__, stmt,
        TableOnly<Wide>(stmt, CatalogFunction::PrimaryKeys,
                        {catalog, catalogLength, schema, schemaLength, table, tableLength}));
}

SQLRETURN SQL_API SQLTablePrivileges(SQLHSTMT stmt, SQLCHAR *catalog, SQLSMALLINT catalogLength,
                                     SQLCHAR *schema, SQLSMALLINT schemaLength, SQLCHAR *table,
                                     SQLSMALLINT tableLength) {
    return Traced(
        __func__, stmt,
        TableOnly<Ansi>(stmt, CatalogFunction::TablePrivileges,
                        {catalog, catalogLength, schema, schemaLength, table, tableLength}));
}

SQLRETURN SQL_API SQLTablePrivilegesW(SQLHSTMT stmt, SQLWCHAR *catalog, SQLSMALLINT catalogLength,
                                      SQLWCHAR *schema, SQLSMALLINT schemaLength, SQLWCHAR *table,
                                      SQLSMALLINT tableLength) {
    return Traced(
        __func__, stmt,
        TableOnly<Wide>(stmt, CatalogFunction::TablePrivileges,
                        {catalog, catalogLength, schema, schemaLength, table, tableLength}));
}

// Six pointer and length pairs arrive in a row, and the two braced lists split them: the first six
// parameters after the handle describe the primary-key table, the last six the foreign-key table.
SQLRETURN SQL_API SQLForeignKeys(SQLHSTMT stmt, SQLCHAR *pkCatalog, SQLSMALLINT pkCatalogLength,
                                 SQLCHAR *pkSchema, SQLSMALLINT pkSchemaLength, SQLCHAR *pkTable,
                                 SQLSMALLINT pkTableLength, SQLCHAR *fkCatalog,
                                 SQLSMALLINT fkCatalogLength, SQLCHAR *fkSchema,
                                 SQLSMALLINT fkSchemaLength, SQLCHAR *fkTable,
                                 SQLSMALLINT fkTableLength) {
    return Traced(
        __func__, stmt,
        ForeignKeys<Ansi>(
            stmt, {pkCatalog, pkCatalogLength, pkSchema, pkSchemaLength, pkTable, pkTableLength},
            {fkCatalog, fkCatalogLength, fkSchema, fkSchemaLength, fkTable, fkTableLength}));
}

SQLRETURN SQL_API SQLForeignKeysW(SQLHSTMT stmt, SQLWCHAR *pkCatalog, SQLSMALLINT pkCatalogLength,
                                  SQLWCHAR *pkSchema, SQLSMALLINT pkSchemaLength, SQLWCHAR *pkTable,
                                  SQLSMALLINT pkTableLength, SQLWCHAR *fkCatalog,
                                  SQLSMALLINT fkCatalogLength, SQLWCHAR *fkSchema,
                                  SQLSMALLINT fkSchemaLength, SQLWCHAR *fkTable,
                                  SQLSMALLINT fkTableLength) {
    return Traced(
        __func__, stmt,
        ForeignKeys<Wide>(
            stmt, {pkCatalog, pkCatalogLength, pkSchema, pkSchemaLength, pkTable, pkTableLength},
            {fkCatalog, fkCatalogLength, fkSchema, fkSchemaLength, fkTable, fkTableLength}));
}

// The last parameter is unnamed and its value dropped, so SQL_QUICK and SQL_ENSURE give the same
// request.
SQLRETURN SQL_API SQLStatistics(SQLHSTMT stmt, SQLCHAR *catalog, SQLSMALLINT catalogLength,
                                SQLCHAR *schema, SQLSMALLINT schemaLength, SQLCHAR *table,
                                SQLSMALLINT tableLength, SQLUSMALLINT unique,
                                SQLUSMALLINT /*reserved: cardinality is never exact*/) {
    return Traced(
        __func__, stmt,
        Statistics<Ansi>(stmt, {catalog, catalogLength, schema, schemaLength, table, tableLength},
                         unique));
}

SQLRETURN SQL_API SQLStatisticsW(SQLHSTMT stmt, SQLWCHAR *catalog, SQLSMALLINT catalogLength,
                                 SQLWCHAR *schema, SQLSMALLINT schemaLength, SQLWCHAR *table,
                                 SQLSMALLINT tableLength, SQLUSMALLINT unique,
                                 SQLUSMALLINT /*reserved*/) {
    return Traced(
        __func__, stmt,
        Statistics<Wide>(stmt, {catalog, catalogLength, schema, schemaLength, table, tableLength},
                         unique));
}

SQLRETURN SQL_API SQLSpecialColumns(SQLHSTMT stmt, SQLUSMALLINT identifierType, SQLCHAR *catalog,
                                    SQLSMALLINT catalogLength, SQLCHAR *schema,
                                    SQLSMALLINT schemaLength, SQLCHAR *table,
                                    SQLSMALLINT tableLength, SQLUSMALLINT scope,
                                    SQLUSMALLINT nullable) {
    return Traced(
        __func__, stmt,
        SpecialColumns<Ansi>(stmt, identifierType,
                             {catalog, catalogLength, schema, schemaLength, table, tableLength},
                             scope, nullable));
}

SQLRETURN SQL_API SQLSpecialColumnsW(SQLHSTMT stmt, SQLUSMALLINT identifierType, SQLWCHAR *catalog,
                                     SQLSMALLINT catalogLength, SQLWCHAR *schema,
                                     SQLSMALLINT schemaLength, SQLWCHAR *table,
                                     SQLSMALLINT tableLength, SQLUSMALLINT scope,
                                     SQLUSMALLINT nullable) {
    return Traced(
        __func__, stmt,
        SpecialColumns<Wide>(stmt, identifierType,
                             {catalog, catalogLength, schema, schemaLength, table, tableLength},
                             scope, nullable));
}

// Shares its helper with SQLProcedureColumns, which is why a null column of length 0 is supplied
// here.
SQLRETURN SQL_API SQLProcedures(SQLHSTMT stmt, SQLCHAR *catalog, SQLSMALLINT catalogLength,
                                SQLCHAR *schema, SQLSMALLINT schemaLength, SQLCHAR *procedure,
                                SQLSMALLINT procedureLength) {
    return Traced(
        __func__, stmt,
        Procedures<Ansi>(stmt, CatalogFunction::Procedures,
                         {catalog, catalogLength, schema, schemaLength, procedure, procedureLength},
                         nullptr, 0));
}

SQLRETURN SQL_API SQLProceduresW(SQLHSTMT stmt, SQLWCHAR *catalog, SQLSMALLINT catalogLength,
                                 SQLWCHAR *schema, SQLSMALLINT schemaLength, SQLWCHAR *procedure,
                                 SQLSMALLINT procedureLength) {
    return Traced(
        __func__, stmt,
        Procedures<Wide>(stmt, CatalogFunction::Procedures,
                         {catalog, catalogLength, schema, schemaLength, procedure, procedureLength},
                         nullptr, 0));
}

SQLRETURN SQL_API SQLProcedureColumns(SQLHSTMT stmt, SQLCHAR *catalog, SQLSMALLINT catalogLength,
                                      SQLCHAR *schema, SQLSMALLINT schemaLength, SQLCHAR *procedure,
                                      SQLSMALLINT procedureLength, SQLCHAR *column,
                                      SQLSMALLINT columnLength) {
    return Traced(
        __func__, stmt,
        Procedures<Ansi>(stmt, CatalogFunction::ProcedureColumns,
                         {catalog, catalogLength, schema, schemaLength, procedure, procedureLength},
                         column, columnLength));
}

SQLRETURN SQL_API SQLProcedureColumnsW(SQLHSTMT stmt, SQLWCHAR *catalog, SQLSMALLINT catalogLength,
                                       SQLWCHAR *schema, SQLSMALLINT schemaLength,
                                       SQLWCHAR *procedure, SQLSMALLINT procedureLength,
                                       SQLWCHAR *column, SQLSMALLINT columnLength) {
    return Traced(
        __func__, stmt,
        Procedures<Wide>(stmt, CatalogFunction::ProcedureColumns,
                         {catalog, catalogLength, schema, schemaLength, procedure, procedureLength},
                         column, columnLength));
}

} // extern "C"
