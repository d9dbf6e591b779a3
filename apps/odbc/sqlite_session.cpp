// sqlite_session.cpp - a SQLite database file as a session.
//
// Parameters are bound with sqlite3_bind_*; rows are stepped one at a
// time, so a result is stored as it is computed.  Cancel is
// sqlite3_interrupt, and a timeout is a progress handler that interrupts
// once the deadline has passed.
#include <sqlite3.h>

#include <atomic>
#include <chrono>

#include "diagnostics.h"
#include "session.h"

namespace odbc {
namespace {

// Runs SQL on one SQLite connection and turns the library's result codes into OdbcErrors. Prepare
// compiles a statement and describes its columns; Run opens a transaction if one is due, binds the
// values, sets the deadline and takes the first step itself. A statement with columns then hands
// over to a row stream, which gives that first step's result before it steps again. The
// connection, its transaction state and one deadline are shared by its statements, and failed
// SQLite calls after opening go through Fail, which also ends the deadline.
struct CloseDatabase {
    void operator()(sqlite3 *db) const {
        sqlite3_close_v2(db);
    }
};
struct FinalizeStatement {
    void operator()(sqlite3_stmt *statement) const {
        sqlite3_finalize(statement);
    }
};

class SqliteConnection;

// A column described by its declared type, by SQLite's affinity rules; its
// slot shaped by the same.  SQLite types values, not columns, so a slot
// only sizes what most values take.
ColumnInfo DescribedColumn(const char *name, const char *declared) {
    ColumnInfo column;
    column.name = name;
    // Expression columns have no declared type and SQLite returns null for them; a column declared
    // without a type counts the same.
    column.untyped = declared == nullptr || declared[0] == '\0';
    column.type = SqliteColumnType(declared != nullptr ? declared : "");
    switch (ClassOf(column.type.sqlType)) {
    case TypeClass::Integer:
        column.shape.kind = hostside::ColumnKind::Integer;
        break;
    case TypeClass::Float:
        column.shape.kind = hostside::ColumnKind::Real;
        break;
    case TypeClass::Binary:
        column.shape.kind = hostside::ColumnKind::Blob;
        break;
    default:
        column.shape.kind = hostside::ColumnKind::Text;
        break;
    }
    return column;
}

// The deadline a progress handler reads; 0 while no run is bounded.
struct Deadline {
    std::atomic<int64_t> at{0}; // steady clock, nanoseconds
    // Set by the progress handler and cleared by Bound and Fail. It is what tells a timeout from a
    // Cancel, as SQLite reports both as SQLITE_INTERRUPT.
    std::atomic<bool> passed{false};
};

// SQLite calls this from within a running step, on the thread that runs it. It compares the same
// clock, in the same ticks, as Bound used to work out the deadline.
int CheckDeadline(void *context) {
    auto *deadline = static_cast<Deadline *>(context);
    const int64_t at = deadline->at.load();
    if (at != 0 && std::chrono::steady_clock::now().time_since_epoch().count() > at) {
        deadline->passed = true;
        return 1; // interrupts the statement
    }
    return 0;
}

class SqliteConnection : public Session {
public:
    explicit SqliteConnection(const ConnectSettings &settings);
    std::unique_ptr<PreparedSql> Prepare(const std::string &sql) override;
    // Turning autocommit on commits the open transaction first; if that COMMIT throws, the flag
    // stays off and the session remains in manual mode. Turning it off starts nothing: the next
    // Run sends the BEGIN.
    void SetAutocommit(bool on) override {
        if (on && !autocommit_ && !sqlite3_get_autocommit(db_.get())) {
            Exec("COMMIT");
        }
        autocommit_ = on;
    }
    void EndTransaction(bool commit) override {
        // sqlite3_get_autocommit is nonzero when no transaction is open, and COMMIT or ROLLBACK
        // would then be an error. So ending a transaction that never began, or that SQLite has
        // already rolled back itself, does nothing.
        if (!sqlite3_get_autocommit(db_.get())) {
            Exec(commit ? "COMMIT" : "ROLLBACK");
        }
    }
    void SetReadOnly(bool on) override {
        Exec(on ? "PRAGMA query_only = 1" : "PRAGMA query_only = 0");
    }
    // SQLite's transactions are serializable whatever is asked.
    void SetIsolation(SQLUINTEGER /*level*/) override {}
    std::string Catalog() override {
        return "main";
    }
    void SetCatalog(const std::string &name) override {
        if (name != "main") {
            throw OdbcError("HYC00", "a SQLite connection has the one catalog main");
        }
    }
    std::string DbmsName() const override {
        return "SQLite";
    }
    std::string DbmsVersion() const override {
        // The version of the library in use at run time, not of the database file.
        return sqlite3_libversion();
    }
    void Cancel() override {
        // Touches no field of the session but the handle, so it can come from another thread while
        // a step runs. The interrupted step returns SQLITE_INTERRUPT, which Fail reports as HY008.
        sqlite3_interrupt(db_.get());
    }

