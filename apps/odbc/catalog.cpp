/*
 * Writes the SQL that answers ODBC's catalog functions on PostgreSQL and SQLite; nothing is
 * executed here. PlanCatalog checks the request's arguments, then calls the planner that
 * kFunctions holds for the function. A typical planner starts a Builder with a SELECT ending in an
 * always-true WHERE, appends AND conditions for the arguments present and closes with Finish.
 * Columns that depend on a data type are selected as NULL, with the type itself in trailing key
 * columns; TypeColumnsFor computes their values and TypeSlotsOf gives their places. Column order
 * must therefore agree between the arrays, SELECT lists, ORDER BY positions and slots.
 */
#include "catalog.h"

#include <algorithm>
#include <cctype>
#include <iterator>

namespace odbc {
namespace {

// Text is described as wide characters throughout; ASC_OR_DESC in kStatistics is the one character
// column that uses SQL_WCHAR instead.
constexpr SQLSMALLINT kText = SQL_WVARCHAR;

// clang-format off
constexpr CatalogColumn kTables[] = {
    {"TABLE_CAT", kText, true}, {"TABLE_SCHEM", kText, true}, {"TABLE_NAME", kText, true},
    {"TABLE_TYPE", kText, true}, {"REMARKS", kText, true}};
// The order is shared with the SELECT lists in Columns, with its 1-based ORDER BY positions (17 is
// ORDINAL_POSITION) and with the 0-based slots in TypeSlotsOf (4 is DATA_TYPE). The key columns
// those SELECTs add at the end are not listed here.
constexpr CatalogColumn kColumns[] = {
    {"TABLE_CAT", kText, true}, {"TABLE_SCHEM", kText, true}, {"TABLE_NAME", kText, false},
    {"COLUMN_NAME", kText, false}, {"DATA_TYPE", SQL_SMALLINT, false},
    {"TYPE_NAME", kText, false}, {"COLUMN_SIZE", SQL_INTEGER, true},
    {"BUFFER_LENGTH", SQL_INTEGER, true}, {"DECIMAL_DIGITS", SQL_SMALLINT, true},
    {"NUM_PREC_RADIX", SQL_SMALLINT, true}, {"NULLABLE", SQL_SMALLINT, false},
    {"REMARKS", kText, true}, {"COLUMN_DEF", kText, true}, {"SQL_DATA_TYPE", SQL_SMALLINT, false},
    {"SQL_DATETIME_SUB", SQL_SMALLINT, true}, {"CHAR_OCTET_LENGTH", SQL_INTEGER, true},
    {"ORDINAL_POSITION", SQL_INTEGER, false}, {"IS_NULLABLE", kText, true}};
// KEY_SEQ is the fifth column, the last position PrimaryKeys sorts by.
constexpr CatalogColumn kPrimaryKeys[] = {
    {"TABLE_CAT", kText, true}, {"TABLE_SCHEM", kText, true}, {"TABLE_NAME", kText, false},
    {"COLUMN_NAME", kText, false}, {"KEY_SEQ", SQL_SMALLINT, false}, {"PK_NAME", kText, true}};
// The referenced table fills columns 1 to 4, the referencing table 5 to 8, and KEY_SEQ is 9.
// ForeignKeys sorts by these numbers, so a column inserted here shifts them.
constexpr CatalogColumn kForeignKeys[] = {
    {"PKTABLE_CAT", kText, true}, {"PKTABLE_SCHEM", kText, true},
    {"PKTABLE_NAME", kText, false}, {"PKCOLUMN_NAME", kText, false},
    {"FKTABLE_CAT", kText, true}, {"FKTABLE_SCHEM", kText, true},
    {"FKTABLE_NAME", kText, false}, {"FKCOLUMN_NAME", kText, false},
    {"KEY_SEQ", SQL_SMALLINT, false}, {"UPDATE_RULE", SQL_SMALLINT, true},
    {"DELETE_RULE", SQL_SMALLINT, true}, {"FK_NAME", kText, true}, {"PK_NAME", kText, true},
    {"DEFERRABILITY", SQL_SMALLINT, true}};
// One layout serves two kinds of row. A table's own row leaves the index columns NULL, and an
// index row leaves CARDINALITY NULL.
constexpr CatalogColumn kStatistics[] = {
    {"TABLE_CAT", kText, true}, {"TABLE_SCHEM", kText, true}, {"TABLE_NAME", kText, false},
    {"NON_UNIQUE", SQL_SMALLINT, true}, {"INDEX_QUALIFIER", kText, true},
    {"INDEX_NAME", kText, true}, {"TYPE", SQL_SMALLINT, false},
    {"ORDINAL_POSITION", SQL_SMALLINT, true}, {"COLUMN_NAME", kText, true},
    {"ASC_OR_DESC", SQL_WCHAR, true}, {"CARDINALITY", SQL_INTEGER, true},
    {"PAGES", SQL_INTEGER, true}, {"FILTER_CONDITION", kText, true}};
// The table is not part of this result: SpecialColumns keeps the table's name inside its subquery,
// to filter on, and selects just these columns from it.
constexpr CatalogColumn kSpecialColumns[] = {
    {"SCOPE", SQL_SMALLINT, true}, {"COLUMN_NAME", kText, false},
    {"DATA_TYPE", SQL_SMALLINT, false}, {"TYPE_NAME", kText, false},
    {"COLUMN_SIZE", SQL_INTEGER, true}, {"BUFFER_LENGTH", SQL_INTEGER, true},
    {"DECIMAL_DIGITS", SQL_SMALLINT, true}, {"PSEUDO_COLUMN", SQL_SMALLINT, true}};
constexpr CatalogColumn kProcedures[] = {
    {"PROCEDURE_CAT", kText, true}, {"PROCEDURE_SCHEM", kText, true},
    {"PROCEDURE_NAME", kText, false}, {"NUM_INPUT_PARAMS", SQL_INTEGER, true},
    {"NUM_OUTPUT_PARAMS", SQL_INTEGER, true}, {"NUM_RESULT_SETS", SQL_INTEGER, true},
    {"REMARKS", kText, true}, {"PROCEDURE_TYPE", SQL_SMALLINT, true}};
// Like kColumns but with COLUMN_TYPE at index 4, which moves the type columns one place on:
// DATA_TYPE is at index 5 here and at 4 there.
constexpr CatalogColumn kProcedureColumns[] = {
    {"PROCEDURE_CAT", kText, true}, {"PROCEDURE_SCHEM", kText, true},
    {"PROCEDURE_NAME", kText, false}, {"COLUMN_NAME", kText, false},
    {"COLUMN_TYPE", SQL_SMALLINT, false}, {"DATA_TYPE", SQL_SMALLINT, false},
    {"TYPE_NAME", kText, false}, {"COLUMN_SIZE", SQL_INTEGER, true},
    {"BUFFER_LENGTH", SQL_INTEGER, true}, {"DECIMAL_DIGITS", SQL_SMALLINT, true},
    {"NUM_PREC_RADIX", SQL_SMALLINT, true}, {"NULLABLE", SQL_SMALLINT, false},
    {"REMARKS", kText, true}, {"COLUMN_DEF", kText, true}, {"SQL_DATA_TYPE", SQL_SMALLINT, false},
    {"SQL_DATETIME_SUB", SQL_SMALLINT, true}, {"CHAR_OCTET_LENGTH", SQL_INTEGER, true},
    {"ORDINAL_POSITION", SQL_INTEGER, false}, {"IS_NULLABLE", kText, true}};
// PRIVILEGE is column 6 and GRANTEE column 5, so the sort in TablePrivileges ends with 6, 5.
constexpr CatalogColumn kTablePrivileges[] = {
    {"TABLE_CAT", kText, true}, {"TABLE_SCHEM", kText, true}, {"TABLE_NAME", kText, false},
    {"GRANTOR", kText, true}, {"GRANTEE", kText, false}, {"PRIVILEGE", kText, false},
    {"IS_GRANTABLE", kText, true}};
// COLUMN_NAME pushes the grant columns one place past those of kTablePrivileges: GRANTEE is 6 and
// PRIVILEGE 7.
constexpr CatalogColumn kColumnPrivileges[] = {
    {"TABLE_CAT", kText, true}, {"TABLE_SCHEM", kText, true}, {"TABLE_NAME", kText, false},
    {"COLUMN_NAME", kText, false}, {"GRANTOR", kText, true}, {"GRANTEE", kText, false},
    {"PRIVILEGE", kText, false}, {"IS_GRANTABLE", kText, true}};
// clang-format on

template <size_t N> constexpr CatalogColumns Of(const CatalogColumn (&columns)[N]) {
    // Taking the array by reference lets N be deduced, so the count cannot drift from the array.
    // The arrays have static storage, so the result stays valid for the whole run.
    return {columns, N};
}

// The query being written: its text, and its parameters in the order of
// their placeholders.
struct Builder {
    // Decides how Param spells placeholders, so it must be the source the text was written for.
    Source source;
    // While conditions are being added this has to end inside a WHERE clause, because AddLike
    // appends text that begins with AND.
    std::string sql;
    // The value at index i belongs to placeholder i + 1. Entries are only ever appended; removing
    // or reordering one would renumber placeholders already in the text.
    std::vector<std::string> params;
};

// The placeholder of a new parameter holding `value`.
std::string Param(Builder &query, std::string value) {
    // The value is stored first, so the new size is its 1-based number: the second parameter
    // becomes $2 on PostgreSQL and ?2 on SQLite. The value itself never enters the SQL text. The
    // caller must put the returned placeholder into the query.
    query.params.push_back(std::move(value));
    const std::string number = std::to_string(query.params.size());
    return (query.source == Source::Postgres ? "$" : "?") + number;
}

// Spells ODBC's integer constants as SQL literals inside the query texts.
std::string Number(long value) {
    return std::to_string(value);
}

// A condition that `column` matches `like`.  A catalog or schema column is
// NULL on SQLite, which has neither, and matches as an empty text: an
// argument of "" or "%" keeps its rows, any other drops them.
void AddLike(Builder &query, const char *column, const std::string &like) {
    // For TABLE_NAME as the first parameter on PostgreSQL this adds: AND coalesce("TABLE_NAME",
    // '') LIKE $1 ESCAPE '\'. The column name goes into the text as it is, so pass a literal alias
    // of the query, not caller input. LIKE respects case on PostgreSQL, while SQLite's ignores it
    // for ASCII letters by default.
    query.sql += " AND coalesce(\"";
    query.sql += column;
    query.sql += "\", '') LIKE " + Param(query, like) + " ESCAPE '\\'";
}

// A pattern value argument: absent matches everything.
void MatchPattern(Builder &query, const char *column, const CatalogArg &arg, bool metadataId) {
    // An absent argument adds neither text nor parameter, which is why placeholder numbers depend
    // on which arguments were given.
    if (!arg) {
        return;
    }
    // With metadataId set the argument is an identifier: % and _ lose their wildcard meaning and
    // are matched literally. Otherwise they stay wildcards and a backslash escapes them.
    AddLike(query, column,
            metadataId ? LikeFromName(IdentifierName(*arg)) : LikeFromSearchPattern(*arg));
}

// An ordinary argument: matched as written (or as an identifier);
// absent matches everything.
void MatchName(Builder &query, const char *column, const CatalogArg &arg, bool metadataId) {
    // Unlike in MatchPattern, wildcards are escaped in both modes: a table argument of "%" finds a
    // table named % and not every table. An argument that is present but empty adds a condition
    // that matches only an empty or NULL column.
    if (!arg) {
        return;
    }
    AddLike(query, column, LikeFromName(metadataId ? IdentifierName(*arg) : *arg));
}

// An empty result with the function's columns (what SQLite has no notion of:
// privileges, procedures).
CatalogQuery Empty(CatalogFunction function) {
    // Builds, for example, SELECT NULL AS "A", NULL AS "B" WHERE 1 = 0. The names come from the
    // function's own column array, so the shape follows any change made there. CatalogColumnsOf
    // only reads the table of planners, so a planner may call this without recursing.
    const CatalogColumns columns = CatalogColumnsOf(function);
    std::string sql = "SELECT ";
    for (size_t i = 0; i < columns.count; ++i) {
        sql += i == 0 ? "" : ", ";
        sql += "NULL AS \"" + std::string(columns.columns[i].name) + "\"";
    }
    // No type key columns are selected here, hence the 0, even for functions whose ordinary
    // queries have some.
    return {sql + " WHERE 1 = 0", {}, 0};
}

// `typeKeys` is the number of trailing columns past the function's ODBC columns that identify a
// data type: three on PostgreSQL (TYPE_OID, TYPE_MOD, TYPE_OTHER_NAME), one on SQLite
// (TYPE_DECLARED), none where no type is described. Numbers in `orderBy` are 1-based positions in
// the SELECT list. The text and parameters are moved out, so the Builder must not be used
// afterwards.
CatalogQuery Finish(Builder &query, const std::string &orderBy, size_t typeKeys = 0) {
    query.sql += " ORDER BY " + orderBy;
    return {std::move(query.sql), std::move(query.params), typeKeys};
}

// --- SQLTables -----------------------------------------------------------

// The table types asked for, upper case, without quotes or blanks, joined
// by commas; empty for every type (no list, or % in it).
std::string TableTypeList(const CatalogArg &arg) {
    if (!arg) {
        return "";
    }
    std::string list;
    std::string type;
    // The added comma ends the last type too, so the loop needs no second copy of the flush below.
    // 'TABLE','view' becomes TABLE,VIEW.
    const std::string text = *arg + ",";
    for (const char c : text) {
        if (c == ',') {
            // A % standing as an element of its own lifts the filter, whatever else was listed
            // before it.
            if (type == "%") {
                return "";
            }
            // Elements with nothing in them are passed over, so an empty argument or one of bare
            // commas gives an empty list, which Tables takes as no filter.
            if (!type.empty()) {
                list += (list.empty() ? "" : ",") + type;
            }
            type.clear();
        } else if (c != '\'' && c != ' ') {
            // The cast to unsigned char is needed because toupper is undefined for negative
            // values, which a plain char may hold for non-ASCII bytes.
            type += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
    }
    return list;
}

// The inner SELECT computes the columns and the outer one exists so that conditions can name them:
// a WHERE cannot see the aliases of its own SELECT list. The CASE tests the temporary schema
// first, so a temporary view is LOCAL TEMPORARY and not VIEW. TOAST schemas are left out, and of
// the temporary schemas only the session's own is kept. The closing WHERE true gives the appended
// ANDs something to follow.
const char *const kPgTables =
    "SELECT * FROM (SELECT current_database()::text AS \"TABLE_CAT\", n.nspname::text AS "
    "\"TABLE_SCHEM\", c.relname::text AS \"TABLE_NAME\", CASE WHEN n.nspname ~ '^pg_temp_' "
    "THEN 'LOCAL TEMPORARY' WHEN n.nspname IN ('pg_catalog', 'information_schema') THEN CASE "
    "WHEN c.relkind IN ('v', 'm') THEN 'SYSTEM VIEW' ELSE 'SYSTEM TABLE' END WHEN c.relkind IN "
    "('v', 'm') THEN 'VIEW' WHEN c.relkind = 'f' THEN 'FOREIGN TABLE' ELSE 'TABLE' END AS "
    "\"TABLE_TYPE\", obj_description(c.oid, 'pg_class')::text AS \"REMARKS\" FROM "
    "pg_catalog.pg_class AS c JOIN pg_catalog.pg_namespace AS n ON n.oid = c.relnamespace "
    "WHERE c.relkind IN ('r', 'p', 'v', 'm', 'f') AND n.nspname !~ '^pg_toast' AND "
    "(n.nspname !~ '^pg_temp_' OR n.oid = pg_my_temp_schema())) AS t WHERE true";
// Temporary tables and views live in sqlite_temp_master, so they come from a second SELECT, whose
// columns line up with the first by position. The underscore in the sqlite_ prefix is escaped
// because LIKE would otherwise accept any character there.
const char *const kSqliteTables =
    "SELECT * FROM (SELECT NULL AS \"TABLE_CAT\", NULL AS \"TABLE_SCHEM\", name AS "
    "\"TABLE_NAME\", CASE WHEN type = 'view' THEN 'VIEW' WHEN name LIKE 'sqlite\\_%' ESCAPE '\\' "
    "THEN 'SYSTEM TABLE' ELSE 'TABLE' END AS \"TABLE_TYPE\", NULL AS \"REMARKS\" FROM "
    "sqlite_master WHERE type IN ('table', 'view') UNION ALL SELECT NULL, NULL, name, 'LOCAL "
    "TEMPORARY', NULL FROM sqlite_temp_master WHERE type IN ('table', 'view')) WHERE 1";

// The enumerations SQLTables makes of its special arguments: the catalogs,
// the schemas or the table types alone.
bool IsEmpty(const CatalogArg &arg) {
    // Present and empty; an absent argument is not empty. SQLTables gives the two different
    // meanings: absent means no restriction, empty helps to ask for an enumeration.
    return arg && arg->empty();
}
// Present and exactly "%"; a longer pattern such as "%%" does not count.
bool IsAll(const CatalogArg &arg) {
    return arg && *arg == "%";
}

// Call this only when IsEnumeration holds: catalogs and schemas are tested for, and whatever
// remains is answered with the table types.
CatalogQuery Enumeration(Source source, const CatalogRequest &r) {
    const bool pg = source == Source::Postgres;
    // A PostgreSQL connection sees one database, so the list of catalogs is a single row. The
    // NULLs are cast to give the unused columns a definite type.
    if (IsAll(r.catalog) && IsEmpty(r.schema) && IsEmpty(r.table)) {
        return pg ? CatalogQuery{"SELECT current_database()::text AS \"TABLE_CAT\", NULL::text AS "
                                 "\"TABLE_SCHEM\", NULL::text AS \"TABLE_NAME\", NULL::text AS "
                                 "\"TABLE_TYPE\", NULL::text AS \"REMARKS\"",
                                 {},
                                 0}
                  : Empty(CatalogFunction::Tables);
    }
    // SQLite gets an empty result here as it does for catalogs. On PostgreSQL the TOAST and
    // temporary schemas are left out, the session's own included.
    if (IsAll(r.schema) && IsEmpty(r.catalog) && IsEmpty(r.table)) {
        return pg ? CatalogQuery{"SELECT NULL::text AS \"TABLE_CAT\", nspname::text AS "
                                 "\"TABLE_SCHEM\", NULL::text AS \"TABLE_NAME\", NULL::text AS "
                                 "\"TABLE_TYPE\", NULL::text AS \"REMARKS\" FROM "
                                 "pg_catalog.pg_namespace WHERE nspname !~ '^pg_(toast|temp_)' "
                                 "ORDER BY 2",
                                 {},
                                 0}
                  : Empty(CatalogFunction::Tables);
    }
    // These must be the same names that the CASE expressions in kPgTables and kSqliteTables
    // produce. A type added there has to be added here as well, or applications will see rows of a
    // type that was never announced.
    const char *const types = pg ? "('TABLE'), ('VIEW'), ('SYSTEM TABLE'), ('SYSTEM VIEW'), "
                                   "('LOCAL TEMPORARY'), ('FOREIGN TABLE')"
                                 : "('TABLE'), ('VIEW'), ('SYSTEM TABLE'), ('LOCAL TEMPORARY')";
    // Both sources name a VALUES list's column column1.
    return {std::string("SELECT NULL AS \"TABLE_CAT\", NULL AS \"TABLE_SCHEM\", NULL AS "
                        "\"TABLE_NAME\", column1 AS \"TABLE_TYPE\", NULL AS \"REMARKS\" FROM "
                        "(VALUES ") +
                types + ") AS t ORDER BY 4",
            {},
            0};
}

// The first two tests repeat those in Enumeration and must change together with them; the third is
// what its final branch relies on. Catalog "%" with empty schema and table asks for catalogs,
// whereas an absent schema in the same request makes it an ordinary search.
bool IsEnumeration(const CatalogRequest &r) {
    return (IsAll(r.catalog) && IsEmpty(r.schema) && IsEmpty(r.table)) ||
           (IsAll(r.schema) && IsEmpty(r.catalog) && IsEmpty(r.table)) ||
           (IsAll(r.tableTypes) && IsEmpty(r.catalog) && IsEmpty(r.schema) && IsEmpty(r.table));
}

// Enumerations are split off first, since the same arguments read as patterns would look for
// tables with an empty name.
CatalogQuery Tables(Source source, const CatalogRequest &r) {
    if (IsEnumeration(r)) {
        return Enumeration(source, r);
    }
    Builder query{source, source == Source::Postgres ? kPgTables : kSqliteTables, {}};
    MatchPattern(query, "TABLE_CAT", r.catalog, r.metadataId);
    MatchPattern(query, "TABLE_SCHEM", r.schema, r.metadataId);
    MatchPattern(query, "TABLE_NAME", r.table, r.metadataId);
    // The list travels as one parameter and is taken apart in SQL, so its length does not change
    // the text. Its placeholder follows those of the patterns present: with only a table name
    // given it is number 2. On SQLite, commas are put round both sides to match whole elements:
    // ',VIEW,' is found at position 7 of ',TABLE,VIEW,'.
    const std::string types = TableTypeList(r.tableTypes);
    if (!types.empty()) {
        const std::string list = Param(query, types);
        query.sql +=
            source == Source::Postgres
                ? " AND \"TABLE_TYPE\" = ANY (string_to_array(" + list + ", ','))"
                : " AND instr(',' || " + list + " || ',', ',' || \"TABLE_TYPE\" || ',') > 0";
    }
    // Sorted by type, then catalog, schema and name.
    return Finish(query, "4, 1, 2, 3");
}

// --- SQLColumns ----------------------------------------------------------

// A column's type as the driver describes it: a domain by its base type.
const char *const kPgTypeKeys =
    "CASE WHEN ty.typtype = 'd' THEN ty.typbasetype ELSE ty.oid END::bigint AS \"TYPE_OID\", "
    "CASE WHEN ty.typtype = 'd' THEN ty.typtypmod ELSE a.atttypmod END::integer AS "
    "\"TYPE_MOD\", CASE WHEN ty.typtype = 'd' THEN bt.typname ELSE ty.typname END::text AS "
    "\"TYPE_OTHER_NAME\"";
// Goes with kPgTypeKeys and needs pg_attribute joined as `a`. An ordinary type has typbasetype 0,
// which matches no row, so the second join must be a LEFT JOIN or every column that is not of a
// domain type would vanish.
const char *const kPgTypeJoin =
    " JOIN pg_catalog.pg_type AS ty ON ty.oid = a.atttypid LEFT JOIN pg_catalog.pg_type AS bt "
    "ON bt.oid = ty.typbasetype";
// Placeholders for what TypeColumnsFor works out: they keep the six columns from DATA_TYPE to
// NUM_PREC_RADIX at the positions TypeSlotsOf names. The casts give PostgreSQL's result columns
// their proper types.
const char *const kTypeNulls =
    "NULL::smallint AS \"DATA_TYPE\", NULL::text AS \"TYPE_NAME\", NULL::integer AS "
    "\"COLUMN_SIZE\", NULL::integer AS \"BUFFER_LENGTH\", NULL::smallint AS \"DECIMAL_DIGITS\", "
    "NULL::smallint AS \"NUM_PREC_RADIX\"";
// The other three type columns, kept apart because NULLABLE, REMARKS and COLUMN_DEF stand between
// the two groups.
const char *const kTypeNullsTail =
    "NULL::smallint AS \"SQL_DATA_TYPE\", NULL::smallint AS \"SQL_DATETIME_SUB\", "
    "NULL::integer AS \"CHAR_OCTET_LENGTH\"";

// SQLite takes no casts of this form: the same NULLs, untyped.
std::string Untyped(const char *columns) {
    std::string text = columns;
    // Only these casts are removed; a new kind of cast in kTypeNulls or kTypeNullsTail has to be
    // added to this list.
    for (const char *cast : {"::smallint", "::integer", "::text"}) {
        const std::string needle = cast;
        // The search resumes at the same index because erasing has moved the rest of the text
        // there: "NULL::smallint AS" becomes "NULL AS".
        for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at)) {
            text.erase(at, needle.size());
        }
    }
    return text;
}

// Both branches must select the eighteen columns of kColumns in order and then the type keys, so
// that the shared filters, sort and slots fit either source.
CatalogQuery Columns(Source source, const CatalogRequest &r) {
    Builder query{source, "", {}};
    if (source == Source::Postgres) {
        // System columns have attnum below 1, and a dropped column keeps its row in pg_attribute,
        // so both need excluding. Defaults are joined with a LEFT JOIN because most columns may
        // have none. NULLABLE 0 and 1 are ODBC's SQL_NO_NULLS and SQL_NULLABLE.
        query.sql = std::string("SELECT * FROM (SELECT current_database()::text AS \"TABLE_CAT\", "
                                "n.nspname::text AS \"TABLE_SCHEM\", c.relname::text AS "
                                "\"TABLE_NAME\", a.attname::text AS \"COLUMN_NAME\", ") +
                    kTypeNulls +
                    ", CASE WHEN a.attnotnull THEN 0 ELSE 1 END::smallint AS \"NULLABLE\", "
                    "col_description(c.oid, a.attnum)::text AS \"REMARKS\", pg_get_expr(d.adbin, "
                    "d.adrelid)::text AS \"COLUMN_DEF\", " +
                    kTypeNullsTail +
                    ", a.attnum::integer AS \"ORDINAL_POSITION\", CASE WHEN a.attnotnull THEN "
                    "'NO' ELSE 'YES' END AS \"IS_NULLABLE\", " +
                    kPgTypeKeys +
                    " FROM pg_catalog.pg_attribute AS a JOIN pg_catalog.pg_class AS c ON c.oid = "
                    "a.attrelid JOIN pg_catalog.pg_namespace AS n ON n.oid = c.relnamespace" +
                    kPgTypeJoin +
                    " LEFT JOIN pg_catalog.pg_attrdef AS d ON d.adrelid = a.attrelid AND d.adnum "
                    "= a.attnum WHERE a.attnum > 0 AND NOT a.attisdropped AND c.relkind IN ('r', "
                    "'p', 'v', 'm', 'f')) AS t WHERE true";
    } else {
        query.sql = "SELECT * FROM (SELECT NULL AS \"TABLE_CAT\", NULL AS \"TABLE_SCHEM\", m.name "
                    "AS \"TABLE_NAME\", p.name AS \"COLUMN_NAME\", " +
                    Untyped(kTypeNulls) +
                    ", CASE WHEN p.\"notnull\" THEN 0 ELSE 1 END AS \"NULLABLE\", NULL AS "
                    "\"REMARKS\", p.dflt_value AS \"COLUMN_DEF\", " +
                    Untyped(kTypeNullsTail) +
                    ", p.cid + 1 AS \"ORDINAL_POSITION\", CASE WHEN p.\"notnull\" THEN 'NO' ELSE "
                    "'YES' END AS \"IS_NULLABLE\", p.type AS \"TYPE_DECLARED\" FROM sqlite_master "
                    "AS m JOIN pragma_table_info(m.name) AS p WHERE m.type IN ('table', 'view')) "
                    "WHERE 1";
    }
    MatchPattern(query, "TABLE_CAT", r.catalog, r.metadataId);
    MatchPattern(query, "TABLE_SCHEM", r.schema, r.metadataId);
    MatchPattern(query, "TABLE_NAME", r.table, r.metadataId);
    MatchPattern(query, "COLUMN_NAME", r.column, r.metadataId);
    // Position 17 is ORDINAL_POSITION. The 3 and 1 must equal the number of columns placed after
    // IS_NULLABLE in the two branches above.
    return Finish(query, "1, 2, 3, 17", source == Source::Postgres ? 3 : 1);
}

// --- SQLPrimaryKeys ------------------------------------------------------

CatalogQuery PrimaryKeys(Source source, const CatalogRequest &r) {
    // KEY_SEQ is the place in the key, not in the table. For a table (a, b) with PRIMARY KEY (b,
    // a), b gets 1 and a gets 2. PostgreSQL keeps the key's columns as an array and WITH
    // ORDINALITY numbers its elements from 1.
    Builder query{source, "", {}};
    if (source == Source::Postgres) {
        query.sql = "SELECT * FROM (SELECT current_database()::text AS \"TABLE_CAT\", "
                    "n.nspname::text AS \"TABLE_SCHEM\", c.relname::text AS \"TABLE_NAME\", "
                    "a.attname::text AS \"COLUMN_NAME\", k.i::smallint AS \"KEY_SEQ\", "
                    "con.conname::text AS \"PK_NAME\" FROM pg_catalog.pg_constraint AS con JOIN "
                    "pg_catalog.pg_class AS c ON c.oid = con.conrelid JOIN pg_catalog.pg_namespace "
                    "AS n ON n.oid = c.relnamespace CROSS JOIN LATERAL unnest(con.conkey) WITH "
                    "ORDINALITY AS k(attnum, i) JOIN pg_catalog.pg_attribute AS a ON a.attrelid = "
                    "c.oid AND a.attnum = k.attnum WHERE con.contype = 'p') AS t WHERE true";
    } else {
        query.sql = "SELECT * FROM (SELECT NULL AS \"TABLE_CAT\", NULL AS \"TABLE_SCHEM\", m.name "
                    "AS \"TABLE_NAME\", p.name AS \"COLUMN_NAME\", p.pk AS \"KEY_SEQ\", NULL AS "
                    "\"PK_NAME\" FROM sqlite_master AS m JOIN pragma_table_info(m.name) AS p WHERE "
                    "m.type = 'table' AND p.pk > 0) WHERE 1";
    }
    // The arguments of this function are plain names, so MatchName is used and a % in them is an
    // ordinary character.
    MatchName(query, "TABLE_CAT", r.catalog, r.metadataId);
    MatchName(query, "TABLE_SCHEM", r.schema, r.metadataId);
    MatchName(query, "TABLE_NAME", r.table, r.metadataId);
    return Finish(query, "1, 2, 3, 5");
}

// --- SQLForeignKeys ------------------------------------------------------

// A referential action as ODBC numbers it, from PostgreSQL's letter or
// SQLite's words in `column`.
std::string PgRule(const char *column) {
    // NO ACTION is not spelled out: PostgreSQL's letter for it falls to the ELSE. `column` is
    // pasted in as an SQL expression, so pass only fixed text.
    return std::string("CASE ") + column + " WHEN 'c' THEN " + Number(SQL_CASCADE) +
           " WHEN 'r' THEN " + Number(SQL_RESTRICT) + " WHEN 'n' THEN " + Number(SQL_SET_NULL) +
           " WHEN 'd' THEN " + Number(SQL_SET_DEFAULT) + " ELSE " + Number(SQL_NO_ACTION) +
           " END::smallint";
}
std::string SqliteRule(const char *column) {
    // The same mapping as PgRule for the words SQLite reports; NO ACTION again falls to the ELSE.
    // No cast is added, as SQLite does not know the :: form.
    return std::string("CASE ") + column + " WHEN 'CASCADE' THEN " + Number(SQL_CASCADE) +
           " WHEN 'RESTRICT' THEN " + Number(SQL_RESTRICT) + " WHEN 'SET NULL' THEN " +
           Number(SQL_SET_NULL) + " WHEN 'SET DEFAULT' THEN " + Number(SQL_SET_DEFAULT) + " ELSE " +
           Number(SQL_NO_ACTION) + " END";
}

std::string PgForeignKeys() {
    // Unnesting conkey and confkey together pairs each referencing column with its referenced one
    // and numbers the pairs from 1. PK_NAME is found through the index the foreign key depends on,
    // conindid. The test on contype is needed because a self-referencing foreign key has the same
    // table and index. The LEFT JOIN keeps keys that rest on a unique index without a constraint;
    // their PK_NAME is NULL. Deferred is tested before merely deferrable, since the second
    // condition covers both.
    return "SELECT * FROM (SELECT current_database()::text AS \"PKTABLE_CAT\", pn.nspname::text "
           "AS \"PKTABLE_SCHEM\", pc.relname::text AS \"PKTABLE_NAME\", pa.attname::text AS "
           "\"PKCOLUMN_NAME\", current_database()::text AS \"FKTABLE_CAT\", fn.nspname::text AS "
           "\"FKTABLE_SCHEM\", fc.relname::text AS \"FKTABLE_NAME\", fa.attname::text AS "
           "\"FKCOLUMN_NAME\", k.i::smallint AS \"KEY_SEQ\", " +
           PgRule("con.confupdtype") + " AS \"UPDATE_RULE\", " + PgRule("con.confdeltype") +
           " AS \"DELETE_RULE\", con.conname::text AS \"FK_NAME\", pk.conname::text AS "
           "\"PK_NAME\", CASE WHEN con.condeferrable AND con.condeferred THEN " +
           Number(SQL_INITIALLY_DEFERRED) + " WHEN con.condeferrable THEN " +
           Number(SQL_INITIALLY_IMMEDIATE) + " ELSE " + Number(SQL_NOT_DEFERRABLE) +
           " END::smallint AS \"DEFERRABILITY\" FROM pg_catalog.pg_constraint AS con JOIN "
           "pg_catalog.pg_class AS fc ON fc.oid = con.conrelid JOIN pg_catalog.pg_namespace AS fn "
           "ON fn.oid = fc.relnamespace JOIN pg_catalog.pg_class AS pc ON pc.oid = con.confrelid "
           "JOIN pg_catalog.pg_namespace AS pn ON pn.oid = pc.relnamespace CROSS JOIN LATERAL "
           "unnest(con.conkey, con.confkey) WITH ORDINALITY AS k(fknum, pknum, i) JOIN "
           "pg_catalog.pg_attribute AS fa ON fa.attrelid = fc.oid AND fa.attnum = k.fknum JOIN "
           "pg_catalog.pg_attribute AS pa ON pa.attrelid = pc.oid AND pa.attnum = k.pknum LEFT "
           "JOIN pg_catalog.pg_constraint AS pk ON pk.conrelid = con.confrelid AND pk.conindid = "
           "con.conindid AND pk.contype IN ('p', 'u') WHERE con.contype = 'f') AS t WHERE true";
}

// A key named by its referenced columns (`to`) or, when the clause names
// none, by the referenced table's primary key, column by column.
std::string SqliteForeignKeys() {
    // f.seq counts from 0 while p.pk counts from 1, hence the + 1 in the lookup. For REFERENCES t
    // without columns, seq 0 takes the first column of t's primary key. PKTABLE_NAME is the name
    // as the foreign key's clause gives it.
    return "SELECT * FROM (SELECT NULL AS \"PKTABLE_CAT\", NULL AS \"PKTABLE_SCHEM\", f.\"table\" "
           "AS \"PKTABLE_NAME\", coalesce(f.\"to\", (SELECT p.name FROM "
           "pragma_table_info(f.\"table\") AS p WHERE p.pk = f.seq + 1)) AS \"PKCOLUMN_NAME\", "
           "NULL AS \"FKTABLE_CAT\", NULL AS \"FKTABLE_SCHEM\", m.name AS \"FKTABLE_NAME\", "
           "f.\"from\" AS \"FKCOLUMN_NAME\", f.seq + 1 AS \"KEY_SEQ\", " +
           SqliteRule("f.on_update") + " AS \"UPDATE_RULE\", " + SqliteRule("f.on_delete") +
           R"( AS "DELETE_RULE", NULL AS "FK_NAME", NULL AS "PK_NAME", )" +
           Number(SQL_NOT_DEFERRABLE) +
           " AS \"DEFERRABILITY\" FROM sqlite_master AS m JOIN pragma_foreign_key_list(m.name) AS "
           "f WHERE m.type = 'table') WHERE 1";
}

CatalogQuery ForeignKeys(Source source, const CatalogRequest &r) {
    // With only `table` given, the result is the keys that point at it; with only `fkTable`, the
    // keys it holds; with both, the keys from `fkTable` to `table`. Refusal has already ruled out
    // neither. A catalog or schema whose table is absent is ignored.
    Builder query{source, source == Source::Postgres ? PgForeignKeys() : SqliteForeignKeys(), {}};
    if (r.table) {
        MatchName(query, "PKTABLE_CAT", r.catalog, r.metadataId);
        MatchName(query, "PKTABLE_SCHEM", r.schema, r.metadataId);
        MatchName(query, "PKTABLE_NAME", r.table, r.metadataId);
    }
    if (r.fkTable) {
        MatchName(query, "FKTABLE_CAT", r.fkCatalog, r.metadataId);
        MatchName(query, "FKTABLE_SCHEM", r.fkSchema, r.metadataId);
        MatchName(query, "FKTABLE_NAME", r.fkTable, r.metadataId);
    }
    // The keys that point at a table are listed by the tables that hold
    // them; a table's own keys by the tables they point at.
    return Finish(query, r.fkTable ? "1, 2, 3, 9" : "5, 6, 7, 9");
}

// --- SQLStatistics -------------------------------------------------------

std::string PgStatistics(bool uniqueOnly) {
    // The first SELECT gives one row per table with its size, the second one row per key column of
    // an index. A negative reltuples means the count is not known, and the CASE turns it into
    // NULL. An expression in an index has attnum 0 and finds no attribute, so its text comes from
    // pg_get_indexdef. The array indoption counts from 0, hence k.i - 1, and its lowest bit marks
    // descending order. Columns past indnkeyatts are merely included, not keys. `uniqueOnly`
    // narrows the second SELECT, so the table's row stays.
    return "SELECT * FROM (SELECT current_database()::text AS \"TABLE_CAT\", n.nspname::text AS "
           "\"TABLE_SCHEM\", c.relname::text AS \"TABLE_NAME\", NULL::smallint AS "
           "\"NON_UNIQUE\", NULL::text AS \"INDEX_QUALIFIER\", NULL::text AS \"INDEX_NAME\", " +
           Number(SQL_TABLE_STAT) +
           "::smallint AS \"TYPE\", NULL::smallint AS \"ORDINAL_POSITION\", NULL::text AS "
           "\"COLUMN_NAME\", NULL::text AS \"ASC_OR_DESC\", CASE WHEN c.reltuples >= 0 THEN "
           "c.reltuples::bigint::integer END AS "
           "\"CARDINALITY\", c.relpages::integer AS \"PAGES\", NULL::text AS \"FILTER_CONDITION\" "
           "FROM pg_catalog.pg_class AS c JOIN pg_catalog.pg_namespace AS n ON n.oid = "
           "c.relnamespace WHERE c.relkind IN ('r', 'p', 'm') UNION ALL SELECT "
           "current_database()::text, n.nspname::text, c.relname::text, (NOT "
           "i.indisunique)::integer::smallint, n.nspname::text, ic.relname::text, CASE WHEN "
           "am.amname = 'hash' THEN " +
           Number(SQL_INDEX_HASHED) + " WHEN i.indisclustered THEN " + Number(SQL_INDEX_CLUSTERED) +
           " ELSE " + Number(SQL_INDEX_OTHER) +
           " END::smallint, k.i::smallint, coalesce(a.attname::text, "
           "pg_get_indexdef(i.indexrelid, k.i::integer, true)), CASE WHEN am.amname <> 'btree' "
           "THEN NULL WHEN (i.indoption[(k.i - 1)::integer] & 1) = 1 THEN 'D' ELSE 'A' END, "
           "NULL::integer, "
           "ic.relpages::integer, pg_get_expr(i.indpred, i.indrelid) FROM pg_catalog.pg_index AS "
           "i JOIN pg_catalog.pg_class AS c ON c.oid = i.indrelid JOIN pg_catalog.pg_namespace AS "
           "n ON n.oid = c.relnamespace JOIN pg_catalog.pg_class AS ic ON ic.oid = i.indexrelid "
           "JOIN pg_catalog.pg_am AS am ON am.oid = ic.relam CROSS JOIN LATERAL "
           "unnest(i.indkey::smallint[]) WITH ORDINALITY AS k(attnum, i) LEFT JOIN "
           "pg_catalog.pg_attribute AS a ON a.attrelid = c.oid AND a.attnum = k.attnum WHERE k.i "
           "<= i.indnkeyatts" +
           (uniqueOnly ? " AND i.indisunique" : "") + ") AS t WHERE true";
}

std::string SqliteStatistics(bool uniqueOnly) {
    return "SELECT * FROM (SELECT NULL AS \"TABLE_CAT\", NULL AS \"TABLE_SCHEM\", name AS "
           "\"TABLE_NAME\", NULL AS \"NON_UNIQUE\", NULL AS \"INDEX_QUALIFIER\", NULL AS "
           "\"INDEX_NAME\", " +
           Number(SQL_TABLE_STAT) +
           " AS \"TYPE\", NULL AS \"ORDINAL_POSITION\", NULL AS \"COLUMN_NAME\", NULL AS "
           "\"ASC_OR_DESC\", NULL AS \"CARDINALITY\", NULL AS \"PAGES\", NULL AS "
           "\"FILTER_CONDITION\" FROM sqlite_master WHERE type = 'table' UNION ALL SELECT NULL, "
           "NULL, m.name, NOT l.\"unique\", NULL, l.name, " +
           Number(SQL_INDEX_OTHER) +
           ", x.seqno + 1, x.name, CASE WHEN x.\"desc\" THEN 'D' ELSE 'A' END, NULL, NULL, NULL "
           "FROM sqlite_master AS m JOIN pragma_index_list(m.name) AS l JOIN "
           "pragma_index_xinfo(l.name) AS x WHERE m.type = 'table' AND x.key" +
           (uniqueOnly ? " AND l.\"unique\"" : "") + ") WHERE 1";
}

CatalogQuery Statistics(Source source, const CatalogRequest &r) {
    // Refusal has let through only SQL_INDEX_UNIQUE and SQL_INDEX_ALL, so anything else here means
    // all indexes. The sort below starts with NON_UNIQUE, where 0 comes before 1; PostgreSQL puts
    // NULL last by default and has to be told NULLS FIRST, while SQLite puts it first anyway.
    const bool uniqueOnly = r.unique == SQL_INDEX_UNIQUE;
    Builder query{source,
                  source == Source::Postgres ? PgStatistics(uniqueOnly)
                                             : SqliteStatistics(uniqueOnly),
                  {}};
    MatchName(query, "TABLE_CAT", r.catalog, r.metadataId);
    MatchName(query, "TABLE_SCHEM", r.schema, r.metadataId);
    MatchName(query, "TABLE_NAME", r.table, r.metadataId);
    // The table's own row (NON_UNIQUE NULL) first, then unique indexes.
    return Finish(query,
                  source == Source::Postgres ? "4 NULLS FIRST, 7, 5, 6, 8" : "4, 7, 5, 6, 8");
}

// --- SQLSpecialColumns ---------------------------------------------------

// The best row identifier is the primary key, for the session; the row
// version on PostgreSQL is xmin, which every update changes.  A SQLite
// table without a primary key is identified by its rowid.
CatalogQuery SpecialColumns(Source source, const CatalogRequest &r) {
    // The outer SELECT names its columns instead of using *, because the subquery also carries the
    // table's names and attnum, which serve filtering and sorting and must not reach the result.
    const bool pg = source == Source::Postgres;
    const bool rowVersion = r.identifierType == SQL_ROWVER;
    // SQLite has no column that changes with every update, so the answer has the right columns and
    // no rows.
    if (rowVersion && !pg) {
        return Empty(CatalogFunction::SpecialColumns);
    }
    Builder query{source, "", {}};
    const std::string notPseudo = Number(SQL_PC_NOT_PSEUDO);
    const std::string pseudo = Number(SQL_PC_PSEUDO);
    if (pg) {
        // The scope applies to a row identifier; for the row version it is NULL.
        const std::string scope =
            rowVersion ? "NULL::smallint" : Number(SQL_SCOPE_SESSION) + "::smallint";
        // The cast makes ANY read the subquery as one array; without it ANY would compare attnum
        // with rows that are arrays. A table without a primary key gives a NULL array, which
        // matches nothing, so the result is empty.
        const std::string which =
            rowVersion ? "a.attname = 'xmin'"
                       : "a.attnum = ANY ((SELECT con.conkey FROM pg_catalog.pg_constraint AS "
                         "con WHERE con.conrelid = c.oid AND con.contype = 'p')::smallint[])";
        // There is no attnum > 0 condition as in Columns, because xmin is a system column with a
        // negative number and would be lost. It is reported as a pseudo column, the primary key's
        // columns as ordinary ones.
        query.sql =
            "SELECT \"SCOPE\", \"COLUMN_NAME\", \"DATA_TYPE\", \"TYPE_NAME\", "
            "\"COLUMN_SIZE\", \"BUFFER_LENGTH\", \"DECIMAL_DIGITS\", \"PSEUDO_COLUMN\", "
            "\"TYPE_OID\", \"TYPE_MOD\", \"TYPE_OTHER_NAME\" FROM (SELECT " +
            scope +
            " AS \"SCOPE\", a.attname::text AS \"COLUMN_NAME\", NULL::smallint AS "
            "\"DATA_TYPE\", NULL::text AS \"TYPE_NAME\", NULL::integer AS "
            "\"COLUMN_SIZE\", NULL::integer AS \"BUFFER_LENGTH\", NULL::smallint AS "
            "\"DECIMAL_DIGITS\", " +
            (rowVersion ? pseudo : notPseudo) + "::smallint AS \"PSEUDO_COLUMN\", " + kPgTypeKeys +
            ", current_database()::text AS \"TABLE_CAT\", n.nspname::text AS "
            "\"TABLE_SCHEM\", c.relname::text AS \"TABLE_NAME\", a.attnum FROM "
            "pg_catalog.pg_attribute AS a JOIN pg_catalog.pg_class AS c ON c.oid = "
            "a.attrelid JOIN pg_catalog.pg_namespace AS n ON n.oid = c.relnamespace" +
            kPgTypeJoin + " WHERE c.relkind IN ('r', 'p') AND " + which + ") AS t WHERE true";
    } else {
        const std::string scope = Number(SQL_SCOPE_SESSION);
        // The two halves exclude each other: key columns where p.pk is above 0, or a single rowid
        // line where no such column exists. The second half has no aliases and lines up by
        // position, so a column added to one must be added to the other. `attnum` is the place in
        // the key, 0 for rowid.
        query.sql = "SELECT \"SCOPE\", \"COLUMN_NAME\", \"DATA_TYPE\", \"TYPE_NAME\", "
                    "\"COLUMN_SIZE\", \"BUFFER_LENGTH\", \"DECIMAL_DIGITS\", \"PSEUDO_COLUMN\", "
                    "\"TYPE_DECLARED\" FROM (SELECT " +
                    scope +
                    " AS \"SCOPE\", p.name AS \"COLUMN_NAME\", NULL AS \"DATA_TYPE\", NULL AS "
                    "\"TYPE_NAME\", NULL AS \"COLUMN_SIZE\", NULL AS \"BUFFER_LENGTH\", NULL AS "
                    "\"DECIMAL_DIGITS\", " +
                    notPseudo +
                    " AS \"PSEUDO_COLUMN\", p.type AS \"TYPE_DECLARED\", NULL AS \"TABLE_CAT\", "
                    "NULL AS \"TABLE_SCHEM\", m.name AS \"TABLE_NAME\", p.pk AS attnum FROM "
                    "sqlite_master AS m JOIN pragma_table_info(m.name) AS p WHERE m.type = "
                    "'table' AND p.pk > 0 UNION ALL SELECT " +
                    scope + ", 'rowid', NULL, NULL, NULL, NULL, NULL, " + pseudo +
                    ", 'INTEGER', NULL, NULL, m.name, 0 FROM sqlite_master AS m WHERE m.type = "
                    "'table' AND NOT EXISTS (SELECT 1 FROM pragma_table_info(m.name) AS p WHERE "
                    "p.pk > 0) AND m.sql NOT LIKE '%WITHOUT ROWID%') WHERE 1";
    }
    // Every key column is NOT NULL, and the session's scope covers the
    // narrower ones asked for: neither option drops a row.
    MatchName(query, "TABLE_CAT", r.catalog, r.metadataId);
    MatchName(query, "TABLE_SCHEM", r.schema, r.metadataId);
    MatchName(query, "TABLE_NAME", r.table, r.metadataId);
    // Sorting by a column that is not selected is possible because the subquery exposes it. On
    // PostgreSQL it is the column's place in the table, on SQLite its place in the key.
    return Finish(query, "attnum", pg ? 3 : 1);
}

// --- SQLProcedures and SQLProcedureColumns -------------------------------

CatalogQuery Procedures(Source source, const CatalogRequest &r) {
    if (source == Source::Sqlite) {
        return Empty(CatalogFunction::Procedures);
    }
    // Restricting prokind to f and p leaves out aggregates and window functions. Overloads of a
    // name give one row each. The three counts stay NULL.
    Builder query{source,
                  "SELECT * FROM (SELECT current_database()::text AS \"PROCEDURE_CAT\", "
                  "n.nspname::text AS \"PROCEDURE_SCHEM\", p.proname::text AS "
                  "\"PROCEDURE_NAME\", NULL::integer AS \"NUM_INPUT_PARAMS\", NULL::integer AS "
                  "\"NUM_OUTPUT_PARAMS\", NULL::integer AS \"NUM_RESULT_SETS\", "
                  "obj_description(p.oid, 'pg_proc')::text AS \"REMARKS\", CASE WHEN p.prokind = "
                  "'p' THEN " +
                      Number(SQL_PT_PROCEDURE) + " ELSE " + Number(SQL_PT_FUNCTION) +
                      " END::smallint AS \"PROCEDURE_TYPE\" FROM pg_catalog.pg_proc AS p JOIN "
                      "pg_catalog.pg_namespace AS n ON n.oid = p.pronamespace WHERE p.prokind IN "
                      "('f', 'p')) AS t WHERE true",
                  {}};
    // The procedure's name has its own field in the request; `table` is not read here.
    MatchPattern(query, "PROCEDURE_CAT", r.catalog, r.metadataId);
    MatchPattern(query, "PROCEDURE_SCHEM", r.schema, r.metadataId);
    MatchPattern(query, "PROCEDURE_NAME", r.procedure, r.metadataId);
    return Finish(query, "1, 2, 3");
}

// A parameter's kind from its mode in proargmodes (i, o, b, v, t; absent:
// every parameter is an input).
std::string PgParamKind() {
    // Needs `p` for pg_proc and `k` for the numbered arguments. When the modes array is NULL its
    // element is NULL too, and coalesce makes it an input. Modes i and v both fall to the ELSE,
    // and t, a column of RETURNS TABLE, becomes a result column.
    return "CASE coalesce(p.proargmodes[k.i::integer], 'i') WHEN 'o' THEN " +
           Number(SQL_PARAM_OUTPUT) + " WHEN 'b' THEN " + Number(SQL_PARAM_INPUT_OUTPUT) +
           " WHEN 't' THEN " + Number(SQL_RESULT_COL) + " ELSE " + Number(SQL_PARAM_INPUT) +
           " END::smallint";
}

CatalogQuery ProcedureColumns(Source source, const CatalogRequest &r) {
    if (source == Source::Sqlite) {
        return Empty(CatalogFunction::ProcedureColumns);
    }
    // The next four texts are used in both halves of the UNION ALL, which keeps their columns
    // aligned; only name, kind and position differ between the halves.
    const std::string head = "current_database()::text AS \"PROCEDURE_CAT\", n.nspname::text AS "
                             "\"PROCEDURE_SCHEM\", p.proname::text AS \"PROCEDURE_NAME\", ";
    // The columns from DATA_TYPE to CHAR_OCTET_LENGTH. Nullability is given as unknown for
    // parameters and return values alike.
    const std::string middle =
        std::string(", ") + kTypeNulls + ", " + Number(SQL_NULLABLE_UNKNOWN) +
        R"(::smallint AS "NULLABLE", NULL::text AS "REMARKS", NULL::text AS "COLUMN_DEF", )" +
        kTypeNullsTail + ", ";
    // Ends in the same three key columns as kPgTypeKeys. The modifier is -1, PostgreSQL's value
    // for none, because an argument's declared length or precision is not kept.
    const std::string keys = ", ''::text AS \"IS_NULLABLE\", ty.oid::bigint AS \"TYPE_OID\", "
                             "-1 AS \"TYPE_MOD\", ty.typname::text AS \"TYPE_OTHER_NAME\"";
    const std::string from =
        " FROM pg_catalog.pg_proc AS p JOIN pg_catalog.pg_namespace AS n ON n.oid = "
        "p.pronamespace";
    // The parameters, then a function's return value (when it has no
    // output parameters) at position 0.
    Builder query{source,
                  "SELECT * FROM (SELECT " + head +
                      "coalesce(p.proargnames[k.i::integer], '')::text AS \"COLUMN_NAME\", " +
                      PgParamKind() + " AS \"COLUMN_TYPE\"" + middle +
                      "k.i::integer AS \"ORDINAL_POSITION\"" + keys + from +
                      " CROSS JOIN LATERAL unnest(coalesce(p.proallargtypes, "
                      "p.proargtypes::oid[])) WITH ORDINALITY AS k(type, i) JOIN "
                      "pg_catalog.pg_type AS ty ON ty.oid = k.type WHERE p.prokind IN ('f', 'p') "
                      "UNION ALL SELECT " +
                      head + "''::text, " + Number(SQL_RETURN_VALUE) + "::smallint" + middle + "0" +
                      keys + from +
                      " JOIN pg_catalog.pg_type AS ty ON ty.oid = p.prorettype WHERE p.prokind = "
                      "'f' AND p.proallargtypes IS NULL AND p.prorettype <> "
                      "'pg_catalog.void'::regtype) AS t WHERE true",
                  {}};
    // proallargtypes is NULL when there are only inputs, in which case proargtypes holds them;
    // that is also the sign that a return value row is due. Functions returning void get none.
    MatchPattern(query, "PROCEDURE_CAT", r.catalog, r.metadataId);
    MatchPattern(query, "PROCEDURE_SCHEM", r.schema, r.metadataId);
    MatchPattern(query, "PROCEDURE_NAME", r.procedure, r.metadataId);
    MatchPattern(query, "COLUMN_NAME", r.column, r.metadataId);
    // Column 5 is COLUMN_TYPE and 18 ORDINAL_POSITION. By ODBC's numbering inputs come first and
    // the return value last, although its position is 0.
    return Finish(query, "1, 2, 3, 5, 18", 3);
}

// --- SQLTablePrivileges and SQLColumnPrivileges --------------------------

// The privileges of an ACL (the owner's defaults when it has none), by
// grantor and grantee's names; grantee 0 is PUBLIC.
const char *const kPgGrants =
    "pg_get_userbyid(g.grantor)::text AS \"GRANTOR\", CASE WHEN g.grantee = 0 THEN 'PUBLIC' "
    "ELSE pg_get_userbyid(g.grantee)::text END AS \"GRANTEE\", g.privilege_type::text AS "
    "\"PRIVILEGE\", CASE WHEN g.is_grantable THEN 'YES' ELSE 'NO' END AS \"IS_GRANTABLE\"";

CatalogQuery TablePrivileges(Source source, const CatalogRequest &r) {
    if (source == Source::Sqlite) {
        return Empty(CatalogFunction::TablePrivileges);
    }
    // A NULL relacl means the defaults apply, not that nobody has rights. Without acldefault, a
    // table on which nothing was ever granted would show no privileges, not even its owner's.
    // aclexplode gives one row for each grantor, grantee and privilege.
    Builder query{source,
                  std::string("SELECT * FROM (SELECT current_database()::text AS \"TABLE_CAT\", "
                              "n.nspname::text AS \"TABLE_SCHEM\", c.relname::text AS "
                              "\"TABLE_NAME\", ") +
                      kPgGrants +
                      " FROM pg_catalog.pg_class AS c JOIN pg_catalog.pg_namespace AS n ON n.oid "
                      "= c.relnamespace CROSS JOIN LATERAL aclexplode(coalesce(c.relacl, "
                      "acldefault('r', c.relowner))) AS g WHERE c.relkind IN ('r', 'p', 'v', 'm', "
                      "'f')) AS t WHERE true",
                  {}};
    MatchPattern(query, "TABLE_CAT", r.catalog, r.metadataId);
    MatchPattern(query, "TABLE_SCHEM", r.schema, r.metadataId);
    MatchPattern(query, "TABLE_NAME", r.table, r.metadataId);
    // Within a table, rows are sorted by privilege and then by grantee.
    return Finish(query, "1, 2, 3, 6, 5");
}

// A column's privileges: those granted on the column itself and those of
// its table that reach columns.
CatalogQuery ColumnPrivileges(Source source, const CatalogRequest &r) {
    if (source == Source::Sqlite) {
        return Empty(CatalogFunction::ColumnPrivileges);
    }
    // The table's ACL and the column's are joined into one array before being exploded; a column
    // without grants adds an empty one. DISTINCT is needed because the same grant may exist at
    // both levels. The four privileges listed are those that apply to columns, so DELETE or
    // TRUNCATE on the table does not show up here.
    Builder query{source,
                  std::string("SELECT DISTINCT * FROM (SELECT current_database()::text AS "
                              "\"TABLE_CAT\", n.nspname::text AS \"TABLE_SCHEM\", c.relname::text "
                              "AS \"TABLE_NAME\", a.attname::text AS \"COLUMN_NAME\", ") +
                      kPgGrants +
                      " FROM pg_catalog.pg_attribute AS a JOIN pg_catalog.pg_class AS c ON c.oid "
                      "= a.attrelid JOIN pg_catalog.pg_namespace AS n ON n.oid = c.relnamespace "
                      "CROSS JOIN LATERAL aclexplode(coalesce(c.relacl, acldefault('r', "
                      "c.relowner)) || coalesce(a.attacl, '{}')) AS g WHERE a.attnum > 0 AND NOT "
                      "a.attisdropped AND c.relkind IN ('r', 'p', 'v', 'm', 'f') AND "
                      "g.privilege_type IN ('SELECT', 'INSERT', 'UPDATE', 'REFERENCES')) AS t "
                      "WHERE true",
                  {}};
    MatchName(query, "TABLE_CAT", r.catalog, r.metadataId);
    MatchName(query, "TABLE_SCHEM", r.schema, r.metadataId);
    MatchName(query, "TABLE_NAME", r.table, r.metadataId);
    // Only the column's name is a pattern in this function; the table is an exact name, and
    // Refusal insists on it.
    MatchPattern(query, "COLUMN_NAME", r.column, r.metadataId);
    return Finish(query, "1, 2, 3, 4, 7, 6");
}

// The SQLSTATE of an argument ODBC refuses for the request, or null.
const char *Refusal(const CatalogRequest &r) {
    // Range checks come before the check for a table, so a request wrong in both ways reports the
    // range. HY009 stands for a required argument that is absent; an empty one is accepted and
    // finds nothing. Functions under default search by pattern, where absent means everything.
    switch (r.function) {
    case CatalogFunction::PrimaryKeys:
    case CatalogFunction::ColumnPrivileges:
        return r.table ? nullptr : "HY009";
    case CatalogFunction::ForeignKeys:
        return r.table || r.fkTable ? nullptr : "HY009";
    case CatalogFunction::Statistics:
        if (r.unique != SQL_INDEX_UNIQUE && r.unique != SQL_INDEX_ALL) {
            return "HY100";
        }
        return r.table ? nullptr : "HY009";
    case CatalogFunction::SpecialColumns:
        if (r.identifierType != SQL_BEST_ROWID && r.identifierType != SQL_ROWVER) {
            return "HY097";
        }
        if (r.scope != SQL_SCOPE_CURROW && r.scope != SQL_SCOPE_TRANSACTION &&
            r.scope != SQL_SCOPE_SESSION) {
            return "HY098";
        }
        if (r.nullable != SQL_NO_NULLS && r.nullable != SQL_NULLABLE) {
            return "HY099";
        }
        return r.table ? nullptr : "HY009";
    default:
        return nullptr;
    }
}

// With SQL_ATTR_METADATA_ID every argument but a catalog's is an
// identifier, and an identifier may not be absent: SQLite, which has no
// schemas, needs none named.
bool MissingIdentifier(Source source, const CatalogRequest &r) {
    // Without the attribute absent arguments are left to Refusal alone.
    if (!r.metadataId) {
        return false;
    }
    // Only a PostgreSQL request can lack its schema.
    const bool noSchema = source == Source::Postgres && !r.schema;
    switch (r.function) {
    case CatalogFunction::Columns:
    case CatalogFunction::ColumnPrivileges:
        return noSchema || !r.table || !r.column;
    case CatalogFunction::Procedures:
        return noSchema || !r.procedure;
    case CatalogFunction::ProcedureColumns:
        return noSchema || !r.procedure || !r.column;
    case CatalogFunction::ForeignKeys:
        // A schema is required just for the table it belongs to: a request with only `fkTable`
        // needs only `fkSchema`. That one of the two tables is present was checked by Refusal.
        return source == Source::Postgres && ((r.table && !r.schema) || (r.fkTable && !r.fkSchema));
    default:
        // Covers SQLTables, SQLPrimaryKeys, SQLStatistics, SQLSpecialColumns and
        // SQLTablePrivileges, which take a table but no column.
        return noSchema || !r.table;
    }
}

} // namespace

