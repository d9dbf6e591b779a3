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

// The column types whose values the screen writes as the server does;
// the others arrive as the server's text or bytes already.
ShowKind ShowOf(pg::Kind kind) {
    switch (kind) {
    case pg::Kind::Boolean:
        return ShowKind::PgBool;
    case pg::Kind::Integer:
        return ShowKind::PgInteger;
    case pg::Kind::Float4:
        return ShowKind::PgFloat4;
    case pg::Kind::Float8:
        return ShowKind::PgFloat8;
    default:
        return ShowKind::Plain;
    }
}

// The reader's COPY path, its widths laid out before the first row.
class PgFeed : public Feed {
public:
    PgFeed(std::unique_ptr<hostside::PgSource> source, bool measureText)
        : source_(std::move(source)), layout_(Lay(*source_, measureText)),
          recordSize_(static_cast<size_t>(layout_.recordSize())) {}

    const hostside::RowLayout &layout() const override {
        return layout_;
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

    ReadResult Read(unsigned char *records, uint32_t most) override;

private:
    static hostside::RowLayout Lay(hostside::PgSource &source, bool measureText);
    bool Pack(unsigned char *record, ReadResult &result);

    std::unique_ptr<hostside::PgSource> source_;
    hostside::RowLayout layout_;
    size_t recordSize_;
    uint64_t rows_ = 0;
    uint64_t clientBytes_ = 0;
    std::vector<hostside::Value> values_;
};

// The browser has no cursor path: a query COPY refuses is refused here.
hostside::RowLayout PgFeed::Lay(hostside::PgSource &source, bool measureText) {
    if (!source.CopyRefusal().empty()) {
        throw hostside::DatabaseError("the query failed: " + source.CopyRefusal());
    }
    source.SetMeasureText(measureText);
    int runs = 0;
    return hostside::LayOut(source, runs);
}

// Packs the row just handed over; false, with the error, when it does not
// fit the widths measured before it.
bool PgFeed::Pack(unsigned char *record, ReadResult &result) {
    const size_t column = layout_.Pack(values_, record);
    if (column != 0) {
        result.error = NotFitting(rows_ + 1, column);
        return false;
    }
    uint64_t text = kResultRowBytes + kResultFieldBytes * values_.size();
    for (size_t c = 0; c < values_.size(); ++c) {
        if (values_[c].storage != hostside::Storage::Null) {
            text += TextLength(values_[c], source_->ColumnKind(c)) + 1;
        }
    }
    ++rows_;
    clientBytes_ += text;
    return true;
}

ReadResult PgFeed::Read(unsigned char *records, uint32_t most) {
    ReadResult result;
    try {
        source_->Receive();
        while (result.rows < most) {
            const hostside::PgSource::Arrival arrival = source_->NextArrived(values_);
            if (arrival == hostside::PgSource::Arrival::Wait) {
                break; // nothing more has arrived: wait on the socket
            }
            if (arrival == hostside::PgSource::Arrival::End) {
                result.done = true;
                break;
            }
            if (!Pack(records + result.rows * recordSize_, result)) {
                result.done = true;
                break;
            }
            ++result.rows;
        }
    } catch (const hostside::DatabaseError &e) {
        result.done = true;
        result.error = e.what();
    }
    return result;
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
                                 bool measureText, double &connecting, Cancel &cancel) {
    auto source = std::make_unique<hostside::PgSource>(conninfo, Trimmed(query));
    connecting = source->ConnectSeconds();
    cancel.Arm(ServerCancel(source->connection()));
    return std::make_unique<PgFeed>(std::move(source), measureText);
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
