// pg_session.cpp - a PostgreSQL session through libpq.
//
// A statement is parsed and described once (PQprepare, PQdescribePrepared);
// a run sends its parameters as values (PQsendQueryPrepared: text in the
// server's input syntax, bytes in binary) and reads the rows in single-row
// mode, so the first rows are stored while the rest are still on the way.
// The result comes in binary when every column's type has a binary reading
// in pg_values.h, else in text (libpq takes one format for a whole result);
// both are decoded by the same readers as the other programs'.
#include <libpq-fe.h>
#include <poll.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <cstring>
#include <utility>

#include "diagnostics.h"
#include "format.h"
#include "literals.h"
#include "pg_conninfo.h"
#include "pg_handles.h"
#include "pg_values.h"
#include "session.h"

namespace odbc {
namespace pg = hostside::pg;

namespace {

class PgConnection;

// The server's SQLSTATE for a parameter whose type it cannot infer.
const char *const kIndeterminateType = "42P18";

// The statement with ODBC's ? markers numbered as the server's $1, $2...,
// counted in `markers`.  A ? inside a string, a quoted name, a dollar-quoted
// body or a comment is left as it is.
std::string NumberedMarkers(const std::string &sql, int &markers) {
    std::string out;
    out.reserve(sql.size() + 16);
    size_t at = 0;
    auto copyUntil = [&](const std::string &end) {
        const size_t stop = sql.find(end, at);
        const size_t upto = stop == std::string::npos ? sql.size() : stop + end.size();
        out.append(sql, at, upto - at);
        at = upto;
    };
    while (at < sql.size()) {
        const char c = sql[at];
        if (c == '\'' || c == '"') {
            const bool escapes = c == '\'' && at > 0 && (sql[at - 1] == 'E' || sql[at - 1] == 'e');
            out += c;
            for (++at; at < sql.size(); ++at) {
                out += sql[at];
                if (escapes && sql[at] == '\\' && at + 1 < sql.size()) {
                    out += sql[++at];
                } else if (sql[at] == c) {
                    ++at;
                    break; // a doubled quote reopens at the next turn
                }
            }
        } else if (sql.compare(at, 2, "--") == 0) {
            copyUntil("\n");
        } else if (sql.compare(at, 2, "/*") == 0) {
            copyUntil("*/");
        } else if (c == '$' &&
                   (at == 0 || !std::isalnum(static_cast<unsigned char>(sql[at - 1])))) {
            const size_t close = sql.find('$', at + 1);
            const std::string tag =
                close == std::string::npos ? "" : sql.substr(at, close - at + 1);
            const bool isTag =
                !tag.empty() &&
                tag.find_first_not_of(
                    "$_abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789") ==
                    std::string::npos &&
                !std::isdigit(static_cast<unsigned char>(tag.size() > 2 ? tag[1] : 'x'));
            if (isTag) {
                out += tag;
                at += tag.size();
                copyUntil(tag);
            } else {
                out += sql[at++];
            }
        } else if (c == '?') {
            out += "$" + std::to_string(++markers);
            ++at;
        } else {
            out += sql[at++];
        }
    }
    return out;
}

// How a column of the server's type is described and its slot shaped.
ColumnInfo DescribedColumn(const char *name, Oid type, int modifier) {
    ColumnInfo column;
    column.name = name;
    column.type = PgColumnType(type, modifier);
    column.shape.boundBytes = pg::BoundedWidth(type, modifier, pg::kWidestChar);
    column.shape.padded = pg::PadsWithBlanks(type);
    if (type == pgoid::kMoney) { // read as a number (PgRows)
        column.shape.kind = hostside::ColumnKind::Real;
        return column;
    }
    switch (pg::KindOf(type)) {
    case pg::Kind::Boolean:
        column.shape.kind = hostside::ColumnKind::Boolean;
        break;
    case pg::Kind::Int2:
    case pg::Kind::Int4:
    case pg::Kind::Int8:
        column.shape.kind = hostside::ColumnKind::Integer;
        break;
    case pg::Kind::Float4:
    case pg::Kind::Float8:
        column.shape.kind = hostside::ColumnKind::Real;
        break;
    case pg::Kind::Bytes:
        column.shape.kind = hostside::ColumnKind::Blob;
        break;
    case pg::Kind::Numeric:
        column.shape.kind = hostside::ColumnKind::Numeric;
        break;
    case pg::Kind::Date:
        column.shape.kind = hostside::ColumnKind::Date;
        break;
    case pg::Kind::Time:
        column.shape.kind = hostside::ColumnKind::Time;
        break;
    case pg::Kind::Timestamp:
        column.shape.kind = hostside::ColumnKind::Timestamp;
        break;
    case pg::Kind::Uuid:
        column.shape.kind = hostside::ColumnKind::Uuid;
        break;
    default:
        column.shape.kind = hostside::ColumnKind::Text;
        break;
    }
    return column;
}

// Names for the prepared statements of one connection.
std::string StatementName(uint64_t number) {
    return "rowcache_" + std::to_string(number);
}

class PgConnection : public Session {
public:
    explicit PgConnection(const ConnectSettings &settings);