namespace {

// Each function's columns and the query that makes its rows, in the order
// of CatalogFunction.
struct FunctionEntry {
    CatalogColumns columns;
    // Called only after PlanCatalog's checks; planners rely on them and do not repeat them.
    CatalogQuery (*plan)(Source, const CatalogRequest &);
};
// The enum's value is the index, so entries must stand in the enum's order.
constexpr FunctionEntry kFunctions[] = {
    {Of(kTables), Tables},
    {Of(kColumns), Columns},
    {Of(kPrimaryKeys), PrimaryKeys},
    {Of(kForeignKeys), ForeignKeys},
    {Of(kStatistics), Statistics},
    {Of(kSpecialColumns), SpecialColumns},
    {Of(kProcedures), Procedures},
    {Of(kProcedureColumns), ProcedureColumns},
    {Of(kTablePrivileges), TablePrivileges},
    {Of(kColumnPrivileges), ColumnPrivileges},
};
// This compares the count only. Two entries swapped would still compile, and each function would
// then get the other's columns and query.
static_assert(std::size(kFunctions) == static_cast<size_t>(CatalogFunction::ColumnPrivileges) + 1,
              "one entry for each catalog function");

const FunctionEntry &EntryOf(CatalogFunction function) {
    // There is no range check: the value must be one of the enumerators.
    return kFunctions[static_cast<size_t>(function)];
}

} // namespace

