// driver.cpp - connecting, attributes, transactions, running statements.
#include "driver.h"

#include <dlfcn.h>

#include <cstring>
#include <mutex>

#include "pg_conninfo.h"

namespace odbc {
namespace {

// The bytes of a NUL-terminated UTF-16 text.
SQLLEN WideBytes(const SQLWCHAR *text) {
    // The terminator is not counted. "abc" is three units of two bytes and gives 6; a character
    // outside the basic plane takes two units and so gives 4.
    SQLLEN units = 0;
    while (text[units] != 0) {
        ++units;
    }
    return units * static_cast<SQLLEN>(sizeof(SQLWCHAR));
}

// The folder the driver was loaded from: the module and its host library
// are installed beside it, as beside every program of the project.
std::string DriverFolder() {
    // dladdr finds the loaded object that contains the given address. Passing this function's own
    // address gives the path of the driver library, not that of the program using it.
    Dl_info info{};
    if (dladdr(reinterpret_cast<void *>(&DriverFolder), &info) == 0 || info.dli_fname == nullptr) {
        throw OdbcError("HY000", "the driver cannot tell the folder it was loaded from");
    }
    const std::string path = info.dli_fname;
    // The slash is kept so that a file name can be appended directly: "/opt/lib/driver.so" gives
    // "/opt/lib/". A path without a slash gives an empty folder, and the module is then looked up
    // by its bare name.
    const size_t cut = path.rfind('/');
    return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

// The trace the keywords ask for (the string's overriding the DSN's),
// opened before connecting so that a failed connection is traced too; its
// first line the keywords, the password masked.
void StartTrace(Connection &conn, const Keywords &dsn, const Keywords &given) {
    Keywords keywords = dsn;
    for (const auto &[keyword, value] : given) {
        keywords[keyword] = value;
    }
    // A handle may be connected again after an earlier attempt. The old log is ended first, so its
    // TracingStarted is matched by a TracingStopped before a new one is counted.
    if (conn.trace != nullptr) {
        TracingStopped();
        conn.trace.reset();
    }
    if (!TraceAsked(keywords)) {
        return;
    }
    const auto file = keywords.find("TRACEFILE");
    conn.trace = std::make_shared<TraceLog>(file != keywords.end() ? file->second : "");
    TracingStarted();
    conn.trace->Write("connecting with " + TracedKeywords(keywords));
}

// Nothing is assigned to conn.session until the session has opened, so a failed attempt leaves the
// connection closed and free to be tried again. The module is loaded before the server is
// contacted.
void Open(Connection &conn, const ConnectSettings &given) {
    if (conn.session != nullptr) {
        throw OdbcError("08002", "the connection is already open");
    }
    Module(); // a driver that cannot store a result refuses to connect
    ConnectSettings settings = given;
    // The handle's timeout attribute replaces whatever the given settings held.
    settings.loginTimeout = static_cast<long>(conn.loginTimeout);
    // The secrets must be in place before the session opens, because a failure to connect can
    // already produce a message that needs masking. Clearing first drops the password of an
    // earlier attempt.
    conn.secrets.clear();
    if (!settings.password.empty()) {
        conn.secrets.push_back(settings.password);
    }
    conn.session = settings.source == SourceKind::Sqlite ? OpenSqliteSession(settings)
                                                         : OpenPgSession(settings);
    // Attributes set before the connection apply now.
    if (!conn.autocommit) {
        // Only departures from the defaults are sent: a new session is taken to start with
        // autocommit on and writing allowed.
        conn.session->SetAutocommit(false);
    }
    if (conn.readOnly) {
        conn.session->SetReadOnly(true);
    }
    conn.catalog = conn.session->Catalog();
}

// SQLite's columns of no declared type, described by their first value.
void DescribeUntyped(Statement &stmt) {
    // Needs both the stored result and ranColumns, so Run calls it after StoreResult. Without a
    // first record, the untyped columns keep the type they were prepared with.
    const unsigned char *first = stmt.result->Record(1);
    for (size_t c = 0; c < stmt.ranColumns.size(); ++c) {
        ColumnInfo &column = stmt.ranColumns[c];
        if (column.untyped && first != nullptr) {
            column.type = SqliteValueColumnType(stmt.result->layout().Field(first, c).storage);
        }
    }
}

// An application marks such a parameter with SQL_DATA_AT_EXEC or with SQL_LEN_DATA_AT_EXEC(n),
// which is -100 - n: a promised length of 50 arrives as -150 and passes the <= test. A null
// indicator means an ordinary value.
bool IsDataAtExecution(const ParamBinding &bound) {
    return bound.indicator != nullptr && (*bound.indicator == SQL_DATA_AT_EXEC ||
                                          *bound.indicator <= SQL_LEN_DATA_AT_EXEC_OFFSET);
}

// Parameter p as bound, or as SQLPutData sent it when it waited for data.
ParameterValue ReadBound(const Statement &stmt, SQLSMALLINT p, SQLLEN &sentLength) {
    // Bindings are indexed by parameter number, so slot 0 stays unused.
    const ParamBinding &bound = stmt.params[static_cast<size_t>(p)];
    BoundParameter read{bound.cType,  bound.sqlType,      bound.columnSize, bound.decimalDigits,
                        bound.buffer, bound.bufferLength, bound.indicator};
    const DataAtExecution &pending = stmt.atExecution;
    for (size_t i = 0; i < pending.params.size(); ++i) {
        if (pending.params[i] == p) {
            // The application's indicator still holds the data-at-execution mark, not a length.
            // The real length goes into the caller's sentLength, and the read is pointed at that
            // instead.
            sentLength =
                pending.null[i] ? SQL_NULL_DATA : static_cast<SQLLEN>(pending.sent[i].size());
            read.value = pending.sent[i].data();
            read.bufferLength = static_cast<SQLLEN>(pending.sent[i].size());
            read.lengthOrIndicator = &sentLength;
        }
    }
    return ReadParameter(read);
}

// The bound parameters' values, checked against the statement's count; a
// fraction cut (01S07) is a warning on the statement.
std::vector<SendValue> ParamValues(Statement &stmt) {
    // The prepared statement decides how many values are sent; bindings with higher numbers are
    // left alone.
    const SQLSMALLINT count = stmt.prepared->Params();
    std::vector<SendValue> values;
    for (SQLSMALLINT p = 1; p <= count; ++p) {
        const size_t at = static_cast<size_t>(p);
        // A slot can exist without a binding: binding parameter 3 first grows the vector to four
        // entries. A cType of 0 marks the slots nobody has bound.
        if (at >= stmt.params.size() || stmt.params[at].cType == 0) {
            throw OdbcError("07002", "parameter " + std::to_string(p) + " is not bound");
        }
        SQLLEN sentLength = 0;
        const ParameterValue read = ReadBound(stmt, p, sentLength);
        if (read.rc == SQL_ERROR) {
            throw OdbcError(read.state, "parameter " + std::to_string(p) + " cannot be sent");
        }
        if (read.rc == SQL_SUCCESS_WITH_INFO) {
            stmt.diag.Add(read.state, "parameter " + std::to_string(p) + ": fraction cut");
        }
        values.push_back(read.value);
    }
    return values;
}

// The parameters that wait for SQLPutData; true when there are any.
bool AwaitData(Statement &stmt) {
    // The list is built aside and then replaces the old one, so nothing from an earlier execution
    // survives, even when no parameter waits now. Unbound parameters are skipped here and reported
    // by ParamValues.
    DataAtExecution pending;
    const SQLSMALLINT count = stmt.prepared->Params();
    for (SQLSMALLINT p = 1; p <= count; ++p) {
        const size_t at = static_cast<size_t>(p);
        if (at < stmt.params.size() && stmt.params[at].cType != 0 &&
            IsDataAtExecution(stmt.params[at])) {
            pending.params.push_back(static_cast<SQLUSMALLINT>(p));
        }
    }
    // The three vectors run in parallel: params[i] is the parameter's number, sent[i] its bytes so
    // far and null[i] whether it was sent as NULL.
    pending.sent.resize(pending.params.size());
    pending.null.resize(pending.params.size(), false);
    stmt.atExecution = std::move(pending);
    return stmt.atExecution.waiting();
}

// Runs the prepared statement with its parameters' values.
SQLRETURN Run(Statement &stmt) {
    // Another statement may still be receiving rows over this connection, so its result is stored
    // in full before a new one runs.
    FinishLoading(stmt.conn);
    const std::vector<SendValue> params = ParamValues(stmt);
    // Cleared only after ParamValues, which reads the sent data from it, and before the run, so
    // that a failing server call does not leave the statement waiting for data.
    stmt.atExecution = DataAtExecution();
    Outcome outcome = stmt.prepared->Run(params, stmt.queryTimeout);
    for (DiagRecord &notice : stmt.conn.session->TakeNotices()) {
        stmt.diag.records.push_back(std::move(notice));
    }
    stmt.executed = true;
    // For a query this count is provisional: StoreResult replaces it with the number of rows
    // stored, or with -1.
    stmt.rowCount = outcome.rowCount;
    if (outcome.rows != nullptr) {
        StoreResult(stmt, std::move(outcome.rows), stmt.prepared->Columns());
        DescribeUntyped(stmt);
    }
    // A cut fraction from ParamValues and a notice from the server are both records by now, and
    // either one turns success into SQL_SUCCESS_WITH_INFO.
    return stmt.diag.records.empty() ? SQL_SUCCESS : SQL_SUCCESS_WITH_INFO;
}

} // namespace

// The common gate for calls that need a live session: they get a reference or the 08003 error, and
// never have to test for null.
Session &OpenSession(Connection &conn) {
    if (conn.session == nullptr) {
        throw OdbcError("08003", "the connection is not open");
    }
    return *conn.session;
}

// A connection without a session also answers Postgres, so a caller that must tell the two cases
// apart checks the session first, as GetInfo does.
Source SourceOf(const Connection &conn) {
    return conn.session != nullptr && conn.session->DbmsName() == "SQLite" ? Source::Sqlite
                                                                           : Source::Postgres;
}

// Takes over the row stream and may return while rows are still arriving. The connection remembers
// only one loading statement, so an earlier one must have been finished with FinishLoading first.
void StoreResult(Statement &stmt, std::unique_ptr<hostside::RowStream> rows,
                 std::vector<ColumnInfo> columns) {
    // Only a full cache is translated, to ODBC's memory error HY001; other exceptions pass through
    // unchanged. Either way the statement's columns and row count are not yet touched.
    try {
        stmt.result = std::make_unique<StoredResult>(Module(), std::move(rows));
    } catch (const hostside::CacheFull &full) {
        throw OdbcError("HY001", std::string("the result does not fit in memory: ") + full.what());
    }
    stmt.ranColumns = std::move(columns);
    stmt.executed = true;
    // A result stored whole at once has a known count; one still arriving
    // has none yet (-1, as ODBC allows for a query).
    stmt.rowCount = stmt.result->complete() ? static_cast<SQLLEN>(stmt.result->stored()) : -1;
    // Lets the next call that needs the connection find this statement and fetch its remaining
    // rows first.
    if (!stmt.result->complete()) {
        stmt.conn.loading = &stmt;
    }
}

// A refusal stays with that statement's own cursor.
void FinishLoading(Connection &conn) {
    // The pointer is cleared before the rows are read, so a second call does nothing, even if
    // StoreAll throws. Only OdbcError is swallowed; other exceptions reach the caller.
    Statement *loading = conn.loading;
    conn.loading = nullptr;
    if (loading != nullptr && loading->result != nullptr) {
        try {
            loading->result->StoreAll();
        } catch (const OdbcError &) {
            // the rows stored stay readable; the rest is dropped
        }
    }
}

// Loaded on first use and then shared by every connection in the process; threads that arrive
// during the load wait for it in call_once.
const hostside::LoadedModule &Module() {
    static std::once_flag once;
    static std::unique_ptr<hostside::LoadedModule> module;
    static std::string failure;
    // The error is caught inside the lambda because an exception leaving call_once would leave the
    // flag unset and make the next call try again. Instead the text is kept, and each later call
    // reports the same failure.
    std::call_once(once, [] {
        try {
            module =
                std::make_unique<hostside::LoadedModule>(DriverFolder() + hostside::kModuleFile);
        } catch (const std::exception &error) {
            failure = error.what();
        }
    });
    if (module == nullptr) {
        throw OdbcError("HY000", "the row cache module cannot be loaded: " + failure);
    }
    return *module;
}

// The DSN's stored keywords are read only when the string names a DSN. conn.dsn is set after Open,
// so a failed attempt does not change it, and the completed string is made from the caller's
// keywords alone.
SQLRETURN Connect(Connection &conn, const std::string &text, std::string &completed) {
    const Keywords given = ParseConnectionString(text);
    const auto dsn = given.find("DSN");
    const Keywords fromDsn = dsn != given.end() ? ReadDsn(dsn->second) : Keywords();
    StartTrace(conn, fromDsn, given);
    Open(conn, SettingsOf(fromDsn, given));
    conn.dsn = dsn != given.end() ? dsn->second : std::string();
    completed = CompletedString(given);
    return SQL_SUCCESS;
}

// Turns its arguments into the keywords a connection string would carry, then follows the same
// path as Connect. An empty user or password is left out, so it cannot replace an entry of the
// DSN.
SQLRETURN ConnectDsn(Connection &conn, const std::string &dsn, const std::string &user,
                     const std::string &password) {
    Keywords given;
    if (!user.empty()) {
        given["UID"] = user;
    }
    if (!password.empty()) {
        given["PWD"] = password;
    }
    const Keywords fromDsn = ReadDsn(dsn);
    StartTrace(conn, fromDsn, given);
    Open(conn, SettingsOf(fromDsn, given));
    conn.dsn = dsn;
    return SQL_SUCCESS;
}

// The loading statement is forgotten, not finished: its remaining rows are not fetched. This comes
// before the session goes, so that no later FinishLoading tries to read through it.
SQLRETURN Disconnect(Connection &conn) {
    conn.loading = nullptr;
    conn.session.reset();
    conn.secrets.clear();
    return SQL_SUCCESS;
}

// With an open session the change is applied there first and remembered afterwards, so a refusal
// by the server leaves the old value on the handle. Before connecting, autocommit and access mode
// are only remembered, and Open applies them.
SQLRETURN SetConnectAttr(Connection &conn, SQLINTEGER attribute, SQLPOINTER value,
                         const std::string &text) {
    // The integer travels in the pointer argument. Only its low 32 bits are kept, the width of
    // these attributes.
    const auto number = static_cast<SQLUINTEGER>(reinterpret_cast<SQLULEN>(value));
    switch (attribute) {
    case SQL_ATTR_AUTOCOMMIT:
        if (conn.session) {
            conn.session->SetAutocommit(number == SQL_AUTOCOMMIT_ON);
        }
        conn.autocommit = number == SQL_AUTOCOMMIT_ON;
        return SQL_SUCCESS;
    case SQL_ATTR_ACCESS_MODE:
        if (conn.session) {
            conn.session->SetReadOnly(number == SQL_MODE_READ_ONLY);
        }
        conn.readOnly = number == SQL_MODE_READ_ONLY;
        return SQL_SUCCESS;
    case SQL_ATTR_TXN_ISOLATION:
        if (conn.session) {
            conn.session->SetIsolation(number);
        }
        conn.isolation = number;
        return SQL_SUCCESS;
    case SQL_ATTR_LOGIN_TIMEOUT:
    case SQL_ATTR_CONNECTION_TIMEOUT:
        // Both timeouts share one field, which Open reads. Changing it here does not reach a
        // session that is already open.
        conn.loginTimeout = number;
        return SQL_SUCCESS;
    case SQL_ATTR_CURRENT_CATALOG:
        // The catalog can only be changed on an open connection; otherwise this throws 08003
        // before conn.catalog is touched.
        OpenSession(conn).SetCatalog(text);
        conn.catalog = text;
        return SQL_SUCCESS;
    default:
        // The driver manager's own attributes pass through here too: accept
        // what changes nothing for the driver.
        return SQL_SUCCESS;
    }
}

// Answers come from the values remembered on the handle, so they can be read without asking the
// server, and most of them before connecting.
SQLRETURN GetConnectAttr(Connection &conn, SQLINTEGER attribute, SQLULEN &number, std::string &text,
                         bool &isText) {
    isText = false;
    switch (attribute) {
    case SQL_ATTR_AUTOCOMMIT:
        number = conn.autocommit ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF;
        return SQL_SUCCESS;
    case SQL_ATTR_ACCESS_MODE:
        number = conn.readOnly ? SQL_MODE_READ_ONLY : SQL_MODE_READ_WRITE;
        return SQL_SUCCESS;
    case SQL_ATTR_TXN_ISOLATION:
        number = conn.isolation;
        return SQL_SUCCESS;
    case SQL_ATTR_LOGIN_TIMEOUT:
        number = conn.loginTimeout;
        return SQL_SUCCESS;
    case SQL_ATTR_CONNECTION_DEAD:
        // Judged by whether a session object exists; the server is not contacted.
        number = conn.session ? SQL_CD_FALSE : SQL_CD_TRUE;
        return SQL_SUCCESS;
    case SQL_ATTR_CURRENT_CATALOG:
        isText = true;
        text = conn.catalog;
        return SQL_SUCCESS;
    default:
        throw OdbcError("HY092", "connection attribute " + std::to_string(attribute) +
                                     " is not known to the driver");
    }
}

SQLRETURN EndTransaction(Connection &conn, SQLSMALLINT completion) {
    if (completion != SQL_COMMIT && completion != SQL_ROLLBACK) {
        throw OdbcError("HY012", "not a transaction operation");
    }
    // Rows still arriving belong to the transaction about to end. They are stored first, so an
    // open cursor can still be read after the commit or rollback.
    FinishLoading(conn);
    OpenSession(conn).EndTransaction(completion == SQL_COMMIT);
    return SQL_SUCCESS;
}

// The session is checked before anything else, so on a closed connection the old statement and its
// cursor are left alone.
SQLRETURN Prepare(Statement &stmt, const std::string &sql) {
    Session &session = OpenSession(stmt.conn);
    FinishLoading(stmt.conn); // before the old statement goes, which needs the connection
    stmt.Close();
    // The old statement goes before the new text is tried. If the server refuses that text,
    // nothing is prepared, and Execute then answers HY010 instead of running the former statement.
    stmt.prepared.reset();
    stmt.executed = false;
    stmt.prepared = session.Prepare(sql);
    return SQL_SUCCESS;
}

SQLRETURN Execute(Statement &stmt) {
    if (stmt.prepared == nullptr) {
        throw OdbcError("HY010", "no statement is prepared");
    }
    // A result must be closed before the statement runs again; otherwise StoreResult would replace
    // it under an application that is still fetching.
    if (stmt.result != nullptr) {
        throw OdbcError("24000", "the statement's cursor is open");
    }
    // The indicators are read afresh on each execution. SQL_NEED_DATA sends the application into
    // rounds of ParamData and PutData, and the last ParamData does the Run that is put off here.
    return AwaitData(stmt) ? SQL_NEED_DATA : Run(stmt);
}

// Called once for each waiting parameter and once more to run. With two waiting, the first call
// moves asked from 0 to 1, the second from 1 to 2, and the third finds none left and executes.
SQLRETURN ParamData(Statement &stmt, SQLPOINTER *token) {
    DataAtExecution &pending = stmt.atExecution;
    if (!pending.waiting()) {
        throw OdbcError("HY010", "no parameter waits for its data");
    }
    if (pending.asked < pending.params.size()) {
        // asked moves on at once, so the parameter being filled is the one at asked - 1, which
        // PutData relies on. The token is the buffer pointer given when binding, by which the
        // application recognises the parameter.
        const SQLUSMALLINT p = pending.params[pending.asked++];
        if (token != nullptr) {
            *token = stmt.params[p].buffer;
        }
        return SQL_NEED_DATA;
    }
    try {
        return Run(stmt);
    } catch (...) {
        // Run clears this state itself once the values are read, but ParamValues can throw before
        // that, and the statement would then go on waiting.
        stmt.atExecution = DataAtExecution(); // the run is over either way
        throw;
    }
}

// May be called several times for one parameter: the pieces are appended, so "ab" and then "cd"
// are sent as "abcd".
SQLRETURN PutData(Statement &stmt, SQLPOINTER data, SQLLEN length) {
    DataAtExecution &pending = stmt.atExecution;
    // asked is 0 until ParamData has named the first parameter, and asked - 1 below would wrap
    // round.
    if (!pending.waiting() || pending.asked == 0) {
        throw OdbcError("HY010", "no parameter is asked for its data");
    }
    const size_t at = pending.asked - 1;
    if (length == SQL_NULL_DATA) {
        // The mark outweighs any bytes sent: ReadBound reports SQL_NULL_DATA whatever the buffer
        // holds.
        pending.null[at] = true;
        return SQL_SUCCESS;
    }
    const ParamBinding &bound = stmt.params[pending.params[at]];
    // SQL_NTS is itself negative, so it must become a real length before the test below. Wide text
    // is measured in bytes, because the pieces are collected as bytes. SQL_NTS with null data is
    // not converted and ends in HY090.
    if (length == SQL_NTS && data != nullptr) {
        length = bound.cType == SQL_C_WCHAR
                     ? WideBytes(static_cast<const SQLWCHAR *>(data))
                     : static_cast<SQLLEN>(std::strlen(static_cast<const char *>(data)));
    }
    if (length < 0 || (data == nullptr && length > 0)) {
        throw OdbcError("HY090", "not a length of data");
    }
    pending.sent[at].append(static_cast<const char *>(data), static_cast<size_t>(length));
    return SQL_SUCCESS;
}

// The statement stays prepared afterwards, so once its cursor is closed it can be run again with
// Execute.
SQLRETURN ExecDirect(Statement &stmt, const std::string &sql) {
    Prepare(stmt, sql);
    return Execute(stmt);
}

// Only the addresses are kept. The buffer and the indicator are read at execution, so they must
// still be valid then, and changing their contents between executions sends new values.
SQLRETURN BindParameter(Statement &stmt, SQLUSMALLINT number, SQLSMALLINT ioType, SQLSMALLINT cType,
                        SQLSMALLINT sqlType, SQLULEN size, SQLSMALLINT digits, SQLPOINTER buffer,
                        SQLLEN bufferLength, SQLLEN *indicator) {
    if (number == 0) {
        throw OdbcError("07009", "parameters are numbered from 1");
    }
    if (ioType != SQL_PARAM_INPUT) {
        throw OdbcError("HYC00", "only input parameters are supported");
    }
    // The number is the index: binding parameter 3 on an empty list makes four slots, 0 to 3.
    // Earlier bindings survive the growth.
    if (stmt.params.size() <= number) {
        stmt.params.resize(static_cast<size_t>(number) + 1);
    }
    stmt.params[number] =
        ParamBinding{cType, sqlType, size, digits, buffer, bufferLength, indicator};
    return SQL_SUCCESS;
}

// Column 0 is not refused, since ODBC uses it for the bookmark. A binding goes away only when
// target and indicator are both null; with an indicator alone it is kept. A cType of 0 is stored
// as SQL_C_DEFAULT.
SQLRETURN BindCol(Statement &stmt, SQLUSMALLINT column, SQLSMALLINT cType, SQLPOINTER target,
                  SQLLEN length, SQLLEN *indicator) {
    if (stmt.columns.size() <= column) {
        stmt.columns.resize(static_cast<size_t>(column) + 1);
    }
    // A null target unbinds the column.
    stmt.columns[column] = target == nullptr && indicator == nullptr
                               ? ColumnBinding()
                               : ColumnBinding{cType == 0 ? SQLSMALLINT{SQL_C_DEFAULT} : cType,
                                               target, length, indicator};
    return SQL_SUCCESS;
}

// Unbinding columns or resetting parameters only forgets the application's addresses; the open
// result and the prepared statement are not touched.
SQLRETURN FreeStmt(Statement &stmt, SQLUSMALLINT option) {
    switch (option) {
    case SQL_CLOSE:
        stmt.Close();
        return SQL_SUCCESS;
    case SQL_UNBIND:
        stmt.columns.clear();
        return SQL_SUCCESS;
    case SQL_RESET_PARAMS:
        stmt.params.clear();
        return SQL_SUCCESS;
    default:
        throw OdbcError("HY092", "not a SQLFreeStmt option");
    }
}

// Closing without an open cursor is an error here, while FreeStmt with SQL_CLOSE accepts it.
SQLRETURN CloseCursor(Statement &stmt) {
    if (stmt.result == nullptr) {
        throw OdbcError("24000", "no cursor is open");
    }
    stmt.Close();
    return SQL_SUCCESS;
}

SQLRETURN MoreResults(Statement &stmt) {
    // One statement gives one result: the cursor closes, and there is no next.
    stmt.Close();
    return SQL_NO_DATA;
}

} // namespace odbc
