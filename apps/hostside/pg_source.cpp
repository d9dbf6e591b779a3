// pg_source.cpp - the libpq connection, the COPY stream and the cursor.
#include "pg_source.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "format.h"
#include "pg_copy.h"

namespace hostside {

namespace {

// The cursor's name and the session settings are this host's own text; the
// user's query is the only outside text that reaches the server.
const std::string kCursor = "rowcache_rows";
// The cursor's declaration, the query following it.
const std::string kDeclare = "DECLARE " + kCursor + " NO SCROLL CURSOR FOR ";
// One snapshot for the whole run.
const char *const kBegin = "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY";
// The query's columns under names of this host's own, so that the query's
// names (which may repeat) are never spelt in SQL.
const char *const kAlias = "rowcache_c";
// FETCHes of the cursor path sent before their results are read.
constexpr int kFetchesInFlight = 4;
// The session's settings, which every reading of the values relies on:
// ISO dates, floats' shortest exact digits, bytea in hex; and no write
// outside the runs' read-only transactions either.
const char *const kSession = "SET DateStyle = 'ISO, YMD'; SET extra_float_digits = 3; "
                             "SET bytea_output = 'hex'; SET default_transaction_read_only = on";

// SQLSTATEs the host explains in its own words.
const char *const kReadOnlyRefused = "25006";
const char *const kSyntaxError = "42601";

using pg::Result;

// One field of a result as the cache holds it, in the result's format
// (text or binary).  Decoded bytes (a bytea's, a printed numeric's...) go
// into `scratch`; the others stay in the result.
Value Decode(const PGresult *result, int row, int column, pg::Kind kind, std::string &scratch) {
    Value value;
    if (PQgetisnull(result, row, column) != 0) {
        return value;
    }
    const char *text = PQgetvalue(result, row, column);
    const auto length = static_cast<size_t>(PQgetlength(result, row, column));
    const bool read = PQfformat(result, column) == 1
                          ? pg::DecodeBinary(text, length, kind, value)
                          : pg::DecodeText(text, length, kind, scratch, value);
    if (!read) {
        // Storing anything else would keep a value that was never read.
        throw DatabaseError(std::string(kind == pg::Kind::Bytes && PQfformat(result, column) == 0
                                            ? "a bytea value came in neither of the server's "
                                              "text forms (hex, escape)"
                                            : "a value came in a form this host cannot read") +
                            ": row " + Thousands(static_cast<uint64_t>(row) + 1) +
                            " of a batch, column " + PQfname(result, column));
    }
    return value;
}

// The query's first word, in capitals.
std::string FirstWord(const std::string &query) {
    const char *const blanks = " \t\r\n(";
    const size_t begin = query.find_first_not_of(blanks);
    if (begin == std::string::npos) {
        return std::string();
    }
    std::string word = query.substr(begin, query.find_first_of(blanks, begin) - begin);
    for (char &c : word) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return word;
}

// The text a column of a type without a binary reading is sent as: its
// output function's, as a plain query prints it (format's %s calls it; a
// cast to text need not, as inet's adds the mask and xml's keeps the
// declaration), NULL kept NULL.
std::string Printed(const std::string &column) {
    return "CASE WHEN num_nulls(" + column + ") = 0 THEN format('%s', " + column + ") END";
}

// The query's column `c` under this host's name for it.
std::string Alias(size_t c) {
    return std::string("q.") + kAlias + std::to_string(c + 1);
}

// A whole result kept as libpq gives it.
class PgHeldResult : public HeldResult {
public:
    PgHeldResult(Result result, std::vector<pg::Kind> kinds)
        : result_(std::move(result)), kinds_(std::move(kinds)), scratch_(kinds_.size()) {}

    HeldNames names() const override {
        return HeldNames{"libpq", "one PQexecParams", "PQgetvalue"};
    }

