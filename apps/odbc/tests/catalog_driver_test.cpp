// catalog_driver_test.cpp - the catalog functions through the driver
// manager, ANSI and wide, over the fixture schema (catalog_fixture.h) on
// both sources: each is a result set of ODBC's columns, its type columns
// filled from the source's own types, its arguments never part of the SQL.
// PostgreSQL's fixture lives in a database of its own, which the cluster's
// superuser makes afresh.
#include <sqlite3.h>

#include <string>
#include <vector>

#include "catalog_fixture.h"
#include "odbc_test_support.h"

namespace {

using odbctest::Connection;
using odbctest::Statement;
using Lines = std::vector<std::string>;

enum class Source { Sqlite, Pg };

SQLCHAR *Ansi(const char *text) {
    return reinterpret_cast<SQLCHAR *>(const_cast<char *>(text));
}

// A null argument stays null: it matches everything.
SQLCHAR *Arg(const char *text) {
    return text == nullptr ? nullptr : Ansi(text);
}

std::vector<SQLWCHAR> Wide(const std::string &ascii) {
    std::vector<SQLWCHAR> wide(ascii.begin(), ascii.end());
    wide.push_back(0);
    return wide;
}

// Makes the fixture on `conn` (a scratch SQLite file, or a fresh database
// on the cluster); the connection string, or "" with `skip` set.
std::string MakeFixture(Source source, std::string &skip) {
    if (source == Source::Sqlite) {
        std::string sql;
        for (const char *statement : odbc::kSchema) {
            sql += odbc::Qualified(statement, "") + ";";
        }
        return "Driver=Rowcache;Source=sqlite;Database=" + odbctest::MakeSqlite("catalog.db", sql);
    }
    const std::string admin = odbctest::PgAdminConnectionString("postgres");
    if (admin.empty()) {
        skip = "no PostgreSQL cluster (ROWCACHE_PG_STATE)";
        return "";
    }
    {
        Connection conn;
        if (!odbctest::Succeeded(conn.Connect(admin))) {
            skip = odbctest::Diag(SQL_HANDLE_DBC, conn.dbc());
            return "";
        }
        Statement stmt(conn.dbc());
        stmt.Exec("DROP DATABASE IF EXISTS rowcache_catalog_driver");
        stmt.Exec("CREATE DATABASE rowcache_catalog_driver");
    }
    std::string text = odbctest::PgAdminConnectionString("rowcache_catalog_driver");
    Connection conn;
    conn.Connect(text);
    Statement stmt(conn.dbc());
    stmt.Exec("CREATE SCHEMA \"Sales\"");
    for (const char *statement : odbc::kSchema) {
        if (!odbctest::Succeeded(stmt.Exec(odbc::Qualified(statement, "\"Sales\".")))) {
            skip = statement + std::string(": ") + stmt.Diag();
            return "";
        }
    }
    return text;
}

class CatalogThroughDriver : public ::testing::TestWithParam<Source> {
protected:
    void SetUp() override {
        static std::string made[2], skipped[2];
        const int at = GetParam() == Source::Pg ? 1 : 0;
        if (made[at].empty() && skipped[at].empty()) {
            made[at] = MakeFixture(GetParam(), skipped[at]);
        }
        if (made[at].empty()) {
            GTEST_SKIP() << skipped[at];
        }
        ASSERT_OK(conn_.Connect(made[at]), SQL_HANDLE_DBC, conn_.dbc());
        stmt_ = std::make_unique<Statement>(conn_.dbc());
    }

    bool Pg() const {
        return GetParam() == Source::Pg;
    }
    // The schema argument that finds the fixture.
    const char *Schema() const {
        return Pg() ? "Sales" : nullptr;
    }
    SQLHSTMT stmt() const {
        return stmt_->get();
    }