    sqlite3 *db() const {
        return db_.get();
    }
    // Asks SQLite rather than keeping a flag of its own, so a second Run in the same transaction
    // sends no nested BEGIN. A plain BEGIN takes no lock until the first read or write.
    void BeginIfNeeded() {
        if (!autocommit_ && sqlite3_get_autocommit(db_.get())) {
            Exec("BEGIN");
        }
    }
    // Sets the connection's deadline, or lifts it with 0. With the clock at 100 s, a timeout of 5
    // stores the tick count of 105 s.
    void Bound(SQLULEN seconds) {
        deadline_.passed = false;
        deadline_.at = seconds == 0 ? 0
                                    : (std::chrono::steady_clock::now() +
                                       std::chrono::seconds(static_cast<long>(seconds)))
                                          .time_since_epoch()
                                          .count();
    }
    // Raises the failure of a step; a run's deadline ends with it.
    [[noreturn]] void Fail(int rc) {
        // Read and cleared before the code is looked at: a timeout also arrives as
        // SQLITE_INTERRUPT and would otherwise be reported as a cancel.
        const bool timedOut = deadline_.passed.exchange(false);
        deadline_.at = 0;
        if (timedOut) {
            throw OdbcError("HYT00", "the query timed out");
        }
        if (rc == SQLITE_INTERRUPT) {
            throw OdbcError("HY008", "the statement was cancelled");
        }
        const char *state = rc == SQLITE_CONSTRAINT ? "23000"
                            : rc == SQLITE_NOMEM    ? "HY001"
                                                    : "HY000";
        // The message and extended code belong to the connection's latest failed call, so no other
        // SQLite call may come between that failure and this line, except the reset of the failed
        // statement, which keeps its error.
        throw OdbcError(state, sqlite3_errmsg(db_.get()), sqlite3_extended_errcode(db_.get()));
    }

private:
    void Exec(const char *sql) {
        const int rc = sqlite3_exec(db_.get(), sql, nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) {
            Fail(rc);
        }
    }

    std::unique_ptr<sqlite3, CloseDatabase> db_;
    bool autocommit_ = true;
    // The progress handler holds a pointer to this, so the connection must stay at one address for
    // as long as it is open.
    Deadline deadline_;
};

// Borrows the statement and the session, so it must be destroyed before either of them.
class SqliteRows : public hostside::RowStream {
public:
    SqliteRows(SqliteConnection &session, const std::vector<ColumnInfo> &columns,
               sqlite3_stmt *statement, int first)
        : session_(session), statement_(statement), pending_(first) {
        for (const ColumnInfo &column : columns) {
            shapes_.push_back(column.shape);
        }
    }
    ~SqliteRows() override {
        // The reset ends the read and lets go of its locks even when rows are left. Lifting the
        // deadline keeps it from cutting off later work on the connection, such as a COMMIT.
        sqlite3_reset(statement_);
        session_.Bound(0);
    }
    std::vector<hostside::ColumnShape> Shapes() const override {
        return shapes_;
    }
    hostside::Arrival NextRow(std::vector<hostside::Value> &row) override;

private:
    SqliteConnection &session_;
    std::vector<hostside::ColumnShape> shapes_;
    sqlite3_stmt *statement_; // the prepared statement's, reset when the rows go
    int pending_;             // the first step's code, not yet handed over
};

class SqlitePrepared : public PreparedSql {
public:
    SqlitePrepared(SqliteConnection &session, const std::string &sql);
    SQLSMALLINT Params() const override {
        // SQLite gives the largest parameter index, not the number of markers: a statement whose
        // one marker is ?5 gives 5.
        return static_cast<SQLSMALLINT>(sqlite3_bind_parameter_count(statement_.get()));
    }
    const std::vector<ColumnInfo> &Columns() const override {
        return columns_;
    }
    Outcome Run(const std::vector<SendValue> &params, SQLULEN timeout) override;

private:
    void Bind(const std::vector<SendValue> &params);

