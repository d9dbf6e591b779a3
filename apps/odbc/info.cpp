// info.cpp - the driver's answers to SQLGetInfo, SQLGetFunctions and
// SQLGetTypeInfo.
#include "info.h"

#include <algorithm>
#include <cstdlib>

namespace odbc {
namespace {

// Builds the tables behind three kinds of question: what the driver and its source can do, which
// ODBC functions are there, and which data types the source has. InfoAnswers joins the answers
// common to both sources with those of one source and sorts them by info type, the order
// FindInfo's binary search needs. DriverFunctions keeps one sorted list of function ids, from
// which HasFunction and the two array fillers work. TypeInfoRows makes its rows from the source's
// column descriptions, keeps those of the type asked for, and orders them by type code.
InfoAnswer Answer(SQLUSMALLINT type, InfoKind kind, uint32_t number, std::string text = "") {
    InfoAnswer answer;
    answer.infoType = type;
    answer.kind = kind;
    answer.number = number;
    answer.text = std::move(text);
    return answer;
}

// The number is 0 and carries no meaning here: the kind tells a reader of the answer to take the
// text.
InfoAnswer Text(SQLUSMALLINT type, std::string text) {
    return Answer(type, InfoKind::Text, 0, std::move(text));
}

// The number is held in 32 bits like the others; the kind is what marks it as a 16-bit answer, so
// an info type that ODBC defines as SQLUSMALLINT has to be made here and not with Int.
InfoAnswer Short(SQLUSMALLINT type, uint32_t number) {
    return Answer(type, InfoKind::UShort, number);
}

InfoAnswer Int(SQLUSMALLINT type, uint32_t number) {
    return Answer(type, InfoKind::UInt, number);
}

// Differs from Int only in the kind, which tells a set of flags from a plain number or a single
// choice.
InfoAnswer Mask(SQLUSMALLINT type, uint32_t bits) {
    return Answer(type, InfoKind::Mask, bits);
}

// Whether the SQLite library is at least major.minor, from the DBMS
// version ODBC's way (03.40.0001).
bool SqliteAtLeast(const ConnectionFacts &facts, long major, long minor) {
    char *end = nullptr;
    // Base 10 is given outright because the parts have leading zeros, which base 0 would take for
    // octal. For 03.40.0001 this reads 3 and leaves `end` at the first dot.
    const long have = std::strtol(facts.dbmsVersion.c_str(), &end, 10);
    // Reads from after the dot up to the next one: 40 in 03.40.0001. With no dot after the major
    // number, as in an empty version, the minor counts as 0, so an unknown version passes for an
    // old one and gets the smaller set of claims.
    const long haveMinor = *end == '.' ? std::strtol(end + 1, nullptr, 10) : 0;
    // The minor number counts only when the majors are equal: 3.40 is at least 3.39 because 40 >=
    // 39, and 4.0 is too, by its major alone, though 0 is less than 39.
    return have > major || (have == major && haveMinor >= minor);
}

// What the driver itself does, whatever the source: its cursors, fetches,
// SQLGetData and the ODBC features it implements.  The cursors are static
// (the result held in the cache, seeing no later change) or forward-only,
// read-only; SQLSetPos only positions; bookmarks are fixed-length and stay
// valid while the result is open; no escape clause of ODBC's is rewritten,
// so no scalar function is claimed through one.
void DriverAnswers(const ConnectionFacts &facts, std::vector<InfoAnswer> &out) {
    // The moves a static cursor can make over its stored rows. The forward-only cursor's mask in
    // the list below has only NEXT and POS_POSITION, so a new way of moving has to be claimed for
    // each kind of cursor that supports it, and in SQL_FETCH_DIRECTION.
    constexpr uint32_t kStatic1 = SQL_CA1_NEXT | SQL_CA1_ABSOLUTE | SQL_CA1_RELATIVE |
                                  SQL_CA1_BOOKMARK | SQL_CA1_POS_POSITION;
    // The order of this list does not matter, since InfoAnswers sorts the whole afterwards. An
    // info type belongs either here or in both source lists, not in both places: the sort does not
    // keep equal types in order, so FindInfo could return either of two answers. A 0 for a maximum
    // is ODBC's way to say that there is no limit or that it is not known, and a mask of 0 claims
    // nothing.
    out.insert(
        out.end(),
        {
            Text(SQL_DRIVER_NAME, facts.driverFileName),
            Text(SQL_DRIVER_VER, facts.driverVersion),
            Text(SQL_DRIVER_ODBC_VER, "03.80"),
            Text(SQL_DATA_SOURCE_NAME, facts.dataSourceName),
            Text(SQL_SERVER_NAME, facts.serverName),
            Text(SQL_DATABASE_NAME, facts.databaseName),
            Text(SQL_DBMS_NAME, facts.dbmsName),
            Text(SQL_DBMS_VER, facts.dbmsVersion),
            Text(SQL_USER_NAME, facts.userName),
            Text(SQL_IDENTIFIER_QUOTE_CHAR, facts.identifierQuote),
            Text(SQL_SEARCH_PATTERN_ESCAPE, "\\"),
            Text(SQL_ACCESSIBLE_TABLES, "N"),
            Text(SQL_ACCESSIBLE_PROCEDURES, "N"),
            Text(SQL_DATA_SOURCE_READ_ONLY, "N"),
            Text(SQL_DESCRIBE_PARAMETER, "N"),
            Text(SQL_MULT_RESULT_SETS, "N"),
            Text(SQL_MULTIPLE_ACTIVE_TXN, "Y"),
            Text(SQL_NEED_LONG_DATA_LEN, "N"),
            Text(SQL_ROW_UPDATES, "N"),
            Text(SQL_PROCEDURES, "N"),
            Text(SQL_COLUMN_ALIAS, "Y"),
            Text(SQL_EXPRESSIONS_IN_ORDERBY, "Y"),
            Text(SQL_ORDER_BY_COLUMNS_IN_SELECT, "N"),
            Text(SQL_LIKE_ESCAPE_CLAUSE, "Y"),
            Text(SQL_OUTER_JOINS, "Y"),
            Text(SQL_MAX_ROW_SIZE_INCLUDES_LONG, "Y"),
            Text(SQL_TABLE_TERM, "table"),
            Text(SQL_COLLATION_SEQ, ""),
            Text(SQL_KEYWORDS, ""),
            Short(SQL_ACTIVE_ENVIRONMENTS, 0),
            Short(SQL_MAX_DRIVER_CONNECTIONS, 0),
            Short(SQL_MAX_CONCURRENT_ACTIVITIES, 0),
            Short(SQL_CURSOR_COMMIT_BEHAVIOR, SQL_CB_PRESERVE),
            Short(SQL_CURSOR_ROLLBACK_BEHAVIOR, SQL_CB_PRESERVE),
            Short(SQL_TXN_CAPABLE, SQL_TC_ALL),
            Short(SQL_FILE_USAGE, SQL_FILE_NOT_SUPPORTED),
            Short(SQL_CONCAT_NULL_BEHAVIOR, SQL_CB_NULL),
            Short(SQL_CORRELATION_NAME, SQL_CN_ANY),
            Short(SQL_GROUP_BY, SQL_GB_NO_RELATION),
            Short(SQL_NON_NULLABLE_COLUMNS, SQL_NNC_NON_NULL),
            Short(SQL_MAX_CATALOG_NAME_LEN, 0),
            Short(SQL_CATALOG_LOCATION, 0),
            Short(SQL_MAX_CURSOR_NAME_LEN, 0),
            Int(SQL_ASYNC_MODE, SQL_AM_NONE),
            Int(SQL_ASYNC_DBC_FUNCTIONS, SQL_ASYNC_DBC_NOT_CAPABLE),
            Int(SQL_ASYNC_NOTIFICATION, SQL_ASYNC_NOTIFICATION_NOT_CAPABLE),
            Int(SQL_DRIVER_AWARE_POOLING_SUPPORTED, SQL_DRIVER_AWARE_POOLING_NOT_CAPABLE),
            Int(SQL_MAX_ASYNC_CONCURRENT_STATEMENTS, 0),
            Int(SQL_CURSOR_SENSITIVITY, SQL_INSENSITIVE),
            Int(SQL_ODBC_INTERFACE_CONFORMANCE, SQL_OIC_CORE),
            Int(SQL_SQL_CONFORMANCE, SQL_SC_SQL92_ENTRY),
            Int(SQL_MAX_STATEMENT_LEN, 0),
            Int(SQL_MAX_ROW_SIZE, 0),
            Int(SQL_MAX_CHAR_LITERAL_LEN, 0),
            Int(SQL_MAX_BINARY_LITERAL_LEN, 0),
            Int(SQL_MAX_INDEX_SIZE, 0),
            // One parameter set a run (SQL_ATTR_PARAMSET_SIZE is 1): no
            // batch of counts, no arrays for a query.
            Int(SQL_PARAM_ARRAY_ROW_COUNTS, SQL_PARC_NO_BATCH),
            Int(SQL_PARAM_ARRAY_SELECTS, SQL_PAS_NO_SELECT),
            Mask(SQL_SCROLL_OPTIONS, SQL_SO_FORWARD_ONLY | SQL_SO_STATIC),
            Mask(SQL_SCROLL_CONCURRENCY, SQL_SCCO_READ_ONLY),
            Mask(SQL_FETCH_DIRECTION, SQL_FD_FETCH_NEXT | SQL_FD_FETCH_FIRST | SQL_FD_FETCH_LAST |
                                          SQL_FD_FETCH_PRIOR | SQL_FD_FETCH_ABSOLUTE |
                                          SQL_FD_FETCH_RELATIVE | SQL_FD_FETCH_BOOKMARK),
            Mask(SQL_POS_OPERATIONS, SQL_POS_POSITION),
            Mask(SQL_LOCK_TYPES, SQL_LCK_NO_CHANGE),
            Mask(SQL_POSITIONED_STATEMENTS, 0),
            Mask(SQL_STATIC_SENSITIVITY, 0),
            Mask(SQL_BOOKMARK_PERSISTENCE, SQL_BP_SCROLL),
            Mask(SQL_GETDATA_EXTENSIONS,
                 SQL_GD_ANY_COLUMN | SQL_GD_ANY_ORDER | SQL_GD_BLOCK | SQL_GD_BOUND),
            Mask(SQL_FORWARD_ONLY_CURSOR_ATTRIBUTES1, SQL_CA1_NEXT | SQL_CA1_POS_POSITION),
            Mask(SQL_FORWARD_ONLY_CURSOR_ATTRIBUTES2, SQL_CA2_READ_ONLY_CONCURRENCY),
            Mask(SQL_STATIC_CURSOR_ATTRIBUTES1, kStatic1),
            Mask(SQL_STATIC_CURSOR_ATTRIBUTES2, SQL_CA2_READ_ONLY_CONCURRENCY),
            Mask(SQL_KEYSET_CURSOR_ATTRIBUTES1, 0),
            Mask(SQL_KEYSET_CURSOR_ATTRIBUTES2, 0),
            Mask(SQL_DYNAMIC_CURSOR_ATTRIBUTES1, 0),
            Mask(SQL_DYNAMIC_CURSOR_ATTRIBUTES2, 0),
            Mask(SQL_BATCH_ROW_COUNT, 0),
            Mask(SQL_BATCH_SUPPORT, 0),
            Mask(SQL_CATALOG_USAGE, 0),
            Mask(SQL_CONVERT_FUNCTIONS, 0),
            Mask(SQL_NUMERIC_FUNCTIONS, 0),
            Mask(SQL_STRING_FUNCTIONS, 0),
            Mask(SQL_SYSTEM_FUNCTIONS, 0),
            Mask(SQL_TIMEDATE_FUNCTIONS, 0),
            Mask(SQL_TIMEDATE_ADD_INTERVALS, 0),
            Mask(SQL_TIMEDATE_DIFF_INTERVALS, 0),
            Mask(SQL_AGGREGATE_FUNCTIONS, SQL_AF_ALL | SQL_AF_AVG | SQL_AF_COUNT | SQL_AF_DISTINCT |
                                              SQL_AF_MAX | SQL_AF_MIN | SQL_AF_SUM),
            Mask(SQL_UNION, SQL_U_UNION | SQL_U_UNION_ALL),
            Mask(SQL_INDEX_KEYWORDS, SQL_IK_ASC | SQL_IK_DESC),
            Mask(SQL_DDL_INDEX, SQL_DI_CREATE_INDEX | SQL_DI_DROP_INDEX),
            Mask(SQL_SQL92_VALUE_EXPRESSIONS,
                 SQL_SVE_CASE | SQL_SVE_CAST | SQL_SVE_COALESCE | SQL_SVE_NULLIF),
        });
    // No CONVERT escape is rewritten: no conversion is claimed through one.
    static const SQLUSMALLINT kConversions[] = {SQL_CONVERT_BIGINT,
                                                SQL_CONVERT_BINARY,
                                                SQL_CONVERT_BIT,
                                                SQL_CONVERT_CHAR,
                                                SQL_CONVERT_DATE,
                                                SQL_CONVERT_DECIMAL,
                                                SQL_CONVERT_DOUBLE,
                                                SQL_CONVERT_FLOAT,
                                                SQL_CONVERT_INTEGER,
                                                SQL_CONVERT_INTERVAL_DAY_TIME,
                                                SQL_CONVERT_INTERVAL_YEAR_MONTH,
                                                SQL_CONVERT_LONGVARBINARY,
                                                SQL_CONVERT_LONGVARCHAR,
                                                SQL_CONVERT_NUMERIC,
                                                SQL_CONVERT_REAL,
                                                SQL_CONVERT_SMALLINT,
                                                SQL_CONVERT_TIME,
                                                SQL_CONVERT_TIMESTAMP,
                                                SQL_CONVERT_TINYINT,
                                                SQL_CONVERT_VARBINARY,
                                                SQL_CONVERT_VARCHAR,
                                                SQL_CONVERT_WCHAR,
                                                SQL_CONVERT_WLONGVARCHAR,
                                                SQL_CONVERT_WVARCHAR,
                                                SQL_CONVERT_GUID};
    // The zeros are stored and not just left out, so that FindInfo gives an answer for these
    // types; it returns null for a type that is not in the list.
    for (SQLUSMALLINT type : kConversions)
        out.push_back(Mask(type, 0));
}

// PostgreSQL's SQL and limits: identifiers of at most 63 bytes, unquoted
// ones folded to lower case, 1,600 columns a table, NULLs sorted last;
// every isolation level is accepted (read uncommitted runs as read
// committed, which is the default).
void PgAnswers(std::vector<InfoAnswer> &out) {
    // SQL_TXN_ISOLATION_OPTION lists the levels an application may ask for, while
    // SQL_DEFAULT_TXN_ISOLATION names the one it starts with. The default has to be one of these
    // bits.
    constexpr uint32_t kIsolations = SQL_TXN_READ_UNCOMMITTED | SQL_TXN_READ_COMMITTED |
                                     SQL_TXN_REPEATABLE_READ | SQL_TXN_SERIALIZABLE;
    // Right and full joins are claimed whatever the server's version, where SqliteAnswers has to
    // look at the library's. SQL_SQL92_RELATIONAL_JOIN_OPERATORS in the list below names the same
    // joins with other flags, and the two must agree.
    constexpr uint32_t kJoins = SQL_OJ_LEFT | SQL_OJ_RIGHT | SQL_OJ_FULL | SQL_OJ_NESTED |
                                SQL_OJ_NOT_ORDERED | SQL_OJ_INNER | SQL_OJ_ALL_COMPARISON_OPS;
    // Several answers hang together. SQL_CATALOG_NAME is N, so the catalog separator and term are
    // empty here, and DriverAnswers gives 0 for the catalog's usage, location and name length;
    // claiming catalogs means changing all of them. Schemas are claimed, through a term, a name
    // length, a usage mask and the CREATE and DROP SCHEMA masks. The 63 of the name limits counts
    // bytes, so a name with characters outside ASCII may hold fewer characters than that.
    out.insert(
        out.end(),
        {
            Text(SQL_CATALOG_NAME, "N"),
            Text(SQL_CATALOG_NAME_SEPARATOR, ""),
            Text(SQL_CATALOG_TERM, ""),
            Text(SQL_SCHEMA_TERM, "schema"),
            Text(SQL_PROCEDURE_TERM, "function"),
            Text(SQL_SPECIAL_CHARACTERS, "$"),
            Text(SQL_INTEGRITY, "Y"),
            Short(SQL_IDENTIFIER_CASE, SQL_IC_LOWER),
            Short(SQL_QUOTED_IDENTIFIER_CASE, SQL_IC_SENSITIVE),
            Short(SQL_NULL_COLLATION, SQL_NC_HIGH),
            Short(SQL_MAX_COLUMN_NAME_LEN, 63),
            Short(SQL_MAX_SCHEMA_NAME_LEN, 63),
            Short(SQL_MAX_TABLE_NAME_LEN, 63),
            Short(SQL_MAX_PROCEDURE_NAME_LEN, 63),
            Short(SQL_MAX_USER_NAME_LEN, 63),
            Short(SQL_MAX_IDENTIFIER_LEN, 63),
            Short(SQL_MAX_COLUMNS_IN_TABLE, 1600),
            Short(SQL_MAX_COLUMNS_IN_SELECT, 1664),
            Short(SQL_MAX_COLUMNS_IN_INDEX, 32),
            Short(SQL_MAX_COLUMNS_IN_GROUP_BY, 0),
            Short(SQL_MAX_COLUMNS_IN_ORDER_BY, 0),
            Short(SQL_MAX_TABLES_IN_SELECT, 0),
            Int(SQL_DEFAULT_TXN_ISOLATION, SQL_TXN_READ_COMMITTED),
            Mask(SQL_TXN_ISOLATION_OPTION, kIsolations),
            Mask(SQL_OJ_CAPABILITIES, kJoins),
            Mask(SQL_SQL92_RELATIONAL_JOIN_OPERATORS,
                 SQL_SRJO_CROSS_JOIN | SQL_SRJO_FULL_OUTER_JOIN | SQL_SRJO_INNER_JOIN |
                     SQL_SRJO_LEFT_OUTER_JOIN | SQL_SRJO_NATURAL_JOIN | SQL_SRJO_RIGHT_OUTER_JOIN),
            Mask(SQL_SCHEMA_USAGE, SQL_SU_DML_STATEMENTS | SQL_SU_TABLE_DEFINITION |
                                       SQL_SU_INDEX_DEFINITION | SQL_SU_PRIVILEGE_DEFINITION),
            Mask(SQL_SUBQUERIES, SQL_SQ_CORRELATED_SUBQUERIES | SQL_SQ_COMPARISON | SQL_SQ_EXISTS |
                                     SQL_SQ_IN | SQL_SQ_QUANTIFIED),
            Mask(SQL_SQL92_PREDICATES, SQL_SP_BETWEEN | SQL_SP_COMPARISON | SQL_SP_EXISTS |
                                           SQL_SP_IN | SQL_SP_ISNOTNULL | SQL_SP_ISNULL |
                                           SQL_SP_LIKE | SQL_SP_QUANTIFIED_COMPARISON),
            Mask(SQL_DATETIME_LITERALS,
                 SQL_DL_SQL92_DATE | SQL_DL_SQL92_TIME | SQL_DL_SQL92_TIMESTAMP),
            Mask(SQL_INSERT_STATEMENT,
                 SQL_IS_INSERT_LITERALS | SQL_IS_INSERT_SEARCHED | SQL_IS_SELECT_INTO),
            Mask(SQL_ALTER_TABLE,
                 SQL_AT_ADD_COLUMN_SINGLE | SQL_AT_ADD_COLUMN_DEFAULT | SQL_AT_ADD_CONSTRAINT |
                     SQL_AT_DROP_COLUMN_CASCADE | SQL_AT_DROP_COLUMN_RESTRICT |
                     SQL_AT_SET_COLUMN_DEFAULT | SQL_AT_DROP_COLUMN_DEFAULT |
                     SQL_AT_DROP_TABLE_CONSTRAINT_CASCADE | SQL_AT_DROP_TABLE_CONSTRAINT_RESTRICT),
            Mask(SQL_CREATE_TABLE, SQL_CT_CREATE_TABLE | SQL_CT_LOCAL_TEMPORARY |
                                       SQL_CT_COLUMN_CONSTRAINT | SQL_CT_COLUMN_DEFAULT |
                                       SQL_CT_TABLE_CONSTRAINT),
            Mask(SQL_CREATE_VIEW, SQL_CV_CREATE_VIEW | SQL_CV_CHECK_OPTION),
            Mask(SQL_CREATE_SCHEMA, SQL_CS_CREATE_SCHEMA | SQL_CS_AUTHORIZATION),
            Mask(SQL_DROP_TABLE, SQL_DT_DROP_TABLE | SQL_DT_CASCADE | SQL_DT_RESTRICT),
            Mask(SQL_DROP_VIEW, SQL_DV_DROP_VIEW | SQL_DV_CASCADE | SQL_DV_RESTRICT),
            Mask(SQL_DROP_SCHEMA, SQL_DS_DROP_SCHEMA | SQL_DS_CASCADE | SQL_DS_RESTRICT),
        });
}

// SQLite's: identifiers of any length kept as written and matched without
// regard to case, NULLs sorted first, 2,000 columns and 64 tables a join by
// default; transactions are serializable.  RIGHT and FULL joins came in
// release 3.39.
void SqliteAnswers(const ConnectionFacts &facts, std::vector<InfoAnswer> &out) {
    // Decided once and used for both masks below: a version of 03.38.0005 gives false, and
    // 03.39.0000 gives true.
    const bool allJoins = SqliteAtLeast(facts, 3, 39);
    // The joins that any version gets. ODBC asks about joins twice, here for the outer join
    // capabilities and in `joinOperators` for the SQL-92 operators, with different flag values, so
    // the two masks cannot share constants.
    uint32_t joins =
        SQL_OJ_LEFT | SQL_OJ_NESTED | SQL_OJ_NOT_ORDERED | SQL_OJ_INNER | SQL_OJ_ALL_COMPARISON_OPS;
    uint32_t joinOperators = SQL_SRJO_CROSS_JOIN | SQL_SRJO_INNER_JOIN | SQL_SRJO_LEFT_OUTER_JOIN |
                             SQL_SRJO_NATURAL_JOIN;
    // Both masks grow together; with only one changed, an application would get a different answer
    // on RIGHT and FULL joins depending on which info type it asked for.
    if (allJoins) {
        joins |= SQL_OJ_RIGHT | SQL_OJ_FULL;
        joinOperators |= SQL_SRJO_FULL_OUTER_JOIN | SQL_SRJO_RIGHT_OUTER_JOIN;
    }
    // Has the same info types as PgAnswers, so that a question answered for one source is answered
    // for the other; a type added to one list needs its line in the other. What SQLite lacks is
    // given as 0 or an empty string and not left out: schemas, their CREATE and DROP, and date
    // literals. Quantified comparisons such as = ANY (SELECT ...) are missing from the subquery
    // and predicate masks, and the DROP masks have no CASCADE or RESTRICT.
    out.insert(out.end(),
               {
                   Text(SQL_CATALOG_NAME, "N"),
                   Text(SQL_CATALOG_NAME_SEPARATOR, ""),
                   Text(SQL_CATALOG_TERM, ""),
                   Text(SQL_SCHEMA_TERM, ""),
                   Text(SQL_PROCEDURE_TERM, ""),
                   Text(SQL_SPECIAL_CHARACTERS, ""),
                   Text(SQL_INTEGRITY, "N"),
                   Short(SQL_IDENTIFIER_CASE, SQL_IC_MIXED),
                   Short(SQL_QUOTED_IDENTIFIER_CASE, SQL_IC_MIXED),
                   Short(SQL_NULL_COLLATION, SQL_NC_LOW),
                   Short(SQL_MAX_COLUMN_NAME_LEN, 0),
                   Short(SQL_MAX_SCHEMA_NAME_LEN, 0),
                   Short(SQL_MAX_TABLE_NAME_LEN, 0),
                   Short(SQL_MAX_PROCEDURE_NAME_LEN, 0),
                   Short(SQL_MAX_USER_NAME_LEN, 0),
                   Short(SQL_MAX_IDENTIFIER_LEN, 0),
                   Short(SQL_MAX_COLUMNS_IN_TABLE, 2000),
                   Short(SQL_MAX_COLUMNS_IN_SELECT, 2000),
                   Short(SQL_MAX_COLUMNS_IN_INDEX, 2000),
                   Short(SQL_MAX_COLUMNS_IN_GROUP_BY, 2000),
                   Short(SQL_MAX_COLUMNS_IN_ORDER_BY, 2000),
                   Short(SQL_MAX_TABLES_IN_SELECT, 64),
                   Int(SQL_DEFAULT_TXN_ISOLATION, SQL_TXN_SERIALIZABLE),
                   Mask(SQL_TXN_ISOLATION_OPTION, SQL_TXN_SERIALIZABLE),
                   Mask(SQL_OJ_CAPABILITIES, joins),
                   Mask(SQL_SQL92_RELATIONAL_JOIN_OPERATORS, joinOperators),
                   Mask(SQL_SCHEMA_USAGE, 0),
                   Mask(SQL_SUBQUERIES, SQL_SQ_CORRELATED_SUBQUERIES | SQL_SQ_COMPARISON |
                                            SQL_SQ_EXISTS | SQL_SQ_IN),
                   Mask(SQL_SQL92_PREDICATES, SQL_SP_BETWEEN | SQL_SP_COMPARISON | SQL_SP_EXISTS |
                                                  SQL_SP_IN | SQL_SP_ISNOTNULL | SQL_SP_ISNULL |
                                                  SQL_SP_LIKE),
                   Mask(SQL_DATETIME_LITERALS, 0),
                   Mask(SQL_INSERT_STATEMENT, SQL_IS_INSERT_LITERALS | SQL_IS_INSERT_SEARCHED),
                   Mask(SQL_ALTER_TABLE, SQL_AT_ADD_COLUMN_SINGLE | SQL_AT_ADD_COLUMN_DEFAULT),
                   Mask(SQL_CREATE_TABLE, SQL_CT_CREATE_TABLE | SQL_CT_LOCAL_TEMPORARY |
                                              SQL_CT_COLUMN_CONSTRAINT | SQL_CT_COLUMN_DEFAULT |
                                              SQL_CT_TABLE_CONSTRAINT),
                   Mask(SQL_CREATE_VIEW, SQL_CV_CREATE_VIEW),
                   Mask(SQL_CREATE_SCHEMA, 0),
                   Mask(SQL_DROP_TABLE, SQL_DT_DROP_TABLE),
                   Mask(SQL_DROP_VIEW, SQL_DV_DROP_VIEW),
                   Mask(SQL_DROP_SCHEMA, 0),
               });
}

} // namespace

// Builds a new list at each call from the facts it is given, so the answers are as current as
// those facts. FindInfo returns pointers into such a list, which the caller therefore has to keep
// while it uses them.
std::vector<InfoAnswer> InfoAnswers(const ConnectionFacts &facts) {
    std::vector<InfoAnswer> answers;
    DriverAnswers(facts, answers);
    // Any source other than Postgres gets SQLite's answers, so a third kind of source would need a
    // branch of its own here.
    if (facts.source == Source::Postgres)
        PgAnswers(answers);
    else
        SqliteAnswers(facts, answers);
    // FindInfo needs this order. The lists are written by subject and not by number, and without
    // the sort its binary search would miss types that are there.
    std::sort(answers.begin(), answers.end(),
              [](const InfoAnswer &a, const InfoAnswer &b) { return a.infoType < b.infoType; });
    return answers;
}

// Takes a list in ascending order of infoType, as InfoAnswers returns it. The pointer is into
// `answers` and lasts until that vector is changed or destroyed; null means that the list has no
// such type.
const InfoAnswer *FindInfo(const std::vector<InfoAnswer> &answers, SQLUSMALLINT infoType) {
    // Finds the first answer whose type is not below the one asked for, which need not be an equal
    // one.
    const auto found = std::lower_bound(
        answers.begin(), answers.end(), infoType,
        [](const InfoAnswer &answer, SQLUSMALLINT type) { return answer.infoType < type; });
    // With types 6, 7 and 9 in the list, a search for 8 stops at 9, and the comparison turns that
    // into null. The end has to be tested first, as it cannot be read: a search for 10 stops
    // there.
    return found != answers.end() && found->infoType == infoType ? &*found : nullptr;
}

// The functions the driver exports.  The driver manager maps ODBC 2's
// (SQLAllocEnv, SQLError, SQLTransact, ...) onto these for itself.
const std::vector<SQLUSMALLINT> &DriverFunctions() {
    // Built by the first call and shared by all later ones. C++ makes the setting up of a local
    // static wait for itself across threads, and the list is const from then on, so it needs no
    // lock.
    static const std::vector<SQLUSMALLINT> functions = [] {
        std::vector<SQLUSMALLINT> list = {SQL_API_SQLALLOCHANDLE,
                                          SQL_API_SQLBINDCOL,
                                          SQL_API_SQLBINDPARAMETER,
                                          SQL_API_SQLCANCEL,
                                          SQL_API_SQLCLOSECURSOR,
                                          SQL_API_SQLCOLATTRIBUTE,
                                          SQL_API_SQLCOLUMNPRIVILEGES,
                                          SQL_API_SQLCOLUMNS,
                                          SQL_API_SQLCONNECT,
                                          SQL_API_SQLDESCRIBECOL,
                                          SQL_API_SQLDISCONNECT,
                                          SQL_API_SQLDRIVERCONNECT,
                                          SQL_API_SQLENDTRAN,
                                          SQL_API_SQLEXECDIRECT,
                                          SQL_API_SQLEXECUTE,
                                          SQL_API_SQLEXTENDEDFETCH,
                                          SQL_API_SQLFETCH,
                                          SQL_API_SQLFETCHSCROLL,
                                          SQL_API_SQLFOREIGNKEYS,
                                          SQL_API_SQLFREEHANDLE,
                                          SQL_API_SQLFREESTMT,
                                          SQL_API_SQLGETCONNECTATTR,
                                          SQL_API_SQLGETDATA,
                                          SQL_API_SQLGETDESCFIELD,
                                          SQL_API_SQLGETDIAGFIELD,
                                          SQL_API_SQLGETDIAGREC,
                                          SQL_API_SQLGETENVATTR,
                                          SQL_API_SQLGETFUNCTIONS,
                                          SQL_API_SQLGETINFO,
                                          SQL_API_SQLGETSTMTATTR,
                                          SQL_API_SQLGETTYPEINFO,
                                          SQL_API_SQLMORERESULTS,
                                          SQL_API_SQLNUMPARAMS,
                                          SQL_API_SQLNUMRESULTCOLS,
                                          SQL_API_SQLPARAMDATA,
                                          SQL_API_SQLPREPARE,
                                          SQL_API_SQLPRIMARYKEYS,
                                          SQL_API_SQLPROCEDURECOLUMNS,
                                          SQL_API_SQLPROCEDURES,
                                          SQL_API_SQLPUTDATA,
                                          SQL_API_SQLROWCOUNT,
                                          SQL_API_SQLSETCONNECTATTR,
                                          SQL_API_SQLSETENVATTR,
                                          SQL_API_SQLSETPOS,
                                          SQL_API_SQLSETSTMTATTR,
                                          SQL_API_SQLSPECIALCOLUMNS,
                                          SQL_API_SQLSTATISTICS,
                                          SQL_API_SQLTABLEPRIVILEGES,
                                          SQL_API_SQLTABLES};
        // The list above is written by name, while the ids follow no such order: SQLALLOCHANDLE is
        // 1001 and SQLBINDCOL, after it, is 4. HasFunction's binary search needs them by number,
        // and sorting here lets a new function be added at any place.
        std::sort(list.begin(), list.end());
        return list;
    }();
    return functions;
}

// Answers for one function id. The ids that ask for all functions at once are not in the list and
// give false; FunctionBitmap and FunctionFlags serve those.
bool HasFunction(SQLUSMALLINT function) {
    const auto &functions = DriverFunctions();
    return std::binary_search(functions.begin(), functions.end(), function);
}

// Fills the array SQLGetFunctions gives for SQL_API_ODBC3_ALL_FUNCTIONS, one bit a function, in
// the layout that ODBC's SQL_FUNC_EXISTS macro reads. `words` must have room for
// SQL_API_ODBC3_ALL_FUNCTIONS_SIZE elements, and is written without a test for null.
void FunctionBitmap(SQLUSMALLINT *words) {
    // The bits are added with OR below, so whatever the caller's array held has to go first.
    std::fill(words, words + SQL_API_ODBC3_ALL_FUNCTIONS_SIZE, SQLUSMALLINT(0));
    // The id without its low four bits picks the 16-bit word, and those four bits pick the bit in
    // it. SQLFETCHSCROLL is 1021: 1021 >> 4 is 63 and 1021 & 15 is 13, so bit 13 of word 63 is
    // set. An id past the last word is skipped and not written beyond the array.
    for (SQLUSMALLINT function : DriverFunctions())
        if (function >> 4U < SQL_API_ODBC3_ALL_FUNCTIONS_SIZE)
            words[function >> 4U] =
                static_cast<SQLUSMALLINT>(words[function >> 4U] | (1U << (function & 0xFU)));
}

// Fills the older array, that of SQL_API_ALL_FUNCTIONS, which has one element a function id and
// 100 in all. `flags` must have room for all of them.
void FunctionFlags(SQLUSMALLINT *flags) {
    std::fill(flags, flags + 100, SQLUSMALLINT(SQL_FALSE));
    // Ids from 100 up have no element in this array. SQLFETCHSCROLL, 1021, is one of those and can
    // be seen only through FunctionBitmap or HasFunction.
    for (SQLUSMALLINT function : DriverFunctions())
        if (function < 100)
            flags[function] = SQL_TRUE;
}

// The 19 columns in the order ODBC fixes for SQLGetTypeInfo's result. Applications may bind them
// by number, so a name cannot be moved or put in between without breaking them.
const std::vector<std::string> &TypeInfoColumns() {
    static const std::vector<std::string> columns = {
        "TYPE_NAME",        "DATA_TYPE",          "COLUMN_SIZE",       "LITERAL_PREFIX",
        "LITERAL_SUFFIX",   "CREATE_PARAMS",      "NULLABLE",          "CASE_SENSITIVE",
        "SEARCHABLE",       "UNSIGNED_ATTRIBUTE", "FIXED_PREC_SCALE",  "AUTO_UNIQUE_VALUE",
        "LOCAL_TYPE_NAME",  "MINIMUM_SCALE",      "MAXIMUM_SCALE",     "SQL_DATA_TYPE",
        "SQL_DATETIME_SUB", "NUM_PREC_RADIX",     "INTERVAL_PRECISION"};
    return columns;
}

namespace {

// A row from a column description, the way the tables of ODBC's appendix
// fill each kind of type.
TypeInfoRow Row(const ColumnType &type, SQLSMALLINT searchable) {
    // What is not set below keeps the default of TypeInfoRow, so a field that does not apply to a
    // kind of type is left alone and not given a made-up value.
    TypeInfoRow row;
    row.typeName = type.typeName;
    row.dataType = type.sqlType;
    row.columnSize = static_cast<int32_t>(type.columnSize);
    row.searchable = searchable;
    row.localTypeName = type.typeName;
    // ODBC describes a datetime type twice: DATA_TYPE has the concise code, while SQL_DATA_TYPE
    // has the general one with a subcode beside it. SQL_TYPE_DATE, 91, is SQL_DATETIME, 9, with
    // subcode 1.
    row.sqlDataType = VerboseType(type.sqlType);
    // A subcode of 0 means that the type is no datetime; the field then stays at its default
    // instead of showing a 0.
    if (DatetimeSubcode(type.sqlType) != 0)
        row.sqlDatetimeSub = DatetimeSubcode(type.sqlType);
    switch (ClassOf(type.sqlType)) {
    case TypeClass::Char:
        row.literalPrefix = row.literalSuffix = "'";
        row.caseSensitive = SQL_TRUE;
        break;
    case TypeClass::Integer:
    case TypeClass::Exact:
    case TypeClass::Float:
        // Set for numbers only; for the other kinds signedness, auto increment and radix have no
        // meaning and stay at their defaults.
        row.unsignedAttribute = type.isUnsigned ? SQL_TRUE : SQL_FALSE;
        row.autoUniqueValue = SQL_FALSE;
        row.numPrecRadix = 10;
        // Integers and exact numbers start with scales of 0 to 0. PgTypes and SqliteTypes raise
        // the maximum for their numeric type afterwards. An approximate type has no fixed scale,
        // so its two fields are left unset.
        if (ClassOf(type.sqlType) != TypeClass::Float)
            row.minimumScale = row.maximumScale = 0;
        break;
    case TypeClass::Date:
    case TypeClass::Time:
    case TypeClass::Timestamp:
    case TypeClass::Guid:
        row.literalPrefix = row.literalSuffix = "'";
        // Times and timestamps can have fractional seconds, from none up to the digits of the
        // description. A date and a GUID share only the quotes with them and get no scale.
        if (ClassOf(type.sqlType) != TypeClass::Date && ClassOf(type.sqlType) != TypeClass::Guid) {
            row.minimumScale = 0;
            row.maximumScale = type.decimalDigits;
        }
        break;
    // Any other class, binary ones among them, gets no literal quotes here; PgTypes and
    // SqliteTypes set those of bytea and BLOB themselves, as the two sources write them
    // differently.
    default:
        break;
    }
    return row;
}

// Works on its own copy of the row and returns it, so it can wrap a call of Row inside a list. It
// replaces the size that came from the column description with the largest one the type can be
// declared with, and names what goes in the parentheses of CREATE TABLE.
TypeInfoRow Sized(TypeInfoRow row, int32_t size, const char *createParams) {
    row.columnSize = size;
    row.createParams = createParams;
    return row;
}

// Rows that share a DATA_TYPE keep this order in TypeInfoRows, so moving one changes which type an
// application sees first. The second argument of PgColumnType is PostgreSQL's type modifier: -1
// for none, and for varchar(n) and char(n) the length plus 4. The sizes of the time types count
// characters to the microsecond: hh:mm:ss.ffffff has 8 + 1 + 6 = 15, and a date of 10 and a space
// before it make 26.
std::vector<TypeInfoRow> PgTypes() {
    TypeInfoRow numeric =
        Sized(Row(PgColumnType(pgoid::kNumeric, -1), SQL_PRED_BASIC), 1000, "precision,scale");
    // Has to come after Row, which may have set the scale to 0 as for any exact number.
    numeric.maximumScale = 1000;
    TypeInfoRow bytea = Row(PgColumnType(pgoid::kBytea, -1), SQL_SEARCHABLE);
    // PostgreSQL's hex form, with the backslash doubled only for C++: the prefix is a quote, a
    // backslash and an x. The bytes 01 and FF are then written '\x01ff'.
    bytea.literalPrefix = "'\\x";
    bytea.literalSuffix = "'";
    // varchar(n) and char(n) take at most 10,485,760 characters.
    return {
        Row(PgColumnType(pgoid::kUuid, -1), SQL_PRED_BASIC),
        Row(PgColumnType(pgoid::kText, -1), SQL_SEARCHABLE),
        Row(PgColumnType(pgoid::kJsonb, -1), SQL_PRED_BASIC),
        Row(PgColumnType(pgoid::kJson, -1), SQL_PRED_NONE),
        Sized(Row(PgColumnType(pgoid::kVarchar, 10485760 + 4), SQL_SEARCHABLE), 10485760,
              "max length"),
        Row(PgColumnType(pgoid::kName, -1), SQL_SEARCHABLE),
        Row(PgColumnType(pgoid::kTimetz, -1), SQL_PRED_BASIC),
        Row(PgColumnType(pgoid::kInterval, -1), SQL_PRED_BASIC),
        Sized(Row(PgColumnType(pgoid::kBpchar, 10485760 + 4), SQL_SEARCHABLE), 10485760, "length"),
        Row(PgColumnType(pgoid::kBool, -1), SQL_PRED_BASIC),
        Row(PgColumnType(pgoid::kInt8, -1), SQL_PRED_BASIC),
        bytea,
        numeric,
        Row(PgColumnType(pgoid::kInt4, -1), SQL_PRED_BASIC),
        Row(PgColumnType(pgoid::kOid, -1), SQL_PRED_BASIC),
        Row(PgColumnType(pgoid::kInt2, -1), SQL_PRED_BASIC),
        Row(PgColumnType(pgoid::kFloat4, -1), SQL_PRED_BASIC),
        Row(PgColumnType(pgoid::kFloat8, -1), SQL_PRED_BASIC),
        Row(PgColumnType(pgoid::kDate, -1), SQL_PRED_BASIC),
        Sized(Row(PgColumnType(pgoid::kTime, -1), SQL_PRED_BASIC), 15, "precision"),
        Sized(Row(PgColumnType(pgoid::kTimestamp, -1), SQL_PRED_BASIC), 26, "precision"),
        Sized(Row(PgColumnType(pgoid::kTimestamptz, -1), SQL_PRED_BASIC), 26, "precision"),
    };
}

// SQLite columns are described by their declared type name, so each row starts from such a name
// and not from a type number. As in PgTypes, the order counts among rows that come out with the
// same DATA_TYPE: TypeInfoRows keeps it.
std::vector<TypeInfoRow> SqliteTypes() {
    TypeInfoRow blob = Row(SqliteColumnType("BLOB"), SQL_SEARCHABLE);
    // SQLite's blob literal has its X outside the quotes: the bytes 01 and FF are X'01FF'.
    blob.literalPrefix = "X'";
    blob.literalSuffix = "'";
    TypeInfoRow numeric = Row(SqliteColumnType("NUMERIC"), SQL_PRED_BASIC);
    numeric.createParams = "precision,scale";
    // Replaces whatever maximum Row gave, so it must follow that call.
    numeric.maximumScale = 15;
    return {
        Row(SqliteColumnType("TEXT"), SQL_SEARCHABLE),
        Row(SqliteColumnType("VARCHAR"), SQL_SEARCHABLE),
        Row(SqliteColumnType("BOOLEAN"), SQL_PRED_BASIC),
        Row(SqliteColumnType("INTEGER"), SQL_PRED_BASIC),
        blob,
        numeric,
        Row(SqliteColumnType("REAL"), SQL_PRED_BASIC),
        Row(SqliteColumnType("DATE"), SQL_SEARCHABLE),
        Row(SqliteColumnType("TIME"), SQL_SEARCHABLE),
        Row(SqliteColumnType("TIMESTAMP"), SQL_SEARCHABLE),
        Row(SqliteColumnType("DATETIME"), SQL_SEARCHABLE),
    };
}

// ODBC 2's datetime codes, which ODBC 3 renumbered.
SQLSMALLINT Odbc3Type(SQLSMALLINT dataType) {
    // Turns 9, 10 and 11 into 91, 92 and 93, so that an application written for ODBC 2 finds the
    // rows, whose types are compared by their ODBC 3 codes. Other codes pass unchanged,
    // SQL_ALL_TYPES among them, which TypeInfoRows tests for after this.
    switch (dataType) {
    case SQL_DATE:
        return SQL_TYPE_DATE;
    case SQL_TIME:
        return SQL_TYPE_TIME;
    case SQL_TIMESTAMP:
        return SQL_TYPE_TIMESTAMP;
    default:
        return dataType;
    }
}

} // namespace

// A type that the source does not have gives an empty list and not an error, so the application
// sees a result without rows.
std::vector<TypeInfoRow> TypeInfoRows(Source source, SQLSMALLINT dataType) {
    // As in InfoAnswers, whatever is not Postgres is taken for SQLite.
    std::vector<TypeInfoRow> rows = source == Source::Postgres ? PgTypes() : SqliteTypes();
    const SQLSMALLINT wanted = Odbc3Type(dataType);
    // SQL_ALL_TYPES keeps every row. Otherwise remove_if moves the wanted rows to the front in
    // their old order and erase cuts off the rest, so the order within a type is still that of the
    // source's list.
    if (wanted != SQL_ALL_TYPES)
        rows.erase(
            std::remove_if(rows.begin(), rows.end(),
                           [wanted](const TypeInfoRow &row) { return row.dataType != wanted; }),
            rows.end());
    // By DATA_TYPE; within one, in the order above, the closest first.
    std::stable_sort(rows.begin(), rows.end(), [](const TypeInfoRow &a, const TypeInfoRow &b) {
        // The codes are signed, so the negative ones come first: SQL_GUID, -11, before
        // SQL_INTEGER, 4. Only the code is compared; a second key such as the name would undo the
        // order chosen in the lists.
        return a.dataType < b.dataType;
    });
    return rows;
}

} // namespace odbc
