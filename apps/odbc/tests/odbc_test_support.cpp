// odbc_test_support.cpp - the tests' shared helpers.
#include "odbc_test_support.h"

#include <dlfcn.h>
#include <sqlite3.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <map>

namespace odbctest {

// Wraps ODBC handles in objects that free them, and turns diagnostic records and column values
// into strings a failed check can print. A Connection must connect before a Statement is made on
// its dbc, and the Statement must be destroyed first, which declaring it second ensures. Fixtures
// depend on environment variables: one names the folder for SQLite files, another the PostgreSQL
// cluster's state file. Host looks up the host library's controls once and keeps them for the
// whole process.
bool Succeeded(SQLRETURN code) {
    return code == SQL_SUCCESS || code == SQL_SUCCESS_WITH_INFO;
}

std::string Diag(SQLSMALLINT type, SQLHANDLE handle) {
    std::string all;
    // Records count from 1, and the first call that does not succeed ends the list. A message
    // longer than the buffer gives SQL_SUCCESS_WITH_INFO, so it is kept, cut short.
    for (SQLSMALLINT n = 1;; ++n) {
        SQLCHAR state[6] = "";
        SQLCHAR message[1024] = "";
        SQLINTEGER native = 0;
        SQLSMALLINT length = 0;
        if (!Succeeded(
                SQLGetDiagRec(type, handle, n, state, &native, message, sizeof message, &length))) {
            return all;
        }
        all += std::string(reinterpret_cast<char *>(state)) + " " +
               reinterpret_cast<char *>(message) + "\n";
    }
}

std::string StateOf(SQLSMALLINT type, SQLHANDLE handle) {
    SQLCHAR state[6] = "";
    SQLCHAR message[512];
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    if (!Succeeded(
            SQLGetDiagRec(type, handle, 1, state, &native, message, sizeof message, &length))) {
        return std::string();
    }
    return reinterpret_cast<char *>(state);
}

std::string MakeSqlite(const std::string &name, const std::string &sql) {
    const char *folder = std::getenv("ROWCACHE_ODBC_SCRATCH");
    std::string path = std::string(folder != nullptr ? folder : ".") + "/" + name;
    // A file left by an earlier run would make the CREATE statements fail. errno is read only when
    // remove failed, and a file that was not there is fine.
    EXPECT_TRUE(std::remove(path.c_str()) == 0 || errno == ENOENT) << path;
    sqlite3 *db = nullptr;
    EXPECT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK) << path;
    char *error = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK)
        << (error ? error : "");
    // sqlite3_exec allocates the message on failure and leaves null otherwise, which sqlite3_free
    // accepts.
    sqlite3_free(error);
    sqlite3_close(db);
    return path;
}

namespace {
// The throwaway cluster's state file's assignments; empty without one.
std::map<std::string, std::string> PgState() {
    std::map<std::string, std::string> state;
    const char *path = std::getenv("ROWCACHE_PG_STATE");
    if (path == nullptr) {
        return state;
    }
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        // Split at the first equals sign, so later ones stay in the value: folder='/tmp/a=b' gives
        // /tmp/a=b. Lines without one are skipped, and a repeated name keeps its last value.
        const size_t equals = line.find('=');
        if (equals != std::string::npos) {
            std::string value = line.substr(equals + 1);
            // The size check keeps a lone quote from counting as both the opening and the closing
            // one.
            if (value.size() >= 2 && value.front() == '\'' && value.back() == '\'') {
                value = value.substr(1, value.size() - 2);
            }
            state[line.substr(0, equals)] = value;
        }
    }
    return state;
}
} // namespace

std::string PgConnectionString() {
    std::map<std::string, std::string> state = PgState();
    // Indexing adds an empty entry for a missing name, so no cluster and no such assignment look
    // alike.
    if (state["passfile"].empty()) {
        return std::string();
    }
    // libpq reads this variable when it connects, so the string must be built before connecting.
    // It stays set for the whole process.
    setenv("PGPASSFILE", state["passfile"].c_str(), 1);
    return "Driver=Rowcache;Server=" + state["folder"] + ";Database=rowcache;UID=rowcache_reader";
}