    std::unique_ptr<PreparedSql> Prepare(const std::string &sql) override;
    void SetAutocommit(bool on) override;
    void EndTransaction(bool commit) override;
    void SetReadOnly(bool on) override {
        Command(on ? "SET SESSION CHARACTERISTICS AS TRANSACTION READ ONLY"
                   : "SET SESSION CHARACTERISTICS AS TRANSACTION READ WRITE");
    }
    void SetIsolation(SQLUINTEGER level) override;
    std::string Catalog() override {
        return PQdb(conn_.get());
    }
    void SetCatalog(const std::string &name) override {
        if (name != Catalog()) {
            throw OdbcError("HYC00", "a PostgreSQL connection cannot change its database");
        }
    }
    std::string DbmsName() const override {
        return "PostgreSQL";
    }
    std::string DbmsVersion() const override;
    void Cancel() override;
    std::vector<DiagRecord> TakeNotices() override {
        return std::exchange(notices_, {});
    }

    PGconn *conn() const {
        return conn_.get();
    }
    // Starts the transaction a statement runs in when autocommit is off.
    void BeginIfNeeded();
    // Raises the failure of `result` (null: the connection's own).
    [[noreturn]] void Fail(const PGresult *result) const;
    // Waits for the next result, no longer than `timeout` seconds (0: as
    // long as it takes); null when the run is over.
    pg::Result NextResult(SQLULEN timeout);
    std::string Masked(const std::string &text) const {
        return hostside::Masked(text, secrets_);
    }

private:
    void Command(const char *sql);

    pg::Connection conn_;
    // Made once the connection is up: PQcancel on it is safe from any
    // thread, while PQgetCancel would read the connection another thread uses.
    std::unique_ptr<PGcancel, void (*)(PGcancel *)> cancel_{nullptr, PQfreeCancel};
    std::vector<std::string> secrets_;
    std::vector<DiagRecord> notices_; // the server's, not yet taken
    bool autocommit_ = true;
    uint64_t statements_ = 0;
    friend class PgPrepared;

    // libpq's notice receiver: a notice kept with its SQLSTATE (01000 when
    // the server gives none) and the native code ODBC gives notices, -1.
    static void ReceiveNotice(void *context, const PGresult *notice) {
        auto *self = static_cast<PgConnection *>(context);
        const char *state = PQresultErrorField(notice, PG_DIAG_SQLSTATE);
        const char *text = PQresultErrorField(notice, PG_DIAG_MESSAGE_PRIMARY);
        self->notices_.push_back(DiagRecord{state != nullptr ? state : "01000", -1,
                                            self->Masked(text != nullptr ? text : "")});
    }
};

class PgRows : public hostside::RowStream {
public:
    PgRows(PgConnection &session, const std::vector<ColumnInfo> &columns,
           std::vector<pg::Kind> kinds, bool binary, SQLULEN timeout)
        : session_(session), kinds_(std::move(kinds)), binary_(binary), timeout_(timeout) {
        for (const ColumnInfo &column : columns) {
            shapes_.push_back(column.shape);
            money_.push_back(column.type.typeName == "money");
        }
    }
    ~PgRows() override {
        Drain();
    }
    std::vector<hostside::ColumnShape> Shapes() const override {
        return shapes_;
    }
    hostside::Arrival NextRow(std::vector<hostside::Value> &row) override;

private:
    void Drain() {
        while (!done_ && session_.NextResult(0)) {
        }
        done_ = true;
    }
    void Decode(std::vector<hostside::Value> &row);

