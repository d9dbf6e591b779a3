// pg_feed.cpp - a COPY in binary, read between key presses.
#include "pg_feed.h"

#include <libpq-fe.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <utility>

#include "format.h"
#include "pg_conninfo.h"
#include "pg_values.h"
#include "record_bounds.h"
#include "result_source.h"

namespace browse {

namespace {

namespace pg = hostside::pg;

constexpr uint64_t kLengthBytes = 4; // a text or blob field's length (row_format.h)
constexpr size_t kCopyHeader = 19;   // signature (11), flags (4), extension length (4)
constexpr size_t kCompactAt = 1U << 20;
// libpq's PGresult per row: the row's pointer, and per column a value's
// pointer and length (16 bytes on 64-bit); per non-NULL value its text and
// a terminator.  The 2 KB blocks those lie in are not counted.
constexpr uint64_t kResultRowBytes = sizeof(void *);
constexpr uint64_t kResultFieldBytes = 2 * sizeof(void *);

// A column as the COPY sends it and the record holds it: in binary when
// its type reads so (pg_values.h), else cast to text on the server.
struct Column {
    std::string name;
    pg::Kind kind = pg::Kind::Text;
    bool binary = false;
    uint64_t bound = 0; // payload bytes (row_format.h); 0 until measured
    bool measured = false;
};

// The column as the COPY selects it: cast to text unless it reads in binary.
std::string Sent(const Column &column, size_t c) {
    return "c" + std::to_string(c + 1) + (column.binary ? "" : "::text");
}

// The column as its width is measured: the bytes the record holds, which
// are bytea's and the character types' as sent, every other type's text
// (a type of no binary reading as its text too: octet_length takes no json).
std::string Held(const Column &column, size_t c) {
    return "c" + std::to_string(c + 1) +
           (column.binary && pg::HeldAsSent(column.kind) ? "" : "::text");
}

// The client encoding's longest character: one byte in a single-byte one.
uint64_t LongestChar(const PGconn *conn) {
    const std::string encoding = pg_encoding_to_char(PQclientEncoding(conn));
    const bool single = encoding == "SQL_ASCII" || encoding.rfind("LATIN", 0) == 0 ||
                        encoding.rfind("WIN", 0) == 0 || encoding.rfind("ISO_8859", 0) == 0 ||
                        encoding.rfind("KOI8", 0) == 0;
    return single ? 1 : pg::kWidestChar;
}

// The query as a subquery: trailing blanks and semicolons go, so that it
// can be wrapped.
std::string Trimmed(std::string query) {
    while (!query.empty() && (std::strchr(" \t\r\n;", query.back()) != nullptr)) {
        query.pop_back();
    }
    return query;
}

uint64_t BigEndian(const unsigned char *bytes, size_t length) {
    uint64_t value = 0;
    for (size_t i = 0; i < length; ++i) {
        value = value << 8 | bytes[i];
    }
    return value;
}

uint32_t Int32At(const unsigned char *bytes) {
    return static_cast<uint32_t>(BigEndian(bytes, 4));
}

// The text libpq's whole result would hold for a value of the kind,
// without its terminator: what the server prints for it.
uint64_t TextLength(const hostside::Value &value, pg::Kind kind) {
    char buffer[32];
    switch (value.storage) {
    case hostside::Storage::Integer:
        return kind == pg::Kind::Boolean
                   ? 1
                   : static_cast<uint64_t>(
                         std::to_chars(buffer, buffer + sizeof buffer, value.integer).ptr - buffer);
    case hostside::Storage::Real:
        if (kind == pg::Kind::Float4) {
            return static_cast<uint64_t>(
                std::to_chars(buffer, buffer + sizeof buffer, static_cast<float>(value.real)).ptr -
                buffer);
        }
        return static_cast<uint64_t>(std::to_chars(buffer, buffer + sizeof buffer, value.real).ptr -
                                     buffer);
    case hostside::Storage::Blob:
        return 2 + 2 * uint64_t{value.size}; // \x and two hex digits a byte
    case hostside::Storage::Text:
        return value.size;
    case hostside::Storage::Null:
        break;
    }
    return 0;
}

// The connection: every secret of its string (libpq's word for which
// options are secret) is masked wherever a message would show it.
class Link {
public:
    explicit Link(const std::string &conninfo) : info_(hostside::ReadConnInfo(conninfo)) {
        conn_ = PQconnectdb(conninfo.c_str());
        try {
            if (conn_ == nullptr || PQstatus(conn_) != CONNECTION_OK) {
                throw hostside::DatabaseError("cannot connect to the server: " + Error());
            }
            Command("SET default_transaction_read_only = on; SET DateStyle = ISO; "
                    "SET extra_float_digits = 1");
        } catch (...) {
            PQfinish(conn_); // a constructor that throws runs no destructor
            throw;
        }
    }
    ~Link() {
        PQfinish(conn_);
    }
    Link(const Link &) = delete;
    Link &operator=(const Link &) = delete;

