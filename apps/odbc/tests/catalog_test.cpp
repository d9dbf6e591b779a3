// The catalog functions' queries run directly on each source, over one
// fixture schema: quoted and mixed-case names ("Parent Table", "keyB"), a
// name holding % and _ beside one its unescaped pattern also matches, a
// foreign key over two columns, a view, indexes, and on PostgreSQL a schema
// "Sales", a function and grants.  SQLite runs in memory; PostgreSQL on the
// example host's throwaway cluster (ROWCACHE_PG_STATE names its state
// file; without it those cases are skipped), in a database of its own that
// the cluster's superuser makes afresh.
#include "catalog.h"
#include "catalog_fixture.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#ifdef CATALOG_TEST_WITH_PG
#include <libpq-fe.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace odbc {
namespace {

using Row = std::vector<std::optional<std::string>>;

// Both Run methods fill a row from the same column count as `names`, so row[i] belongs to
// names[i]. A nullopt value is SQL NULL and stays distinct from an empty text. A query that cannot
// be prepared leaves names and rows empty, while SQLite failing part way through leaves the rows
// read before it beside the error.
struct Result {
    std::vector<std::string> names;
    std::vector<Row> rows;
    std::string error; // the source's message when the query failed
};

// A database of the fixture schema that runs catalog queries.
struct Database {
    virtual ~Database() = default;
    // The query's params travel as bound values, apart from its SQL text. A failure comes back in
    // Result::error, where Catalog::Run expects an empty string; nothing is thrown for it.
    virtual Result Run(const CatalogQuery &query) = 0;
};

// Owns its connection and closes it in the destructor, so copying is deleted: two copies would
// close the same handle twice.
struct SqliteDatabase : Database {
    sqlite3 *db = nullptr;

    SqliteDatabase() {
        // An in-memory database lives exactly as long as this connection, so a run begins with an
        // empty one and leaves no file behind.
        sqlite3_open(":memory:", &db);
        // The order of kSchema counts: indexes and the view come after the tables they name. With
        // an empty schema the @ simply disappears, so "ON @child (pb DESC)" runs as "ON child (pb
        // DESC)".
        for (const char *statement : kSchema)
            sqlite3_exec(db, Qualified(statement, "").c_str(), nullptr, nullptr, nullptr);
    }
    ~SqliteDatabase() override {
        sqlite3_close(db);
    }
    SqliteDatabase(const SqliteDatabase &) = delete;
    SqliteDatabase &operator=(const SqliteDatabase &) = delete;

    Result Run(const CatalogQuery &query) override {
        Result result;
        sqlite3_stmt *statement = nullptr;
        if (sqlite3_prepare_v2(db, query.sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
            result.error = sqlite3_errmsg(db);
            return result;
        }
        // SQLite numbers parameters from 1, so params[0] is bound at 1. The length -1 reads up to
        // the terminating zero, and SQLITE_TRANSIENT makes SQLite take its own copy, so the
        // binding does not depend on the string's lifetime.
        for (size_t i = 0; i < query.params.size(); ++i)
            sqlite3_bind_text(statement, static_cast<int>(i + 1), query.params[i].c_str(), -1,
                              SQLITE_TRANSIENT);
        // The count and names come from the prepared statement, before any step, so a result
        // without rows still has its columns to check. The empty procedure and privilege results
        // depend on this.
        const int columns = sqlite3_column_count(statement);
        for (int c = 0; c < columns; ++c)
            result.names.emplace_back(sqlite3_column_name(statement, c));
        int step = SQLITE_ROW;
        while ((step = sqlite3_step(statement)) == SQLITE_ROW) {
            Row row;
            for (int c = 0; c < columns; ++c) {
                // SQLite converts numbers to text here, so a KEY_SEQ of 1 arrives as "1", just as
                // PostgreSQL's text results give it. A null pointer means SQL NULL. The pointer
                // holds only until the next step, which is why the text is copied into the row.
                const auto *text = sqlite3_column_text(statement, c);
                row.push_back(text
                                  ? std::optional<std::string>(reinterpret_cast<const char *>(text))
                                  : std::nullopt);
            }
            result.rows.push_back(row);
        }
        // The loop ends on SQLITE_DONE or on an error, and this tells the two apart. The message
        // is taken before the statement is finalized, because later calls on the connection may
        // replace it.
        if (step != SQLITE_DONE)
            result.error = sqlite3_errmsg(db);
        // A statement left open would keep sqlite3_close from closing the connection. The early
        // return above needs no finalize, since a failed prepare leaves the statement null.
        sqlite3_finalize(statement);
        return result;
    }
};

#ifdef CATALOG_TEST_WITH_PG
// The state file's assignments: folder=... and passfile=...
std::map<std::string, std::string> ReadState(const char *path) {
    // Splits at the first '=', so a value may hold further ones: "folder=/a=b" gives "/a=b". Lines
    // without '=' are passed over, a repeated key keeps its last value, and a file that cannot be
    // opened gives an empty map.
    std::map<std::string, std::string> state;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        const size_t equals = line.find('=');
        if (equals != std::string::npos)
            state[line.substr(0, equals)] = line.substr(equals + 1);
    }
    return state;
}

// Run after kSchema, since the grants name its tables. ProceduresAndPrivileges expects exactly
// these: the function's two parameters and its result, SELECT on child, and UPDATE on the one
// column label.
const char *const kPgExtras[] = {
    "CREATE FUNCTION \"Sales\".\"Add Two\"(a integer, \"B\" integer) RETURNS integer "
    "LANGUAGE sql AS 'SELECT a + \"B\"'",
    "GRANT SELECT ON \"Sales\".child TO PUBLIC",
    "GRANT UPDATE (label) ON \"Sales\".\"Parent Table\" TO PUBLIC",
};

// Construction reports through `failure` instead of throwing; Shared turns a non-empty one into a
// skipped test. The connection is owned, hence the deleted copies, and it is finished even when it
// never opened, as libpq requires.
struct PgDatabase : Database {
    PGconn *connection = nullptr;
    std::string failure; // why there is no connection