    PgConnection &session_;
    std::vector<hostside::ColumnShape> shapes_;
    std::vector<pg::Kind> kinds_;
    std::vector<bool> money_; // read from the locale's text as numbers
    bool binary_;
    SQLULEN timeout_;
    pg::Result current_;
    std::vector<std::string> scratch_;
    bool done_ = false;
};

class PgPrepared : public PreparedSql {
public:
    PgPrepared(PgConnection &session, const std::string &sql);
    ~PgPrepared() override;
    SQLSMALLINT Params() const override {
        return params_;
    }
    const std::vector<ColumnInfo> &Columns() const override {
        return columns_;
    }
    Outcome Run(const std::vector<SendValue> &params, SQLULEN timeout) override;

private:
    // Parses and describes the statement, its parameters of `types` (none:
    // the server infers them); false when it cannot tell a parameter's type.
    bool Parse(const std::vector<Oid> &types);

    PgConnection &session_;
    std::string name_;
    std::string sql_; // with $1, $2... for the application's ? markers
    SQLSMALLINT params_ = 0;
    bool parsed_ = false;
    std::vector<ColumnInfo> columns_;
    std::vector<pg::Kind> kinds_;
    bool binary_ = true;
};

PgConnection::PgConnection(const ConnectSettings &settings) {
    const auto pairs = PgParameters(settings);
    std::vector<const char *> keys;
    std::vector<const char *> values;
    for (const auto &pair : pairs) {
        keys.push_back(pair.first.c_str());
        values.push_back(pair.second.c_str());
    }
    keys.push_back(nullptr);
    values.push_back(nullptr);
    if (!settings.password.empty()) {
        secrets_.push_back(settings.password);
    }
    conn_.reset(PQconnectdbParams(keys.data(), values.data(), 0));
    if (conn_ == nullptr) {
        throw OdbcError("HY001", "no memory for a connection");
    }
    if (PQstatus(conn_.get()) != CONNECTION_OK) {
        const char *state = PQconnectionNeedsPassword(conn_.get()) ? "28000" : "08001";
        throw OdbcError(state, Masked(PQerrorMessage(conn_.get())));
    }
    cancel_.reset(PQgetCancel(conn_.get()));
    PQsetNoticeReceiver(conn_.get(), ReceiveNotice, this);
    // Dates and intervals as the readers expect them, floats exact.
    Command("SET DateStyle = ISO, YMD");
    Command("SET extra_float_digits = 3");
    Command("SET bytea_output = hex");
}

void PgConnection::Command(const char *sql) {
    pg::Result result(PQexec(conn_.get(), sql));
    if (PQresultStatus(result.get()) != PGRES_COMMAND_OK) {
        Fail(result.get());
    }
}

void PgConnection::Fail(const PGresult *result) const {
    if (PQstatus(conn_.get()) == CONNECTION_BAD) {
        throw OdbcError("08S01", Masked(PQerrorMessage(conn_.get())));
    }
    const char *state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    const char *primary = result ? PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
    std::string message = primary ? primary : PQerrorMessage(conn_.get());
    while (!message.empty() && message.back() == '\n') {
        message.pop_back();
    }
    // A failed statement leaves the server's transaction unusable until it
    // ends: it is rolled back now, so that the application's next statement
    // runs, as the drivers it knows do.
    if (PQtransactionStatus(conn_.get()) == PQTRANS_INERROR) {
        pg::Result rolledBack(PQexec(conn_.get(), "ROLLBACK"));
    }
    // A server shutting the session down (57P01 to 57P03) says so just
    // before the connection ends: to the application the link is gone.
    if (state != nullptr && std::strncmp(state, "57P0", 4) == 0) {
        throw OdbcError("08S01", Masked(message));
    }
    throw OdbcError(state && std::strlen(state) == 5 ? state : "HY000", Masked(message));
}

void PgConnection::SetAutocommit(bool on) {
    if (on && !autocommit_ && PQtransactionStatus(conn_.get()) != PQTRANS_IDLE) {
        Command("COMMIT"); // ODBC: turning autocommit on commits what is open
    }
    autocommit_ = on;
}

void PgConnection::BeginIfNeeded() {
    if (!autocommit_ && PQtransactionStatus(conn_.get()) == PQTRANS_IDLE) {
        Command("BEGIN");
    }
}

void PgConnection::EndTransaction(bool commit) {
    if (PQtransactionStatus(conn_.get()) != PQTRANS_IDLE) {
        Command(commit ? "COMMIT" : "ROLLBACK");
    }
}

void PgConnection::SetIsolation(SQLUINTEGER level) {
    switch (level) {
    case SQL_TXN_READ_UNCOMMITTED:
        return Command(
            "SET SESSION CHARACTERISTICS AS TRANSACTION ISOLATION LEVEL READ UNCOMMITTED");
    case SQL_TXN_READ_COMMITTED:
        return Command("SET SESSION CHARACTERISTICS AS TRANSACTION ISOLATION LEVEL READ COMMITTED");
    case SQL_TXN_REPEATABLE_READ:
        return Command(
            "SET SESSION CHARACTERISTICS AS TRANSACTION ISOLATION LEVEL REPEATABLE READ");
    case SQL_TXN_SERIALIZABLE:
        return Command("SET SESSION CHARACTERISTICS AS TRANSACTION ISOLATION LEVEL SERIALIZABLE");
    default:
        throw OdbcError("HY024", "not an isolation level");
    }
}

std::string PgConnection::DbmsVersion() const {
    const int version = PQserverVersion(conn_.get());
    return hostside::Printf("%02d.%02d.0000", version / 10000, version % 10000 % 100);
}

void PgConnection::Cancel() {
    if (cancel_ != nullptr) {
        char why[256];
        PQcancel(cancel_.get(), why, sizeof why);
    }
}

pg::Result PgConnection::NextResult(SQLULEN timeout) {
    if (timeout > 0) {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::seconds(static_cast<long>(timeout));
        while (PQisBusy(conn_.get())) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd socket{PQsocket(conn_.get()), POLLIN, 0};
            if (left.count() <= 0 || poll(&socket, 1, static_cast<int>(left.count())) == 0) {
                Cancel(); // the server stopped sending: ask it to stop, then read its end
                while (pg::Result rest{PQgetResult(conn_.get())}) {
                }
                throw OdbcError("HYT00", "the query timed out");
            }
            if (PQconsumeInput(conn_.get()) == 0) {
                Fail(nullptr);
            }
        }
    }
    return pg::Result(PQgetResult(conn_.get()));
}

std::unique_ptr<PreparedSql> PgConnection::Prepare(const std::string &sql) {
    return std::make_unique<PgPrepared>(*this, sql);
}

PgPrepared::PgPrepared(PgConnection &session, const std::string &sql)
    : session_(session), name_(StatementName(++session.statements_)) {
    int markers = 0;
    sql_ = NumberedMarkers(sql, markers);
    params_ = static_cast<SQLSMALLINT>(markers);
    // A parameter whose type the server cannot infer from where it stands
    // (SELECT ?) is parsed again at execution, with the bound values' types.
    parsed_ = Parse({});
}

bool PgPrepared::Parse(const std::vector<Oid> &types) {
    PGconn *conn = session_.conn();
    pg::Result prepared(PQprepare(conn, name_.c_str(), sql_.c_str(), static_cast<int>(types.size()),
                                  types.empty() ? nullptr : types.data()));
    if (PQresultStatus(prepared.get()) != PGRES_COMMAND_OK) {
        const char *state = PQresultErrorField(prepared.get(), PG_DIAG_SQLSTATE);
        if (types.empty() && params_ > 0 && state != nullptr &&
            std::strcmp(state, kIndeterminateType) == 0) {
            return false;
        }
        session_.Fail(prepared.get());
    }
    pg::Result described(PQdescribePrepared(conn, name_.c_str()));
    if (PQresultStatus(described.get()) != PGRES_COMMAND_OK) {
        session_.Fail(described.get());
    }
    params_ = static_cast<SQLSMALLINT>(PQnparams(described.get()));
    columns_.clear();
    kinds_.clear();
    binary_ = true;
    for (int c = 0; c < PQnfields(described.get()); ++c) {
        const Oid type = PQftype(described.get(), c);
        columns_.push_back(
            DescribedColumn(PQfname(described.get(), c), type, PQfmod(described.get(), c)));
        kinds_.push_back(pg::KindOf(type));
        binary_ = binary_ && pg::ReadsInBinary(type) && type != pgoid::kMoney;
    }
    return true;
}

PgPrepared::~PgPrepared() {
    // The statement goes with the handle; a connection already lost keeps none.
    const std::string sql = "DEALLOCATE " + name_; // a name of our own making
    if (PQstatus(session_.conn()) == CONNECTION_OK && !PQisBusy(session_.conn())) {
        pg::Result ignored(PQexec(session_.conn(), sql.c_str()));
    }
}

Outcome PgPrepared::Run(const std::vector<SendValue> &params, SQLULEN timeout) {
    if (!parsed_) {
        std::vector<Oid> types;
        for (const SendValue &param : params) {
            types.push_back(param.kind == SendValue::Kind::Bytes ? pg::kBytea : param.pgType);
        }
        parsed_ = Parse(types);
    }
    session_.BeginIfNeeded();
    // Texts in the server's input syntax, bytes in binary as bytea.
    std::vector<std::string> texts(params.size());
    std::vector<const char *> values;
    std::vector<int> lengths;
    std::vector<int> formats;
    for (size_t p = 0; p < params.size(); ++p) {
        const SendValue &param = params[p];
        const bool bytes = param.kind == SendValue::Kind::Bytes;
        texts[p] = bytes ? param.bytes : PgText(param);
        values.push_back(param.kind == SendValue::Kind::Null ? nullptr : texts[p].c_str());
        lengths.push_back(static_cast<int>(texts[p].size()));
        formats.push_back(bytes ? 1 : 0);
    }
    PGconn *conn = session_.conn();
    if (!PQsendQueryPrepared(conn, name_.c_str(), static_cast<int>(params.size()), values.data(),
                             lengths.data(), formats.data(), binary_ ? 1 : 0)) {
        session_.Fail(nullptr);
    }
    Outcome outcome;
    if (!columns_.empty()) {
        PQsetSingleRowMode(conn);
        outcome.rows = std::make_unique<PgRows>(session_, columns_, kinds_, binary_, timeout);
        return outcome;
    }
    pg::Result result = session_.NextResult(timeout);
    while (pg::Result more = session_.NextResult(0)) {
    }
    if (PQresultStatus(result.get()) != PGRES_COMMAND_OK &&
        PQresultStatus(result.get()) != PGRES_TUPLES_OK) {
        session_.Fail(result.get());
    }
    const char *changed = PQcmdTuples(result.get());
    outcome.rowCount = changed[0] != '\0' ? std::stoll(changed) : -1;
    return outcome;
}

hostside::Arrival PgRows::NextRow(std::vector<hostside::Value> &row) {
    if (done_) {
        return hostside::Arrival::End;
    }
    current_ = session_.NextResult(timeout_);
    const ExecStatusType status = PQresultStatus(current_.get());
    if (status == PGRES_SINGLE_TUPLE) {
        Decode(row);
        return hostside::Arrival::Row;
    }
    if (current_ == nullptr || status == PGRES_TUPLES_OK) {
        Drain();
        return hostside::Arrival::End;
    }
    pg::Result failed = std::move(current_);
    Drain();
    session_.Fail(failed.get());
}

void PgRows::Decode(std::vector<hostside::Value> &row) {
    const PGresult *result = current_.get();
    row.resize(kinds_.size());
    scratch_.resize(kinds_.size());
    for (size_t c = 0; c < kinds_.size(); ++c) {
        const int column = static_cast<int>(c);
        row[c] = hostside::Value();
        if (PQgetisnull(result, 0, column)) {
            continue;
        }
        const char *bytes = PQgetvalue(result, 0, column);
        const auto length = static_cast<size_t>(PQgetlength(result, 0, column));
        bool read = false;
        if (money_[c]) {
            read = ParseMoney(std::string_view(bytes, length), row[c].real);
            row[c].storage = hostside::Storage::Real;
        } else {
            read = binary_ ? pg::DecodeBinary(bytes, length, kinds_[c], row[c])
                           : pg::DecodeText(bytes, length, kinds_[c], scratch_[c], row[c]);
        }
        if (!read) {
            throw OdbcError("22018",
                            "column " + std::to_string(c + 1) + " is not in the form of its type");
        }
    }
}

} // namespace

std::unique_ptr<Session> OpenPgSession(const ConnectSettings &settings) {
    return std::make_unique<PgConnection>(settings);
}

} // namespace odbc