    uint64_t rows() const override {
        return static_cast<uint64_t>(PQntuples(result_.get()));
    }
    uint64_t bytes() const override {
        return PQresultMemorySize(result_.get());
    }
    const char *Field(uint32_t row, size_t column, uint32_t &length) const override {
        const int r = static_cast<int>(row);
        const int c = static_cast<int>(column);
        length = static_cast<uint32_t>(PQgetlength(result_.get(), r, c));
        return PQgetisnull(result_.get(), r, c) != 0 ? nullptr : PQgetvalue(result_.get(), r, c);
    }
    Value Read(uint32_t row, size_t column) override {
        return Decode(result_.get(), static_cast<int>(row), static_cast<int>(column),
                      kinds_[column], scratch_[column]);
    }

private:
    Result result_;
    std::vector<pg::Kind> kinds_;
    std::vector<std::string> scratch_;
};

} // namespace

PgSource::PgSource(const std::string &conninfo, std::string query)
    : connection_(ReadConnInfo(conninfo)), query_(std::move(query)) {
    const Stopwatch watch;
    conn_.reset(PQconnectdb(conninfo.c_str()));
    if (conn_ == nullptr || PQstatus(conn_.get()) != CONNECTION_OK) {
        throw DatabaseError(
            "cannot connect to the server (" + connection_.shown + "): " +
            Masked(OneLine(conn_ != nullptr ? PQerrorMessage(conn_.get()) : "out of memory",
                           std::string::npos),
                   connection_.secrets));
    }
    Command(kSession);
    connectSeconds_ = watch.Seconds();
    Prepare();
}

std::string PgSource::Title() const {
    return copy_ ? "a PostgreSQL result set read in one COPY stream, served as a scrollable cursor"
                 : "a PostgreSQL result set fetched in batches, served as a scrollable cursor";
}

std::string PgSource::Describe() const {
    const int version = PQserverVersion(conn_.get());
    std::string how = "PostgreSQL " + std::to_string(version / 10000) + "." +
                      std::to_string(version % 10000) +
                      ", repeatable-read read-only transactions, ";
    if (copy_) {
        how += "one binary COPY a run";
    } else {
        how += "a cursor of " + Count(fetchRows_, "row", "rows") + " a FETCH, " +
               std::to_string(kFetchesInFlight) + " FETCHes in flight, " +
               (format_ == 1 ? "binary" : "text") + " format (COPY refused the query: " + refusal_ +
               ")";
    }
    return how + "\n              " + connection_.shown;
}

std::string PgSource::Transfer() const {
    return copy_ ? "one COPY stream"
                 : "one a FETCH, " + std::to_string(kFetchesInFlight) + " in flight";
}

// The server's primary message, else libpq's, never with the password.
std::string PgSource::Message(const PGresult *result) const {
    const char *primary =
        result != nullptr ? PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
    // libpq's messages on one line: a hint after a newline and a tab follows
    // after a blank, and the final newline goes.
    return Masked(
        OneLine(primary != nullptr ? primary : PQerrorMessage(conn_.get()), std::string::npos),
        connection_.secrets);
}

// Ends the run and throws, in the user's words where the cause is known.
void PgSource::QueryFailed(Result failed) {
    const PGresult *result = failed.get();
    const std::string message = Message(result);
    const char *state = result != nullptr ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    const char *at =
        result != nullptr ? PQresultErrorField(result, PG_DIAG_STATEMENT_POSITION) : nullptr;
    const bool syntax = state != nullptr && std::strcmp(state, kSyntaxError) == 0;
    const bool readOnly = state != nullptr && std::strcmp(state, kReadOnlyRefused) == 0;
    const bool placed = at != nullptr;
    const unsigned long position = placed ? std::strtoul(at, nullptr, 10) : 0;
    failed.reset(); // state and at go with it
    EndRun();
    if (readOnly) {
        throw DatabaseError("writes are refused: the query runs in a read-only transaction (" +
                            message + ")");
    }
    // A second statement is refused by the protocol, with no position.
    if (syntax && !placed) {
        throw DatabaseError("the query holds more than one statement; give one (" + message + ")");
    }
    // An error at the query's first word in the cursor's declaration: a
    // statement (it parsed alone) that a cursor cannot run.
    const size_t start = query_.find_first_not_of(" \t\r\n");
    if (syntax && position == kDeclare.size() + start + 1) {
        throw DatabaseError("writes are refused: the query must be one that returns rows "
                            "(SELECT, VALUES, TABLE); it runs read-only through a cursor");
    }
    throw DatabaseError("the query failed: " + message);
}

void PgSource::Command(const char *sql) {
    const Result result(PQexec(conn_.get(), sql));
    if (PQresultStatus(result.get()) != PGRES_COMMAND_OK) {
        throw DatabaseError(std::string("the server refused \"") + sql +
                            "\": " + Message(result.get()));
    }
}

// Parses the query alone (refusing a second statement or a syntax error
// before anything runs), takes its columns from the server's description,
// and chooses the path: COPY when the server parses the query inside it.
void PgSource::Prepare() {
    Result prepared(PQprepare(conn_.get(), "", query_.c_str(), 0, nullptr));
    if (PQresultStatus(prepared.get()) != PGRES_COMMAND_OK) {
        QueryFailed(std::move(prepared));
    }
    Result described(PQdescribePrepared(conn_.get(), ""));
    if (PQresultStatus(described.get()) != PGRES_COMMAND_OK) {
        QueryFailed(std::move(described));
    }
    DescribeColumns(described.get()); // a statement that returns no rows is refused
    NameTypes();

    std::string selectList;
    for (size_t c = 0; c < columns_.size(); ++c) {
        selectList +=
            std::string(c == 0 ? "" : ", ") + (columns_[c].binary ? Alias(c) : Printed(Alias(c)));
    }
    const std::string select = Wrapped(selectList);
    const Result wrapped(PQprepare(conn_.get(), "", select.c_str(), 0, nullptr));
    copy_ = PQresultStatus(wrapped.get()) == PGRES_COMMAND_OK;
    refusal_ = copy_ ? std::string() : Message(wrapped.get());
    copySql_ = "COPY (" + select + ") TO STDOUT (FORMAT binary)";
}

// SELECT selectList FROM the query, its columns under this host's names.
// The query ends on a line of its own, so that a comment ending it ends
// there.
std::string PgSource::Wrapped(const std::string &selectList) const {
    std::string aliases;
    for (size_t c = 0; c < columns_.size(); ++c) {
        aliases += std::string(c == 0 ? "" : ", ") + kAlias + std::to_string(c + 1);
    }
    return "SELECT " + selectList + " FROM (" + query_ + "\n) AS q(" + aliases + ")";
}

void PgSource::DescribeColumns(const PGresult *described) {
    const int fields = PQnfields(described);
    bool binary = true;
    for (int c = 0; c < fields; ++c) {
        const Oid type = PQftype(described, c);
        columns_.push_back(
            Column{PQfname(described, c), type, PQfmod(described, c), pg::ReadsInBinary(type)});
        kinds_.push_back(pg::KindOf(type));
        binary = binary && columns_.back().binary;
    }
    format_ = binary ? 1 : 0;
    scratch_.assign(columns_.size(), std::string());
    if (columns_.empty()) {
        // A statement that returns nothing; a SELECT of no columns says so.
        const std::string first = FirstWord(query_);
        if (first != "SELECT" && first != "VALUES" && first != "TABLE" && first != "WITH") {
            throw DatabaseError("writes are refused: the query must be one that returns rows "
                                "(SELECT, VALUES, TABLE); it runs read-only");
        }
        throw DatabaseError("the query returns no columns, so there are no rows to cache");
    }
}

// The columns' type names, asked for in one round trip before any COPY
// holds the connection.  A server that will not say leaves them unnamed:
// the names are for showing, the values do not depend on them.
void PgSource::NameTypes() {
    std::string types = "{";
    std::string modifiers = "{";
    for (size_t c = 0; c < columns_.size(); ++c) {
        types += (c == 0 ? "" : ",") + std::to_string(columns_[c].type);
        modifiers += (c == 0 ? "" : ",") + std::to_string(columns_[c].modifier);
    }
    types += "}";
    modifiers += "}";
    const char *values[] = {types.c_str(), modifiers.c_str()};
    const Result named(PQexecParams(conn_.get(),
                                    "SELECT format_type(t, m) FROM unnest($1::oid[], $2::int[]) "
                                    "WITH ORDINALITY AS u(t, m, n) ORDER BY n",
                                    2, nullptr, values, nullptr, nullptr, 0));
    if (PQresultStatus(named.get()) != PGRES_TUPLES_OK ||
        static_cast<size_t>(PQntuples(named.get())) != columns_.size()) {
        return;
    }
    for (size_t c = 0; c < columns_.size(); ++c) {
        typeNames_.emplace_back(PQgetvalue(named.get(), static_cast<int>(c), 0));
    }
}

// Consumes what is left of a COPY stream that the host stops reading early,
// so that the connection is free for the next statement.
void PgSource::EndCopy() {
    line_.reset();
    if (std::exchange(copyState_, CopyState::Idle) == CopyState::Idle) {
        return;
    }
    PQsetnonblocking(conn_.get(), 0); // the rest is read to its end
    char *rest = nullptr;
    while (PQgetCopyData(conn_.get(), &rest, 0) >= 0) {
        const pg::Memory discarded(std::exchange(rest, nullptr));
    }
    for (Result r(PQgetResult(conn_.get())); r != nullptr; r.reset(PQgetResult(conn_.get()))) {
        // each result is cleared as the next replaces it
    }
}

// Reads the results of the FETCHes still in flight and leaves pipeline
// mode, so that the connection takes plain statements again.
void PgSource::LeavePipeline() {
    if (!pipelined_) {
        return;
    }
    pipelined_ = false;
    inFlight_ = 0;
    if (PQpipelineSync(conn_.get()) != 1) {
        return; // the connection is gone; there is nothing to read
    }
    for (;;) {
        const Result r(PQgetResult(conn_.get()));
        if (r == nullptr) {
            if (PQstatus(conn_.get()) != CONNECTION_OK) {
                return;
            }
            continue; // between two FETCHes' results
        }
        if (PQresultStatus(r.get()) == PGRES_PIPELINE_SYNC) {
            break;
        }
    }
    PQexitPipelineMode(conn_.get());
}

// Drops what the run holds and ends its transaction, which closes its cursor.
void PgSource::EndRun() {
    EndCopy();
    LeavePipeline();
    batch_.reset();
    batchRows_ = 0;
    nextRow_ = 0;
    if (inTransaction_) {
        inTransaction_ = false;
        const Result rolledBack(PQexec(conn_.get(), "ROLLBACK"));
    }
}

void PgSource::Restart() {
    EndRun();
    Command(kBegin);
    inTransaction_ = true;
    done_ = false;
    if (copy_) {
        return; // the COPY starts at the first row
    }
    const std::string declare = kDeclare + query_;
    Result result(
        PQexecParams(conn_.get(), declare.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 0));
    if (PQresultStatus(result.get()) != PGRES_COMMAND_OK) {
        QueryFailed(std::move(result));
    }
}

namespace {

hostside::ColumnKind SlotKind(pg::Kind kind) {
    switch (kind) {
    case pg::Kind::Boolean:
        return ColumnKind::Boolean;
    case pg::Kind::Int2:
    case pg::Kind::Int4:
    case pg::Kind::Int8:
        return ColumnKind::Integer;
    case pg::Kind::Float4:
    case pg::Kind::Float8:
        return ColumnKind::Real;
    case pg::Kind::Bytes:
        return ColumnKind::Blob;
    case pg::Kind::Numeric:
        return ColumnKind::Numeric;
    case pg::Kind::Date:
        return ColumnKind::Date;
    case pg::Kind::Time:
        return ColumnKind::Time;
    case pg::Kind::Timestamp:
        return ColumnKind::Timestamp;
    case pg::Kind::Uuid:
        return ColumnKind::Uuid;
    case pg::Kind::Text:
        break;
    }
    return ColumnKind::Text;
}

} // namespace

// The slots from the described types alone: no pass over the rows.  A
// bounded type's bound (char(n) and varchar(n): n characters of the widest
// encoding) only sizes its slot, so a value the client's conversion makes
// longer than the bound (a LATIN1 or EUC_JIS_2004 database read in UTF-8)
// still fits: it goes out of line.
std::vector<ColumnShape> PgSource::Shapes() const {
    std::vector<ColumnShape> shapes(columns_.size());
    for (size_t c = 0; c < columns_.size(); ++c) {
        shapes[c].kind = SlotKind(kinds_[c]);
        shapes[c].padded = pg::PadsWithBlanks(columns_[c].type);
        const uint64_t width =
            pg::BoundedWidth(columns_[c].type, columns_[c].modifier, pg::kWidestChar);
        // A numeric comes in its binary form, whose size its printed bound
        // does not bound.
        if (width > kLengthBytes && pg::StorageOf(columns_[c].type) != Storage::Integer &&
            pg::StorageOf(columns_[c].type) != Storage::Real && kinds_[c] != pg::Kind::Numeric) {
            shapes[c].boundBytes = width - kLengthBytes;
        }
    }
    return shapes;
}

bool PgSource::Next(std::vector<Value> &row) {
    return copy_ ? NextCopied(row, false) == Arrival::Row : NextFetched(row);
}

void PgSource::Receive() {
    if (PQflush(conn_.get()) < 0 || PQconsumeInput(conn_.get()) == 0) {
        const std::string message = Message(nullptr);
        EndRun();
        throw DatabaseError("the connection was lost: " + message);
    }
}

Arrival PgSource::NextArrived(std::vector<Value> &row) {
    if (!copy_) {
        EndRun();
        throw DatabaseError("the query failed: COPY refused it: " + refusal_);
    }
    return NextCopied(row, true);
}

// Starts the run's COPY; false while its answer has not arrived (async).
// Blocking, it is sent and answered at once; async, it is sent on the first
// call, with the connection non-blocking, and answered by a later one.
bool PgSource::StartCopy(bool async) {
    Result started;
    if (!async) {
        started.reset(PQexec(conn_.get(), copySql_.c_str()));
    } else {
        if (copyState_ != CopyState::Sent) {
            if (PQsetnonblocking(conn_.get(), 1) != 0 ||
                PQsendQuery(conn_.get(), copySql_.c_str()) == 0) {
                QueryFailed(Result());
            }
            copyState_ = CopyState::Sent;
        }
        if (PQisBusy(conn_.get()) != 0) {
            return false;
        }
        started.reset(PQgetResult(conn_.get()));
    }
    if (PQresultStatus(started.get()) != PGRES_COPY_OUT) {
        QueryFailed(std::move(started));
    }
    copyState_ = CopyState::Header;
    return true;
}

// The next row of the COPY stream, its values pointing into libpq's copy of
// the row, which stays until the next call; with `async`, Wait when it has
// not arrived whole.  A row's bytes are copied three times on the client:
// the socket into libpq's buffer, that into the row PQgetCopyData allocates
// (its only way to hand a row over), and the row into its record of the
// batch (SlotLayout::Pack, straight from the stream's bytes: no Value holds
// a copy); then AppendRow copies the batch into the cache's chunks.
Arrival PgSource::NextCopied(std::vector<Value> &row, bool async) {
    if (copyState_ == CopyState::Idle || copyState_ == CopyState::Sent) {
        if (!inTransaction_) {
            return Arrival::End; // the stream has ended
        }
        if (!StartCopy(async)) {
            return Arrival::Wait;
        }
    }
    line_.reset();
    while (copyState_ != CopyState::Ended && copyState_ != CopyState::Cut) {
        char *line = nullptr;
        const int length = PQgetCopyData(conn_.get(), &line, async ? 1 : 0);
        line_.reset(line);
        if (length == 0) {
            return Arrival::Wait; // only async: no whole row yet
        }
        if (length < 0) {
            // The end of the stream, or an error after rows were
            // delivered: the result, once it has arrived, says which.
            copyState_ = copyState_ == CopyState::Trailed ? CopyState::Ended : CopyState::Cut;
            break;
        }
        const char *fault = "";
        const pg::CopyPlace place = copyState_ == CopyState::Trailed  ? pg::CopyPlace::AfterTrailer
                                    : copyState_ == CopyState::Header ? pg::CopyPlace::First
                                                                      : pg::CopyPlace::Rows;
        switch (
            pg::DecodeCopyMessage(line, static_cast<size_t>(length), place, kinds_, row, fault)) {
        case pg::CopyMessage::Row:
            copyState_ = CopyState::Rows;
            return Arrival::Row;
        case pg::CopyMessage::Trailer:
            copyState_ = CopyState::Trailed;
            line_.reset();
            continue;
        case pg::CopyMessage::Malformed:
            EndRun();
            throw DatabaseError(std::string("the server's COPY stream cannot be read: ") + fault);
        }
    }
    if (async && PQisBusy(conn_.get()) != 0) {
        return Arrival::Wait;
    }
    const bool trailed = std::exchange(copyState_, CopyState::Idle) == CopyState::Ended;
    Result result(PQgetResult(conn_.get()));
    if (PQresultStatus(result.get()) != PGRES_COMMAND_OK) {
        QueryFailed(std::move(result));
    }
    for (Result rest(PQgetResult(conn_.get())); rest != nullptr;
         rest.reset(PQgetResult(conn_.get()))) {
        // the NULL that ends the COPY's results comes after its own
    }
    PQsetnonblocking(conn_.get(), 0);
    EndRun();
    if (!trailed) {
        throw DatabaseError(
            "the server's COPY stream cannot be read: it ended without its trailer");
    }
    return Arrival::End;
}

void PgSource::SendFetch() {
    const std::string fetch = "FETCH FORWARD " + std::to_string(fetchRows_) + " FROM " + kCursor;
    if (PQsendQueryParams(conn_.get(), fetch.c_str(), 0, nullptr, nullptr, nullptr, nullptr,
                          format_) != 1 ||
        PQsendFlushRequest(conn_.get()) != 1 || PQflush(conn_.get()) != 0) {
        QueryFailed(Result());
    }
    ++inFlight_;
}

// The next row of the cursor path.  A FETCH that gives fewer rows than it
// asked for is the last; until then each result read sends the next FETCH.
bool PgSource::NextFetched(std::vector<Value> &row) {
    while (nextRow_ == batchRows_) {
        if (done_) {
            EndRun();
            return false;
        }
        // The last batch is handed over and packed: clear it before the next.
        batch_.reset();
        if (!pipelined_) {
            if (PQenterPipelineMode(conn_.get()) != 1) {
                QueryFailed(Result());
            }
            pipelined_ = true;
            for (int i = 0; i < kFetchesInFlight; ++i) {
                SendFetch();
            }
        }
        Result result(PQgetResult(conn_.get()));
        if (PQresultStatus(result.get()) != PGRES_TUPLES_OK) {
            QueryFailed(std::move(result));
        }
        const Result end(PQgetResult(conn_.get())); // the NULL that ends this FETCH's results
        --inFlight_;
        batch_ = std::move(result);
        batchRows_ = PQntuples(batch_.get());
        nextRow_ = 0;
        if (static_cast<uint32_t>(batchRows_) < fetchRows_) {
            done_ = true;
        } else {
            SendFetch();
        }
    }
    row.resize(columns_.size());
    for (size_t c = 0; c < columns_.size(); ++c) {
        row[c] = Decode(batch_.get(), nextRow_, static_cast<int>(c), kinds_[c], scratch_[c]);
    }
    ++nextRow_;
    return true;
}

// The query at once, in a read-only transaction of its own; through the
// extended protocol, as the cursor's declaration, so it stays one statement.
std::unique_ptr<HeldResult> PgSource::HoldWhole() {
    EndRun();
    Command(kBegin);
    inTransaction_ = true;
    Result result(
        PQexecParams(conn_.get(), query_.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 0));
    if (PQresultStatus(result.get()) != PGRES_TUPLES_OK) {
        QueryFailed(std::move(result));
    }
    EndRun();
    return std::make_unique<PgHeldResult>(std::move(result), kinds_);
}

std::unique_ptr<ResultSource> OpenServer(const std::string &conninfo, const std::string &query) {
    return std::make_unique<PgSource>(conninfo, query);
}

} // namespace hostside