    // Every row of the result, the columns asked joined by |.
    Lines Rows(SQLRETURN code, const std::vector<SQLUSMALLINT> &columns) {
        EXPECT_TRUE(odbctest::Succeeded(code)) << stmt_->Diag();
        Lines lines;
        while (odbctest::Succeeded(SQLFetch(stmt()))) {
            std::string line;
            for (const SQLUSMALLINT c : columns) {
                line += (line.empty() ? "" : "|") + stmt_->Text(c);
            }
            lines.push_back(line);
        }
        SQLFreeStmt(stmt(), SQL_CLOSE);
        return lines;
    }

    Connection conn_;
    std::unique_ptr<Statement> stmt_;
};

// The fixture's search patterns, ANSI and wide.
TEST_P(CatalogThroughDriver, TablesByPatternAnsiAndWide) {
    for (const odbc::TablePattern &c : odbc::kTablePatterns) {
        EXPECT_EQ(Rows(SQLTables(stmt(), nullptr, 0, Arg(Schema()), SQL_NTS, Ansi(c.pattern),
                                 SQL_NTS, nullptr, 0),
                       {3}),
                  c.names)
            << c.pattern;
        std::vector<SQLWCHAR> schema = Wide(Schema() != nullptr ? Schema() : "");
        std::vector<SQLWCHAR> table = Wide(c.pattern);
        EXPECT_EQ(Rows(SQLTablesW(stmt(), nullptr, 0, Schema() != nullptr ? schema.data() : nullptr,
                                  SQL_NTS, table.data(), SQL_NTS, nullptr, 0),
                       {3}),
                  c.names)
            << c.pattern;
    }
    EXPECT_EQ(Rows(SQLTables(stmt(), nullptr, 0, Arg(Schema()), SQL_NTS, Ansi("%"), SQL_NTS,
                             Ansi("'VIEW'"), SQL_NTS),
                   {3, 4}),
              Lines{"Mixed View|VIEW"});
}

// The type columns come from the source's own types, described as result
// columns are; the type's keys the query adds are not among the columns.
TEST_P(CatalogThroughDriver, ColumnsDescribeEachColumnsType) {
    // SQLite's types by its affinity: INTEGER is 64 bits, a varchar's
    // length is not kept.
    const Lines pg = {"Key A|" + std::to_string(SQL_INTEGER) + "|int4|10|0|NULL|1|NO",
                      "keyB|" + std::to_string(SQL_WVARCHAR) + "|varchar|10|0|NULL|2|NO",
                      "label|" + std::to_string(SQL_WVARCHAR) +
                          "|varchar|20|1|'x'::character varying|3|YES"};
    const std::string sqliteText = std::to_string(SQL_WLONGVARCHAR);
    const Lines sqlite = {"Key A|" + std::to_string(SQL_BIGINT) + "|INTEGER|19|0|NULL|1|NO",
                          "keyB|" + sqliteText + "|varchar(10)|1000000000|0|NULL|2|NO",
                          "label|" + sqliteText + "|varchar(20)|1000000000|1|'x'|3|YES"};
    EXPECT_EQ(Rows(SQLColumns(stmt(), nullptr, 0, Arg(Schema()), SQL_NTS, Ansi("Parent Table"),
                              SQL_NTS, nullptr, 0),
                   {4, 5, 6, 7, 11, 13, 17, 18}),
              Pg() ? pg : sqlite);
    ASSERT_OK(SQLColumns(stmt(), nullptr, 0, Arg(Schema()), SQL_NTS, Ansi("child"), SQL_NTS,
                         Ansi("p_"), SQL_NTS),
              SQL_HANDLE_STMT, stmt());
    SQLSMALLINT count = 0;
    SQLNumResultCols(stmt(), &count);
    EXPECT_EQ(count, 18);
    SQLCHAR name[64];
    SQLSMALLINT type = 0;
    SQLSMALLINT nullable = 0;
    SQLDescribeCol(stmt(), 5, name, sizeof name, nullptr, &type, nullptr, nullptr, &nullable);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(name)), "DATA_TYPE");
    EXPECT_EQ(type, SQL_SMALLINT);
    EXPECT_EQ(nullable, SQL_NO_NULLS);
    EXPECT_EQ(Rows(SQL_SUCCESS, {4}), (Lines{"pa", "pb"}));
}

