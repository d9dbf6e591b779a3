// odbc_test_support.h - what the driver's tests share: handles through the
// driver manager (libodbc), diagnostics read back, SQLite fixtures, the
// throwaway PostgreSQL cluster's connection string, and the stand-in host
// library's controls, found in the very library the driver loaded.
//
// The tests run with ODBCSYSINI naming a folder the build made, whose
// odbcinst.ini registers the driver as Rowcache; nothing of the machine's
// ODBC files is read.
#ifndef ODBC_TEST_SUPPORT_H
#define ODBC_TEST_SUPPORT_H

#include <gtest/gtest.h>
#include <sql.h>
#include <sqlext.h>

#include <string>
#include <vector>

#include "standin_control.h"

namespace odbctest {

// "STATE message" of every record of the handle, one a line.
std::string Diag(SQLSMALLINT type, SQLHANDLE handle);
// The first record's SQLSTATE, empty when there is none.
std::string StateOf(SQLSMALLINT type, SQLHANDLE handle);

// A SQLite file under the test's scratch folder, made afresh from `sql`.
std::string MakeSqlite(const std::string &name, const std::string &sql);

// The connection string of the throwaway cluster; empty when there is none
// (ROWCACHE_PG_STATE unset), and the test is then skipped.
std::string PgConnectionString();
// The cluster's superuser on `database`, who logs in over the socket as the
// user who started it; empty when there is no cluster.
std::string PgAdminConnectionString(const std::string &database);

// An environment and a connection through the driver manager.
class Connection {
public:
    Connection();
    ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;
    // SQLDriverConnect with `text`; the return code.
    SQLRETURN Connect(const std::string &text);
    SQLHDBC dbc() const {
        return dbc_;
    }
    SQLHENV env() const {
        return env_;
    }

private:
    SQLHENV env_ = SQL_NULL_HENV;
    SQLHDBC dbc_ = SQL_NULL_HDBC;
    bool connected_ = false;
};

// A statement on a connection, freed when it goes.
class Statement {
public:
    explicit Statement(SQLHDBC dbc);
    ~Statement();
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;
    SQLHSTMT get() const {
        return stmt_;
    }
    SQLRETURN Exec(const std::string &sql);
    std::string Diag() const {
        return odbctest::Diag(SQL_HANDLE_STMT, stmt_);
    }
    std::string State() const {
        return StateOf(SQL_HANDLE_STMT, stmt_);
    }
    // Column `column` of the current row as text (SQL_C_CHAR, whole);
    // "NULL" for NULL.
    std::string Text(SQLUSMALLINT column);

private:
    SQLHSTMT stmt_ = SQL_NULL_HSTMT;
};

// The stand-in's counts and refusals, in the host library the driver uses.
struct HostControls {
    void (*counts)(HostsvcCounts *) = nullptr;
    void (*refuse)(HostsvcRequest, uint32_t, uint32_t) = nullptr;
};
const HostControls &Host();

bool Succeeded(SQLRETURN code);

} // namespace odbctest

#define ASSERT_OK(call, type, handle)                                                              \
    do {                                                                                           \
        const SQLRETURN code_ = (call);                                                            \
        ASSERT_TRUE(odbctest::Succeeded(code_)) << #call << " gave " << code_ << "\n"              \
                                                << odbctest::Diag(type, handle);                   \
    } while (0)

#endif // ODBC_TEST_SUPPORT_H
