// driver_test.cpp - the driver through the driver manager: connecting and
// DSNs, parameters, SQLGetData in pieces over the long value store, the
// forward-only cursor's bounded memory, refusals of memory at each step of
// a load, a server ending mid-load, bad handles and sequences, secrets kept
// out of diagnostics, cancel and timeouts.
#include <dlfcn.h>
#include <sqlite3.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>

#include "declared_functions.h"
#include "odbc_test_support.h"

namespace {

using odbctest::Connection;
using odbctest::Statement;

// ODBC hands integer attributes over in its pointer argument. The cast puts the number itself in
// the pointer, so the result is not an address and must not be read through.
SQLPOINTER Number(SQLULEN n) {
    return reinterpret_cast<SQLPOINTER>(n);
}

// The file name goes in without braces, so a semicolon in it would end the value early. Callers
// add further keywords after it, each with its own leading semicolon.
std::string SqliteConnect(const std::string &file) {
    return "Driver=Rowcache;Source=sqlite;Database=" + file;
}

// A table of `rows` rows, every seventh with a long note (out of line).
std::string NotesTable(long rows) {
    // The recursive query counts from 1 up to `rows`, and printf with a precision of 3000 repeats
    // one character that many times. NotesTable(5000) gives ids 1 to 5000, of which 714 (5000 / 7,
    // rounded down) have a note of 3000 characters; row 8 has "short 8". The ids have no gaps, so
    // a test can check a row's id against its position. A count below 1 would still give one row,
    // as the first SELECT yields it before the limit is tested.
    return "CREATE TABLE notes(id INTEGER, note TEXT);"
           "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
           std::to_string(rows) +
           ") INSERT INTO notes SELECT i, CASE WHEN i % 7 = 0 THEN printf('%.*c', 3000, 'n') "
           "ELSE 'short ' || i END FROM n;";
}

// GoogleTest builds a new fixture for each test, so a table created or rows deleted in one test's
// connection do not rest on another's. A Statement declared in a test body is destroyed before
// conn_, which keeps the order ODBC wants: statements first, then their connection.
class SqliteDriver : public ::testing::Test {
protected:
    // A failed assertion here ends SetUp and GoogleTest then leaves out the test body, so the
    // bodies can take an open connection for granted. Several of them count on exactly 5000 rows
    // in notes.
    void SetUp() override {
        file_ = odbctest::MakeSqlite("driver.db", NotesTable(5000));
        ASSERT_OK(conn_.Connect(SqliteConnect(file_)), SQL_HANDLE_DBC, conn_.dbc());
    }
    std::string file_;
    Connection conn_;
};

// --- connecting ---

TEST(Connect, DsnOfOdbcIniWithSqlConnect) {
    // The build's odbc.ini names this file for the DSN rowcache_sqlite.
    odbctest::MakeSqlite("dsn.db", "CREATE TABLE t(x); INSERT INTO t VALUES (42);");
    Connection conn;
    // The DSN name is the sole input: user and password are null with length 0. The const_cast is
    // there because ODBC declares its input text as non-const.
    ASSERT_OK(SQLConnect(conn.dbc(),
                         reinterpret_cast<SQLCHAR *>(const_cast<char *>("rowcache_sqlite")),
                         SQL_NTS, nullptr, 0, nullptr, 0),
              SQL_HANDLE_DBC, conn.dbc());
    {
        // The inner block ends the statement's life before SQLDisconnect, which itself drops the
        // statements still open on a connection.
        Statement stmt(conn.dbc());
        ASSERT_OK(stmt.Exec("SELECT x FROM t"), SQL_HANDLE_STMT, stmt.get());
        ASSERT_OK(SQLFetch(stmt.get()), SQL_HANDLE_STMT, stmt.get());
        EXPECT_EQ(stmt.Text(1), "42");
    }
    SQLDisconnect(conn.dbc());
}

// Four different failures share one state, 08001, the client unable to establish the connection: a
// database file in a folder that does not exist, an unknown source, a brace left open in the
// connection string, and a server socket folder that is not there.
TEST(Connect, RefusalsCarryTheirStates) {
    struct Case {
        const char *text;
        const char *state;
    } cases[] = {
        {"Driver=Rowcache;Source=sqlite;Database=/nonexistent/none.db", "08001"},
        {"Driver=Rowcache;Source=oracle", "08001"},
        {"Driver=Rowcache;Source=sqlite;Database={unclosed", "08001"},
        {"Driver=Rowcache;Server=/nonexistent-socket-folder;Database=x", "08001"},
    };
    for (const Case &c : cases) {
        // Each case has a connection of its own, so a record left by one refusal cannot answer for
        // the next. The checks are EXPECTs and print the string, so one wrong case does not hide
        // the others.
        Connection conn;
        EXPECT_EQ(conn.Connect(c.text), SQL_ERROR) << c.text;
        EXPECT_EQ(odbctest::StateOf(SQL_HANDLE_DBC, conn.dbc()), c.state) << c.text;
    }
}

TEST(Connect, PasswordNeverInDiagnosticsNorTheCompletedString) {
    // The value has no semicolon or brace, so it can stand both bare and in braces in a connection
    // string. Most checks look for a piece from its middle, not the whole, so a message that was
    // masked in part would still fail them.
    const std::string secret = "Pw-7f3c9-unshown";
    const std::string pg = odbctest::PgConnectionString();
    // A SQLite open that fails, a PostgreSQL login refused, a server error
    // quoting the secret back: no record may hold any of it.
    Connection lite;
    // The secret stands in two places: as the password, and as the name of the file that cannot be
    // opened. An error text that repeats the path would therefore bring it out even if the keyword
    // were masked.
    EXPECT_EQ(lite.Connect("Driver=Rowcache;Source=sqlite;PWD=" + secret +
                           ";Database=/nonexistent/" + secret),
              SQL_ERROR);
    EXPECT_EQ(odbctest::Diag(SQL_HANDLE_DBC, lite.dbc()).find("7f3c9"), std::string::npos)
        << odbctest::Diag(SQL_HANDLE_DBC, lite.dbc());

    const std::string file = odbctest::MakeSqlite("secret.db", "CREATE TABLE t(x);");
    Connection conn;
    SQLCHAR out[512] = "";
    SQLSMALLINT length = 0;
    const std::string text = SqliteConnect(file) + ";PWD={" + secret + "}";
    // SQLDriverConnect is called directly here because the test wants `out`, the completed
    // connection string given back to the application. SQL_DRIVER_NOPROMPT makes the driver
    // connect from the string alone, so no window handle is needed.
    ASSERT_OK(SQLDriverConnect(conn.dbc(), nullptr,
                               reinterpret_cast<SQLCHAR *>(const_cast<char *>(text.c_str())),
                               SQL_NTS, out, sizeof out, &length, SQL_DRIVER_NOPROMPT),
              SQL_HANDLE_DBC, conn.dbc());
    EXPECT_EQ(std::string(reinterpret_cast<char *>(out)).find(secret), std::string::npos) << out;
    {
        Statement stmt(conn.dbc());
        // The database quotes the name back; the record keeps it masked.
        EXPECT_EQ(stmt.Exec("SELECT * FROM \"no_such_table_" + secret + "\""), SQL_ERROR);
        EXPECT_EQ(stmt.Diag().find("7f3c9"), std::string::npos) << stmt.Diag();
        // The check before this one would pass on an empty record too. This one requires that
        // masking takes out the secret and leaves the rest of the database's message readable.
        EXPECT_NE(stmt.Diag().find("no such table"), std::string::npos) << stmt.Diag();
    }
    SQLDisconnect(conn.dbc());
    // With no PostgreSQL cluster the test ends here and counts as passed, not skipped, since its
    // SQLite half has already run.
    if (pg.empty()) {
        return;
    }
    Connection refused;
    // The secret is part of the user name as well as the password, because a server that refuses a
    // login may name the user in its message.
    EXPECT_EQ(refused.Connect(pg + ";UID=rowcache_nobody_" + secret + ";PWD=" + secret), SQL_ERROR);
    EXPECT_EQ(odbctest::Diag(SQL_HANDLE_DBC, refused.dbc()).find("7f3c9"), std::string::npos)
        << odbctest::Diag(SQL_HANDLE_DBC, refused.dbc());
}

// Trace=1 writes each call with its result and first record; the keywords
// lead, and the password is in none of it: not as a keyword, not in a
// message quoting it back.
TEST(Connect, TraceShowsCallsAndStatesButNeverThePassword) {
    const std::string secret = "Pw-4d1e8-untraced";
    const std::string file = odbctest::MakeSqlite("traced.db", "CREATE TABLE t(x);");
    const std::string trace = file + ".trace";
    // A trace left by an earlier run could satisfy the searches below with old lines, so the file
    // has to go first. ENOENT, no such file, is as good as a removal; other failures stop the
    // test.
    ASSERT_TRUE(std::remove(trace.c_str()) == 0 || errno == ENOENT) << trace;
    {
        // The block closes the connection before the trace is read. No SQLDisconnect is written
        // out in this test: the line looked for below comes from the end of `conn`, and `stmt`,
        // declared later, is destroyed before it.
        Connection conn;
        ASSERT_OK(conn.Connect(SqliteConnect(file) + ";Trace=1;TraceFile=" + trace + ";PWD={" +
                               secret + "}"),
                  SQL_HANDLE_DBC, conn.dbc());
        Statement stmt(conn.dbc());
        EXPECT_EQ(stmt.Exec("SELECT * FROM \"no_such_" + secret + "\""), SQL_ERROR);
        ASSERT_OK(stmt.Exec("SELECT x FROM t"), SQL_HANDLE_STMT, stmt.get());
        // The table is empty, so the first fetch already reports the end, which gives the trace a
        // result that is neither success nor error.
        EXPECT_EQ(SQLFetch(stmt.get()), SQL_NO_DATA);
    }
    std::ifstream in(trace);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A missing or empty trace would pass this search, since a stream that fails to open reads as
    // empty text. The searches that follow show that the calls really were written, with the
    // password's keyword present but masked.
    EXPECT_EQ(text.find("4d1e8"), std::string::npos) << text;
    EXPECT_NE(text.find("connecting with "), std::string::npos) << text;
    EXPECT_NE(text.find("PWD=****;"), std::string::npos) << text;
    EXPECT_NE(text.find("SQLDriverConnect = SQL_SUCCESS"), std::string::npos) << text;
    EXPECT_NE(text.find("SQLExecDirect = SQL_ERROR ["), std::string::npos) << text;
    EXPECT_NE(text.find("no such table"), std::string::npos) << text;
    EXPECT_NE(text.find("SQLFetch = SQL_NO_DATA"), std::string::npos) << text;
    EXPECT_NE(text.find("SQLDisconnect = SQL_SUCCESS"), std::string::npos) << text;
}

// --- statements ---

TEST_F(SqliteDriver, ParametersAreSentAsValuesNeverAsSql) {
    // The test binds one value of each kind (integer, text, bytes, real), runs the same prepared
    // INSERT twice and reads both rows back. If the text in `b` were run as SQL the table would be
    // gone, and the second execute or the SELECT would fail.
    Statement stmt(conn_.dbc());
    ASSERT_OK(stmt.Exec("CREATE TABLE p(a INTEGER, b TEXT, c BLOB, d REAL)"), SQL_HANDLE_STMT,
              stmt.get());
    SQLLEN rows = 0;
    ASSERT_OK(SQLRowCount(stmt.get(), &rows), SQL_HANDLE_STMT, stmt.get());
    ASSERT_OK(SQLPrepare(stmt.get(),
                         reinterpret_cast<SQLCHAR *>(
                             const_cast<char *>("INSERT INTO p VALUES (?, ?, ?, ?)")),
                         SQL_NTS),
              SQL_HANDLE_STMT, stmt.get());
    SQLSMALLINT params = 0;
    SQLNumParams(stmt.get(), &params);
    EXPECT_EQ(params, 4);
    // SQLBindParameter keeps the addresses and the values are read at SQLExecute, so these
    // variables and their length variables must stay alive and in place through both executions.
    SQLINTEGER a = 7;
    char b[] = "x'); DROP TABLE p; --";
    // The bytes begin with a zero, so their end cannot be found by a terminator: the count in
    // `cLength`, 4, has to be used. 255 is the other extreme, and no valid UTF-8 contains that
    // byte.
    unsigned char c[] = {0, 1, 2, 255};
    SQLLEN cLength = sizeof c;
    double d = 2.5;
    SQLBindParameter(stmt.get(), 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &a, 0,
                     nullptr);
    // SQL_NTS in the length variable tells the driver to measure the text up to its terminator
    // when the statement runs.
    SQLLEN nts = SQL_NTS;
    SQLBindParameter(stmt.get(), 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 40, 0, b, sizeof b,
                     &nts);
    SQLBindParameter(stmt.get(), 3, SQL_PARAM_INPUT, SQL_C_BINARY, SQL_VARBINARY, 4, 0, c, sizeof c,
                     &cLength);
    SQLBindParameter(stmt.get(), 4, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 0, 0, &d, 0,
                     nullptr);
    ASSERT_OK(SQLExecute(stmt.get()), SQL_HANDLE_STMT, stmt.get());
    ASSERT_OK(SQLRowCount(stmt.get(), &rows), SQL_HANDLE_STMT, stmt.get());
    EXPECT_EQ(rows, 1);
    // Binding parameter 2 again replaces that binding alone; the other three stay as they were.
    // SQL_NULL_DATA in the length variable makes the value NULL although the buffer still holds
    // text. The statement needs no second SQLPrepare, and an INSERT leaves no cursor to close.
    SQLLEN null = SQL_NULL_DATA;
    SQLBindParameter(stmt.get(), 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 40, 0, b, sizeof b,
                     &null);
    ASSERT_OK(SQLExecute(stmt.get()), SQL_HANDLE_STMT, stmt.get());

    // Ordering by rowid returns the rows as they were inserted, the one with text first. hex()
    // makes the four bytes comparable as text: 0, 1, 2, 255 becomes 000102FF.
    ASSERT_OK(stmt.Exec("SELECT a, b, hex(c), d FROM p ORDER BY rowid"), SQL_HANDLE_STMT,
              stmt.get());
    ASSERT_OK(SQLFetch(stmt.get()), SQL_HANDLE_STMT, stmt.get());
    EXPECT_EQ(stmt.Text(1), "7");
    EXPECT_EQ(stmt.Text(2), b);
    EXPECT_EQ(stmt.Text(3), "000102FF");
    EXPECT_EQ(stmt.Text(4), "2.5");
    ASSERT_OK(SQLFetch(stmt.get()), SQL_HANDLE_STMT, stmt.get());
    EXPECT_EQ(stmt.Text(2), "NULL");
    EXPECT_EQ(SQLFetch(stmt.get()), SQL_NO_DATA);
}

TEST_F(SqliteDriver, TransactionsWithAutocommitOff) {
    Statement stmt(conn_.dbc());
    // The table is created while autocommit is still on. SQLite's CREATE TABLE takes part in
    // transactions, so made later it would be undone by the rollback below.
    ASSERT_OK(stmt.Exec("CREATE TABLE tx(a)"), SQL_HANDLE_STMT, stmt.get());
    ASSERT_OK(SQLSetConnectAttr(conn_.dbc(), SQL_ATTR_AUTOCOMMIT, Number(SQL_AUTOCOMMIT_OFF), 0),
              SQL_HANDLE_DBC, conn_.dbc());
    ASSERT_OK(stmt.Exec("INSERT INTO tx VALUES (1)"), SQL_HANDLE_STMT, stmt.get());
    ASSERT_OK(SQLEndTran(SQL_HANDLE_DBC, conn_.dbc(), SQL_ROLLBACK), SQL_HANDLE_DBC, conn_.dbc());
    ASSERT_OK(stmt.Exec("INSERT INTO tx VALUES (2)"), SQL_HANDLE_STMT, stmt.get());
    ASSERT_OK(SQLEndTran(SQL_HANDLE_DBC, conn_.dbc(), SQL_COMMIT), SQL_HANDLE_DBC, conn_.dbc());
    // Row 1 was rolled back and row 2 committed, so the joined list is "2"; a rollback that did
    // nothing would give "1,2".
    ASSERT_OK(stmt.Exec("SELECT group_concat(a) FROM tx"), SQL_HANDLE_STMT, stmt.get());
    ASSERT_OK(SQLFetch(stmt.get()), SQL_HANDLE_STMT, stmt.get());
    EXPECT_EQ(stmt.Text(1), "2");
}

// A long value crossing chunks of the long value store, read in pieces of
// odd sizes, as bytes and as UTF-16, columns in any order.
TEST_F(SqliteDriver, GetDataInPiecesOverALongValue) {
    Statement stmt(conn_.dbc());
    // 1.3 MB: more than two of the store's 512 KiB chunks.
    ASSERT_OK(stmt.Exec("SELECT 5 AS n, printf('%.*c', 1300000, 'a') || 'z' AS big, 'é' || "
                        "printf('%.*c', 5000, 'b') AS w"),
              SQL_HANDLE_STMT, stmt.get());
    ASSERT_OK(SQLFetch(stmt.get()), SQL_HANDLE_STMT, stmt.get());
    std::string whole;
    // Each call has room for 7776 bytes and a terminator. That does not divide a chunk evenly: 67
    // pieces end at byte 520992 and the 68th at 528768, so the 68th runs across the chunk boundary
    // at 524288.
    char piece[7777];
    SQLLEN length = 0;
    SQLRETURN code = SQL_SUCCESS_WITH_INFO;
    int calls = 0;
    // SQL_NO_DATA comes on the call after the one that delivered the last piece, so it adds
    // nothing to `whole`. While more remains, a call returns SQL_SUCCESS_WITH_INFO with 01004,
    // data truncated, which is the normal course here and not a failure.
    while ((code = SQLGetData(stmt.get(), 2, SQL_C_CHAR, piece, sizeof piece, &length)) !=
           SQL_NO_DATA) {
        ASSERT_TRUE(odbctest::Succeeded(code)) << stmt.Diag();
        if (calls == 0) {
            EXPECT_EQ(length, 1300001); // the whole length, on the first call
        }
        if (code == SQL_SUCCESS_WITH_INFO) {
            EXPECT_EQ(stmt.State(), "01004");
        }
        // The append stops at a zero byte, so it relies on the driver ending each piece with a
        // terminator, the truncated ones included.
        whole += piece;
        ++calls;
    }
    EXPECT_EQ(whole.size(), 1300001U);
    // The first character other than 'a' is the closing 'z', at index 1300000. A piece lost or
    // read twice would shift it, even if the total size came out right by chance.
    EXPECT_EQ(whole.find_first_not_of('a'), 1300000U);
    // This is a division rounded up: 1300001 bytes at 7776 a call is 167 full pieces and a last
    // one of 1409 bytes, so 168 calls. More calls would mean that buffer space was left unused.
    EXPECT_EQ(calls, (1300001 + 7775) / 7776);

    SQLINTEGER n = 0;
    // Column 1 is read after column 2, against the order of the SELECT. A number has no pieces, so
    // one read uses it up and a second one reports SQL_NO_DATA.
    ASSERT_OK(SQLGetData(stmt.get(), 1, SQL_C_SLONG, &n, 0, nullptr), SQL_HANDLE_STMT, stmt.get());
    EXPECT_EQ(n, 5);
    EXPECT_EQ(SQLGetData(stmt.get(), 1, SQL_C_SLONG, &n, 0, nullptr), SQL_NO_DATA);

    std::u16string wide;
    // The buffer takes 332 units and a terminator, and its size is passed in bytes, not units. The
    // 5001 units need 16 calls, the last with 21 units.
    SQLWCHAR units[333];
    while ((code = SQLGetData(stmt.get(), 3, SQL_C_WCHAR, units, sizeof units, &length)) !=
           SQL_NO_DATA) {
        ASSERT_TRUE(odbctest::Succeeded(code)) << stmt.Diag();
        for (size_t i = 0; units[i] != 0; ++i) {
            wide += static_cast<char16_t>(units[i]);
        }
    }
    // 'é' is two bytes in SQLite's UTF-8 but one UTF-16 unit, so the column's 5002 bytes become
    // 5001 units.
    ASSERT_EQ(wide.size(), 5001U);
    EXPECT_EQ(wide[0], u'é');
    EXPECT_EQ(wide[5000], u'b');
}

// One row gives one column for each rule: text that is no number (22018), 70000, which is above
// the 32767 of a 16-bit integer (22003), NULL with nowhere to report it (22002), and 1.5 read as
// an integer, which delivers 1 with the warning 01S07. A refusal on one column leaves the row in
// place for the next.
TEST_F(SqliteDriver, ConversionRefusalsFollowTheRules) {
    Statement stmt(conn_.dbc());
    ASSERT_OK(stmt.Exec("SELECT 'abc', 70000, NULL, 1.5"), SQL_HANDLE_STMT, stmt.get());
    ASSERT_OK(SQLFetch(stmt.get()), SQL_HANDLE_STMT, stmt.get());
    SQLINTEGER n = 0;
    SQLSMALLINT small = 0;
    EXPECT_EQ(SQLGetData(stmt.get(), 1, SQL_C_SLONG, &n, 0, nullptr), SQL_ERROR);
    EXPECT_EQ(stmt.State(), "22018");
    EXPECT_EQ(SQLGetData(stmt.get(), 2, SQL_C_SSHORT, &small, 0, nullptr), SQL_ERROR);
    EXPECT_EQ(stmt.State(), "22003");
    EXPECT_EQ(SQLGetData(stmt.get(), 3, SQL_C_SLONG, &n, 0, nullptr), SQL_ERROR);
    EXPECT_EQ(stmt.State(), "22002"); // NULL with no indicator
    EXPECT_EQ(SQLGetData(stmt.get(), 4, SQL_C_SLONG, &n, 0, nullptr), SQL_SUCCESS_WITH_INFO);
    EXPECT_EQ(stmt.State(), "01S07");
    EXPECT_EQ(n, 1);
}

// A forward-only cursor over many rows holds about one batch at a time:
// the stand-in's blocks stay few however far it goes; a static cursor
// over the same rows keeps them all.
TEST(ForwardOnly, MemoryStaysBoundedAndOnlyNextIsAllowed) {
    const auto &host = odbctest::Host();
    // The measurement depends on the host library's counts, so without them the test is skipped
    // before the large table is built.
    if (host.counts == nullptr) {
        GTEST_SKIP() << "the host library has no counts";
    }
    const std::string file = odbctest::MakeSqlite("forward.db", NotesTable(60000));
    Connection conn;
    ASSERT_OK(conn.Connect(SqliteConnect(file)), SQL_HANDLE_DBC, conn.dbc());
    // The peaks are indexed by `scrollable`: 0 for the forward-only run, 1 for the static one.
    // Both runs use the same rows and the same loop, so the cursor type is what differs.
    uint64_t peak[2] = {0, 0};
    for (int scrollable = 0; scrollable < 2; ++scrollable) {
        Statement stmt(conn.dbc());
        // The cursor type has to be set before the statement runs, while no cursor is open.
        SQLSetStmtAttr(stmt.get(), SQL_ATTR_CURSOR_TYPE,
                       Number(scrollable ? SQL_CURSOR_STATIC : SQL_CURSOR_FORWARD_ONLY), 0);
        SQLINTEGER id = 0;
        SQLBindCol(stmt.get(), 1, SQL_C_SLONG, &id, 0, nullptr);
        ASSERT_OK(stmt.Exec("SELECT id, note FROM notes ORDER BY id"), SQL_HANDLE_STMT, stmt.get());
        long rows = 0;
        SQLRETURN code;
        while ((code = SQLFetch(stmt.get())) == SQL_SUCCESS) {
            // The ids run from 1 without a gap, so comparing each with the running count shows
            // that no row is lost or repeated where one batch gives way to the next.
            ASSERT_EQ(id, ++rows);
            HostsvcCounts counts{};
            host.counts(&counts);
            // The bytes are sampled after each fetch and the largest value is kept, since a figure
            // taken once at the end would say nothing about what was held on the way.
            peak[scrollable] = std::max(peak[scrollable], counts.blockBytes);
        }
        ASSERT_EQ(code, SQL_NO_DATA) << stmt.Diag();
        EXPECT_EQ(rows, 60000);
        if (!scrollable) {
            // Going back to the first row is refused with HY106, fetch type out of range, because
            // a forward-only cursor allows just the next row.
            EXPECT_EQ(SQLFetchScroll(stmt.get(), SQL_FETCH_FIRST, 0), SQL_ERROR);
            EXPECT_EQ(stmt.State(), "HY106");
        }
    }
    // The comparison is a ratio, not a fixed number of bytes, so it does not depend on the block
    // size. The 8571 long notes alone are about 25.7 million characters, which leaves a wide gap
    // between one batch and the whole result.
    EXPECT_LT(peak[0] * 4, peak[1]) << "forward-only " << peak[0] << " bytes, static " << peak[1];
}

// The stand-in refuses memory at each step of a load in turn: each refusal
// is HY001, nothing stays outstanding once the statement is freed, and the
// connection goes on working.
TEST_F(SqliteDriver, MemoryRefusedAtEachStepOfALoad) {
    const auto &host = odbctest::Host();
    if (host.refuse == nullptr || host.counts == nullptr) {
        GTEST_SKIP() << "the host library has no controls";
    }
    // The two kinds of request are tried one after the other. For each, `nth` moves the refusal
    // one request further into the load until a load gets through without meeting it. If a load
    // made three requests, rounds 1 to 3 would be refused and round 4 would end the loop.
    for (HostsvcRequest request : {HOSTSVC_BLOCK, HOSTSVC_RECORD}) {
        bool refusedOnce = false;
        for (uint32_t nth = 1; nth < 200; ++nth) {
            bool refused = false;
            {
                Statement stmt(conn_.dbc());
                // A static cursor can be sent to its last row, which forces the whole result to be
                // loaded and so brings out the load's requests for memory.
                SQLSetStmtAttr(stmt.get(), SQL_ATTR_CURSOR_TYPE, Number(SQL_CURSOR_STATIC), 0);
                // The refusal is set once the statement exists and its cursor type is chosen, so
                // the count of requests starts with the execution.
                host.refuse(request, nth, 12);
                SQLRETURN code = stmt.Exec("SELECT id, note FROM notes ORDER BY id");
                // A refusal can strike while the statement executes or later, while the fetch
                // loads the rest. The two are told apart because rows can be read back just in the
                // second case.
                const bool executed = odbctest::Succeeded(code);
                if (executed) {
                    code = SQLFetchScroll(stmt.get(), SQL_FETCH_LAST, 0);
                }
                // The refusal is lifted before anything is checked, so the reads below and the
                // later statement get the memory they ask for.
                host.refuse(request, 0, 0);
                refused = code == SQL_ERROR;
                if (refused) {
                    EXPECT_EQ(stmt.State(), "HY001") << "refusal " << nth << ": " << stmt.Diag();
                }
                if (refused && executed) {
                    // The rows stored before the refusal stay readable; past
                    // them the refusal is given again.
                    ASSERT_OK(SQLFetchScroll(stmt.get(), SQL_FETCH_FIRST, 0), SQL_HANDLE_STMT,
                              stmt.get());
                    EXPECT_EQ(stmt.Text(1), "1");
                    // Nothing refuses memory any more at this point, yet the second attempt must
                    // fail as the first did: the load's error stays with the result, so a result
                    // cut short is not taken for a complete one.
                    EXPECT_EQ(SQLFetchScroll(stmt.get(), SQL_FETCH_LAST, 0), SQL_ERROR);
                    EXPECT_EQ(stmt.State(), "HY001");
                }
            }
            // The block above has freed the statement and `after` does not exist yet, so at this
            // moment a block or record still counted can only have been left behind by the refused
            // load.
            HostsvcCounts counts{};
            host.counts(&counts);
            EXPECT_EQ(counts.blocks, 0U) << "refusal " << nth;
            EXPECT_EQ(counts.records, 0U) << "refusal " << nth;
            Statement after(conn_.dbc());
            ASSERT_OK(after.Exec("SELECT count(*) FROM notes"), SQL_HANDLE_STMT, after.get());
            ASSERT_OK(SQLFetch(after.get()), SQL_HANDLE_STMT, after.get());
            EXPECT_EQ(after.Text(1), "5000");
            refusedOnce = refusedOnce || refused;
            if (!refused) {
                break; // the load needed fewer requests than nth
            }
        }
        // Without this, a control that refused nothing would end the loop in its first round and
        // the test would pass having tried no refusal.
        EXPECT_TRUE(refusedOnce) << "request kind " << request;
    }
}

// --- handles and sequences ---

TEST_F(SqliteDriver, BadHandlesAndSequencesAreRefused) {
    // With no handle there is nowhere to keep a diagnostic record, so the return code is all there
    // is to check.
    EXPECT_EQ(SQLFetch(SQL_NULL_HSTMT), SQL_INVALID_HANDLE);
    EXPECT_EQ(SQLExecDirect(SQL_NULL_HSTMT, nullptr, 0), SQL_INVALID_HANDLE);
    Statement stmt(conn_.dbc());
    // The calls below build on one another: the statement goes from new to executed, to a row
    // fetched, to closed. Each refusal must leave that state as it was, or the next step that is
    // meant to succeed would fail. Here nothing has been prepared or executed, so both calls are
    // out of sequence, HY010.
    EXPECT_EQ(SQLExecute(stmt.get()), SQL_ERROR);
    EXPECT_EQ(stmt.State(), "HY010");
    EXPECT_EQ(SQLFetch(stmt.get()), SQL_ERROR);
    EXPECT_EQ(stmt.State(), "HY010");
    ASSERT_OK(stmt.Exec("SELECT id FROM notes"), SQL_HANDLE_STMT, stmt.get());
    char text[8];
    SQLLEN length = 0;
    EXPECT_EQ(SQLGetData(stmt.get(), 1, SQL_C_CHAR, text, sizeof text, &length), SQL_ERROR);
    EXPECT_EQ(stmt.State(), "24000"); // no row fetched yet
    EXPECT_EQ(SQLFetchScroll(stmt.get(), 99, 0), SQL_ERROR);
    EXPECT_EQ(stmt.State(), "HY106");
    ASSERT_OK(SQLFetch(stmt.get()), SQL_HANDLE_STMT, stmt.get());
    // The rowset has its default size of one row, so position 2 lies outside it. In the same way
    // column 9 below does not exist in a result of one column.
    EXPECT_EQ(SQLSetPos(stmt.get(), 2, SQL_POSITION, SQL_LOCK_NO_CHANGE), SQL_ERROR);
    EXPECT_EQ(stmt.State(), "HY109");
    EXPECT_EQ(SQLGetData(stmt.get(), 9, SQL_C_CHAR, text, sizeof text, &length), SQL_ERROR);
    EXPECT_EQ(stmt.State(), "07009");
    EXPECT_EQ(stmt.Exec("SELECT 1"), SQL_ERROR);
    EXPECT_EQ(stmt.State(), "24000"); // its cursor is still open
    ASSERT_OK(SQLCloseCursor(stmt.get()), SQL_HANDLE_STMT, stmt.get());
    EXPECT_EQ(SQLCloseCursor(stmt.get()), SQL_ERROR);
    EXPECT_EQ(stmt.State(), "24000");
    // The cursor is closed, so the statement may run again, and this time the error is the
    // database's own. SQLite has no SQLSTATEs, so its error arrives as the general HY000.
    EXPECT_EQ(stmt.Exec("SELECT nothing FROM nowhere"), SQL_ERROR);
    EXPECT_EQ(stmt.State(), "HY000");
}

// A number asked for with no buffer to take it: the call answers, writing
// nothing, whichever call asks (an attribute, a descriptor's field).
TEST_F(SqliteDriver, ANumberWithNoBufferIsNotWritten) {
    SQLINTEGER length = -1;
    EXPECT_EQ(SQLGetConnectAttr(conn_.dbc(), SQL_ATTR_AUTOCOMMIT, nullptr, 0, &length),
              SQL_SUCCESS);
    Statement stmt(conn_.dbc());
    ASSERT_OK(stmt.Exec("SELECT id, note FROM notes"), SQL_HANDLE_STMT, stmt.get());
    // The row descriptor belongs to the statement, which creates and frees it, so the test reads
    // from it and does not free it.
    SQLHDESC ird = SQL_NULL_HDESC;
    ASSERT_OK(SQLGetStmtAttr(stmt.get(), SQL_ATTR_IMP_ROW_DESC, &ird, 0, nullptr), SQL_HANDLE_STMT,
              stmt.get());
    // SQL_DESC_COUNT is a field of the descriptor's header and is asked for with record number 0.
    // The same question is put again with a buffer and answers 2, for id and note, which shows
    // that a value was there to be left unwritten.
    EXPECT_EQ(SQLGetDescField(ird, 0, SQL_DESC_COUNT, nullptr, 0, nullptr), SQL_SUCCESS);
    SQLSMALLINT count = 0;
    EXPECT_EQ(SQLGetDescField(ird, 0, SQL_DESC_COUNT, &count, 0, nullptr), SQL_SUCCESS);
    EXPECT_EQ(count, 2);
}

TEST_F(SqliteDriver, KeysetBecomesStaticWithAWarning) {
    Statement stmt(conn_.dbc());
    // The call succeeds with 01S02, option value changed, and does not fail. An application learns
    // what it really got by reading the attribute back, as the lines below do.
    EXPECT_EQ(SQLSetStmtAttr(stmt.get(), SQL_ATTR_CURSOR_TYPE, Number(SQL_CURSOR_KEYSET_DRIVEN), 0),
              SQL_SUCCESS_WITH_INFO);
    EXPECT_EQ(stmt.State(), "01S02");
    SQLULEN type = 0;
    SQLGetStmtAttr(stmt.get(), SQL_ATTR_CURSOR_TYPE, &type, 0, nullptr);
    EXPECT_EQ(type, static_cast<SQLULEN>(SQL_CURSOR_STATIC));
}

TEST_F(SqliteDriver, SetPosChoosesTheRowGetDataReads) {
    Statement stmt(conn_.dbc());
    SQLSetStmtAttr(stmt.get(), SQL_ATTR_CURSOR_TYPE, Number(SQL_CURSOR_STATIC), 0);
    // A fetch now brings five rows. Starting at row 11 the rowset holds ids 11 to 15, and
    // SQLSetPos counts from 1 within it, so position 4 is id 11 + 4 - 1 = 14. The return to
    // position 1 shows that the choice can also move backwards in the rowset.
    SQLSetStmtAttr(stmt.get(), SQL_ATTR_ROW_ARRAY_SIZE, Number(5), 0);
    ASSERT_OK(stmt.Exec("SELECT id FROM notes ORDER BY id"), SQL_HANDLE_STMT, stmt.get());
    ASSERT_OK(SQLFetchScroll(stmt.get(), SQL_FETCH_ABSOLUTE, 11), SQL_HANDLE_STMT, stmt.get());
    ASSERT_OK(SQLSetPos(stmt.get(), 4, SQL_POSITION, SQL_LOCK_NO_CHANGE), SQL_HANDLE_STMT,
              stmt.get());
    EXPECT_EQ(stmt.Text(1), "14");
    ASSERT_OK(SQLSetPos(stmt.get(), 1, SQL_POSITION, SQL_LOCK_NO_CHANGE), SQL_HANDLE_STMT,
              stmt.get());
    EXPECT_EQ(stmt.Text(1), "11");
}

TEST_F(SqliteDriver, DescribesItsColumns) {
    Statement stmt(conn_.dbc());
    // The statement is prepared but not run, so the names and types checked first must be
    // available without any row.
    ASSERT_OK(
        SQLPrepare(stmt.get(),
                   reinterpret_cast<SQLCHAR *>(const_cast<char *>("SELECT id, note FROM notes")),
                   SQL_NTS),
        SQL_HANDLE_STMT, stmt.get());
    SQLSMALLINT columns = 0;
    ASSERT_OK(SQLNumResultCols(stmt.get(), &columns), SQL_HANDLE_STMT, stmt.get());
    EXPECT_EQ(columns, 2);
    SQLCHAR name[16];
    SQLSMALLINT nameLength = 0, type = 0, digits = 0, nullable = 0;
    SQLULEN size = 0;
    ASSERT_OK(SQLDescribeCol(stmt.get(), 2, name, sizeof name, &nameLength, &type, &size, &digits,
                             &nullable),
              SQL_HANDLE_STMT, stmt.get());
    EXPECT_STREQ(reinterpret_cast<char *>(name), "note");
    EXPECT_EQ(type, SQL_WLONGVARCHAR); // SQLite's text is Unicode
    SQLCHAR label[16];
    SQLSMALLINT labelLength = 0;
    ASSERT_OK(
        SQLColAttribute(stmt.get(), 1, SQL_DESC_LABEL, label, sizeof label, &labelLength, nullptr),
        SQL_HANDLE_STMT, stmt.get());
    EXPECT_STREQ(reinterpret_cast<char *>(label), "id");
    // The statement has two columns, so the third is refused with 07009, invalid descriptor index.
    EXPECT_EQ(SQLDescribeCol(stmt.get(), 3, name, sizeof name, &nameLength, &type, &size, &digits,
                             &nullable),
              SQL_ERROR);
    EXPECT_EQ(stmt.State(), "07009");
    // A column of no declared type is described by its first value once run.
    ASSERT_OK(stmt.Exec("SELECT count(*), 'x' || 1 FROM notes"), SQL_HANDLE_STMT, stmt.get());
    ASSERT_OK(SQLDescribeCol(stmt.get(), 1, name, sizeof name, &nameLength, &type, &size, &digits,
                             &nullable),
              SQL_HANDLE_STMT, stmt.get());
    EXPECT_EQ(type, SQL_BIGINT);
    ASSERT_OK(SQLDescribeCol(stmt.get(), 2, name, sizeof name, &nameLength, &type, &size, &digits,
                             &nullable),
              SQL_HANDLE_STMT, stmt.get());
    EXPECT_EQ(type, SQL_WLONGVARCHAR);
}

// SQLGetTypeInfo's rows are a result like any other, on both sources.
TEST_F(SqliteDriver, TypeInfoIsAResultSet) {
    Statement stmt(conn_.dbc());
    ASSERT_OK(SQLGetTypeInfo(stmt.get(), SQL_ALL_TYPES), SQL_HANDLE_STMT, stmt.get());
    SQLSMALLINT columns = 0;
    SQLNumResultCols(stmt.get(), &columns);
    // ODBC 3 defines 19 columns for this result. The names are then gathered into one string, so a
    // failure prints the types that were offered.
    EXPECT_EQ(columns, 19);
    int rows = 0;
    std::string names;
    while (SQLFetch(stmt.get()) == SQL_SUCCESS) {
        ++rows;
        names += stmt.Text(1) + " ";
    }
    EXPECT_GT(rows, 3) << names;
    EXPECT_NE(names.find("INTEGER"), std::string::npos) << names;
}

// SQLGetFunctions, through the driver manager, names exactly the functions
// the driver exports.
TEST_F(SqliteDriver, GetFunctionsNamesWhatTheDriverExports) {
    const std::string host = ROWCACHE_HOST_LIBRARY;
    // The driver is looked for in the host library's folder: the path is kept up to and including
    // its last slash and the driver's file name is added. With no slash, rfind gives npos, npos +
    // 1 wraps to 0, and the bare file name remains.
    const std::string driver = host.substr(0, host.rfind('/') + 1) + "librowcache_odbc.so";
    // RTLD_NOLOAD gives a handle just for a library already in the process, so the exports
    // examined are those of the driver the manager loaded for conn_, not of a second copy. The
    // handle still counts as a reference, which dlclose gives back.
    void *library = dlopen(driver.c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(library, nullptr) << driver;
    for (const auto &[function, name] : odbc::DeclaredFunctions()) {
        SQLUSMALLINT supported = SQL_FALSE;
        // For a single function number the answer is one value; the number that asks for all
        // functions at once would need an array.
        ASSERT_OK(SQLGetFunctions(conn_.dbc(), function, &supported), SQL_HANDLE_DBC, conn_.dbc());
        // The comparison works both ways: a function reported but not exported fails, and so does
        // one exported but not reported.
        EXPECT_EQ(supported == SQL_TRUE, dlsym(library, name.c_str()) != nullptr) << name;
    }
    dlclose(library);
}

// Data at execution: SQLExecute asks for each such parameter in turn, its
// value sent in pieces (or NULL) with SQLPutData, then runs.
TEST_F(SqliteDriver, DataAtExecutionInPieces) {
    Statement stmt(conn_.dbc());
    ASSERT_OK(stmt.Exec("CREATE TABLE d(a TEXT, b INTEGER, c TEXT)"), SQL_HANDLE_STMT, stmt.get());
    ASSERT_OK(SQLPrepare(
                  stmt.get(),
                  reinterpret_cast<SQLCHAR *>(const_cast<char *>("INSERT INTO d VALUES (?, ?, ?)")),
                  SQL_NTS),
              SQL_HANDLE_STMT, stmt.get());
    // The two parameters use the two forms ODBC has for data sent at execution: the macro, which
    // carries a length and here gives -100, and the plain constant. The driver has to recognise
    // both.
    SQLLEN atExec = SQL_LEN_DATA_AT_EXEC(0);
    SQLLEN atExecToo = SQL_DATA_AT_EXEC;
    SQLINTEGER b = 7;
    // These bytes hold no data. Their addresses are bound in place of buffers and come back from
    // SQLParamData, which is how an application tells which parameter is being asked for.
    char tokens[2];
    SQLBindParameter(stmt.get(), 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 100, 0, &tokens[0], 0,
                     &atExec);
    SQLBindParameter(stmt.get(), 2, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &b, 0,
                     nullptr);
    SQLBindParameter(stmt.get(), 3, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 100, 0, &tokens[1], 0,
                     &atExecToo);
    // The pointer is the number 1 and not readable memory, so the refusal has to come before the
    // driver looks at the data.
    EXPECT_EQ(SQLPutData(stmt.get(), Number(1), 1), SQL_ERROR); // nothing asked yet
    ASSERT_EQ(SQLExecute(stmt.get()), SQL_NEED_DATA) << stmt.Diag();
    SQLPOINTER token = nullptr;
    // The first SQLParamData asks for parameter 1. Parameter 2 has its value in `b` and is passed
    // over, so the next request is for parameter 3.
    ASSERT_EQ(SQLParamData(stmt.get(), &token), SQL_NEED_DATA) << stmt.Diag();
    EXPECT_EQ(token, &tokens[0]);
    char first[] = "it's; ", second[] = "DROP TABLE d";
    // The first piece is measured by its terminator, the second by the length 4, which takes
    // "DROP" from the longer text. Joined they make "it's; DROP", whose quote and semicolon must
    // be stored as plain text.
    ASSERT_OK(SQLPutData(stmt.get(), first, SQL_NTS), SQL_HANDLE_STMT, stmt.get());
    ASSERT_OK(SQLPutData(stmt.get(), second, 4), SQL_HANDLE_STMT, stmt.get());
    ASSERT_EQ(SQLParamData(stmt.get(), &token), SQL_NEED_DATA) << stmt.Diag();
    EXPECT_EQ(token, &tokens[1]);
    ASSERT_OK(SQLPutData(stmt.get(), nullptr, SQL_NULL_DATA), SQL_HANDLE_STMT, stmt.get());
    // No parameter is left to ask for, so this call runs the INSERT and returns its result in
    // place of SQL_NEED_DATA.
    ASSERT_OK(SQLParamData(stmt.get(), &token), SQL_HANDLE_STMT, stmt.get());
    ASSERT_OK(stmt.Exec("SELECT a, b, c FROM d"), SQL_HANDLE_STMT, stmt.get());
    ASSERT_OK(SQLFetch(stmt.get()), SQL_HANDLE_STMT, stmt.get());
    EXPECT_EQ(stmt.Text(1), "it's; DROP");
    EXPECT_EQ(stmt.Text(2), "7");
    EXPECT_EQ(stmt.Text(3), "NULL");
}

// SQL_CURSOR_COMMIT_BEHAVIOR is SQL_CB_PRESERVE: SQLEndTran first stores
// the rest of a result still arriving, and the cursor reads on.
TEST_F(SqliteDriver, EndTranKeepsACursorStillLoading) {
    SQLUSMALLINT behavior = 0;
    SQLGetInfo(conn_.dbc(), SQL_CURSOR_COMMIT_BEHAVIOR, &behavior, sizeof behavior, nullptr);
    EXPECT_EQ(behavior, SQL_CB_PRESERVE);
    // With autocommit off the SQLEndTran below has an open transaction to end while the cursor is
    // part of the way through its rows.
    SQLSetConnectAttr(conn_.dbc(), SQL_ATTR_AUTOCOMMIT, Number(SQL_AUTOCOMMIT_OFF), 0);
    Statement stmt(conn_.dbc());
    ASSERT_OK(stmt.Exec("SELECT id FROM notes"), SQL_HANDLE_STMT, stmt.get());
    ASSERT_OK(SQLFetch(stmt.get()), SQL_HANDLE_STMT, stmt.get());
    ASSERT_OK(SQLEndTran(SQL_HANDLE_DBC, conn_.dbc(), SQL_COMMIT), SQL_HANDLE_DBC, conn_.dbc());
    // The count starts at 1 for the row fetched before the commit; the 4999 after it make 5000.
    long rows = 1;
    while (SQLFetch(stmt.get()) == SQL_SUCCESS) {
        ++rows;
    }
    EXPECT_EQ(rows, 5000);
}

// A statement run on a connection first stores the rest of a result still
// arriving there, which stays whole.
TEST_F(SqliteDriver, ANewStatementFinishesTheResultStillLoading) {
    Statement first(conn_.dbc());
    SQLSetStmtAttr(first.get(), SQL_ATTR_CURSOR_TYPE, Number(SQL_CURSOR_STATIC), 0);
    ASSERT_OK(first.Exec("SELECT id FROM notes ORDER BY id"), SQL_HANDLE_STMT, first.get());
    Statement second(conn_.dbc());
    // The DELETE leaves ten rows in the table while `first` has not yet been read. Its last row
    // must still be 5000, as the result was fixed before the rows went away.
    ASSERT_OK(second.Exec("DELETE FROM notes WHERE id > 10"), SQL_HANDLE_STMT, second.get());
    ASSERT_OK(SQLFetchScroll(first.get(), SQL_FETCH_LAST, 0), SQL_HANDLE_STMT, first.get());
    EXPECT_EQ(first.Text(1), "5000");
}

// Cancel from another thread and a timeout both end a statement that
// runs long in the database.
TEST_F(SqliteDriver, CancelAndTimeoutStopALongStatement) {
    // Counting to two billion takes far longer than the 200 ms before the cancel or the one second
    // of the timeout, and it is one statement that returns no row until it is done.
    const char *const kLong = "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c "
                              "WHERE x < 2000000000) SELECT count(*) FROM c";
    Statement stmt(conn_.dbc());
    std::thread canceller([&stmt] {
        // The pause lets Exec get going, since a cancel that came before it would find nothing to
        // stop.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        SQLCancel(stmt.get());
    });
    // This must stay an EXPECT: an ASSERT that failed would return with the thread not yet joined,
    // and destroying such a std::thread ends the whole program. The join also makes sure that
    // SQLCancel has finished with `stmt` before its state is read.
    EXPECT_EQ(stmt.Exec(kLong), SQL_ERROR);
    canceller.join();
    EXPECT_EQ(stmt.State(), "HY008") << stmt.Diag();
    // The timeout is in seconds. The same statement is used again, so this also shows that a
    // cancel does not outlast the execution it stopped. HYT00 tells a timeout from the HY008 of a
    // cancel.
    SQLSetStmtAttr(stmt.get(), SQL_ATTR_QUERY_TIMEOUT, Number(1), 0);
    EXPECT_EQ(stmt.Exec(kLong), SQL_ERROR);
    EXPECT_EQ(stmt.State(), "HYT00") << stmt.Diag();
}

// --- PostgreSQL ---

class PgDriver : public ::testing::Test {
protected:
    // An empty connection string means that no cluster is available. Skipping in SetUp also skips
    // the test body, so these tests run with a server or not at all.
    void SetUp() override {
        pg_ = odbctest::PgConnectionString();
        if (pg_.empty()) {
            GTEST_SKIP() << "no PostgreSQL cluster (ROWCACHE_PG_STATE)";
        }
        ASSERT_OK(conn_.Connect(pg_), SQL_HANDLE_DBC, conn_.dbc());
    }
    std::string pg_;
    Connection conn_;
};

TEST_F(PgDriver, ServerStatesPassThroughAndParametersAreValues) {
    Statement stmt(conn_.dbc());
    // PostgreSQL sends a SQLSTATE with each error, and the driver passes it on unchanged: 22012
    // for the division by zero and 42501 for the missing privilege.
    EXPECT_EQ(stmt.Exec("SELECT 1 / 0"), SQL_ERROR);
    EXPECT_EQ(stmt.State(), "22012") << stmt.Diag();
    EXPECT_EQ(stmt.Exec("SELECT * FROM private_notes"), SQL_ERROR);
    EXPECT_EQ(stmt.State(), "42501") << stmt.Diag();
    // ODBC's ? markers become the server's $n; a ? in a literal, a quoted
    // name or a comment stays.
    ASSERT_OK(SQLPrepare(stmt.get(),
                         reinterpret_cast<SQLCHAR *>(const_cast<char *>(
                             "SELECT ?::text || '?!' AS \"a?\", /* ? */ ? + 1 -- ?\n")),
                         SQL_NTS),
              SQL_HANDLE_STMT, stmt.get());
    SQLSMALLINT params = 0;
    SQLNumParams(stmt.get(), &params);
    EXPECT_EQ(params, 2);
    // The value has quotes, a semicolon and a comment sign, and it has to come back unchanged with
    // the "?!" of the statement's own literal behind it.
    char text[] = "it's'; SELECT 1; --";
    SQLINTEGER n = 41;
    SQLLEN nts = SQL_NTS;
    SQLBindParameter(stmt.get(), 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 40, 0, text,
                     sizeof text, &nts);
    SQLBindParameter(stmt.get(), 2, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &n, 0,
                     nullptr);
    ASSERT_OK(SQLExecute(stmt.get()), SQL_HANDLE_STMT, stmt.get());
    ASSERT_OK(SQLFetch(stmt.get()), SQL_HANDLE_STMT, stmt.get());
    EXPECT_EQ(stmt.Text(1), std::string(text) + "?!");
    EXPECT_EQ(stmt.Text(2), "42");
}

TEST_F(PgDriver, TypeInfoOfOneType) {
    Statement stmt(conn_.dbc());
    ASSERT_OK(SQLGetTypeInfo(stmt.get(), SQL_INTEGER), SQL_HANDLE_STMT, stmt.get());
    ASSERT_OK(SQLFetch(stmt.get()), SQL_HANDLE_STMT, stmt.get());
    EXPECT_EQ(stmt.Text(1), "int4");
    EXPECT_EQ(stmt.Text(2), std::to_string(SQL_INTEGER));
}

TEST_F(PgDriver, PrintedKindsReadAsTheServerPrintsThem) {
    Statement stmt(conn_.dbc());
    // Each value would show a careless conversion: the numeric keeps its trailing zero, the
    // timestamp its half second with no zeros added, and the boolean reads as 1, not as the
    // server's "t".
    ASSERT_OK(
        stmt.Exec("SELECT 12.340::numeric, DATE '2024-02-29', TIMESTAMP '2001-02-03 04:05:06.5', "
                  "'a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11'::uuid, true, 1.5::float8"),
        SQL_HANDLE_STMT, stmt.get());
    ASSERT_OK(SQLFetch(stmt.get()), SQL_HANDLE_STMT, stmt.get());
    EXPECT_EQ(stmt.Text(1), "12.340");
    EXPECT_EQ(stmt.Text(2), "2024-02-29");
    EXPECT_EQ(stmt.Text(3), "2001-02-03 04:05:06.5");
    EXPECT_EQ(stmt.Text(4), "A0EEBC99-9C0B-4EF8-BB6D-6BB9BD380A11"); // a GUID's hex in upper case
    EXPECT_EQ(stmt.Text(5), "1");
    EXPECT_EQ(stmt.Text(6), "1.5");
}

// char(n) as the server sends it, blanks and all, however the cache keeps
// them: most rows "ab" (a slot of 6 bytes, so "é" and "" keep their blanks
// as a count), the longer values out of line with their blanks.  Read
// in pieces of 5 bytes, into a bound buffer and as UTF-16 (a second copy
// of the column, as a column is read once a row); the
// column described by its declared length.
TEST_F(PgDriver, CharValuesReadPaddedAsTheServerSendsThem) {
    const struct {
        int k;
        const char *value; // before the server's padding; null for NULL
    } cases[] = {
        {1, ""},      {2, "\xc3\xa9"},   {3, "a b  c"},
        {4, nullptr}, {5, "xxxxxxxxxx"}, {6, "\xc3\xbcn\xc3\xaf"},
    };
    constexpr size_t kChars = 10;
    // The CASE gives the listed rows their own value and the rest of the 200 rows 'ab'; the cast
    // to char(10) around it makes the server pad them. The column is selected twice so that one
    // copy can be read as bytes and the other as UTF-16.
    std::string sql = "SELECT k, ch, ch AS wide FROM (SELECT k, (CASE k";
    for (const auto &c : cases) {
        sql += " WHEN " + std::to_string(c.k) + " THEN " +
               (c.value != nullptr ? "'" + std::string(c.value) + "'" : "NULL");
    }
    sql += " ELSE 'ab' END)::char(10) AS ch FROM generate_series(1, 200) AS k) AS t ORDER BY k";
    Statement stmt(conn_.dbc());
    ASSERT_OK(stmt.Exec(sql), SQL_HANDLE_STMT, stmt.get());
    SQLLEN length = 0;
    // A char(10) column is described by its length in characters, so the answer is 10 even though
    // some values take more bytes.
    ASSERT_OK(SQLColAttribute(stmt.get(), 2, SQL_DESC_LENGTH, nullptr, 0, nullptr, &length),
              SQL_HANDLE_STMT, stmt.get());
    EXPECT_EQ(length, static_cast<SQLLEN>(kChars));
    char bound[64] = {};
    SQLLEN boundLength = 0;
    ASSERT_OK(SQLBindCol(stmt.get(), 2, SQL_C_CHAR, bound, sizeof bound, &boundLength),
              SQL_HANDLE_STMT, stmt.get());
    // The server pads a value to 10 characters: 1 byte each here, but for
    // the 2-byte letters.
    const auto padded = [](const std::string &value, size_t letters) {
        return value + std::string(kChars - letters, ' ');
    };
    for (int k = 1; k <= 200; ++k) {
        ASSERT_OK(SQLFetch(stmt.get()), SQL_HANDLE_STMT, stmt.get());
        // Rows 1 to 6 have their expected value in `cases`, at index k - 1; later rows have a null
        // pointer here, which stands for "ab".
        const auto *c = k <= 6 ? &cases[k - 1] : nullptr;
        if (c != nullptr && c->value == nullptr) {
            // For NULL the indicator alone is checked, since the bound buffer has no value to
            // compare with.
            EXPECT_EQ(boundLength, SQL_NULL_DATA);
            continue;
        }
        const std::string value = c != nullptr ? c->value : "ab";
        // The size of the string counts bytes, which equals the letters except in rows 2 and 6,
        // where the real number is written out.
        const size_t letters = k == 2 ? 1 : k == 6 ? 3 : value.size();
        const std::string want = padded(value, letters);
        EXPECT_EQ(std::string(bound), want) << "row " << k;
        EXPECT_EQ(boundLength, static_cast<SQLLEN>(want.size())) << "row " << k;
        std::string pieces;
        // Five bytes and a terminator fit. The 11 bytes of row 2 arrive as 5, 5 and 1, so its
        // blanks are split over several calls and must neither get lost nor be added twice.
        char piece[6];
        SQLLEN whole = 0;
        for (SQLRETURN code; (code = SQLGetData(stmt.get(), 2, SQL_C_CHAR, piece, sizeof piece,
                                                &whole)) != SQL_NO_DATA;) {
            ASSERT_TRUE(odbctest::Succeeded(code)) << stmt.Diag();
            // `pieces` is empty just on the first call, as each value is at least 10 bytes long.
            // That call reports the whole length; the later ones report what is left.
            if (pieces.empty()) {
                EXPECT_EQ(whole, static_cast<SQLLEN>(want.size())) << "row " << k;
            }
            pieces += piece;
        }
        EXPECT_EQ(pieces, want) << "row " << k;
        SQLWCHAR units[32] = {};
        ASSERT_OK(SQLGetData(stmt.get(), 3, SQL_C_WCHAR, units, sizeof units, &whole),
                  SQL_HANDLE_STMT, stmt.get());
        // In UTF-16 each of these letters is one unit, so each row has 10 units whatever its size
        // in bytes, and the length does not count the terminator. The last unit is a blank, except
        // in row 5, whose ten letters leave no room for one.
        EXPECT_EQ(whole, static_cast<SQLLEN>(kChars * sizeof(SQLWCHAR))) << "row " << k;
        EXPECT_EQ(units[kChars - 1], static_cast<SQLWCHAR>(want.back())) << "row " << k;
        EXPECT_EQ(units[kChars], 0) << "row " << k;
    }
    EXPECT_EQ(SQLFetch(stmt.get()), SQL_NO_DATA);
}

// The server ends the session while its result is still arriving: the
// fetch that needs the rest says the link is gone.
TEST_F(PgDriver, ServerEndingMidLoadIs08S01) {
    Statement pid(conn_.dbc());
    ASSERT_OK(pid.Exec("SELECT pg_backend_pid()"), SQL_HANDLE_STMT, pid.get());
    ASSERT_OK(SQLFetch(pid.get()), SQL_HANDLE_STMT, pid.get());
    // The session's process number has to be fetched before the long load starts, because the same
    // session then serves that load.
    const std::string backend = pid.Text(1);
    SQLCloseCursor(pid.get());

    Statement load(conn_.dbc());
    // The static cursor lets SQL_FETCH_LAST ask for the end of the result and, after the failure,
    // SQL_FETCH_FIRST go back to the start.
    SQLSetStmtAttr(load.get(), SQL_ATTR_CURSOR_TYPE, Number(SQL_CURSOR_STATIC), 0);
    // Five million rows of 200 characters are about a gigabyte, so the result is still arriving
    // when the session is ended.
    ASSERT_OK(load.Exec("SELECT i, repeat('x', 200) FROM generate_series(1, 5000000) AS i"),
              SQL_HANDLE_STMT, load.get());
    // The order to end the session comes over a second connection. A statement run on conn_ would
    // first have the rest of the load stored, and nothing would be left to interrupt.
    Connection other;
    ASSERT_OK(other.Connect(pg_), SQL_HANDLE_DBC, other.dbc());
    Statement kill(other.dbc());
    ASSERT_OK(kill.Exec("SELECT pg_terminate_backend(" + backend + ")"), SQL_HANDLE_STMT,
              kill.get());
    // The last row needs everything that has not yet arrived, so this is the call that meets the
    // broken connection: 08S01, communication link failure.
    EXPECT_EQ(SQLFetchScroll(load.get(), SQL_FETCH_LAST, 0), SQL_ERROR);
    EXPECT_EQ(load.State(), "08S01") << load.Diag();
    // The rows stored before the end stay readable.
    ASSERT_OK(SQLFetchScroll(load.get(), SQL_FETCH_FIRST, 0), SQL_HANDLE_STMT, load.get());
    EXPECT_EQ(load.Text(1), "1");
}

TEST_F(PgDriver, CancelFromAnotherThreadAndTimeout) {
    Statement stmt(conn_.dbc());
    std::thread canceller([&stmt] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        SQLCancel(stmt.get());
    });
    // An EXPECT again, so that the thread is joined whatever Exec returns. The query sleeps for 30
    // seconds, far beyond both the cancel after 300 ms and the timeout of one second.
    EXPECT_EQ(stmt.Exec("SELECT pg_sleep(30)"), SQL_ERROR);
    canceller.join();
    EXPECT_EQ(stmt.State(), "57014") << stmt.Diag(); // the server's: canceled on request
    SQLSetStmtAttr(stmt.get(), SQL_ATTR_QUERY_TIMEOUT, Number(1), 0);
    EXPECT_EQ(stmt.Exec("SELECT pg_sleep(30)"), SQL_ERROR);
    EXPECT_EQ(stmt.State(), "HYT00") << stmt.Diag();
    // A timeout of 0 means no limit, so the closing query runs without the one set above.
    SQLSetStmtAttr(stmt.get(), SQL_ATTR_QUERY_TIMEOUT, Number(0), 0);
    ASSERT_OK(stmt.Exec("SELECT 7"), SQL_HANDLE_STMT, stmt.get()); // the connection still works
    ASSERT_OK(SQLFetch(stmt.get()), SQL_HANDLE_STMT, stmt.get());
    EXPECT_EQ(stmt.Text(1), "7");
}

} // namespace