    PGconn *conn() const {
        return conn_;
    }

    std::string Masked(std::string text) const {
        return hostside::Masked(std::move(text), info_.secrets);
    }
    // The server's primary message, else libpq's.
    std::string Error(const PGresult *result = nullptr) const {
        const char *primary =
            result != nullptr ? PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
        return Masked(hostside::OneLine(primary != nullptr ? primary
                                        : conn_ != nullptr ? PQerrorMessage(conn_)
                                                           : "out of memory",
                                        std::string::npos));
    }
    // Runs SQL that must succeed with `want`; returns its result.
    PGresult *Run(const std::string &sql, ExecStatusType want, const char *what) const {
        PGresult *result = PQexec(conn_, sql.c_str());
        if (PQresultStatus(result) != want) {
            const std::string message = Error(result);
            PQclear(result);
            throw hostside::DatabaseError(std::string(what) + ": " + message);
        }
        return result;
    }
    void Command(const std::string &sql) const {
        PQclear(Run(sql, PGRES_COMMAND_OK, "the session cannot be set up"));
    }

private:
    hostside::ConnInfo info_;
    PGconn *conn_ = nullptr;
};

class PgFeed : public Feed {
public:
    PgFeed(std::unique_ptr<Link> link, const std::string &query, bool measureText)
        : link_(std::move(link)), query_(Trimmed(query)), layout_(DescribeColumns(measureText)) {
        MeasureUnbounded();
        layout_ = MakeLayout();
        CheckRecordSize(layout_.recordSize());
        recordSize_ = static_cast<size_t>(layout_.recordSize());
        StartCopy();
    }

    const hostside::RowLayout &layout() const override {
        return layout_;
    }
    std::string ColumnName(size_t column) const override {
        return columns_[column].name;
    }
    std::string Describe() const override {
        return std::string("PostgreSQL ") + PQdb(link_->conn()) + " (COPY binary)";
    }
    int WaitDescriptor() const override {
        return PQsocket(link_->conn());
    }
    uint64_t ClientBytes() const override {
        return clientBytes_;
    }

    ReadResult Read(unsigned char *records, uint32_t most) override;

private:
    size_t DescribeColumns(bool measureText);
    void MeasureUnbounded();
    hostside::RowLayout MakeLayout() const;
    std::string Select(const std::vector<std::string> &expressions) const;
    void StartCopy();
    bool ParseTuple(unsigned char *record, ReadResult &result);
    bool Starting(ReadResult &result);
    bool Ending(ReadResult &result);