    explicit PgDatabase(const std::string &folder) {
        // The superuser logs in over the socket as the user who started the
        // cluster; it makes the database afresh and fills it.
        const std::string admin = "host=" + folder + " user=rowcache_admin dbname=";
        // The server refuses to drop the database a session is connected to, so the drop and
        // create go through the database "postgres". A second connection then opens the new one.
        PGconn *postgres = PQconnectdb((admin + "postgres").c_str());
        // Keeps the server from sending a notice when DROP DATABASE IF EXISTS finds nothing to
        // drop.
        Exec(postgres, "SET client_min_messages = warning");
        Exec(postgres, "DROP DATABASE IF EXISTS rowcache_catalog");
        Exec(postgres, "CREATE DATABASE rowcache_catalog");
        PQfinish(postgres);
        connection = PQconnectdb((admin + "rowcache_catalog").c_str());
        // Without a connection the fixture statements could not run, so the constructor stops
        // here. The connection's own message replaces whatever Exec noted before it.
        if (PQstatus(connection) != CONNECTION_OK) {
            failure = PQerrorMessage(connection);
            return;
        }
        // The schema has to exist before any fixture statement, because Qualified writes "Sales".
        // in place of each @ in them.
        Exec(connection, "CREATE SCHEMA \"Sales\"");
        for (const char *statement : kSchema)
            Exec(connection, Qualified(statement, "\"Sales\".").c_str());
        for (const char *statement : kPgExtras)
            Exec(connection, statement);
    }
    ~PgDatabase() override {
        PQfinish(connection);
    }
    PgDatabase(const PgDatabase &) = delete;
    PgDatabase &operator=(const PgDatabase &) = delete;

    // For statements that return no rows: a SELECT would end in PGRES_TUPLES_OK and count as a
    // failure. Just the first failure is kept, since later ones tend to follow from it: if "Parent
    // Table" is not made, child's foreign key fails too. A null result reads as a fatal error, and
    // PQclear accepts it.
    void Exec(PGconn *on, const char *sql) {
        PGresult *result = PQexec(on, sql);
        if (PQresultStatus(result) != PGRES_COMMAND_OK && failure.empty())
            failure = std::string(sql) + ": " + PQerrorMessage(on);
        PQclear(result);
    }

    Result Run(const CatalogQuery &query) override {
        // These pointers borrow from query.params, which outlives the call below.
        std::vector<const char *> values;
        for (const std::string &param : query.params)
            values.push_back(param.c_str());
        // Null parameter types leave the server to infer them, null lengths and formats mean
        // zero-terminated text, and the final 0 asks for results as text. Both sources therefore
        // hand back strings the tests can compare alike.
        PGresult *pg = PQexecParams(connection, query.sql.c_str(), static_cast<int>(values.size()),
                                    nullptr, values.data(), nullptr, nullptr, 0);
        Result result;
        if (PQresultStatus(pg) != PGRES_TUPLES_OK) {
            result.error = PQerrorMessage(connection);
            PQclear(pg);
            return result;
        }
        for (int c = 0; c < PQnfields(pg); ++c)
            result.names.emplace_back(PQfname(pg, c));
        for (int r = 0; r < PQntuples(pg); ++r) {
            Row row;
            // PQgetvalue gives an empty string for NULL, so PQgetisnull has to be asked first or
            // the two would look the same. The values point into `pg` and are copied before it is
            // cleared.
            for (int c = 0; c < PQnfields(pg); ++c)
                row.push_back(PQgetisnull(pg, r, c)
                                  ? std::nullopt
                                  : std::optional<std::string>(PQgetvalue(pg, r, c)));
            result.rows.push_back(row);
        }
        PQclear(pg);
        return result;
    }
};
#endif

// One database a source for the whole run: PostgreSQL's takes a moment to
// make.
Database *Shared(Source source, std::string &skip) {
    // Made on first use and kept to the end of the run, so a run filtered to one source never
    // builds the other. The tests share the database, so a test that changed it would alter what
    // later ones see. The caller gets a borrowed pointer, or null with `skip` saying why.
    static std::unique_ptr<SqliteDatabase> sqlite;
    if (source == Source::Sqlite) {
        if (!sqlite)
            sqlite = std::make_unique<SqliteDatabase>();
        return sqlite.get();
    }
#ifdef CATALOG_TEST_WITH_PG
    static std::unique_ptr<PgDatabase> pg;
    const char *path = std::getenv("ROWCACHE_PG_STATE");
    if (path == nullptr) {
        skip = "ROWCACHE_PG_STATE is not set: no server";
        return nullptr;
    }
    // A database that failed to set up is kept along with its failure, so later tests skip at once
    // and do not try the server again.
    if (!pg)
        pg = std::make_unique<PgDatabase>(ReadState(path)["folder"]);
    if (!pg->failure.empty()) {
        skip = pg->failure;
        return nullptr;
    }
    return pg.get();
#else
    skip = "built without libpq";
    return nullptr;
#endif
}

// Each TEST_P body below runs once for each source, and the expected values branch on Pg() where
// the sources differ.
class Catalog : public ::testing::TestWithParam<Source> {
protected:
    // A skip raised in SetUp keeps the test body from running, so the bodies may use db_ without
    // checking it.
    void SetUp() override {
        std::string skip;
        db_ = Shared(GetParam(), skip);
        if (db_ == nullptr)
            GTEST_SKIP() << skip;
    }