CatalogColumns CatalogColumnsOf(CatalogFunction function) {
    return EntryOf(function).columns;
}

// A null sqlState means the query is ready to run; otherwise it holds the error and the query is
// left at its default. Refusal goes first, so its more specific codes win: SQLStatistics with
// metadataId, a bad `unique` and no table reports HY100, not HY009.
CatalogPlan PlanCatalog(Source source, const CatalogRequest &request) {
    CatalogPlan plan;
    plan.sqlState = Refusal(request);
    if (plan.sqlState == nullptr && MissingIdentifier(source, request)) {
        plan.sqlState = "HY009";
    }
    if (plan.sqlState == nullptr) {
        plan.query = EntryOf(request.function).plan(source, request);
    }
    return plan;
}

namespace {
// The characters with a meaning in LIKE under the ESCAPE '\' that AddLike writes. Both converters
// below depend on that escape character.
bool IsLikeSpecial(char c) {
    return c == '%' || c == '_' || c == '\\';
}
} // namespace

// Wildcards pass through and valid escapes are kept, so a\_b% is unchanged. Any other backslash is
// doubled to mean itself: a\b becomes a\\b. That includes one at the very end, which PostgreSQL
// would otherwise reject as an unfinished escape.
std::string LikeFromSearchPattern(const std::string &pattern) {
    std::string like;
    for (size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        if (c == '\\' && i + 1 < pattern.size() && IsLikeSpecial(pattern[i + 1])) {
            like += '\\';
            // Taking the escaped character here keeps it from being read again: in \\% the two
            // backslashes form a pair and the % remains a wildcard.
            like += pattern[++i];
        } else if (c == '\\') {
            like += "\\\\"; // a lone escape is itself
        } else {
            like += c;
        }
    }
    return like;
}

