// sqlite_source.cpp - SQLite connection, the generated table, query stepping.
#include "sqlite_source.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

#include "win32.h"
#if !defined(_WIN32)
#include <sys/resource.h>
#include <unistd.h>
#endif

#include "format.h"
#include "memory_budget.h"
#include "row_packer.h"

namespace hostside {

const char *const kDefaultQuery =
    "SELECT id, name, category, price, stock, code, price * stock AS worth "
    "FROM items ORDER BY id";

namespace {

// The generated table: integers, reals, texts of varying length, NULLs in
// three columns, short blobs of varying length.  The row count is bound as a
// parameter; nothing else varies.
const char *const kCreateTable = "CREATE TABLE items("
                                 " id INTEGER PRIMARY KEY,"
                                 " name TEXT NOT NULL,"
                                 " category TEXT,"
                                 " price REAL NOT NULL,"
                                 " stock INTEGER,"
                                 " code BLOB NOT NULL)";
const char *const kFillTable =
    "INSERT INTO items(id, name, category, price, stock, code) "
    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?1) "
    "SELECT i,"
    " 'item ' || i || substr('-abcdefghijklmnopqrstuvwxyz', 1, i % 28),"
    " CASE WHEN i % 5 = 0 THEN NULL ELSE 'category ' || (i % 17) END,"
    " (i % 1000) * 1.25 + (i % 7) / 8.0,"
    " CASE WHEN i % 7 = 0 THEN NULL ELSE (i * 7919) % 100003 - 50000 END,"
    " substr(CAST(printf('%016x', (i * 2654435761) % 4294967296) AS BLOB), 1 + i % 8) "
    "FROM n WHERE i <= ?1"; // the first row is there even when ?1 is 0

// What one generated row costs the whole run: SQLite's in-memory table, the
// cache's copy and the host's digests, measured at about 215 bytes from
// 200,000 to 1,000,000 rows, and rounded up.
constexpr uint64_t kGeneratedRowBytes = 256;

// The bytes this process may use: the machine's memory, less when the
// address space, a resource limit or (Linux) the control group allows less.
uint64_t UsableMemory() {
    return ReadMemoryLimits().Ceiling().bytes;
}

// Refuses a generated table this process could not hold, before SQLite
// starts filling it.
void CheckGeneratedFits(uint64_t rows) {
    const uint64_t needed = rows * kGeneratedRowBytes;
    const uint64_t usable = UsableMemory();
    if (needed > usable) {
        throw DatabaseError(
            "--rows " + Thousands(rows) + " needs about " + Thousands(needed >> 20) + " MiB (" +
            Thousands(kGeneratedRowBytes) +
            " bytes a row for the table, the cache and the checks), more than the " +
            Thousands(usable >> 20) + " MiB this process may use");
    }
}

// A declared type's kind, by the affinity SQLite gives it: an expression's
// column, declared nothing, is text (its values' classes vary).
ColumnKind KindOf(std::string declared) {
    for (char &c : declared) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    const auto has = [&declared](const char *part) {
        return declared.find(part) != std::string::npos;
    };
    if (declared.empty()) {
        return ColumnKind::Text;
    }
    if (has("INT")) {
        return ColumnKind::Integer;
    }
    if (has("CHAR") || has("CLOB") || has("TEXT")) {
        return ColumnKind::Text;
    }
    if (has("BLOB")) {
        return ColumnKind::Blob;
    }
    if (has("REAL") || has("FLOA") || has("DOUB")) {
        return ColumnKind::Real;
    }
    return ColumnKind::Integer; // NUMERIC affinity: numbers, mostly
}

// A prepared statement, finalized however the code leaves.
struct Finalize {
    void operator()(sqlite3_stmt *statement) const {
        sqlite3_finalize(statement);
    }
};
using Statement = std::unique_ptr<sqlite3_stmt, Finalize>;

// One thread uses a connection: no mutex around each sqlite3_column_* call
// (a tenth of a run's time in serialized mode).
constexpr int kOpenFlags = SQLITE_OPEN_NOMUTEX;

std::string Message(sqlite3 *db, const std::string &what) {
    return what + ": " + (db != nullptr ? sqlite3_errmsg(db) : "out of memory");
}

void Execute(sqlite3 *db, const char *sql) {
    char *error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        const std::string text = error != nullptr ? error : sqlite3_errmsg(db);
        sqlite3_free(error);
        throw DatabaseError("cannot set up the generated table: " + text);
    }
}