    SqliteConnection &session_;
    std::unique_ptr<sqlite3_stmt, FinalizeStatement> statement_;
    std::vector<ColumnInfo> columns_;
};

SqliteConnection::SqliteConnection(const ConnectSettings &settings) {
    sqlite3 *db = nullptr;
    // A file that is not there is made, as by SQLite's own shell and the
    // drivers applications already use; a folder that is not there is not.
    const int rc = sqlite3_open_v2(
        settings.database.c_str(), &db,
        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
    // Owned before the check, because a failed open usually still returns a handle, which holds
    // the message and has to be closed. It is null when SQLite could not allocate one, hence the
    // sqlite3_errstr below.
    db_.reset(db);
    if (rc != SQLITE_OK) {
        throw OdbcError("08001", std::string("cannot open the SQLite database: ") +
                                     (db ? sqlite3_errmsg(db) : sqlite3_errstr(rc)));
    }
    // The clock is looked at about every 1000 virtual machine instructions, so a run ends slightly
    // after its deadline.
    sqlite3_progress_handler(db, 1000, CheckDeadline, &deadline_);
}

std::unique_ptr<PreparedSql> SqliteConnection::Prepare(const std::string &sql) {
    return std::make_unique<SqlitePrepared>(*this, sql);
}

SqlitePrepared::SqlitePrepared(SqliteConnection &session, const std::string &sql)
    : session_(session) {
    sqlite3_stmt *prepared = nullptr;
    const char *tail = nullptr;
    const int rc = sqlite3_prepare_v2(session.db(), sql.c_str(), static_cast<int>(sql.size()),
                                      &prepared, &tail);
    statement_.reset(prepared);
    if (rc != SQLITE_OK) {
        session.Fail(rc);
    }
    // SQLite reports success with no statement for text that is blank or only comments.
    if (prepared == nullptr) {
        throw OdbcError("42000", "the statement is empty");
    }
    for (int c = 0; c < sqlite3_column_count(prepared); ++c) {
        columns_.push_back(DescribedColumn(sqlite3_column_name(prepared, c),
                                           sqlite3_column_decltype(prepared, c)));
    }
}

void SqlitePrepared::Bind(const std::vector<SendValue> &params) {
    sqlite3_stmt *statement = statement_.get();
    // Values cannot be bound to a statement that has been stepped and not reset. A reset keeps the
    // old bindings, so the caller passes a value for every parameter.
    sqlite3_reset(statement);
    for (size_t p = 0; p < params.size(); ++p) {
        const SendValue &value = params[p];
        // SQLite counts parameters from 1: params[0] goes to index 1.
        const int at = static_cast<int>(p + 1);
        int rc = SQLITE_OK;
        switch (value.kind) {
        case SendValue::Kind::Null:
            rc = sqlite3_bind_null(statement, at);
            break;
        case SendValue::Kind::Integer:
            rc = sqlite3_bind_int64(statement, at, value.integer);
            break;
        case SendValue::Kind::Real:
            rc = sqlite3_bind_double(statement, at, value.real);
            break;
        case SendValue::Kind::Text:
            // SQLITE_TRANSIENT makes SQLite copy the bytes, so `params` need not outlive the call.
            rc = sqlite3_bind_text(statement, at, value.bytes.data(),
                                   static_cast<int>(value.bytes.size()), SQLITE_TRANSIENT);
            break;
        case SendValue::Kind::Bytes:
            rc = sqlite3_bind_blob(statement, at, value.bytes.data(),
                                   static_cast<int>(value.bytes.size()), SQLITE_TRANSIENT);
            break;
        }
        if (rc != SQLITE_OK) {
            session_.Fail(rc);
        }
    }
}

Outcome SqlitePrepared::Run(const std::vector<SendValue> &params, SQLULEN timeout) {
    session_.BeginIfNeeded();
    Bind(params);
    session_.Bound(timeout);
    sqlite3_stmt *statement = statement_.get();
    // The first step is taken here so that failures show in Run, and a statement without columns
    // is finished by it.
    const int rc = sqlite3_step(statement);
    Outcome outcome;
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
        sqlite3_reset(statement);
        session_.Fail(rc);
    }
    if (sqlite3_column_count(statement) > 0) {
        // The code goes along with the statement: if it is SQLITE_ROW, the first row is already
        // waiting and another step would skip it. The deadline stays set while rows are pulled.
        outcome.rows = std::make_unique<SqliteRows>(session_, columns_, statement, rc);
        return outcome;
    }
    session_.Bound(0);
    outcome.rowCount = sqlite3_changes(session_.db());
    sqlite3_reset(statement);
    return outcome;
}

hostside::Arrival SqliteRows::NextRow(std::vector<hostside::Value> &row) {
    int rc = pending_;
    // 0 means nothing is waiting. For two rows, the first call uses Run's SQLITE_ROW, the second
    // steps to row two, and the third steps to SQLITE_DONE.
    pending_ = 0;
    if (rc == 0) {
        rc = sqlite3_step(statement_);
    }
    if (rc == SQLITE_DONE) {
        // Kept so that later calls give End again; stepping a finished statement would start the
        // query over.
        pending_ = SQLITE_DONE;
        return hostside::Arrival::End;
    }
    if (rc != SQLITE_ROW) {
        pending_ = SQLITE_DONE;
        session_.Fail(rc);
    }
    const int columns = sqlite3_column_count(statement_);
    row.resize(static_cast<size_t>(columns));
    for (int c = 0; c < columns; ++c) {
        hostside::Value &value = row[static_cast<size_t>(c)];
        // Clears what the previous row left; a NULL column stays at this default.
        value = hostside::Value();
        // Goes by the value's own type, not the column's: text stored in an INTEGER column comes
        // out as Text.
        switch (sqlite3_column_type(statement_, c)) {
        case SQLITE_INTEGER:
            value.storage = hostside::Storage::Integer;
            value.integer = sqlite3_column_int64(statement_, c);
            break;
        case SQLITE_FLOAT:
            value.storage = hostside::Storage::Real;
            value.real = sqlite3_column_double(statement_, c);
            break;
        case SQLITE_TEXT:
            value.storage = hostside::Storage::Text;
            // Points into SQLite's memory, valid only until the next step or reset. The text is
            // fetched before its size, so that the size is that of the UTF-8 form.
            value.bytes = sqlite3_column_text(statement_, c);
            value.size = static_cast<uint32_t>(sqlite3_column_bytes(statement_, c));
            break;
        case SQLITE_BLOB:
            value.storage = hostside::Storage::Blob;
            value.bytes = static_cast<const unsigned char *>(sqlite3_column_blob(statement_, c));
            value.size = static_cast<uint32_t>(sqlite3_column_bytes(statement_, c));
            break;
        default:
            break;
        }
    }
    return hostside::Arrival::Row;
}

} // namespace

std::unique_ptr<Session> OpenSqliteSession(const ConnectSettings &settings) {
    // The constructor opens the file, or throws 08001. SQLite reads the content later, so a file
    // that is not a database fails at its first use.
    return std::make_unique<SqliteConnection>(settings);
}

} // namespace odbc