std::string PgAdminConnectionString(const std::string &database) {
    std::map<std::string, std::string> state = PgState();
    if (state["folder"].empty()) {
        return std::string();
    }
    return "Driver=Rowcache;Server=" + state["folder"] + ";Database=" + database +
           ";UID=rowcache_admin";
}

Connection::Connection() {
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env_);
    // The version must be set before a connection handle is allocated, or the driver manager
    // refuses the allocation. The number itself travels in the pointer argument.
    SQLSetEnvAttr(env_, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLAllocHandle(SQL_HANDLE_DBC, env_, &dbc_);
}

Connection::~Connection() {
    if (connected_) {
        // A connected handle cannot be freed, and the environment cannot go before its connection,
        // hence this order.
        SQLDisconnect(dbc_);
    }
    SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
    SQLFreeHandle(SQL_HANDLE_ENV, env_);
}

SQLRETURN Connection::Connect(const std::string &text) {
    SQLCHAR out[1024];
    SQLSMALLINT length = 0;
    const SQLRETURN code = SQLDriverConnect(
        dbc_, nullptr, reinterpret_cast<SQLCHAR *>(const_cast<char *>(text.c_str())), SQL_NTS, out,
        sizeof out, &length, SQL_DRIVER_NOPROMPT);
    // Tells the destructor whether there is anything to disconnect.
    connected_ = Succeeded(code);
    return code;
}

Statement::Statement(SQLHDBC dbc) {
    SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt_);
}

Statement::~Statement() {
    SQLFreeHandle(SQL_HANDLE_STMT, stmt_);
}

SQLRETURN Statement::Exec(const std::string &sql) {
    return SQLExecDirect(stmt_, reinterpret_cast<SQLCHAR *>(const_cast<char *>(sql.c_str())),
                         SQL_NTS);
}

std::string Statement::Text(SQLUSMALLINT column) {
    std::string text;
    char piece[256];
    SQLLEN length = 0;
    for (;;) {
        // Each call brings at most 255 characters and a NUL; SQL_SUCCESS_WITH_INFO means more
        // follows. A text of 600 comes as 255, 255 and 90, the last with SQL_SUCCESS.
        const SQLRETURN code = SQLGetData(stmt_, column, SQL_C_CHAR, piece, sizeof piece, &length);
        if (code == SQL_NO_DATA) {
            return text;
        }
        if (!Succeeded(code)) {
            return "error " + Diag();
        }
        // Tested before appending, since a NULL leaves nothing new in piece.
        if (length == SQL_NULL_DATA) {
            return "NULL";
        }
        text += piece;
        if (code == SQL_SUCCESS) {
            return text;
        }
    }
}

const HostControls &Host() {
    static HostControls controls = [] {
        HostControls found;
        // The driver's module found this library beside it; opening the same
        // file again gives the same loaded copy.
        void *library = dlopen(ROWCACHE_HOST_LIBRARY, RTLD_NOW | RTLD_NOLOAD);
        // RTLD_NOLOAD gives a handle only if the library is already loaded; otherwise it is loaded
        // here. The handle is never closed, so the function pointers stay valid.
        if (library == nullptr) {
            library = dlopen(ROWCACHE_HOST_LIBRARY, RTLD_NOW);
        }
        if (library != nullptr) {
            found.counts =
                reinterpret_cast<void (*)(HostsvcCounts *)>(dlsym(library, "hostsvc_counts"));
            found.refuse = reinterpret_cast<void (*)(HostsvcRequest, uint32_t, uint32_t)>(
                dlsym(library, "hostsvc_refuse"));
        }
        return found;
    }();
    return controls;
}

} // namespace odbctest