class Database {
public:
    static Database OpenReadOnly(const std::string &file);
    static Database Generated(uint64_t rows);

    Database(Database &&other) noexcept;
    Database &operator=(Database &&) = delete;
    Database(const Database &) = delete;
    ~Database();

    sqlite3 *handle() const {
        return db_;
    }

private:
    explicit Database(sqlite3 *db) : db_(db) {}
    sqlite3 *db_;
};

// One prepared query, stepped through as often as the host runs it.
class Query {
public:
    // Prepares `sql` as given.  Throws DatabaseError when SQLite cannot
    // prepare it, it holds more than one statement, writes, or returns no
    // columns.
    Query(const Database &db, const std::string &sql);

    size_t columns() const {
        return columns_;
    }
    std::string ColumnName(size_t column) const;
    std::string ColumnType(size_t column) const;
    void Restart();
    bool Next(std::vector<Value> &row);
    bool PackRows(RowPacker &packer, uint32_t most);
    std::vector<ColumnShape> Shapes() const;
    double BareRun();

private:
    bool Step();

    sqlite3 *db_;
    Statement statement_;
    size_t columns_ = 0;
};

// Column `i` of the current row.  The storage class is read first: reading
// the value in another form would convert it.  Without `bytes`, a text or
// blob gives only its size (a text's UTF-8 bytes, as when it is read).
Value ColumnValue(sqlite3_stmt *statement, int i, bool bytes) {
    Value value;
    switch (sqlite3_column_type(statement, i)) {
    case SQLITE_INTEGER:
        value.storage = Storage::Integer;
        value.integer = bytes ? sqlite3_column_int64(statement, i) : 0;
        break;
    case SQLITE_FLOAT:
        value.storage = Storage::Real;
        value.real = bytes ? sqlite3_column_double(statement, i) : 0.0;
        break;
    case SQLITE_TEXT:
        value.storage = Storage::Text;
        value.bytes = bytes ? sqlite3_column_text(statement, i) : nullptr;
        value.size = static_cast<uint32_t>(sqlite3_column_bytes(statement, i));
        break;
    case SQLITE_BLOB:
        value.storage = Storage::Blob;
        value.bytes =
            bytes ? static_cast<const unsigned char *>(sqlite3_column_blob(statement, i)) : nullptr;
        value.size = static_cast<uint32_t>(sqlite3_column_bytes(statement, i));
        break;
    default:
        break;
    }
    return value;
}