    std::unique_ptr<Link> link_;
    std::string query_;
    std::vector<Column> columns_;
    hostside::RowLayout layout_;
    size_t recordSize_ = 0;
    std::string pending_; // COPY bytes not yet parsed, from pos_
    size_t pos_ = 0;
    bool header_ = false;      // the COPY header is read
    bool trailer_ = false;     // the COPY's end mark is read
    bool copyStarted_ = false; // the server answered the COPY with its data's start
    bool copyEnded_ = false;
    uint64_t rows_ = 0;
    uint64_t clientBytes_ = 0;
    std::vector<hostside::Value> values_;
    std::vector<std::string> scratch_; // per column: a printed value's text
};

// The query's columns, from preparing it: one statement, and one that
// returns rows.
size_t PgFeed::DescribeColumns(bool measureText) {
    PGconn *conn = link_->conn();
    PGresult *prepared = PQprepare(conn, "", query_.c_str(), 0, nullptr);
    if (PQresultStatus(prepared) != PGRES_COMMAND_OK) {
        const std::string message = link_->Error(prepared);
        PQclear(prepared);
        throw hostside::DatabaseError("the query failed: " + message);
    }
    PQclear(prepared);
    PGresult *described = PQdescribePrepared(conn, "");
    if (PQresultStatus(described) != PGRES_COMMAND_OK) {
        const std::string message = link_->Error(described);
        PQclear(described);
        throw hostside::DatabaseError("the query cannot be described: " + message);
    }
    const uint64_t charBytes = LongestChar(conn);
    for (int c = 0; c < PQnfields(described); ++c) {
        Column column;
        column.name = PQfname(described, c);
        const Oid type = PQftype(described, c);
        column.kind = pg::KindOf(type);
        column.binary = pg::ReadsInBinary(type);
        column.bound = pg::BoundedWidth(type, PQfmod(described, c), charBytes);
        column.measured = column.bound != 0 && !(measureText && column.kind == pg::Kind::Text);
        columns_.push_back(column);
    }
    PQclear(described);
    if (columns_.empty()) {
        throw hostside::DatabaseError(
            "writes are refused: the query must be one that returns rows");
    }
    return columns_.size();
}

// SELECT expressions FROM (query) AS q(c1, c2, ...): the columns renamed by
// position, so any names the query gives (repeated, quoted) serve.
std::string PgFeed::Select(const std::vector<std::string> &expressions) const {
    std::string names;
    std::string list;
    for (size_t c = 0; c < columns_.size(); ++c) {
        names += (c == 0 ? "c" : ", c") + std::to_string(c + 1);
    }
    for (size_t i = 0; i < expressions.size(); ++i) {
        list += (i == 0 ? "" : ", ") + expressions[i];
    }
    return "SELECT " + list + " FROM (" + query_ + ") AS q(" + names + ")";
}

// One pass on the server for the columns whose type sets no bound.
void PgFeed::MeasureUnbounded() {
    std::vector<std::string> aggregates;
    std::vector<size_t> which;
    for (size_t c = 0; c < columns_.size(); ++c) {
        if (!columns_[c].measured) {
            aggregates.push_back("max(octet_length(" + Held(columns_[c], c) + "))");
            which.push_back(c);
        }
    }
    if (aggregates.empty()) {
        return;
    }
    PGresult *result =
        link_->Run(Select(aggregates), PGRES_TUPLES_OK, "the query's widths cannot be measured");
    for (size_t i = 0; i < which.size(); ++i) {
        const uint64_t longest = PQgetisnull(result, 0, static_cast<int>(i)) != 0
                                     ? 0
                                     : std::stoull(PQgetvalue(result, 0, static_cast<int>(i)));
        columns_[which[i]].bound = kLengthBytes + longest;
        columns_[which[i]].measured = true;
    }
    PQclear(result);
}

// The layout the bounds give, as if its widest values had been measured.
hostside::RowLayout PgFeed::MakeLayout() const {
    hostside::RowLayout layout(columns_.size());
    std::vector<hostside::Value> widest(columns_.size());
    for (size_t c = 0; c < columns_.size(); ++c) {
        hostside::Value &value = widest[c];
        value.storage = pg::StorageOf(columns_[c].kind);
        if (value.storage == hostside::Storage::Blob || value.storage == hostside::Storage::Text) {
            value.size = static_cast<uint32_t>(
                std::min<uint64_t>(columns_[c].bound - kLengthBytes, UINT32_MAX));
        }
    }
    layout.Measure(widest);
    layout.Measure(std::vector<hostside::Value>(columns_.size())); // NULL fits every column
    layout.Finish();
    return layout;
}

void PgFeed::StartCopy() {
    std::vector<std::string> expressions;
    for (size_t c = 0; c < columns_.size(); ++c) {
        expressions.push_back(Sent(columns_[c], c));
    }
    const std::string copy = "COPY (" + Select(expressions) + ") TO STDOUT (FORMAT binary)";
    PGconn *conn = link_->conn();
    if (PQsetnonblocking(conn, 1) != 0 || PQsendQuery(conn, copy.c_str()) == 0) {
        throw hostside::DatabaseError("the COPY cannot be sent: " + link_->Error());
    }
    values_.resize(columns_.size());
    scratch_.resize(columns_.size());
}

// Parses one tuple from pending_ into `record`; false when the bytes for a
// whole one have not arrived, or the end mark was read (trailer_).
bool PgFeed::ParseTuple(unsigned char *record, ReadResult &result) {
    const auto *data = reinterpret_cast<const unsigned char *>(pending_.data());
    const size_t size = pending_.size();
    if (!header_) {
        if (size - pos_ < kCopyHeader ||
            size - pos_ < kCopyHeader + Int32At(data + pos_ + kCopyHeader - 4)) {
            return false;
        }
        pos_ += kCopyHeader + Int32At(data + pos_ + kCopyHeader - 4);
        header_ = true;
    }
    if (trailer_ || size - pos_ < 2) {
        return false;
    }
    const auto fields = static_cast<int16_t>(BigEndian(data + pos_, 2));
    if (fields == -1) {
        trailer_ = true;
        pos_ += 2;
        return false;
    }
    // Every field's length first: the tuple is taken only when it is whole.
    size_t at = pos_ + 2;
    for (int16_t f = 0; f < fields; ++f) {
        if (size - at < 4) {
            return false;
        }
        const auto length = static_cast<int32_t>(Int32At(data + at));
        at += 4;
        if (length > 0) {
            if (size - at < static_cast<size_t>(length)) {
                return false;
            }
            at += static_cast<size_t>(length);
        }
    }
    if (static_cast<size_t>(fields) != columns_.size()) {
        result.error = "the COPY sent a row of " + std::to_string(fields) + " columns";
        return false;
    }
    uint64_t text = kResultRowBytes + kResultFieldBytes * columns_.size();
    at = pos_ + 2;
    for (size_t c = 0; c < columns_.size(); ++c) {
        const auto length = static_cast<int32_t>(Int32At(data + at));
        at += 4;
        hostside::Value value;
        const size_t count = length > 0 ? static_cast<size_t>(length) : 0;
        if (length >= 0) {
            if (!pg::DecodeBinary(reinterpret_cast<const char *>(data + at), count,
                                  columns_[c].kind, scratch_[c], value)) {
                result.error = "row " + hostside::Thousands(rows_ + 1) + " column " +
                               std::to_string(c + 1) + ": the COPY sent a field of another shape";
                return false;
            }
            text += TextLength(value, columns_[c].kind) + 1;
            at += count;
        }
        values_[c] = value;
    }
    const size_t column = layout_.Pack(values_, record);
    if (column != 0) {
        result.error = "row " + hostside::Thousands(rows_ + 1) +
                       " does not fit the measured widths (column " + std::to_string(column) +
                       "): the query is not repeatable";
        return false;
    }
    pos_ = at;
    ++rows_;
    clientBytes_ += text;
    return true;
}

// The COPY's first answer, once it has arrived: the start of its data, or
// the query's failure (which ends the load).  True when the data may be read.
bool PgFeed::Starting(ReadResult &result) {
    PGconn *conn = link_->conn();
    if (PQisBusy(conn) != 0) {
        return false;
    }
    PGresult *start = PQgetResult(conn);
    if (PQresultStatus(start) == PGRES_COPY_OUT) {
        PQclear(start);
        copyStarted_ = true;
        return true;
    }
    result.error = "the query failed: " + link_->Error(start);
    PQclear(start);
    copyEnded_ = true;
    Ending(result);
    result.done = true;
    return false;
}

// After the COPY's data: its final result, once it has arrived.  True when
// the load is over (result.done set).
bool PgFeed::Ending(ReadResult &result) {
    PGconn *conn = link_->conn();
    if (PQisBusy(conn) != 0) {
        return false;
    }
    result.done = true;
    for (PGresult *end; (end = PQgetResult(conn)) != nullptr;) {
        const ExecStatusType status = PQresultStatus(end);
        if (status != PGRES_COMMAND_OK && result.error.empty()) {
            result.error = "the server ended the load: " + link_->Error(end);
        }
        PQclear(end);
        if (status == PGRES_COPY_OUT) {
            break; // libpq still in the COPY: it would answer so forever
        }
    }
    if (result.error.empty() && !trailer_) {
        result.error = "the COPY ended without its end mark";
    }
    return true;
}

ReadResult PgFeed::Read(unsigned char *records, uint32_t most) {
    ReadResult result;
    PGconn *conn = link_->conn();
    if (PQflush(conn) < 0 || PQconsumeInput(conn) == 0) {
        result.done = true;
        result.error = "the connection was lost: " + link_->Error();
        return result;
    }
    if (!copyStarted_ && !Starting(result)) {
        return result;
    }
    while (result.rows < most && !result.done) {
        if (ParseTuple(records + result.rows * recordSize_, result)) {
            ++result.rows;
            continue;
        }
        if (!result.error.empty()) {
            result.done = true;
            break;
        }
        if (copyEnded_) {
            Ending(result);
            break;
        }
        if (pos_ >= kCompactAt || pos_ == pending_.size()) {
            pending_.erase(0, pos_);
            pos_ = 0;
        }
        char *buffer = nullptr;
        const int got = PQgetCopyData(conn, &buffer, 1);
        if (got > 0) {
            pending_.append(buffer, static_cast<size_t>(got));
            PQfreemem(buffer);
        } else if (got == 0) {
            break; // nothing more has arrived: wait on the socket
        } else {
            copyEnded_ = true; // -1 the COPY's end, -2 a failure: the result tells
        }
    }
    return result;
}

} // namespace

std::unique_ptr<Feed> MakePgFeed(const std::string &conninfo, const std::string &query,
                                 bool measureText, double &connecting) {
    const hostside::Stopwatch watch;
    auto link = std::make_unique<Link>(conninfo);
    connecting = watch.Seconds();
    return std::make_unique<PgFeed>(std::move(link), query, measureText);
}

std::vector<std::string> ClientBaselines(const std::string &conninfo, const std::string &query) {
    std::vector<std::string> lines;
    const Link link(conninfo);
    const hostside::Stopwatch whole;
    PGresult *result = link.Run(query, PGRES_TUPLES_OK, "PQexec of the query failed");
    lines.push_back(hostside::Format("PQexec        %.4f s", whole.Seconds()) + ", PGresult " +
                    hostside::Thousands(PQresultMemorySize(result)) + " bytes (" +
                    hostside::Thousands(static_cast<uint64_t>(PQntuples(result))) + " rows)");
    PQclear(result);
    const hostside::Stopwatch cursor;
    link.Command("BEGIN");
    link.Command("DECLARE browse_baseline NO SCROLL CURSOR FOR " + Trimmed(query));
    PQclear(link.Run("FETCH FORWARD 1000 FROM browse_baseline", PGRES_TUPLES_OK,
                     "the cursor's FETCH failed"));
    lines.push_back(
        hostside::Format("first FETCH   %.4f s (a cursor, FETCH FORWARD 1000)", cursor.Seconds()));
    link.Command("ROLLBACK");
    return lines;
}

} // namespace browse
