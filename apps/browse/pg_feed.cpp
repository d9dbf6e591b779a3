// pg_feed.cpp - the library's PostgreSQL reader, driven between key presses.
#include "pg_feed.h"

#include <charconv>
#include <cstring>
#include <functional>
#include <utility>

#include "format.h"
#include "pg_source.h"

namespace browse {

namespace {

namespace pg = hostside::pg;

// libpq's PGresult per row: the row's pointer, and per column a value's
// pointer and length (16 bytes on 64-bit); per non-NULL value its text and
// a terminator.  The 2 KB blocks those lie in are not counted.
constexpr uint64_t kResultRowBytes = sizeof(void *);
constexpr uint64_t kResultFieldBytes = 2 * sizeof(void *);

// The query as a subquery: trailing blanks and semicolons go, so that it
// can be wrapped.
std::string Trimmed(std::string query) {
    while (!query.empty() && (std::strchr(" \t\r\n;", query.back()) != nullptr)) {
        query.pop_back();
    }
    return query;
}

// The length of a binary form's print, estimated without printing it (the
// load keeps the form): ISO dates and times with a fraction of 6 digits,
// 4 digits a base-10,000 digit and a sign and point.
uint64_t PrintLength(const hostside::Value &value) {
    switch (value.form) {
    case hostside::Form::Date:
        return 10;
    case hostside::Form::Time:
        return value.integer % 1000000 == 0 ? 8 : 15;
    case hostside::Form::Timestamp:
        return value.integer % 1000000 == 0 ? 19 : 26;
    case hostside::Form::Uuid:
        return 36;
    case hostside::Form::Numeric:
        return value.size > 8 ? 2 + 2 * uint64_t{value.size - 8} : 3;
    case hostside::Form::None:
        break;
    }
    return 0;
}

// The text libpq's whole result would hold for a value of the kind,
// without its terminator: what the server prints for it.
uint64_t TextLength(const hostside::Value &value, pg::Kind kind) {
    if (value.form != hostside::Form::None) {
        return PrintLength(value);
    }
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

// The column types whose values the screen writes as the server does;
// the others arrive as the server's text or bytes already.
ShowKind ShowOf(pg::Kind kind) {
    switch (kind) {
    case pg::Kind::Boolean:
        return ShowKind::PgBool;
    case pg::Kind::Int2:
    case pg::Kind::Int4:
    case pg::Kind::Int8:
        return ShowKind::PgInteger;
    case pg::Kind::Float4:
        return ShowKind::PgFloat4;
    case pg::Kind::Float8:
        return ShowKind::PgFloat8;
    default:
        return ShowKind::Plain;
    }
}

// The reader's COPY path: the types described when the feed is made, the
// rows pulled by the load as they arrive.
class PgFeed : public Feed {
public:
    explicit PgFeed(std::unique_ptr<hostside::PgSource> source) : source_(std::move(source)) {
        // The browser has no cursor path: a query COPY refuses is refused here.
        if (!source_->CopyRefusal().empty()) {
            throw hostside::DatabaseError("the query failed: " + source_->CopyRefusal());
        }
        source_->Restart();
    }

    size_t columns() const override {
        return source_->columns();
    }
    std::vector<hostside::ColumnShape> Shapes() const override {
        return source_->Shapes();
    }
    std::string ColumnName(size_t column) const override {
        return source_->ColumnName(column);
    }
    std::string ColumnType(size_t column) const override {
        return source_->ColumnType(column);
    }
    std::string Describe() const override {
        return "PostgreSQL " + source_->Shown() + " (COPY binary)";
    }
    ShowKind ColumnShow(size_t column) const override {
        return ShowOf(source_->ColumnKind(column));
    }
    int WaitDescriptor() const override {
        return source_->Socket();
    }
    uint64_t ClientBytes() const override {
        return clientBytes_;
    }

    void Receive() override {
        source_->Receive();
    }
    hostside::Arrival NextRow(std::vector<hostside::Value> &row) override {
        const hostside::Arrival arrival = source_->NextArrived(row);
        if (arrival == hostside::Arrival::Row) {
            Counted(row);
        }
        return arrival;
    }

private:
    void Counted(const std::vector<hostside::Value> &row);

    std::unique_ptr<hostside::PgSource> source_;
    uint64_t clientBytes_ = 0;
};

// What libpq's whole result would hold for the row.
void PgFeed::Counted(const std::vector<hostside::Value> &row) {
    uint64_t text = kResultRowBytes + kResultFieldBytes * row.size();
    for (size_t c = 0; c < row.size(); ++c) {
        if (row[c].storage != hostside::Storage::Null) {
            text += TextLength(row[c], source_->ColumnKind(c)) + 1;
        }
    }
    clientBytes_ += text;
}

// Runs SQL that must give `want`; throws with `what` and the server's message.
pg::Result Run(const hostside::PgSource &source, const std::string &sql, ExecStatusType want,
               const char *what) {
    pg::Result result(PQexec(source.connection(), sql.c_str()));
    if (PQresultStatus(result.get()) != want) {
        throw hostside::DatabaseError(std::string(what) + ": " + source.Message(result.get()));
    }
    return result;
}

// The server's cancel of whatever the connection runs: PQcancel opens a
// connection of its own, so it may run on any thread while the query's
// thread waits for the answer, which then is the "canceling statement"
// error.  The PGcancel outlives the connection harmlessly.
std::function<void()> ServerCancel(PGconn *conn) {
    const std::shared_ptr<PGcancel> handle(PQgetCancel(conn), PQfreeCancel);
    return [handle] {
        char error[256];
        if (handle != nullptr) {
            PQcancel(handle.get(), error, sizeof error); // best effort: the server may be gone
        }
    };
}

} // namespace

std::unique_ptr<Feed> MakePgFeed(const std::string &conninfo, const std::string &query,
                                 uint32_t batchRows, double &connecting, Cancel &cancel) {
    auto source = std::make_unique<hostside::PgSource>(conninfo, Trimmed(query));
    connecting = source->ConnectSeconds();
    cancel.Arm(ServerCancel(source->connection()));
    source->SetFetchRows(batchRows);
    return std::make_unique<PgFeed>(std::move(source));
}

std::vector<std::string> ClientBaselines(const std::string &conninfo, const std::string &query) {
    std::vector<std::string> lines;
    const hostside::PgSource source(conninfo, Trimmed(query));
    const hostside::Stopwatch whole;
    const pg::Result result = Run(source, query, PGRES_TUPLES_OK, "PQexec of the query failed");
    lines.push_back(hostside::Format("PQexec        %.4f s", whole.Seconds()) + ", PGresult " +
                    hostside::Thousands(PQresultMemorySize(result.get())) + " bytes (" +
                    hostside::Thousands(static_cast<uint64_t>(PQntuples(result.get()))) + " rows)");
    const hostside::Stopwatch cursor;
    Run(source, "BEGIN", PGRES_COMMAND_OK, "the cursor's transaction cannot start");
    Run(source, "DECLARE browse_baseline NO SCROLL CURSOR FOR " + Trimmed(query), PGRES_COMMAND_OK,
        "the cursor cannot be declared");
    Run(source, "FETCH FORWARD 1000 FROM browse_baseline", PGRES_TUPLES_OK,
        "the cursor's FETCH failed");
    lines.push_back(
        hostside::Format("first FETCH   %.4f s (a cursor, FETCH FORWARD 1000)", cursor.Seconds()));
    Run(source, "ROLLBACK", PGRES_COMMAND_OK, "the cursor's transaction cannot end");
    return lines;
}

} // namespace browse