// The result matches the name and nothing wider: 50%_a becomes 50\%\_a. Backslashes are escaped
// too, so this must not be applied to a text that already has escapes.
std::string LikeFromName(const std::string &name) {
    std::string like;
    for (const char c : name) {
        if (IsLikeSpecial(c)) {
            like += '\\';
        }
        like += c;
    }
    return like;
}

std::string IdentifierName(const std::string &argument) {
    const size_t first = argument.find_first_not_of(' ');
    const size_t last = argument.find_last_not_of(' ');
    // An argument of blanks alone has no first or last character to cut at and becomes the empty
    // name.
    if (first == std::string::npos) {
        return "";
    }
    const std::string text = argument.substr(first, last - first + 1);
    // A quoted identifier keeps its case and inner blanks. The length test stops a lone quote from
    // counting as both the opening and the closing one.
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"') {
        std::string name;
        for (size_t i = 1; i + 1 < text.size(); ++i) {
            name += text[i];
            // A doubled quote inside stands for one: "a""b" gives a"b.
            if (text[i] == '"' && text[i + 1] == '"') {
                ++i;
            }
        }
        return name;
    }
    // Unquoted, the identifier loses its trailing blanks only; the fully trimmed `text` served the
    // test for quotes. Lower case is how PostgreSQL stores unquoted names, and on SQLite LIKE's
    // disregard for ASCII case makes the folding harmless.
    std::string folded = argument.substr(0, last + 1);
    std::transform(folded.begin(), folded.end(), folded.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return folded;
}