    bool Pg() const {
        return GetParam() == Source::Postgres;
    }
    // The schema argument that finds the fixture: "Sales" on PostgreSQL,
    // none on SQLite.
    CatalogArg Schema() const {
        // Absent is not the same as empty: an empty string takes part in ODBC's enumeration calls,
        // as TablesEnumerations uses it.
        return Pg() ? CatalogArg("Sales") : std::nullopt;
    }

    // The path the database tests share: plan the request, run the planned query, then check the
    // column names against the function's own list. A null sqlState means the plan was accepted.
    // The checks are EXPECT because gtest's ASSERT cannot be used in a function that returns a
    // value, so the code goes on after a failure.
    Result Run(CatalogRequest request) {
        const CatalogPlan plan = PlanCatalog(GetParam(), request);
        EXPECT_EQ(plan.sqlState, nullptr);
        Result result = db_->Run(plan.query);
        EXPECT_EQ(result.error, "") << plan.query.sql;
        // The result's columns are ODBC's, in order, then the type's keys.
        const CatalogColumns columns = CatalogColumnsOf(request.function);
        EXPECT_EQ(result.names.size(), columns.count + plan.query.typeKeys) << plan.query.sql;
        // Bounded by both sizes, because a failed query leaves `names` empty and the count check
        // above does not stop the function.
        for (size_t i = 0; i < columns.count && i < result.names.size(); ++i)
            EXPECT_EQ(result.names[i], columns.columns[i].name);
        return result;
    }

    // The rows' values of the columns named, joined by |, NULL as NULL.
    static std::vector<std::string> Project(const Result &result,
                                            const std::vector<std::string> &names) {
        std::vector<std::string> lines;
        for (const Row &row : result.rows) {
            std::string line;
            for (const std::string &name : names) {
                // The first name is recognised by its address, not by the line still being empty.
                // An empty first value thus keeps its separator: a function's return value, which
                // has no name, gives a line that starts with "|".
                if (&name != &names.front())
                    line += '|';
                size_t c = 0;
                // A name that is not found leaves c at names.size(), past the row's end, so the
                // line shows "?no column" and the mistake appears in the failed comparison instead
                // of an out-of-range read.
                while (c < result.names.size() && result.names[c] != name)
                    ++c;
                const std::optional<std::string> value =
                    c < row.size() ? row[c] : std::optional<std::string>("?no column");
                line += value.value_or("NULL");
            }
            lines.push_back(line);
        }
        return lines;
    }

    // On PostgreSQL, `line` is among the lines; SQLite has none at all.
    void ExpectOnPgOnly(const std::vector<std::string> &lines, const std::string &line) const {
        if (Pg()) {
            // PostgreSQL may hold other schemas and grants besides the fixture's, so the line is
            // looked for among the rest. For SQLite the comparison is exact.
            EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;
        } else {
            EXPECT_EQ(lines, std::vector<std::string>{});
        }
    }

