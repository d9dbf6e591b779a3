// session.h - one connection to a source, as the driver's statements use
// it: SQL prepared, described and run with parameters, rows pulled one at a
// time, transactions, cancel.  PostgreSQL (pg_session.cpp) and SQLite
// (sqlite_session.cpp) are sessions of the same shape.
//
// Every failure is an OdbcError with its SQLSTATE (a server's own passes
// through) and a message masked by the session's secrets.
#ifndef ODBC_SESSION_H
#define ODBC_SESSION_H

#include <sql.h>
#include <sqlext.h>

#include <memory>
#include <string>
#include <vector>

#include "connect_keys.h"
#include "diagnostics.h"
#include "params.h"
#include "record_format.h"
#include "record_load.h"
#include "types.h"
#include "value.h"

namespace odbc {

// A result column as ODBC describes it (types.h), and the shape its slot
// is sized by.
struct ColumnInfo {
    std::string name;
    std::string baseTable; // where the source knows it, else empty
    std::string baseColumn;
    ColumnType type;
    // A result column may hold NULL unless the source says otherwise: an
    // expression, an outer join and every SQLite column can.
    SQLSMALLINT nullable = SQL_NULLABLE;
    hostside::ColumnShape shape;
    // SQLite's expression columns have no declared type: they are
    // described by their first value once the statement has run.
    bool untyped = false;
};

// The rows stream into a load (record_load.h) blocking: a stream never gives
// Wait, and its failures are OdbcErrors.
// What a run gave: rows to pull, or the rows a statement changed.
struct Outcome {
    std::unique_ptr<hostside::RowStream> rows; // null for a statement without a result
    SQLLEN rowCount = -1;
};

class PreparedSql {
public:
    virtual ~PreparedSql() = default;
    virtual SQLSMALLINT Params() const = 0;
    // The result's columns, known before it runs; empty for a statement
    // that gives no rows.
    virtual const std::vector<ColumnInfo> &Columns() const = 0;
    // Runs with `params` (Params() of them, params.h), sent as values,
    // never spliced into the SQL.  `timeout` (seconds, 0 for none) bounds
    // each wait.
    virtual Outcome Run(const std::vector<SendValue> &params, SQLULEN timeout) = 0;
};

class Session {
public:
    virtual ~Session() = default;
    virtual std::unique_ptr<PreparedSql> Prepare(const std::string &sql) = 0;
    virtual void SetAutocommit(bool on) = 0;
    virtual void EndTransaction(bool commit) = 0;
    virtual void SetReadOnly(bool on) = 0;
    virtual void SetIsolation(SQLUINTEGER level) = 0;
    virtual std::string Catalog() = 0;
    virtual void SetCatalog(const std::string &name) = 0;
    virtual std::string DbmsName() const = 0;
    virtual std::string DbmsVersion() const = 0;
    // Stops what runs now; callable from any thread.
    virtual void Cancel() = 0;
    // The server's notices since the last call (RAISE INFO and the like),
    // masked, for the statement's diagnostics.
    virtual std::vector<DiagRecord> TakeNotices() {
        return {};
    }
};

// Opens the settings' source; throws OdbcError (08001, 28P01 and the like).
std::unique_ptr<Session> OpenPgSession(const ConnectSettings &settings);
std::unique_ptr<Session> OpenSqliteSession(const ConnectSettings &settings);

} // namespace odbc

#endif // ODBC_SESSION_H