namespace {

bool IsChar(SQLSMALLINT type) {
    switch (type) {
    case SQL_CHAR:
    case SQL_VARCHAR:
    case SQL_LONGVARCHAR:
    case SQL_WCHAR:
    case SQL_WVARCHAR:
    case SQL_WLONGVARCHAR:
        return true;
    default:
        return false;
    }
}

bool IsBinary(SQLSMALLINT type) {
    return type == SQL_BINARY || type == SQL_VARBINARY || type == SQL_LONGVARBINARY;
}

// Decides which types get a radix in TypeColumnsFor. SQL_BIT is not among them.
bool IsNumber(SQLSMALLINT type) {
    switch (type) {
    case SQL_DECIMAL:
    case SQL_NUMERIC:
    case SQL_TINYINT:
    case SQL_SMALLINT:
    case SQL_INTEGER:
    case SQL_BIGINT:
    case SQL_REAL:
    case SQL_FLOAT:
    case SQL_DOUBLE:
        return true;
    default:
        return false;
    }
}

// A size in an SQLINTEGER column, capped at its largest value.
SQLINTEGER Capped(SQLULEN size) {
    // The comparison is made in the unsigned wide type, before narrowing: 3000000000 gives
    // 2147483647 where a plain cast could turn negative.
    constexpr SQLULEN kMax = 2147483647;
    return static_cast<SQLINTEGER>(std::min(size, kMax));
}

} // namespace