bool IsFolder(const std::string &path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

Database Database::OpenReadOnly(const std::string &file) {
    if (IsFolder(file)) {
        // SQLite would only say "disk I/O error" at the first read.
        throw DatabaseError("cannot open the database " + file +
                            ": it is a folder; give a database file");
    }
    sqlite3 *db = nullptr;
    const int rc = sqlite3_open_v2(file.c_str(), &db, kOpenFlags | SQLITE_OPEN_READONLY, nullptr);
    Database opened(db); // closes the handle SQLite hands out even on failure
    if (rc != SQLITE_OK) {
        throw DatabaseError(Message(db, "cannot open the database " + file));
    }
    return opened;
}

Database Database::Generated(uint64_t rows) {
    sqlite3 *db = nullptr;
    const int rc = sqlite3_open_v2(
        ":memory:", &db, kOpenFlags | SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    Database made(db);
    if (rc != SQLITE_OK) {
        throw DatabaseError(Message(db, "cannot create the in-memory database"));
    }
    Execute(db, kCreateTable);
    sqlite3_stmt *prepared = nullptr;
    const int rcFill = sqlite3_prepare_v2(db, kFillTable, -1, &prepared, nullptr);
    const Statement fill(prepared);
    if (rcFill != SQLITE_OK) {
        throw DatabaseError(Message(db, "cannot fill the generated table"));
    }
    sqlite3_bind_int64(fill.get(), 1, static_cast<sqlite3_int64>(rows));
    if (sqlite3_step(fill.get()) != SQLITE_DONE) {
        throw DatabaseError(Message(db, "cannot fill the generated table"));
    }
    // From here on the in-memory table is as read-only as a user's file.
    Execute(db, "PRAGMA query_only = 1");
    return made;
}

Database::Database(Database &&other) noexcept : db_(std::exchange(other.db_, nullptr)) {}

Database::~Database() {
    sqlite3_close(db_);
}

Query::Query(const Database &db, const std::string &sql) : db_(db.handle()) {
    const char *tail = nullptr;
    sqlite3_stmt *prepared = nullptr;
    const int rc =
        sqlite3_prepare_v2(db_, sql.c_str(), static_cast<int>(sql.size()), &prepared, &tail);
    statement_.reset(prepared);
    if (rc != SQLITE_OK) {
        throw DatabaseError(Message(db_, "cannot run the query"));
    }
    if (statement_ == nullptr) {
        throw DatabaseError("the query is empty");
    }
    // Anything after the first statement but blanks and comments is a second
    // statement, which this host would not run: say so instead of ignoring it.
    const char *end = sql.c_str() + sql.size();
    if (tail != nullptr && tail < end) {
        sqlite3_stmt *second = nullptr;
        const int rcSecond =
            sqlite3_prepare_v2(db_, tail, static_cast<int>(end - tail), &second, nullptr);
        const Statement secondHeld(second);
        if (rcSecond != SQLITE_OK || second != nullptr) {
            throw DatabaseError("the query holds more than one statement; give one");
        }
    }
    if (sqlite3_stmt_readonly(statement_.get()) == 0) {
        throw DatabaseError("writes are refused: this host only reads (the database is opened "
                            "read-only); give a query that returns rows");
    }
    columns_ = static_cast<size_t>(sqlite3_column_count(statement_.get()));
    if (columns_ == 0) {
        throw DatabaseError("the query returns no columns, so there are no rows to cache");
    }
}

std::string Query::ColumnName(size_t column) const {
    const char *name = sqlite3_column_name(statement_.get(), static_cast<int>(column));
    return name != nullptr ? name : "?";
}

// The type the column was declared with; empty for an expression, which
// SQLite gives no declared type.
std::string Query::ColumnType(size_t column) const {
    const char *type = sqlite3_column_decltype(statement_.get(), static_cast<int>(column));
    return type != nullptr ? type : "";
}

void Query::Restart() {
    sqlite3_reset(statement_.get());
}

// Steps to the next row; false after the last.
bool Query::Step() {
    const int rc = sqlite3_step(statement_.get());
    if (rc == SQLITE_DONE) {
        return false;
    }
    if (rc != SQLITE_ROW) {
        const std::string text = sqlite3_errmsg(db_);
        sqlite3_reset(statement_.get());
        throw DatabaseError("the query failed: " + text);
    }
    return true;
}

bool Query::Next(std::vector<Value> &row) {
    if (!Step()) {
        return false;
    }
    row.resize(columns_);
    for (size_t c = 0; c < columns_; ++c) {
        row[c] = ColumnValue(statement_.get(), static_cast<int>(c), true);
    }
    return true;
}

// Packs each column as it is read, with no row of values between: the
// load's every row but the first batch's comes this way, a batch a call.
bool Query::PackRows(RowPacker &packer, uint32_t most) {
    if (packer.columns() != columns_) {
        throw std::invalid_argument("a layout of " + std::to_string(packer.columns()) +
                                    " columns for a query of " + std::to_string(columns_));
    }
    sqlite3_stmt *statement = statement_.get();
    const auto column = [statement](size_t c) {
        return ColumnValue(statement, static_cast<int>(c), true);
    };
    while (packer.aimed() < most) {
        if (!Step()) {
            return false;
        }
        packer.PackFrom(column);
    }
    return true;
}

// The columns' kinds from their declared types, by SQLite's affinity
// rules (INT anywhere: integer; CHAR, CLOB or TEXT: text; BLOB or none:
// blob; REAL, FLOA or DOUB: real; else numeric, as integer).  SQLite types
// values, not columns, so a kind only sizes a slot: the first rows' texts
// size it too, and any value fits any slot.  A declared length bounds
// nothing in SQLite and is not taken.
std::vector<ColumnShape> Query::Shapes() const {
    std::vector<ColumnShape> shapes(columns_);
    for (size_t c = 0; c < columns_; ++c) {
        const char *declared = sqlite3_column_decltype(statement_.get(), static_cast<int>(c));
        shapes[c].kind = KindOf(declared != nullptr ? declared : "");
    }
    return shapes;
}

// The query stepped to its end and every column read as Next reads it,
// nothing kept: what any host of SQLite pays at least.
double Query::BareRun() {
    sqlite3_reset(statement_.get());
    Stopwatch watch;
    uint64_t sink = 0;
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(statement_.get())) == SQLITE_ROW) {
        for (int i = 0; i < static_cast<int>(columns_); ++i) {
            switch (sqlite3_column_type(statement_.get(), i)) {
            case SQLITE_INTEGER:
                sink += static_cast<uint64_t>(sqlite3_column_int64(statement_.get(), i));
                break;
            case SQLITE_FLOAT:
                sink += static_cast<uint64_t>(sqlite3_column_double(statement_.get(), i) != 0.0);
                break;
            case SQLITE_TEXT:
                sink += reinterpret_cast<uintptr_t>(sqlite3_column_text(statement_.get(), i)) +
                        static_cast<uint64_t>(sqlite3_column_bytes(statement_.get(), i));
                break;
            case SQLITE_BLOB:
                sink += reinterpret_cast<uintptr_t>(sqlite3_column_blob(statement_.get(), i)) +
                        static_cast<uint64_t>(sqlite3_column_bytes(statement_.get(), i));
                break;
            default:
                break;
            }
        }
    }
    const double seconds = watch.Seconds();
    sqlite3_reset(statement_.get());
    if (rc != SQLITE_DONE) {
        throw DatabaseError("the query failed: " + std::string(sqlite3_errmsg(db_)));
    }
    volatile uint64_t kept = sink; // keeps the reads from being optimised away
    static_cast<void>(kept);
    return seconds;
}

