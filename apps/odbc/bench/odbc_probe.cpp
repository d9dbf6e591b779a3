// odbc_probe.cpp - one measured run of a query through an ODBC driver, by
// the driver manager, as an application sees it: connect, execute, bind
// every column as SQL_C_CHAR, fetch to the end, then (static cursors)
// absolute scrolls to random rows.  It prints one line:
//
//   first_ms=F all_ms=A rows=N peak_kib=P scroll_us=S
//
// "first" runs from the start of SQLExecDirect to the return of the first
// SQLFetch, "all" to the return of the fetch that finds the end; the peak
// is the process's resident peak (getrusage) after the last row, before
// the scrolls; the scroll figure is the mean of the scrolls, or - for none.
// One run a process, so that each peak is its own.
//
//   odbc_probe CONNECTION-STRING QUERY static|forward [SCROLLS]
#include <sql.h>
#include <sqlext.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Millis(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

[[noreturn]] void Fail(SQLSMALLINT type, SQLHANDLE handle, const char *what) {
    SQLCHAR state[6] = "";
    SQLCHAR message[512] = "";
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    SQLGetDiagRec(type, handle, 1, state, &native, message, sizeof message, &length);
    (void)std::fprintf(stderr, "odbc_probe: %s: %s %s\n", what, state, message);
    std::exit(1);
}

void Check(SQLRETURN code, SQLSMALLINT type, SQLHANDLE handle, const char *what) {
    if (code != SQL_SUCCESS && code != SQL_SUCCESS_WITH_INFO) {
        Fail(type, handle, what);
    }
}

// Every column bound as text of up to `width` bytes.
struct Bound {
    std::vector<std::vector<char>> text;
    std::vector<SQLLEN> length;
};

Bound BindAll(SQLHSTMT stmt, SQLLEN width) {
    SQLSMALLINT columns = 0;
    Check(SQLNumResultCols(stmt, &columns), SQL_HANDLE_STMT, stmt, "SQLNumResultCols");
    Bound bound;
    bound.text.assign(static_cast<size_t>(columns), std::vector<char>(static_cast<size_t>(width)));
    bound.length.assign(static_cast<size_t>(columns), 0);
    for (SQLSMALLINT c = 0; c < columns; ++c) {
        const auto at = static_cast<size_t>(c);
        Check(SQLBindCol(stmt, static_cast<SQLUSMALLINT>(c + 1), SQL_C_CHAR, bound.text[at].data(),
                         width, &bound.length[at]),
              SQL_HANDLE_STMT, stmt, "SQLBindCol");
    }
    return bound;
}

} // namespace

int main(int argc, char **argv) {
    char *end = nullptr;
    const long scrolls = argc > 4 ? std::strtol(argv[4], &end, 10) : 100000;
    if (argc < 4 || (end != nullptr && (end == argv[4] || *end != '\0' || scrolls < 0))) {
        (void)std::fprintf(stderr,
                           "usage: odbc_probe CONNECTION-STRING QUERY static|forward [SCROLLS]\n");
        return 2;
    }
    const bool scrollable = std::string(argv[3]) == "static";
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
    Check(SQLDriverConnect(dbc, nullptr, reinterpret_cast<SQLCHAR *>(argv[1]), SQL_NTS, nullptr, 0,
                           nullptr, SQL_DRIVER_NOPROMPT),
          SQL_HANDLE_DBC, dbc, "SQLDriverConnect");
    Check(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt), SQL_HANDLE_DBC, dbc, "SQLAllocHandle");
    SQLSetStmtAttr(
        stmt, SQL_ATTR_CURSOR_TYPE,
        reinterpret_cast<SQLPOINTER>(scrollable ? SQL_CURSOR_STATIC : SQL_CURSOR_FORWARD_ONLY), 0);

    const Clock::time_point start = Clock::now();
    Check(SQLExecDirect(stmt, reinterpret_cast<SQLCHAR *>(argv[2]), SQL_NTS), SQL_HANDLE_STMT, stmt,
          "SQLExecDirect");
    Bound bound = BindAll(stmt, 256);
    SQLRETURN code = SQLFetch(stmt);
    const Clock::time_point first = Clock::now();
    long rows = 0;
    for (; code == SQL_SUCCESS || code == SQL_SUCCESS_WITH_INFO; code = SQLFetch(stmt)) {
        ++rows;
    }
    if (code != SQL_NO_DATA) {
        Fail(SQL_HANDLE_STMT, stmt, "SQLFetch");
    }
    const Clock::time_point all = Clock::now();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);

    std::string scrollFigure = "-";
    if (scrollable && rows > 0 && scrolls > 0) {
        std::mt19937_64 random(42);
        std::uniform_int_distribution<long> row(1, rows);
        const Clock::time_point from = Clock::now();
        for (long n = 0; n < scrolls; ++n) {
            Check(SQLFetchScroll(stmt, SQL_FETCH_ABSOLUTE, row(random)), SQL_HANDLE_STMT, stmt,
                  "SQLFetchScroll");
        }
        const double each = Millis(from, Clock::now()) * 1000.0 / static_cast<double>(scrolls);
        char text[32];
        const int size = std::snprintf(text, sizeof text, "%.3f", each);
        if (size > 0 && static_cast<size_t>(size) < sizeof text) {
            scrollFigure = text;
        }
    }
    std::printf("first_ms=%.2f all_ms=%.1f rows=%ld peak_kib=%ld scroll_us=%s\n",
                Millis(start, first), Millis(start, all), rows, usage.ru_maxrss,
                scrollFigure.c_str());
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    SQLDisconnect(dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    return 0;
}
