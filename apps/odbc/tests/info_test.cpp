// The driver's answers: SQLGetInfo's table, SQLGetFunctions' list against
// the functions the ODBC headers declare, and SQLGetTypeInfo's rows.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "declared_functions.h"
#include "info.h"

namespace odbc {
namespace {

// Checks the driver's descriptive answers without opening a connection: made-up facts go into
// InfoAnswers, and the list that comes back is searched by info type through FindInfo, or through
// Number for integer answers. The function tests hold one list of SQL_API_ numbers against the
// declared functions and against its bitmap and flag forms. The type tests filter TypeInfoRows by
// SQL type, then compare its rows with PgColumnType and SqliteColumnType, so the type listing and
// the column descriptions cannot drift apart. The tests share no state and can run in any order.
ConnectionFacts Facts(Source source, const char *version) {
    ConnectionFacts facts;
    facts.source = source;
    facts.dbmsName = source == Source::Postgres ? "PostgreSQL" : "SQLite";
    facts.dbmsVersion = version;
    facts.databaseName = "rowcache";
    facts.userName = "reader";
    facts.identifierQuote = "\"";
    facts.driverFileName = "libRowcacheOdbc.so";
    facts.driverVersion = "01.00.0000";
    return facts;
}

// A missing answer is recorded as a failure and then read as 0, so the caller goes on without
// touching a null pointer. EXPECT is used because gtest's ASSERT macros need a function returning
// void.
uint32_t Number(const std::vector<InfoAnswer> &answers, SQLUSMALLINT type) {
    const InfoAnswer *answer = FindInfo(answers, type);
    EXPECT_NE(answer, nullptr) << type;
    return answer != nullptr ? answer->number : 0;
}

TEST(InfoAnswers, OneAnswerEachInOrderWithTheConnectionsFacts) {
    for (Source source : {Source::Postgres, Source::Sqlite}) {
        const auto answers = InfoAnswers(Facts(source, "03.40.0001"));
        // The strict comparison of neighbours shows both the ascending order and that no info type
        // is answered twice. Starting at 1 keeps i - 1 in range.
        for (size_t i = 1; i < answers.size(); ++i)
            EXPECT_LT(answers[i - 1].infoType, answers[i].infoType);
        EXPECT_EQ(FindInfo(answers, SQL_DBMS_VER)->text, "03.40.0001");
        EXPECT_EQ(FindInfo(answers, SQL_DATABASE_NAME)->text, "rowcache");
        EXPECT_EQ(FindInfo(answers, SQL_USER_NAME)->text, "reader");
        EXPECT_EQ(FindInfo(answers, SQL_IDENTIFIER_QUOTE_CHAR)->text, "\"");
        EXPECT_EQ(FindInfo(answers, SQL_DRIVER_NAME)->text, "libRowcacheOdbc.so");
        EXPECT_EQ(FindInfo(answers, SQL_DRIVER_ODBC_VER)->text, "03.80");
        EXPECT_EQ(FindInfo(answers, SQL_XOPEN_CLI_YEAR), nullptr); // not answered
    }
}

// The shape of each answer, as SQLGetInfo's reference gives its info type.
TEST(InfoAnswers, EachOfTheKindItsInfoTypeHas) {
    // A sample that covers four kinds, not the full list. The kind matters because SQLGetInfo
    // writes a string, 16 bits or 32 bits into the application's buffer accordingly; a wrong one
    // would leave part of a variable unset or write past it.
    const std::map<SQLUSMALLINT, InfoKind> kinds = {
        {SQL_DRIVER_ODBC_VER, InfoKind::Text},
        {SQL_SEARCH_PATTERN_ESCAPE, InfoKind::Text},
        {SQL_DESCRIBE_PARAMETER, InfoKind::Text},
        {SQL_CATALOG_NAME, InfoKind::Text},
        {SQL_MAX_CONCURRENT_ACTIVITIES, InfoKind::UShort},
        {SQL_CURSOR_COMMIT_BEHAVIOR, InfoKind::UShort},
        {SQL_TXN_CAPABLE, InfoKind::UShort},
        {SQL_IDENTIFIER_CASE, InfoKind::UShort},
        {SQL_MAX_COLUMN_NAME_LEN, InfoKind::UShort},
        {SQL_NULL_COLLATION, InfoKind::UShort},
        {SQL_DEFAULT_TXN_ISOLATION, InfoKind::UInt},
        {SQL_CURSOR_SENSITIVITY, InfoKind::UInt},
        {SQL_ASYNC_MODE, InfoKind::UInt},
        {SQL_ODBC_INTERFACE_CONFORMANCE, InfoKind::UInt},
        {SQL_PARAM_ARRAY_ROW_COUNTS, InfoKind::UInt},
        {SQL_PARAM_ARRAY_SELECTS, InfoKind::UInt},
        {SQL_SCROLL_OPTIONS, InfoKind::Mask},
        {SQL_GETDATA_EXTENSIONS, InfoKind::Mask},
        {SQL_TXN_ISOLATION_OPTION, InfoKind::Mask},
        {SQL_STATIC_CURSOR_ATTRIBUTES1, InfoKind::Mask},
        {SQL_OJ_CAPABILITIES, InfoKind::Mask},
        {SQL_CONVERT_VARCHAR, InfoKind::Mask},
    };
    for (Source source : {Source::Postgres, Source::Sqlite}) {
        const auto answers = InfoAnswers(Facts(source, "03.40.0001"));
        for (const auto &[type, kind] : kinds) {
            SCOPED_TRACE(type);
            const InfoAnswer *answer = FindInfo(answers, type);
            // Fatal, since the lines below read through the pointer.
            ASSERT_NE(answer, nullptr);
            EXPECT_EQ(answer->kind, kind);
            // A UShort answer sits in the same number field as the 32-bit kinds, but the
            // application gets 16 bits of it: 0x10001 would arrive as 1.
            if (kind == InfoKind::UShort) {
                EXPECT_LE(answer->number, 0xFFFFU);
            }
        }
    }
}

TEST(InfoAnswers, CursorsAreStaticOrForwardOnlyAndReadOnly) {
    const auto answers = InfoAnswers(Facts(Source::Postgres, "16.00.0000"));
    // Compared whole, not masked, so offering a further cursor type fails here until the attribute
    // checks below are extended to it.
    EXPECT_EQ(Number(answers, SQL_SCROLL_OPTIONS), uint32_t{SQL_SO_FORWARD_ONLY | SQL_SO_STATIC});
    const uint32_t statics = Number(answers, SQL_STATIC_CURSOR_ATTRIBUTES1);
    // Each bit is tested alone so that a failure prints the one missing; attributes in neither
    // loop are left open.
    for (uint32_t bit :
         {SQL_CA1_NEXT, SQL_CA1_ABSOLUTE, SQL_CA1_RELATIVE, SQL_CA1_BOOKMARK, SQL_CA1_POS_POSITION})
        EXPECT_NE(statics & bit, 0U) << bit;
    // A read-only cursor must not claim positioned changes, refreshing, locks or bulk inserts, as
    // an application may pick its update method from these bits.
    for (uint32_t bit : {SQL_CA1_POS_UPDATE, SQL_CA1_POS_DELETE, SQL_CA1_POS_REFRESH,
                         SQL_CA1_LOCK_EXCLUSIVE, SQL_CA1_BULK_ADD})
        EXPECT_EQ(statics & bit, 0U) << bit;
    EXPECT_EQ(Number(answers, SQL_FORWARD_ONLY_CURSOR_ATTRIBUTES1) & SQL_CA1_ABSOLUTE, 0U);
    // Zero says the cursor type is not offered, but the answer must still be present: for a
    // missing one Number returns 0 too, and records a failure.
    for (SQLUSMALLINT none : {SQL_KEYSET_CURSOR_ATTRIBUTES1, SQL_DYNAMIC_CURSOR_ATTRIBUTES1})
        EXPECT_EQ(Number(answers, none), 0U);
    EXPECT_EQ(Number(answers, SQL_STATIC_CURSOR_ATTRIBUTES2),
              uint32_t{SQL_CA2_READ_ONLY_CONCURRENCY});
    EXPECT_EQ(Number(answers, SQL_GETDATA_EXTENSIONS),
              uint32_t{SQL_GD_ANY_COLUMN | SQL_GD_ANY_ORDER | SQL_GD_BLOCK | SQL_GD_BOUND});
    // Masked first, so the other fetch directions are not checked here.
    EXPECT_EQ(Number(answers, SQL_FETCH_DIRECTION) & SQL_FD_FETCH_BOOKMARK,
              uint32_t{SQL_FD_FETCH_BOOKMARK});
    EXPECT_EQ(Number(answers, SQL_POS_OPERATIONS), uint32_t{SQL_POS_POSITION});
}

TEST(InfoAnswers, EachSourcesTransactionsAndSql) {
    const auto pg = InfoAnswers(Facts(Source::Postgres, "16.00.0000"));
    // PostgreSQL has several isolation levels, so its option mask is tested for one bit, while
    // SQLite's below must equal the serializable bit exactly.
    EXPECT_EQ(Number(pg, SQL_DEFAULT_TXN_ISOLATION), uint32_t{SQL_TXN_READ_COMMITTED});
    EXPECT_EQ(Number(pg, SQL_TXN_ISOLATION_OPTION) & SQL_TXN_SERIALIZABLE,
              uint32_t{SQL_TXN_SERIALIZABLE});
    EXPECT_EQ(Number(pg, SQL_IDENTIFIER_CASE), uint32_t{SQL_IC_LOWER});
    const auto lite = InfoAnswers(Facts(Source::Sqlite, "03.40.0001"));
    EXPECT_EQ(Number(lite, SQL_DEFAULT_TXN_ISOLATION), uint32_t{SQL_TXN_SERIALIZABLE});
    EXPECT_EQ(Number(lite, SQL_TXN_ISOLATION_OPTION), uint32_t{SQL_TXN_SERIALIZABLE});
    // RIGHT and FULL joins came with SQLite 3.39.
    EXPECT_NE(Number(lite, SQL_OJ_CAPABILITIES) & SQL_OJ_FULL, 0U);
    // Same source, older version text: the join bits must follow dbmsVersion and not the source
    // alone. "03.40.0001" is past 3.39 and has SQL_OJ_FULL; "03.38.0005" is before it and has
    // neither bit.
    const auto older = InfoAnswers(Facts(Source::Sqlite, "03.38.0005"));
    EXPECT_EQ(Number(older, SQL_OJ_CAPABILITIES) & (SQL_OJ_FULL | SQL_OJ_RIGHT), 0U);
}

// Every function the ODBC headers declare, by its SQL_API_ number; taking
// its address compiles only if the function is declared.

TEST(DriverFunctions, EachIsAFunctionTheHeadersDeclare) {
    const auto &declared = DeclaredFunctions();
    // The check goes one way: a listed function must be declared, but a declared one may be left
    // out of the list.
    for (SQLUSMALLINT function : DriverFunctions())
        EXPECT_EQ(declared.count(function), 1U) << function;
    // What the driver does not do is not claimed: no bulk or positioned
    // changes, no parameter descriptions, no browsing connection.
    for (SQLUSMALLINT absent :
         {SQL_API_SQLBULKOPERATIONS, SQL_API_SQLDESCRIBEPARAM, SQL_API_SQLBROWSECONNECT})
        EXPECT_FALSE(HasFunction(absent)) << absent;
    for (SQLUSMALLINT catalog :
         {SQL_API_SQLTABLES, SQL_API_SQLCOLUMNS, SQL_API_SQLPRIMARYKEYS, SQL_API_SQLFOREIGNKEYS,
          SQL_API_SQLSTATISTICS, SQL_API_SQLSPECIALCOLUMNS, SQL_API_SQLPROCEDURES,
          SQL_API_SQLPROCEDURECOLUMNS, SQL_API_SQLTABLEPRIVILEGES, SQL_API_SQLCOLUMNPRIVILEGES})
        EXPECT_TRUE(HasFunction(catalog)) << catalog;
}

TEST(DriverFunctions, BitmapAndFlagsSayTheSame) {
    // Neither array is initialised, so FunctionBitmap and FunctionFlags must write each element
    // themselves; a stale word would look like claimed functions.
    SQLUSMALLINT words[SQL_API_ODBC3_ALL_FUNCTIONS_SIZE];
    FunctionBitmap(words);
    SQLUSMALLINT flags[100];
    FunctionFlags(flags);
    for (SQLUSMALLINT function = 0; function < SQL_API_ODBC3_ALL_FUNCTIONS_SIZE * 16; ++function) {
        // Sixteen functions share a word: the high bits of the number choose the word and the low
        // four the bit. Function 59 is word 3 (59 >> 4), bit 11 (59 & 15).
        const bool inBitmap = (words[function >> 4U] >> (function & 0xFU) & 1U) != 0;
        EXPECT_EQ(inBitmap, HasFunction(function)) << function;
        // The flag array ends at 99, so higher numbers exist in the bitmap alone and must not
        // index it.
        if (function < 100) {
            EXPECT_EQ(flags[function] == SQL_TRUE, HasFunction(function)) << function;
        }
    }
}

TEST(TypeInfoRows, EachSourcesTypesInOrderAndFiltered) {
    for (Source source : {Source::Postgres, Source::Sqlite}) {
        const auto all = TypeInfoRows(source, SQL_ALL_TYPES);
        ASSERT_FALSE(all.empty());
        // Equal neighbours are allowed, as rows with different type names may share one dataType.
        for (size_t i = 1; i < all.size(); ++i)
            EXPECT_LE(all[i - 1].dataType, all[i].dataType);
        // The set keeps one of each SQL type, so each filter is tried once. It must give at least
        // one row and no row of another type.
        std::set<SQLSMALLINT> types;
        for (const TypeInfoRow &row : all)
            types.insert(row.dataType);
        for (SQLSMALLINT type : types) {
            const auto some = TypeInfoRows(source, type);
            ASSERT_FALSE(some.empty());
            for (const TypeInfoRow &row : some)
                EXPECT_EQ(row.dataType, type);
        }
        // pyodbc reads a timestamp's fractional digits from its column size.
        const auto stamps = TypeInfoRows(source, SQL_TIMESTAMP); // ODBC 2's code
        ASSERT_FALSE(stamps.empty());
        // The request uses the ODBC 2 code but the row must carry the ODBC 3 one, with the verbose
        // type and subcode beside it. The size 26 is the length of "2024-01-31 12:00:00.500000":
        // 19 characters, a point and six digits.
        EXPECT_EQ(stamps.front().dataType, SQL_TYPE_TIMESTAMP);
        EXPECT_EQ(stamps.front().columnSize, 26);
        EXPECT_EQ(stamps.front().sqlDataType, SQL_DATETIME);
        EXPECT_EQ(stamps.front().sqlDatetimeSub, SQL_CODE_TIMESTAMP);
        // A type the source lacks gives an empty list.
        EXPECT_TRUE(TypeInfoRows(source, SQL_TINYINT).empty());
    }
    EXPECT_EQ(TypeInfoColumns().size(), 19U);
}

// Each type listed is described as the listing says when a column has it.
TEST(TypeInfoRows, AgreeWithTheColumnsDescriptions) {
    // Leads from a listed name to the OID PgColumnType takes. A type added to the PostgreSQL
    // listing needs an entry here too, or the count check below stops the test; an entry without a
    // row goes unnoticed.
    const std::map<std::string, uint32_t> oids = {
        {"bool", pgoid::kBool},
        {"int2", pgoid::kInt2},
        {"int4", pgoid::kInt4},
        {"int8", pgoid::kInt8},
        {"oid", pgoid::kOid},
        {"float4", pgoid::kFloat4},
        {"float8", pgoid::kFloat8},
        {"numeric", pgoid::kNumeric},
        {"text", pgoid::kText},
        {"varchar", pgoid::kVarchar},
        {"bpchar", pgoid::kBpchar},
        {"name", pgoid::kName},
        {"bytea", pgoid::kBytea},
        {"date", pgoid::kDate},
        {"time", pgoid::kTime},
        {"timetz", pgoid::kTimetz},
        {"timestamp", pgoid::kTimestamp},
        {"timestamptz", pgoid::kTimestamptz},
        {"interval", pgoid::kInterval},
        {"uuid", pgoid::kUuid},
        {"json", pgoid::kJson},
        {"jsonb", pgoid::kJsonb},
    };
    for (const TypeInfoRow &row : TypeInfoRows(Source::Postgres, SQL_ALL_TYPES)) {
        SCOPED_TRACE(row.typeName);
        ASSERT_EQ(oids.count(row.typeName), 1U);
        // The two types that take a length are described with one. PostgreSQL's modifier for them
        // is the length plus 4, so 14 means ten characters, and -1 means no modifier.
        const bool bounded = row.typeName == "varchar" || row.typeName == "bpchar";
        EXPECT_EQ(PgColumnType(oids.at(row.typeName), bounded ? 14 : -1).sqlType, row.dataType);
    }
    for (const TypeInfoRow &row : TypeInfoRows(Source::Sqlite, SQL_ALL_TYPES)) {
        SCOPED_TRACE(row.typeName);
        // SQLite columns are described from their declared type name, so the listed name is passed
        // as it is, with no OID between.
        EXPECT_EQ(SqliteColumnType(row.typeName).sqlType, row.dataType);
    }
    const auto varchar = TypeInfoRows(Source::Postgres, SQL_WVARCHAR);
    // front() makes the order within one SQL type matter: varchar has to be the first SQL_WVARCHAR
    // row. Its size is the longest length PostgreSQL lets a varchar declare.
    EXPECT_EQ(varchar.front().typeName, "varchar");
    EXPECT_EQ(varchar.front().columnSize, 10485760);
}

} // namespace
} // namespace odbc