// Keys over two columns, from either end; ordinary arguments are names,
// never patterns.
TEST_P(CatalogThroughDriver, KeysOverTwoColumns) {
    EXPECT_EQ(Rows(SQLPrimaryKeys(stmt(), nullptr, 0, Arg(Schema()), SQL_NTS, Ansi("Parent Table"),
                                  SQL_NTS),
                   {4, 5}),
              (Lines{"Key A|1", "keyB|2"}));
    EXPECT_EQ(
        Rows(SQLPrimaryKeys(stmt(), nullptr, 0, Arg(Schema()), SQL_NTS, Ansi("Parent%"), SQL_NTS),
             {4}),
        Lines{});
    const std::string cascade = std::to_string(SQL_CASCADE);
    EXPECT_EQ(Rows(SQLForeignKeys(stmt(), nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0,
                                  Arg(Schema()), SQL_NTS, Ansi("child"), SQL_NTS),
                   {3, 4, 7, 8, 9, 11}),
              (Lines{"Parent Table|Key A|child|pa|1|" + cascade,
                     "Parent Table|keyB|child|pb|2|" + cascade}));
    std::vector<SQLWCHAR> schema = Wide(Pg() ? "Sales" : "");
    std::vector<SQLWCHAR> table = Wide("Parent Table");
    EXPECT_EQ(Rows(SQLForeignKeysW(stmt(), nullptr, 0, Pg() ? schema.data() : nullptr, SQL_NTS,
                                   table.data(), SQL_NTS, nullptr, 0, nullptr, 0, nullptr, 0),
                   {7, 8}),
              (Lines{"Order Line|oa", "Order Line|ob", "child|pa", "child|pb"}));
}

TEST_P(CatalogThroughDriver, StatisticsAndSpecialColumns) {
    EXPECT_EQ(Rows(SQLStatistics(stmt(), nullptr, 0, Arg(Schema()), SQL_NTS, Ansi("child"), SQL_NTS,
                                 SQL_INDEX_ALL, SQL_QUICK),
                   {6, 9, 10}),
              Pg() ? (Lines{"NULL|NULL|NULL", "child_pkey|id|A", "child_pb|pb|D"})
                   : (Lines{"NULL|NULL|NULL", "child_pb|pb|D"}));
    EXPECT_EQ(
        Rows(SQLSpecialColumns(stmt(), SQL_BEST_ROWID, nullptr, 0, Arg(Schema()), SQL_NTS,
                               Ansi("Parent Table"), SQL_NTS, SQL_SCOPE_SESSION, SQL_NULLABLE),
             {2, 3, 5}),
        Pg() ? (Lines{"Key A|" + std::to_string(SQL_INTEGER) + "|10",
                      "keyB|" + std::to_string(SQL_WVARCHAR) + "|10"})
             : (Lines{"Key A|" + std::to_string(SQL_BIGINT) + "|19",
                      "keyB|" + std::to_string(SQL_WLONGVARCHAR) + "|1000000000"}));
}

// The fixture's identifiers, with SQL_ATTR_METADATA_ID set on the
// statement.
TEST_P(CatalogThroughDriver, MetadataIdTakesIdentifiers) {
    ASSERT_OK(
        SQLSetStmtAttr(stmt(), SQL_ATTR_METADATA_ID, reinterpret_cast<SQLPOINTER>(SQL_TRUE), 0),
        SQL_HANDLE_STMT, stmt());
    const char *schema = Pg() ? "\"Sales\"" : nullptr;
    for (const odbc::TableIdentifier &c : odbc::kTableIdentifiers) {
        EXPECT_EQ(Rows(SQLTables(stmt(), nullptr, 0, Arg(schema), SQL_NTS, Ansi(c.identifier),
                                 SQL_NTS, nullptr, 0),
                       {3}),
                  Pg() ? c.pg : c.sqlite)
            << c.identifier;
    }
}