// The SQLite source: the database and the prepared query.
class SqliteSource : public ResultSource {
public:
    SqliteSource(Database db, const std::string &query, std::string shown)
        : db_(std::move(db)), query_(db_, query), shown_(std::move(shown)) {}

    std::string Title() const override {
        return "a SQLite result set served as a scrollable cursor";
    }
    std::string Describe() const override {
        return shown_;
    }
    size_t columns() const override {
        return query_.columns();
    }
    std::string ColumnName(size_t column) const override {
        return query_.ColumnName(column);
    }
    std::string ColumnType(size_t column) const override {
        return query_.ColumnType(column);
    }
    void Restart() override {
        query_.Restart();
    }
    bool Next(std::vector<Value> &row) override {
        return query_.Next(row);
    }
    bool PackRows(RowPacker &packer, uint32_t most, std::vector<Value> & /*scratch*/) override {
        return query_.PackRows(packer, most);
    }
    std::vector<ColumnShape> Shapes() const override {
        return query_.Shapes();
    }
    double BareRun() override {
        return query_.BareRun();
    }
    // SQLite calls the handler every kStopCheckSteps steps of its virtual
    // machine; a non-zero answer interrupts the statement (SQLITE_INTERRUPT).
    void StopWhen(const std::atomic<bool> *flag) override {
        sqlite3_progress_handler(db_.handle(), kStopCheckSteps, flag != nullptr ? Stopped : nullptr,
                                 const_cast<std::atomic<bool> *>(flag));
    }

private:
    static constexpr int kStopCheckSteps = 1000; // some microseconds of work
    static int Stopped(void *flag) {
        return static_cast<const std::atomic<bool> *>(flag)->load() ? 1 : 0;
    }

    Database db_;
    Query query_;
    std::string shown_;
};

} // namespace

std::unique_ptr<ResultSource> OpenSqliteFile(const std::string &file, const std::string &query) {
    return std::make_unique<SqliteSource>(Database::OpenReadOnly(file), query,
                                          file + ", read-only");
}

std::unique_ptr<ResultSource> OpenSqliteGenerated(uint64_t rows, const std::string &query) {
    CheckGeneratedFits(rows);
    return std::make_unique<SqliteSource>(
        Database::Generated(rows), query.empty() ? kDefaultQuery : query,
        "in memory, table items of " + Count(rows, "generated row", "generated rows"));
}

} // namespace hostside
