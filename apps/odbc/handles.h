// handles.h - the driver's environment, connection, statement and
// descriptor handles, and the registry that tells a live handle from any
// other pointer.
//
// Each handle is used by one thread at a time (the driver manager's rule),
// except SQLCancel on a statement, which reads only the statement's
// connection and its session, both fixed while the statement lives.
// Different connections share nothing but the registry, which is locked,
// and the loaded module, which is loaded once and never changes.
#ifndef ODBC_HANDLES_H
#define ODBC_HANDLES_H

#include <sql.h>
#include <sqlext.h>

#include <memory>
#include <string>
#include <vector>

#include "diagnostics.h"
#include "session.h"
#include "stored_result.h"
#include "trace.h"

namespace odbc {

enum class HandleKind : SQLSMALLINT {
    Environment = SQL_HANDLE_ENV,
    Connection = SQL_HANDLE_DBC,
    Statement = SQL_HANDLE_STMT,
    Descriptor = SQL_HANDLE_DESC
};

struct Handle {
    explicit Handle(HandleKind k) : kind(k) {}
    virtual ~Handle() = default;
    Handle(const Handle &) = delete;
    Handle &operator=(const Handle &) = delete;
    const HandleKind kind;
    Diagnostics diag;
};

struct Environment : Handle {
    Environment() : Handle(HandleKind::Environment) {}
    SQLINTEGER odbcVersion = SQL_OV_ODBC3;
};

struct Statement;

struct Connection : Handle {
    explicit Connection(Environment &e) : Handle(HandleKind::Connection), env(e) {}
    ~Connection() override;
    Environment &env;
    // Its trace (trace.h) when its keywords asked for one, shared by its
    // statements; kept past SQLDisconnect so that the call is written too.
    std::shared_ptr<TraceLog> trace;
    std::unique_ptr<Session> session; // null while not connected
    std::string dsn;
    std::vector<std::string> secrets; // masked out of every message
    // The statement whose result is still arriving; a new run on the
    // connection first stores the rest of it.
    Statement *loading = nullptr;
    // Attributes, kept so they can be read before a connection and applied
    // when it is made.
    bool autocommit = true;
    bool readOnly = false;
    SQLUINTEGER isolation = SQL_TXN_READ_COMMITTED;
    SQLUINTEGER loginTimeout = 0;
    std::string catalog;
};

// A descriptor of a statement's (the driver allocates no others): it reads
// its statement's bindings or columns as far as applications ask.
struct Descriptor : Handle {
    Descriptor(Statement &s, SQLINTEGER r)
        : Handle(HandleKind::Descriptor), statement(s), role(r) {}
    Statement &statement;
    SQLINTEGER role; // SQL_ATTR_APP_ROW_DESC and its kin
};

struct ColumnBinding {
    SQLSMALLINT cType = 0; // 0: not bound
    SQLPOINTER target = nullptr;
    SQLLEN length = 0;
    SQLLEN *indicator = nullptr;
};

struct ParamBinding {
    SQLSMALLINT cType = 0; // 0: not bound
    SQLSMALLINT sqlType = 0;
    SQLULEN columnSize = 0;
    SQLSMALLINT decimalDigits = 0;
    SQLPOINTER buffer = nullptr;
    SQLLEN bufferLength = 0;
    SQLLEN *indicator = nullptr;
};

// Data at execution: the parameters bound with SQL_DATA_AT_EXEC (or
// SQL_LEN_DATA_AT_EXEC) of the run that waits for them, and what SQLPutData
// has sent of each.  SQLParamData names them in order; after the last, the
// statement runs.
struct DataAtExecution {
    std::vector<SQLUSMALLINT> params;
    size_t asked = 0;              // how many SQLParamData has named
    std::vector<std::string> sent; // one a parameter, its C type's bytes
    std::vector<bool> null;
    bool waiting() const {
        return !params.empty();
    }
};

// Where a cursor is: before the first row, on a rowset from `start`, or
// after the last row.
struct CursorPosition {
    enum class Place { BeforeStart, OnRowset, AfterEnd } place = Place::BeforeStart;
    uint64_t start = 0;      // the rowset's first row, while OnRowset
    uint64_t rows = 0;       // rows in it
    uint64_t rowsetSize = 0; // the size it was fetched with
    uint64_t current = 0;    // the row SQLGetData and SQLSetPos are on
};

struct Statement : Handle {
    explicit Statement(Connection &c);
    ~Statement() override;
    Connection &conn;
    std::unique_ptr<PreparedSql> prepared; // from SQLPrepare or SQLExecDirect
    bool executed = false;                 // a run since the last prepare or close
    std::unique_ptr<StoredResult> result;  // the open cursor's rows
    // The result's columns as run: the prepared statement's, with SQLite's
    // untyped columns described by their first value.
    std::vector<ColumnInfo> ranColumns;
    SQLLEN rowCount = -1;
    CursorPosition position;
    // SQLGetData's progress: the column last read and the bytes given of it.
    SQLUSMALLINT dataColumn = 0;
    uint64_t dataOffset = 0;

    // Attributes.
    SQLULEN cursorType = SQL_CURSOR_FORWARD_ONLY;
    SQLULEN arraySize = 1;
    SQLULEN bindType = SQL_BIND_BY_COLUMN;
    SQLULEN *rowsFetched = nullptr;
    SQLUSMALLINT *rowStatus = nullptr;
    SQLLEN *bindOffset = nullptr;
    SQLULEN queryTimeout = 0;
    SQLULEN useBookmarks = SQL_UB_OFF;
    SQLPOINTER fetchBookmark = nullptr;
    SQLULEN paramsetSize = 1;
    bool metadataId = false; // catalog arguments are identifiers, not patterns

    std::vector<ColumnBinding> columns; // [0] the bookmark column
    std::vector<ParamBinding> params;   // [0] unused: parameters count from 1
    DataAtExecution atExecution;
    Descriptor appRow{*this, SQL_ATTR_APP_ROW_DESC};
    Descriptor appParam{*this, SQL_ATTR_APP_PARAM_DESC};
    Descriptor impRow{*this, SQL_ATTR_IMP_ROW_DESC};
    Descriptor impParam{*this, SQL_ATTR_IMP_PARAM_DESC};

    // The result's columns: as run while a cursor is open, else the
    // prepared statement's.
    const std::vector<ColumnInfo> &Columns() const;
    // Closes the cursor: its rows go, and a result still arriving is dropped.
    void Close();
};

// The registry of live handles.
void Register(Handle *handle);
void Unregister(Handle *handle);
// The handle `raw` names when it is live and of `kind`, else null.
Handle *Live(SQLHANDLE raw, HandleKind kind);

template <typename T> T *LiveAs(SQLHANDLE raw, HandleKind kind) {
    return static_cast<T *>(Live(raw, kind));
}

} // namespace odbc

#endif // ODBC_HANDLES_H
