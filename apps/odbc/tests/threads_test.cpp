// threads_test.cpp - connections on different threads at once, each
// loading and scrolling its own results (run under ThreadSanitizer in the
// tsan stage): the driver's handles, the module and the stand-in host
// library must hold up with no lock among them but their own.
#include <thread>

#include "odbc_test_support.h"

namespace {

constexpr int kThreads = 4;
constexpr long kRows = 3000;

// Sums every id of the result by scrolling it backward from the end.
void Worker(const std::string &text, long &sum, std::string &failure) {
    odbctest::Connection conn;
    if (!odbctest::Succeeded(conn.Connect(text))) {
        failure = odbctest::Diag(SQL_HANDLE_DBC, conn.dbc());
        return;
    }
    for (int round = 0; round < 3; ++round) {
        odbctest::Statement stmt(conn.dbc());
        SQLSetStmtAttr(stmt.get(), SQL_ATTR_CURSOR_TYPE,
                       reinterpret_cast<SQLPOINTER>(SQL_CURSOR_STATIC), 0);
        SQLINTEGER id = 0;
        SQLBindCol(stmt.get(), 1, SQL_C_SLONG, &id, 0, nullptr);
        if (!odbctest::Succeeded(stmt.Exec("SELECT id, name FROM t ORDER BY id"))) {
            failure = stmt.Diag();
            return;
        }
        SQLRETURN code = SQLFetchScroll(stmt.get(), SQL_FETCH_LAST, 0);
        for (; code == SQL_SUCCESS; code = SQLFetchScroll(stmt.get(), SQL_FETCH_PRIOR, 0)) {
            sum += id;
        }
        if (code != SQL_NO_DATA) {
            failure = stmt.Diag();
            return;
        }
    }
}

TEST(Threads, ConnectionsOnDifferentThreadsAtOnce) {
    std::vector<std::string> texts;
    for (int n = 0; n < kThreads; ++n) {
        const std::string file = odbctest::MakeSqlite(
            "thread" + std::to_string(n) + ".db",
            "CREATE TABLE t(id INTEGER, name TEXT); WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL "
            "SELECT i + 1 FROM n WHERE i < " +
                std::to_string(kRows) +
                ") INSERT INTO t SELECT i, printf('%.*c', i % 400, 'v') FROM n;");
        texts.push_back("Driver=Rowcache;Source=sqlite;Database=" + file);
    }
    std::vector<long> sums(kThreads, 0);
    std::vector<std::string> failures(kThreads);
    std::vector<std::thread> threads;
    for (int n = 0; n < kThreads; ++n) {
        threads.emplace_back(Worker, texts[static_cast<size_t>(n)],
                             std::ref(sums[static_cast<size_t>(n)]),
                             std::ref(failures[static_cast<size_t>(n)]));
    }
    for (std::thread &thread : threads) {
        thread.join();
    }
    for (int n = 0; n < kThreads; ++n) {
        EXPECT_EQ(failures[static_cast<size_t>(n)], "") << "thread " << n;
        EXPECT_EQ(sums[static_cast<size_t>(n)], 3 * kRows * (kRows + 1) / 2) << "thread " << n;
    }
}

} // namespace