// What SQLite has no notion of is an empty result of ODBC's columns; an
// argument ODBC requires is refused before anything runs.
TEST_P(CatalogThroughDriver, EveryFunctionGivesItsColumnsAndRefusesWhatODBCForbids) {
    SQLHSTMT s = stmt();
    const char *schema = Schema();
    // The result's column count, or -1 when the call failed.
    auto columns = [&](SQLRETURN code) {
        SQLSMALLINT count = -1;
        if (odbctest::Succeeded(code)) {
            SQLNumResultCols(s, &count);
        }
        EXPECT_TRUE(odbctest::Succeeded(code)) << stmt_->Diag();
        SQLFreeStmt(s, SQL_CLOSE);
        return count;
    };
    EXPECT_EQ(columns(SQLProcedures(s, nullptr, 0, Arg(schema), SQL_NTS, nullptr, 0)), 8);
    EXPECT_EQ(
        columns(SQLProcedureColumns(s, nullptr, 0, Arg(schema), SQL_NTS, nullptr, 0, nullptr, 0)),
        19);
    EXPECT_EQ(columns(SQLTablePrivileges(s, nullptr, 0, Arg(schema), SQL_NTS, Ansi("%"), SQL_NTS)),
              7);
    EXPECT_EQ(columns(SQLColumnPrivileges(s, nullptr, 0, Arg(schema), SQL_NTS, Ansi("child"),
                                          SQL_NTS, Ansi("%"), SQL_NTS)),
              8);
    EXPECT_EQ(columns(SQLStatistics(s, nullptr, 0, Arg(schema), SQL_NTS, Ansi("child"), SQL_NTS,
                                    SQL_INDEX_UNIQUE, SQL_QUICK)),
              13);
    EXPECT_EQ(SQLPrimaryKeys(s, nullptr, 0, nullptr, 0, nullptr, 0), SQL_ERROR);
    EXPECT_EQ(stmt_->State(), "HY009") << stmt_->Diag();
    EXPECT_EQ(SQLStatistics(s, nullptr, 0, nullptr, 0, Ansi("child"), SQL_NTS, 99, SQL_QUICK),
              SQL_ERROR);
    EXPECT_EQ(stmt_->State(), "HY100") << stmt_->Diag();
    // A catalog result is read as any other: scrolled, and its statement
    // reused afterwards.
    SQLSetStmtAttr(s, SQL_ATTR_CURSOR_TYPE, reinterpret_cast<SQLPOINTER>(SQL_CURSOR_STATIC), 0);
    ASSERT_OK(
        SQLTables(s, nullptr, 0, Arg(schema), SQL_NTS, Ansi("%"), SQL_NTS, Ansi("TABLE"), SQL_NTS),
        SQL_HANDLE_STMT, s);
    ASSERT_OK(SQLFetchScroll(s, SQL_FETCH_LAST, 0), SQL_HANDLE_STMT, s);
    EXPECT_EQ(stmt_->Text(3), "child");
    ASSERT_OK(SQLFetchScroll(s, SQL_FETCH_FIRST, 0), SQL_HANDLE_STMT, s);
    EXPECT_EQ(stmt_->Text(3), "100%_done");
    SQLFreeStmt(s, SQL_CLOSE);
    EXPECT_EQ(Rows(stmt_->Exec("SELECT 7"), {1}), Lines{"7"});
}

INSTANTIATE_TEST_SUITE_P(Sqlite, CatalogThroughDriver, ::testing::Values(Source::Sqlite));
INSTANTIATE_TEST_SUITE_P(Pg, CatalogThroughDriver, ::testing::Values(Source::Pg));

} // namespace
