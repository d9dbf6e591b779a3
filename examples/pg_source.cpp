// pg_source.cpp - libpq connection, the cursor, batches, value decoding.
#include "pg_source.h"

#include <libpq-fe.h>

#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "pg_conninfo.h"
#include "report.h"

namespace demo {

namespace {

// The cursor's name and the session settings are this host's own text; the
// user's query is the only outside text that reaches the server.
const char *const kCursor = "rowcache_rows";
const char *const kDeclare = "DECLARE rowcache_rows NO SCROLL CURSOR FOR ";
const char *const kSession =
    "SET DateStyle = 'ISO, YMD'; SET extra_float_digits = 3; SET bytea_output = 'hex'";

// Type numbers from the server's catalogue (pg_type), fixed since long.
constexpr Oid kBool = 16;
constexpr Oid kBytea = 17;
constexpr Oid kInt8 = 20;
constexpr Oid kInt2 = 21;
constexpr Oid kInt4 = 23;
constexpr Oid kFloat4 = 700;
constexpr Oid kFloat8 = 701;
constexpr Oid kName = 19;
constexpr Oid kText = 25;
constexpr Oid kBpchar = 1042;
constexpr Oid kVarchar = 1043;

// SQLSTATEs the host explains in its own words.
const char *const kReadOnlyRefused = "25006";
const char *const kSyntaxError = "42601";

// How a column's text is read into a Value.
enum class Kind { Boolean, Integer, Float4, Float8, Bytes, Text };

Kind KindOf(Oid type) {
    switch (type) {
    case kBool:
        return Kind::Boolean;
    case kInt2:
    case kInt4:
    case kInt8:
        return Kind::Integer;
    case kFloat4:
        return Kind::Float4;
    case kFloat8:
        return Kind::Float8;
    case kBytea:
        return Kind::Bytes;
    default:
        return Kind::Text;
    }
}

// Whether the binary form of a type reads into the same Value as its text
// form, without conversion: fixed-size numbers and booleans, bytea's raw
// bytes, and the character types (the same bytes either way).
bool ReadsInBinary(Oid type) {
    switch (type) {
    case kBool:
    case kBytea:
    case kInt2:
    case kInt4:
    case kInt8:
    case kFloat4:
    case kFloat8:
    case kName:
    case kText:
    case kBpchar:
    case kVarchar:
        return true;
    default:
        return false;
    }
}

// A binary field's big-endian bytes as an unsigned number.
uint64_t BigEndian(const char *bytes, size_t length) {
    uint64_t value = 0;
    for (size_t i = 0; i < length; ++i) {
        value = value << 8 | static_cast<unsigned char>(bytes[i]);
    }
    return value;
}

// One field of a binary-format result.  Every kind comes without parsing;
// blob and text bytes stay in the result.
Value DecodeBinary(const char *bytes, size_t length, Kind kind) {
    Value value;
    const uint64_t bits = kind == Kind::Bytes || kind == Kind::Text ? 0 : BigEndian(bytes, length);
    switch (kind) {
    case Kind::Boolean:
        value.storage = Storage::Integer;
        value.integer = bits != 0 ? 1 : 0;
        break;
    case Kind::Integer: // two, four or eight bytes, sign-extended
        value.storage = Storage::Integer;
        value.integer = length == 2   ? static_cast<int16_t>(bits)
                        : length == 4 ? static_cast<int32_t>(bits)
                                      : static_cast<int64_t>(bits);
        break;
    case Kind::Float4: {
        const auto word = static_cast<uint32_t>(bits);
        float single = 0;
        std::memcpy(&single, &word, sizeof single);
        value.storage = Storage::Real;
        value.real = single;
        break;
    }
    case Kind::Float8:
        value.storage = Storage::Real;
        std::memcpy(&value.real, &bits, sizeof value.real);
        break;
    case Kind::Bytes:
    case Kind::Text:
        value.storage = kind == Kind::Bytes ? Storage::Blob : Storage::Text;
        value.bytes = reinterpret_cast<const unsigned char *>(bytes);
        value.size = static_cast<uint32_t>(length);
        break;
    }
    return value;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// Bytea's hex text form, "\x0aff...", back into its bytes.
bool DecodeHex(const char *text, size_t length, std::string &bytes) {
    if (length < 2 || text[0] != '\\' || text[1] != 'x' || length % 2 != 0) {
        return false;
    }
    bytes.resize((length - 2) / 2);
    for (size_t i = 0; i < bytes.size(); ++i) {
        const int high = HexDigit(text[2 + 2 * i]);
        const int low = HexDigit(text[3 + 2 * i]);
        if (high < 0 || low < 0) {
            return false;
        }
        bytes[i] = static_cast<char>(high * 16 + low);
    }
    return true;
}

// One field of a result as the cache holds it.  In a text-format result
// blob bytes are decoded into `scratch`; text bytes stay in the result.
Value Decode(const PGresult *result, int row, int column, Kind kind, std::string &scratch) {
    Value value;
    if (PQgetisnull(result, row, column) != 0) {
        return value;
    }
    const char *text = PQgetvalue(result, row, column);
    const auto length = static_cast<size_t>(PQgetlength(result, row, column));
    if (PQfformat(result, column) == 1) {
        return DecodeBinary(text, length, kind);
    }
    switch (kind) {
    case Kind::Boolean:
        value.storage = Storage::Integer;
        value.integer = text[0] == 't' ? 1 : 0;
        break;
    case Kind::Integer:
        value.storage = Storage::Integer;
        value.integer = std::strtoll(text, nullptr, 10);
        break;
    case Kind::Float4:
        value.storage = Storage::Real;
        value.real = std::strtof(text, nullptr); // the float's own value, widened
        break;
    case Kind::Float8:
        value.storage = Storage::Real;
        value.real = std::strtod(text, nullptr);
        break;
    case Kind::Bytes:
        value.storage = Storage::Blob;
        if (!DecodeHex(text, length, scratch)) {
            scratch.clear(); // not hex: the session's bytea_output was changed
        }
        value.bytes = reinterpret_cast<const unsigned char *>(scratch.data());
        value.size = static_cast<uint32_t>(scratch.size());
        break;
    case Kind::Text:
        value.storage = Storage::Text;
        value.bytes = reinterpret_cast<const unsigned char *>(text);
        value.size = static_cast<uint32_t>(length);
        break;
    }
    return value;
}

// A whole result kept as libpq gives it.
class PgHeldResult : public HeldResult {
public:
    PgHeldResult(PGresult *result, std::vector<Kind> kinds)
        : result_(result), kinds_(std::move(kinds)), scratch_(kinds_.size()) {}
    ~PgHeldResult() override {
        PQclear(result_);
    }
    PgHeldResult(const PgHeldResult &) = delete;
    PgHeldResult &operator=(const PgHeldResult &) = delete;

    uint64_t rows() const override {
        return static_cast<uint64_t>(PQntuples(result_));
    }
    uint64_t bytes() const override {
        return PQresultMemorySize(result_);
    }
    const char *Field(uint32_t row, size_t column, uint32_t &length) const override {
        const int r = static_cast<int>(row);
        const int c = static_cast<int>(column);
        length = static_cast<uint32_t>(PQgetlength(result_, r, c));
        return PQgetisnull(result_, r, c) != 0 ? nullptr : PQgetvalue(result_, r, c);
    }
    Value Read(uint32_t row, size_t column) override {
        return Decode(result_, static_cast<int>(row), static_cast<int>(column), kinds_[column],
                      scratch_[column]);
    }

private:
    PGresult *result_;
    std::vector<Kind> kinds_;
    std::vector<std::string> scratch_;
};

class PgSource : public ResultSource {
public:
    PgSource(const std::string &conninfo, std::string query);
    ~PgSource() override {
        PQclear(batch_);
    }
    PgSource(const PgSource &) = delete;
    PgSource &operator=(const PgSource &) = delete;

    std::string Title() const override {
        return "a PostgreSQL result set fetched in batches, served as a scrollable cursor";
    }
    std::string Describe() const override {
        const int version = PQserverVersion(conn_);
        return "PostgreSQL " + std::to_string(version / 10000) + "." +
               std::to_string(version % 10000) + ", read-only transactions, a cursor of " +
               Count(fetchRows_, "row", "rows") + " a FETCH, " +
               (format_ == 1 ? "binary" : "text") + " format\n              " + connection_.shown;
    }
    size_t columns() const override {
        return names_.size();
    }
    std::string ColumnName(size_t column) const override {
        return names_[column];
    }
    uint32_t FetchRows() const override {
        return fetchRows_;
    }
    void SetFetchRows(uint32_t rows) override {
        fetchRows_ = rows;
    }
    void Restart() override;
    bool Next(std::vector<Value> &row) override;
    std::unique_ptr<HeldResult> HoldWhole() override;

private:
    std::string Message(const PGresult *result) const;
    [[noreturn]] void QueryFailed(PGresult *result);
    void Command(const char *sql);
    void EndRun();
    void DescribeColumns();

    // Closes the connection however the source goes, even from a constructor
    // that throws.
    struct Link {
        PGconn *conn = nullptr;
        ~Link() {
            PQfinish(conn);
        }
    };

    ConnInfo connection_;
    std::string query_;
    Link link_;
    PGconn *conn_ = nullptr;    // link_'s connection
    PGresult *batch_ = nullptr; // the batch being handed over; libpq holds no other
    int batchRows_ = 0;
    int nextRow_ = 0;
    bool inTransaction_ = false;
    bool done_ = false;
    uint32_t fetchRows_ = 1000;
    int format_ = 0; // of the batches: 1, binary, when every column reads so
    std::vector<std::string> names_;
    std::vector<Kind> kinds_;
    std::vector<std::string> scratch_; // decoded bytea, one a column
};

PgSource::PgSource(const std::string &conninfo, std::string query)
    : connection_(ReadConnInfo(conninfo)), query_(std::move(query)) {
    link_.conn = PQconnectdb(conninfo.c_str());
    conn_ = link_.conn;
    if (conn_ == nullptr || PQstatus(conn_) != CONNECTION_OK) {
        throw DatabaseError(
            "cannot connect to the server (" + connection_.shown + "): " +
            Masked(OneLine(conn_ != nullptr ? PQerrorMessage(conn_) : "out of memory"),
                   connection_.secrets));
    }
    Command(kSession);
    Restart(); // refuses a query the server cannot run before anything is cached
    DescribeColumns();
    EndRun();
}

// The server's primary message, else libpq's, never with the password.
std::string PgSource::Message(const PGresult *result) const {
    const char *primary =
        result != nullptr ? PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
    return Masked(OneLine(primary != nullptr ? primary : PQerrorMessage(conn_)),
                  connection_.secrets);
}

// Ends the run and throws, in the user's words where the cause is known.
void PgSource::QueryFailed(PGresult *result) {
    const std::string message = Message(result);
    const char *state = result != nullptr ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    const char *at =
        result != nullptr ? PQresultErrorField(result, PG_DIAG_STATEMENT_POSITION) : nullptr;
    const bool syntax = state != nullptr && std::strcmp(state, kSyntaxError) == 0;
    const bool readOnly = state != nullptr && std::strcmp(state, kReadOnlyRefused) == 0;
    const bool placed = at != nullptr;
    const unsigned long position = placed ? std::strtoul(at, nullptr, 10) : 0;
    PQclear(result); // state and at go with it
    EndRun();
    if (readOnly) {
        throw DatabaseError("writes are refused: the query runs in a read-only transaction (" +
                            message + ")");
    }
    // A second statement is refused by the protocol, with no position.
    if (syntax && !placed) {
        throw DatabaseError("the query holds more than one statement; give one (" + message + ")");
    }
    // An error at the query's first word: a statement a cursor cannot run,
    // or a misspelt one.  Parsing it alone, unrun, tells which.
    const size_t start = query_.find_first_not_of(" \t\r\n");
    if (syntax && position == std::strlen(kDeclare) + start + 1) {
        PGresult *parsed = PQprepare(conn_, "", query_.c_str(), 0, nullptr);
        const bool valid = PQresultStatus(parsed) == PGRES_COMMAND_OK;
        PQclear(parsed);
        if (valid) {
            throw DatabaseError("writes are refused: the query must be one that returns rows "
                                "(SELECT, VALUES, TABLE); it runs read-only through a cursor");
        }
    }
    throw DatabaseError("the query failed: " + message);
}

void PgSource::Command(const char *sql) {
    PGresult *result = PQexec(conn_, sql);
    if (PQresultStatus(result) != PGRES_COMMAND_OK) {
        const std::string message = Message(result);
        PQclear(result);
        throw DatabaseError(std::string("the server refused \"") + sql + "\": " + message);
    }
    PQclear(result);
}

// Drops the batch and ends the run's transaction, which closes its cursor.
void PgSource::EndRun() {
    PQclear(batch_);
    batch_ = nullptr;
    batchRows_ = 0;
    nextRow_ = 0;
    if (inTransaction_) {
        inTransaction_ = false;
        PQclear(PQexec(conn_, "ROLLBACK"));
    }
}

void PgSource::Restart() {
    EndRun();
    Command("BEGIN READ ONLY");
    inTransaction_ = true;
    done_ = false;
    const std::string declare = kDeclare + query_;
    PGresult *result =
        PQexecParams(conn_, declare.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 0);
    if (PQresultStatus(result) != PGRES_COMMAND_OK) {
        QueryFailed(result);
    }
    PQclear(result);
}

void PgSource::DescribeColumns() {
    PGresult *result = PQdescribePortal(conn_, kCursor);
    if (PQresultStatus(result) != PGRES_COMMAND_OK) {
        QueryFailed(result);
    }
    const int fields = PQnfields(result);
    bool binary = true;
    for (int c = 0; c < fields; ++c) {
        names_.emplace_back(PQfname(result, c));
        kinds_.push_back(KindOf(PQftype(result, c)));
        binary = binary && ReadsInBinary(PQftype(result, c));
    }
    format_ = binary ? 1 : 0;
    PQclear(result);
    scratch_.assign(names_.size(), std::string());
    if (names_.empty()) {
        EndRun();
        throw DatabaseError("the query returns no columns, so there are no rows to cache");
    }
}

bool PgSource::Next(std::vector<Value> &row) {
    if (nextRow_ == batchRows_) {
        if (done_) {
            return false;
        }
        // The last batch is handed over and packed: clear it before the next.
        PQclear(batch_);
        batch_ = nullptr;
        const std::string fetch =
            "FETCH FORWARD " + std::to_string(fetchRows_) + " FROM " + kCursor;
        PGresult *result =
            PQexecParams(conn_, fetch.c_str(), 0, nullptr, nullptr, nullptr, nullptr, format_);
        if (PQresultStatus(result) != PGRES_TUPLES_OK) {
            QueryFailed(result);
        }
        batch_ = result;
        batchRows_ = PQntuples(result);
        nextRow_ = 0;
        if (batchRows_ == 0) {
            done_ = true;
            EndRun();
            return false;
        }
    }
    row.resize(names_.size());
    for (size_t c = 0; c < names_.size(); ++c) {
        row[c] = Decode(batch_, nextRow_, static_cast<int>(c), kinds_[c], scratch_[c]);
    }
    ++nextRow_;
    return true;
}

// The query at once, in a read-only transaction of its own; through the
// extended protocol, as the cursor's declaration, so it stays one statement.
std::unique_ptr<HeldResult> PgSource::HoldWhole() {
    EndRun();
    Command("BEGIN READ ONLY");
    inTransaction_ = true;
    PGresult *result =
        PQexecParams(conn_, query_.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 0);
    if (PQresultStatus(result) != PGRES_TUPLES_OK) {
        QueryFailed(result);
    }
    EndRun();
    return std::make_unique<PgHeldResult>(result, kinds_);
}

} // namespace

std::unique_ptr<ResultSource> OpenServer(const std::string &conninfo, const std::string &query) {
    return std::make_unique<PgSource>(conninfo, query);
}

} // namespace demo