// Fields that do not apply to the type keep the defaults of TypeColumnValues; only those set below
// carry a value.
TypeColumnValues TypeColumnsFor(const ColumnType &type) {
    TypeColumnValues values;
    const SQLSMALLINT sqlType = type.sqlType;
    const SQLSMALLINT decimalDigits = type.decimalDigits;
    values.dataType = sqlType;
    values.typeName = type.typeName;
    values.columnSize = Capped(type.columnSize);
    // The negative case is removed before the cast. A length of -4 would otherwise become a huge
    // unsigned number and be reported as 2147483647 instead of 0.
    values.bufferLength = Capped(static_cast<SQLULEN>(std::max<SQLLEN>(type.octetLength, 0)));
    values.sqlDataType = sqlType;
    switch (sqlType) {
    case SQL_TYPE_DATE:
        // For dates and times DATA_TYPE keeps the concise type, while SQL_DATA_TYPE has the
        // general SQL_DATETIME and the subcode tells them apart. A date has no fraction of a
        // second, so its decimal digits are not set.
        values.sqlDataType = SQL_DATETIME;
        values.datetimeSub = SQL_CODE_DATE;
        break;
    case SQL_TYPE_TIME:
        values.sqlDataType = SQL_DATETIME;
        values.datetimeSub = SQL_CODE_TIME;
        values.decimalDigits = decimalDigits;
        break;
    case SQL_TYPE_TIMESTAMP:
        values.sqlDataType = SQL_DATETIME;
        values.datetimeSub = SQL_CODE_TIMESTAMP;
        values.decimalDigits = decimalDigits;
        break;
    default:
        break;
    }
    // Every number's column size counts decimal digits, as SQLDescribeCol's
    // does.
    if (IsNumber(sqlType)) {
        values.radix = 10;
        values.decimalDigits = decimalDigits;
    }
    if (IsChar(sqlType) || IsBinary(sqlType)) {
        // Only character and binary types have this length, and it equals the buffer length,
        // including its cap.
        values.charOctetLength = values.bufferLength;
    }
    return values;
}

// The slots are 0-based indexes into the function's column array, unlike the 1-based numbers in
// ORDER BY. They go in the order data type, type name, column size, buffer length, decimal digits,
// radix, SQL data type, datetime subcode, octet length. Functions that describe no types get the
// default slots.
TypeSlots TypeSlotsOf(CatalogFunction function) {
    TypeSlots slots;
    switch (function) {
    case CatalogFunction::Columns:
        slots = {4, 5, 6, 7, 8, 9, 13, 14, 15};
        break;
    case CatalogFunction::ProcedureColumns:
        slots = {5, 6, 7, 8, 9, 10, 14, 15, 16};
        break;
    case CatalogFunction::SpecialColumns:
        // Set by name because this result has five of the type columns; the remaining slots keep
        // their defaults.
        slots.dataType = 2;
        slots.typeName = 3;
        slots.columnSize = 4;
        slots.bufferLength = 5;
        slots.decimalDigits = 6;
        break;
    default:
        break;
    }
    return slots;
}

} // namespace odbc