    Database *db_ = nullptr;
};

using Lines = std::vector<std::string>;

// The other fields keep CatalogRequest's defaults, so a test sets just the arguments it is about.
CatalogRequest Request(CatalogFunction function) {
    CatalogRequest request;
    request.function = function;
    return request;
}

// Unescaped, "100%_done" also finds "1000xdone": % takes the "0" and _ takes the "x". In "100\%%"
// the first % is literal and the second a wildcard, which leaves "100%_done" alone. The lists are
// compared in order, so the sort is checked too.
TEST_P(Catalog, TablesByPattern) {
    for (const TablePattern &c : kTablePatterns) {
        CatalogRequest request = Request(CatalogFunction::Tables);
        request.schema = Schema();
        request.table = c.pattern;
        EXPECT_EQ(Project(Run(request), {"TABLE_NAME"}), c.names) << c.pattern;
    }
}

TEST_P(Catalog, TablesByTypeAndSchema) {
    CatalogRequest request = Request(CatalogFunction::Tables);
    request.schema = Schema();
    request.tableTypes = "'VIEW'";
    const std::string schema = Pg() ? "Sales" : "NULL";
    EXPECT_EQ(Project(Run(request), {"TABLE_SCHEM", "TABLE_NAME", "TABLE_TYPE"}),
              Lines{schema + "|Mixed View|VIEW"});
    // The type list is accepted both quoted, as above, and bare with a blank after the comma.
    request.tableTypes = "TABLE, VIEW";
    request.table = "%i%";
    // Rows sort by type before name, so the view comes last although "Mixed View" would sort
    // before "Order Line". Within a type, capitals come before small letters.
    EXPECT_EQ(Project(Run(request), {"TABLE_NAME", "TABLE_TYPE"}),
              (Lines{"Order Line|TABLE", "child|TABLE", "Mixed View|VIEW"}));
    // A schema neither source has: SQLite's empty schema matches only
    // "" and %.
    request.schema = "Nowhere";
    EXPECT_EQ(Project(Run(request), {"TABLE_NAME"}), Lines{});
}

TEST_P(Catalog, TablesByIdentifier) {
    for (const TableIdentifier &c : kTableIdentifiers) {
        CatalogRequest request = Request(CatalogFunction::Tables);
        request.metadataId = true;
        // With metadataId set, the schema is an identifier too: unquoted, Sales would fold to
        // "sales" and find nothing. SQLite's stays absent, which it alone allows, as
        // IdentifiersMustBeGiven shows.
        if (Pg())
            request.schema = "\"Sales\"";
        request.table = c.identifier;
        EXPECT_EQ(Project(Run(request), {"TABLE_NAME"}), Pg() ? c.pg : c.sqlite) << c.identifier;
    }
}

TEST_P(Catalog, TablesEnumerations) {
    CatalogRequest types = Request(CatalogFunction::Tables);
    // Empty strings, not absent arguments: with the other three empty, a "%" in one argument asks
    // ODBC to list that argument's values. Here that is the table types; the two requests below
    // list schemas and catalogs.
    types.catalog = types.schema = types.table = "";
    types.tableTypes = "%";
    const Lines listed = Project(Run(types), {"TABLE_TYPE"});
    EXPECT_NE(std::find(listed.begin(), listed.end(), "TABLE"), listed.end());
    EXPECT_NE(std::find(listed.begin(), listed.end(), "VIEW"), listed.end());

    CatalogRequest schemas = Request(CatalogFunction::Tables);
    schemas.catalog = schemas.table = "";
    schemas.schema = "%";
    ExpectOnPgOnly(Project(Run(schemas), {"TABLE_CAT", "TABLE_SCHEM", "TABLE_NAME"}),
                   "NULL|Sales|NULL");

    CatalogRequest catalogs = Request(CatalogFunction::Tables);
    catalogs.schema = catalogs.table = "";
    catalogs.catalog = "%";
    // The cluster also has the database "postgres", yet just the connected one is listed.
    EXPECT_EQ(Project(Run(catalogs), {"TABLE_CAT", "TABLE_NAME"}),
              Pg() ? Lines{"rowcache_catalog|NULL"} : Lines{});
}

TEST_P(Catalog, Columns) {
    CatalogRequest request = Request(CatalogFunction::Columns);
    request.schema = Schema();
    request.table = "Parent Table";
    const Result result = Run(request);
    EXPECT_EQ(Project(result, {"COLUMN_NAME", "NULLABLE", "ORDINAL_POSITION", "IS_NULLABLE"}),
              (Lines{"Key A|0|1|NO", "keyB|0|2|NO", "label|1|3|YES"}));
    // The type's own description, for the driver to describe.
    if (Pg()) {
        // PostgreSQL stores a varchar's length plus 4 in its type modifier, so varchar(10) shows
        // 14 and varchar(20) shows 24. An integer has no modifier, given as -1.
        EXPECT_EQ(Project(result, {"TYPE_OID", "TYPE_MOD", "TYPE_OTHER_NAME", "COLUMN_DEF"}),
                  (Lines{"23|-1|int4|NULL", "1043|14|varchar|NULL",
                         "1043|24|varchar|'x'::character varying"}));
    } else {
        EXPECT_EQ(Project(result, {"TYPE_DECLARED", "COLUMN_DEF"}),
                  (Lines{"INTEGER|NULL", "varchar(10)|NULL", "varchar(20)|'x'"}));
    }
    // The type's ODBC columns wait for the driver.
    EXPECT_EQ(Project(result, {"DATA_TYPE", "COLUMN_SIZE"})[0], "NULL|NULL");

    // A column pattern: case kept on PostgreSQL, ignored by SQLite's LIKE.
    request.table = "%";
    request.column = "key%";
    const Lines pgKeys = {"Parent Table|keyB"};
    const Lines sqliteKeys = {"Parent Table|Key A", "Parent Table|keyB"};
    EXPECT_EQ(Project(Run(request), {"TABLE_NAME", "COLUMN_NAME"}), Pg() ? pgKeys : sqliteKeys);
}

// Ordinary arguments are names, never patterns.
TEST_P(Catalog, PrimaryKeys) {
    CatalogRequest request = Request(CatalogFunction::PrimaryKeys);
    request.schema = Schema();
    request.table = "Parent Table";
    // PostgreSQL names an unnamed primary key after its table with _pkey added; SQLite has no name
    // to give, so PK_NAME is NULL.
    EXPECT_EQ(Project(Run(request), {"TABLE_NAME", "COLUMN_NAME", "KEY_SEQ", "PK_NAME"}),
              (Lines{std::string("Parent Table|Key A|1|") + (Pg() ? "Parent Table_pkey" : "NULL"),
                     std::string("Parent Table|keyB|2|") + (Pg() ? "Parent Table_pkey" : "NULL")}));
    // As a pattern this would find "Parent Table"; as a name it finds nothing.
    request.table = "Parent%";
    EXPECT_EQ(Project(Run(request), {"COLUMN_NAME"}), Lines{});
}

// The key over two columns, asked from either end.
TEST_P(Catalog, ForeignKeys) {
    const std::vector<std::string> columns = {"PKTABLE_NAME",  "PKCOLUMN_NAME", "FKTABLE_NAME",
                                              "FKCOLUMN_NAME", "KEY_SEQ",       "UPDATE_RULE",
                                              "DELETE_RULE"};
    const std::string cascade = std::to_string(SQL_CASCADE), none = std::to_string(SQL_NO_ACTION);
    const Lines expected = {"Parent Table|Key A|child|pa|1|" + none + "|" + cascade,
                            "Parent Table|keyB|child|pb|2|" + none + "|" + cascade};
    CatalogRequest byPrimary = Request(CatalogFunction::ForeignKeys);
    byPrimary.schema = Schema();
    byPrimary.table = "Parent Table";
    // "Order Line" declares ob before oa, but its key lists (oa, ob), so KEY_SEQ follows the key
    // and not the table. That key names no referenced columns, and the result must still give the
    // primary key's: oa to Key A, ob to keyB. It has no ON DELETE clause, hence no action for both
    // rules.
    Lines both = {"Parent Table|Key A|Order Line|oa|1|" + none + "|" + none,
                  "Parent Table|keyB|Order Line|ob|2|" + none + "|" + none};
    both.insert(both.end(), expected.begin(), expected.end());
    EXPECT_EQ(Project(Run(byPrimary), columns), both);

    CatalogRequest byForeign = Request(CatalogFunction::ForeignKeys);
    byForeign.fkSchema = Schema();
    byForeign.fkTable = "child";
    const Result result = Run(byForeign);
    EXPECT_EQ(Project(result, columns), expected);
    if (Pg()) {
        EXPECT_EQ(Project(result, {"PK_NAME"}), (Lines{"Parent Table_pkey", "Parent Table_pkey"}));
    }

    byForeign.table = "child"; // the key from child to child: there is none
    EXPECT_EQ(Project(Run(byForeign), columns), Lines{});
}

TEST_P(Catalog, Statistics) {
    CatalogRequest request = Request(CatalogFunction::Statistics);
    request.schema = Schema();
    request.table = "child";
    const Lines all = Project(Run(request), {"NON_UNIQUE", "INDEX_NAME", "TYPE", "ORDINAL_POSITION",
                                             "COLUMN_NAME", "ASC_OR_DESC"});
    const std::string other = std::to_string(SQL_INDEX_OTHER);
    // The table's own row first; SQLite's integer primary key is its rowid,
    // with no index.
    Lines expected = {"NULL|NULL|" + std::to_string(SQL_TABLE_STAT) + "|NULL|NULL|NULL"};
    // Unique indexes come first, so child_pkey with NON_UNIQUE 0 stands before child_pb with 1,
    // although child_pb sorts first by name. The D for pb comes from the index's DESC.
    if (Pg())
        expected.push_back("0|child_pkey|" + other + "|1|id|A");
    expected.push_back("1|child_pb|" + other + "|1|pb|D");
    EXPECT_EQ(all, expected);

    request.table = "Parent Table";
    request.unique = SQL_INDEX_UNIQUE;
    const Lines unique = Project(Run(request), {"INDEX_NAME", "COLUMN_NAME"});
    // The table's own row is there even when unique indexes alone are asked for. SQLite backs this
    // two-column key with an automatic index named after the table, which sorts after
    // parent_label; PostgreSQL's name begins with a capital and sorts before it.
    EXPECT_EQ(unique, Pg() ? (Lines{"NULL|NULL", "Parent Table_pkey|Key A",
                                    "Parent Table_pkey|keyB", "parent_label|label"})
                           : (Lines{"NULL|NULL", "parent_label|label",
                                    "sqlite_autoindex_Parent Table_1|Key A",
                                    "sqlite_autoindex_Parent Table_1|keyB"}));
}

TEST_P(Catalog, SpecialColumns) {
    CatalogRequest request = Request(CatalogFunction::SpecialColumns);
    request.schema = Schema();
    request.table = "Parent Table";
    const std::string session = std::to_string(SQL_SCOPE_SESSION);
    const std::string real = std::to_string(SQL_PC_NOT_PSEUDO),
                      pseudo = std::to_string(SQL_PC_PSEUDO);
    EXPECT_EQ(Project(Run(request), {"SCOPE", "COLUMN_NAME", "PSEUDO_COLUMN"}),
              (Lines{session + "|Key A|" + real, session + "|keyB|" + real}));
    // No primary key: SQLite's rowid; PostgreSQL has no lasting identifier.
    request.table = "100%_done";
    EXPECT_EQ(Project(Run(request), {"COLUMN_NAME", "PSEUDO_COLUMN"}),
              Pg() ? Lines{} : Lines{"rowid|" + pseudo});
    // Asks for the columns that change whenever a row is updated. PostgreSQL has the system column
    // xmin, the transaction that wrote the row's current version; SQLite has nothing of the kind.
    request.identifierType = SQL_ROWVER;
    EXPECT_EQ(Project(Run(request), {"COLUMN_NAME", "PSEUDO_COLUMN"}),
              Pg() ? Lines{"xmin|" + pseudo} : Lines{});
}

// SQLite has no procedures and no privileges: empty results of the right
// columns.
TEST_P(Catalog, ProceduresAndPrivileges) {
    CatalogRequest procedures = Request(CatalogFunction::Procedures);
    procedures.schema = Schema();
    procedures.procedure = "Add%";
    EXPECT_EQ(Project(Run(procedures), {"PROCEDURE_SCHEM", "PROCEDURE_NAME", "PROCEDURE_TYPE"}),
              Pg() ? Lines{"Sales|Add Two|" + std::to_string(SQL_PT_FUNCTION)} : Lines{});

    CatalogRequest columns = Request(CatalogFunction::ProcedureColumns);
    columns.schema = Schema();
    columns.procedure = "Add Two";
    const Result result = Run(columns);
    // The return value is a row too, with an empty name and position 0, listed after the
    // parameters. Its line therefore starts with the separator.
    EXPECT_EQ(Project(result, {"COLUMN_NAME", "COLUMN_TYPE", "ORDINAL_POSITION"}),
              Pg() ? (Lines{"a|" + std::to_string(SQL_PARAM_INPUT) + "|1",
                            "B|" + std::to_string(SQL_PARAM_INPUT) + "|2",
                            "|" + std::to_string(SQL_RETURN_VALUE) + "|0"})
                   : Lines{});
    if (Pg()) {
        EXPECT_EQ(Project(result, {"TYPE_OID"}), (Lines{"23", "23", "23"}));
    }

    CatalogRequest tables = Request(CatalogFunction::TablePrivileges);
    tables.schema = Schema();
    // The table argument is a pattern here, and _ stands for the d of child.
    tables.table = "chil_";
    ExpectOnPgOnly(Project(Run(tables), {"TABLE_NAME", "GRANTEE", "PRIVILEGE"}),
                   "child|PUBLIC|SELECT");

    CatalogRequest column = Request(CatalogFunction::ColumnPrivileges);
    column.schema = Schema();
    column.table = "Parent Table";
    column.column = "%";
    // Rows for other grantees, such as the owner, are left out. Searching with a separator on both
    // sides matches the whole GRANTEE value and not a part of a longer name.
    Lines publicRows;
    for (const std::string &line : Project(Run(column), {"COLUMN_NAME", "GRANTEE", "PRIVILEGE"}))
        if (line.find("|PUBLIC|") != std::string::npos)
            publicRows.push_back(line);
    EXPECT_EQ(publicRows, Pg() ? Lines{"label|PUBLIC|UPDATE"} : Lines{});
}

// Every function with no argument it can go without, over everything the
// source holds (on PostgreSQL all of pg_catalog's tables and functions):
// each query runs, with ODBC's columns.
TEST_P(Catalog, EveryFunctionOverEverything) {
    const CatalogFunction functions[] = {
        CatalogFunction::Tables,          CatalogFunction::Columns,
        CatalogFunction::PrimaryKeys,     CatalogFunction::ForeignKeys,
        CatalogFunction::Statistics,      CatalogFunction::SpecialColumns,
        CatalogFunction::Procedures,      CatalogFunction::ProcedureColumns,
        CatalogFunction::TablePrivileges, CatalogFunction::ColumnPrivileges,
    };
    for (const CatalogFunction function : functions) {
        CatalogRequest request = Request(function);
        // The functions that need a table name are given the fixture's.
        if (function == CatalogFunction::PrimaryKeys || function == CatalogFunction::ForeignKeys ||
            function == CatalogFunction::Statistics ||
            function == CatalogFunction::SpecialColumns ||
            function == CatalogFunction::ColumnPrivileges) {
            request.table = "Parent Table";
        }
        const Result result = Run(request);
        const bool sqliteHasNone = function == CatalogFunction::Procedures ||
                                   function == CatalogFunction::ProcedureColumns ||
                                   function == CatalogFunction::TablePrivileges ||
                                   function == CatalogFunction::ColumnPrivileges;
        // Checks both directions at once: the four functions SQLite has no notion of must be empty
        // there, and every other combination of function and source must return at least one row.
        EXPECT_EQ(result.rows.empty(), !Pg() && sqliteHasNone) << static_cast<int>(function);
    }
}

// The two instantiations let a run be filtered by source. The PostgreSQL one exists without libpq
// as well; Shared then gives no database and its tests skip.
INSTANTIATE_TEST_SUITE_P(Sqlite, Catalog, ::testing::Values(Source::Sqlite));
INSTANTIATE_TEST_SUITE_P(Pg, Catalog, ::testing::Values(Source::Postgres));

// --- without a database --------------------------------------------------

TEST(PlainPatterns, SearchPatternToLike) {
    // A backslash that already escapes %, _ or another backslash passes through unchanged. Before
    // an ordinary character, or at the end, it stands for itself and must be doubled for LIKE: a\b
    // becomes a\\b.
    const std::pair<const char *, const char *> cases[] = {
        {"abc", "abc"},     {"a%", "a%"},         {"a_c", "a_c"},
        {"a\\%", "a\\%"},   {"a\\_", "a\\_"},     {"a\\\\", "a\\\\"},
        {"a\\b", "a\\\\b"}, {"end\\", "end\\\\"}, {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(LikeFromSearchPattern(c.first), c.second) << c.first;
    // A name has no wildcards, so each %, _ and backslash in it is escaped. This is how an
    // ordinary argument can go through LIKE and still match just itself.
    EXPECT_EQ(LikeFromName("100%_a\\b"), "100\\%\\_a\\\\b");
}

TEST(PlainPatterns, Identifiers) {
    // Blanks outside the quotes are dropped, a doubled quote inside them becomes one, and an
    // unquoted name is folded to lower case. A quote that is never closed does not make a quoted
    // identifier, so the text stays as written.
    const std::pair<const char *, const char *> cases[] = {
        {"\"Mixed Case\"", "Mixed Case"},
        {"  \"a\"\"b\"  ", "a\"b"},
        {"UPPER  ", "upper"},
        {"\"\"", ""},
        {"   ", ""},
        {"\"unclosed", "\"unclosed"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(IdentifierName(c.first), c.second) << c.first;
}

TEST(PlainPlan, Refusals) {
    struct Case {
        CatalogFunction function;
        // Whether the request names a table at all.
        bool table;
        SQLUSMALLINT unique, identifier, scope, nullable;
        const char *state;
    };
    // Acceptable values under short names, so a refused case departs from them in a single
    // argument and its SQLSTATE can have just one cause.
    const SQLUSMALLINT all = SQL_INDEX_ALL, best = SQL_BEST_ROWID, row = SQL_SCOPE_CURROW,
                       nulls = SQL_NULLABLE;
    const Case cases[] = {
        {CatalogFunction::PrimaryKeys, false, all, best, row, nulls, "HY009"},
        {CatalogFunction::ForeignKeys, false, all, best, row, nulls, "HY009"},
        {CatalogFunction::ColumnPrivileges, false, all, best, row, nulls, "HY009"},
        {CatalogFunction::Statistics, true, 7, best, row, nulls, "HY100"},
        {CatalogFunction::SpecialColumns, true, all, 9, row, nulls, "HY097"},
        {CatalogFunction::SpecialColumns, true, all, best, 9, nulls, "HY098"},
        {CatalogFunction::SpecialColumns, true, all, best, row, 9, "HY099"},
        {CatalogFunction::SpecialColumns, false, all, best, row, nulls, "HY009"},
        {CatalogFunction::Tables, false, all, best, row, nulls, nullptr},
        {CatalogFunction::Statistics, true, SQL_INDEX_UNIQUE, best, row, nulls, nullptr},
    };
    for (const Case &c : cases) {
        CatalogRequest request = Request(c.function);
        if (c.table)
            request.table = "t";
        request.unique = c.unique;
        request.identifierType = c.identifier;
        request.scope = c.scope;
        request.nullable = c.nullable;
        // Planning needs no connection, so these tests run even where no PostgreSQL server is
        // available.
        const char *state = PlanCatalog(Source::Postgres, request).sqlState;
        // A null state means accepted. It is turned into "none" first because a std::string cannot
        // be built from a null pointer.
        EXPECT_EQ(std::string(state ? state : "none"), std::string(c.state ? c.state : "none"))
            << static_cast<int>(c.function);
    }
}

// A type described as types.h describes it.
ColumnType Described(SQLSMALLINT sqlType, SQLULEN size, SQLSMALLINT digits, SQLLEN octets) {
    ColumnType type;
    type.sqlType = sqlType;
    type.columnSize = size;
    type.decimalDigits = digits;
    type.octetLength = octets;
    type.typeName = "name";
    return type;
}

// SQL_ATTR_METADATA_ID: an identifier argument may not be absent, save a
// schema on SQLite, which has none.
TEST(PlainPlan, IdentifiersMustBeGiven) {
    struct Case {
        CatalogFunction function;
        CatalogArg schema, table, column, fkSchema, fkTable;
        const char *pg, *sqlite;
    };
    const CatalogArg none;
    // The last two strings are the states expected from PostgreSQL and SQLite. Columns needs its
    // column argument on both. ForeignKeys with just a foreign table is accepted once fkSchema is
    // given, so the primary side may stay absent.
    const Case cases[] = {
        {CatalogFunction::Tables, "s", "t", none, none, none, "none", "none"},
        {CatalogFunction::Tables, none, "t", none, none, none, "HY009", "none"},
        {CatalogFunction::Tables, "s", none, none, none, none, "HY009", "HY009"},
        {CatalogFunction::Columns, "s", "t", none, none, none, "HY009", "HY009"},
        {CatalogFunction::Columns, "s", "t", "c", none, none, "none", "none"},
        {CatalogFunction::ForeignKeys, none, none, none, none, "t", "HY009", "none"},
        {CatalogFunction::ForeignKeys, none, none, none, "s", "t", "none", "none"},
    };
    for (const Case &c : cases) {
        CatalogRequest request = Request(c.function);
        request.metadataId = true;
        request.schema = c.schema;
        request.table = c.table;
        request.column = c.column;
        request.fkSchema = c.fkSchema;
        request.fkTable = c.fkTable;
        for (const Source source : {Source::Postgres, Source::Sqlite}) {
            const char *state = PlanCatalog(source, request).sqlState;
            EXPECT_EQ(std::string(state ? state : "none"),
                      source == Source::Postgres ? c.pg : c.sqlite)
                << static_cast<int>(c.function) << " on " << static_cast<int>(source);
        }
    }
}

TEST(PlainTypes, TypeColumnsFollowTheDescription) {
    // The 80 octets are 4 for each of the 20 characters and come through as CHAR_OCTET_LENGTH.
    // Radix and decimal digits must be absent for text, not 0.
    const TypeColumnValues text = TypeColumnsFor(Described(SQL_WVARCHAR, 20, 0, 80));
    EXPECT_EQ(text.dataType, SQL_WVARCHAR);
    EXPECT_EQ(text.typeName, "name");
    EXPECT_EQ(text.columnSize, 20);
    EXPECT_EQ(text.charOctetLength, 80);
    EXPECT_FALSE(text.radix);
    EXPECT_FALSE(text.decimalDigits);

    const TypeColumnValues number = TypeColumnsFor(Described(SQL_NUMERIC, 12, 3, 14));
    EXPECT_EQ(number.radix, 10);
    EXPECT_EQ(number.decimalDigits, 3);
    // Absent although the description carries 14 octets: the column is for character and binary
    // types.
    EXPECT_FALSE(number.charOctetLength);

    const TypeColumnValues stamp = TypeColumnsFor(Described(SQL_TYPE_TIMESTAMP, 26, 6, 16));
    // ODBC describes a timestamp twice: DATA_TYPE has the concise type, while SQL_DATA_TYPE has
    // the general SQL_DATETIME with the subcode telling which kind it is.
    EXPECT_EQ(stamp.sqlDataType, SQL_DATETIME);
    EXPECT_EQ(stamp.datetimeSub, SQL_CODE_TIMESTAMP);
    EXPECT_EQ(stamp.decimalDigits, 6);

    // A 1 GB text's octets do not fit an SQLINTEGER's sign: capped.
    const TypeColumnValues huge =
        TypeColumnsFor(Described(SQL_WLONGVARCHAR, 1073741824, 0, 2147483648LL));
    // The 2147483648 octets given are one more than an SQLINTEGER can hold, and would turn
    // negative if merely converted.
    EXPECT_EQ(huge.bufferLength, 2147483647);

    // A slot is an index into the function's column list, so it is checked by the name found
    // there; a slot off by one would put a type's value in the wrong column. Tables has no type
    // columns, which is shown as -1.
    const TypeSlots slots = TypeSlotsOf(CatalogFunction::Columns);
    EXPECT_EQ(CatalogColumnsOf(CatalogFunction::Columns).columns[slots.charOctetLength].name,
              std::string("CHAR_OCTET_LENGTH"));
    const TypeSlots procedure = TypeSlotsOf(CatalogFunction::ProcedureColumns);
    EXPECT_EQ(CatalogColumnsOf(CatalogFunction::ProcedureColumns).columns[procedure.dataType].name,
              std::string("DATA_TYPE"));
    EXPECT_EQ(TypeSlotsOf(CatalogFunction::Tables).dataType, -1);
}

// The columns ODBC 3 defines: their count and their last, for each.
TEST(PlainColumns, EveryFunctionsColumns) {
    const std::pair<CatalogFunction, std::pair<size_t, const char *>> cases[] = {
        {CatalogFunction::Tables, {5, "REMARKS"}},
        {CatalogFunction::Columns, {18, "IS_NULLABLE"}},
        {CatalogFunction::PrimaryKeys, {6, "PK_NAME"}},
        {CatalogFunction::ForeignKeys, {14, "DEFERRABILITY"}},
        {CatalogFunction::Statistics, {13, "FILTER_CONDITION"}},
        {CatalogFunction::SpecialColumns, {8, "PSEUDO_COLUMN"}},
        {CatalogFunction::Procedures, {8, "PROCEDURE_TYPE"}},
        {CatalogFunction::ProcedureColumns, {19, "IS_NULLABLE"}},
        {CatalogFunction::TablePrivileges, {7, "IS_GRANTABLE"}},
        {CatalogFunction::ColumnPrivileges, {8, "IS_GRANTABLE"}},
    };
    for (const auto &c : cases) {
        const CatalogColumns columns = CatalogColumnsOf(c.first);
        // ASSERT, because the next line indexes with count - 1, and a count of zero would read
        // outside the list.
        ASSERT_EQ(columns.count, c.second.first) << static_cast<int>(c.first);
        EXPECT_EQ(std::string(columns.columns[columns.count - 1].name), c.second.second);
    }
}

} // namespace
} // namespace odbc
