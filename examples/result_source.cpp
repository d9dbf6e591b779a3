// result_source.cpp - SQLite connection, the generated table, query stepping.
#include "result_source.h"

#include <sqlite3.h>

#include <utility>

namespace demo {

// The host runs the query several times and compares the answers by position, so the order must
// repeat; id is the primary key, which leaves no ties. worth is NULL wherever stock is, since
// arithmetic on NULL gives NULL.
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
// Values depend on the row number alone, so equal row counts give equal tables. Row 1 is named
// 'item 1-', costs 1 * 1.25 + 1 / 8.0 = 1.375 and has stock 7919 - 50000 = -42081. Its code starts
// at the second of 16 hex digits and so has 15 bytes; the length varies from 9 to 16.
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

// A null handle means SQLite could not allocate one, so there is nothing to ask. Otherwise the
// text describes the latest call on the handle, so build it before making another.
std::string Message(sqlite3 *db, const std::string &what) {
    return what + ": " + (db != nullptr ? sqlite3_errmsg(db) : "out of memory");
}

void Execute(sqlite3 *db, const char *sql) {
    char *error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        // The text is copied here because the next line frees the buffer it came from.
        const std::string text = error != nullptr ? error : sqlite3_errmsg(db);
        sqlite3_free(error);
        throw DatabaseError("cannot set up the generated table: " + text);
    }
}

} // namespace

Database Database::OpenReadOnly(const std::string &file) {
    sqlite3 *db = nullptr;
    const int rc = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    Database opened(db); // closes the handle SQLite hands out even on failure
    if (rc != SQLITE_OK) {
        throw DatabaseError(Message(db, "cannot open the database " + file));
    }
    return opened;
}

Database Database::Generated(uint64_t rows) {
    sqlite3 *db = nullptr;
    const int rc =
        sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    // Taking ownership at once closes the handle on whichever throw below ends the setup.
    Database made(db);
    if (rc != SQLITE_OK) {
        throw DatabaseError(Message(db, "cannot create the in-memory database"));
    }
    Execute(db, kCreateTable);
    sqlite3_stmt *fill = nullptr;
    if (sqlite3_prepare_v2(db, kFillTable, -1, &fill, nullptr) != SQLITE_OK) {
        throw DatabaseError(Message(db, "cannot fill the generated table"));
    }
    sqlite3_bind_int64(fill, 1, static_cast<sqlite3_int64>(rows));
    // One step runs the whole INSERT, because it returns no rows. The statement is finalized
    // before the result is judged, since an open statement would keep the database from closing.
    const int stepped = sqlite3_step(fill);
    sqlite3_finalize(fill);
    if (stepped != SQLITE_DONE) {
        throw DatabaseError(Message(db, "cannot fill the generated table"));
    }
    // From here on the in-memory table is as read-only as a user's file.
    Execute(db, "PRAGMA query_only = 1");
    return made;
}

// The source is left with null, which sqlite3_close accepts as a no-op, so the connection is
// closed once.
Database::Database(Database &&other) noexcept : db_(std::exchange(other.db_, nullptr)) {}

// sqlite3_close refuses while prepared statements are open, so a Query must be destroyed before
// its Database.
Database::~Database() {
    sqlite3_close(db_);
}

// A constructor that throws gets no destructor call, so the throws made while statement_ is set
// finalize it themselves.
Query::Query(const Database &db, const std::string &sql) : db_(db.handle()) {
    const char *tail = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), static_cast<int>(sql.size()), &statement_, &tail) !=
        SQLITE_OK) {
        throw DatabaseError(Message(db_, "cannot run the query"));
    }
    // SQLite reports success but hands out no statement when the text is only blanks or comments.
    if (statement_ == nullptr) {
        throw DatabaseError("the query is empty");
    }
    // Anything after the first statement but blanks and comments is a second
    // statement, which this host would not run: say so instead of ignoring it.
    const char *end = sql.c_str() + sql.size();
    if (tail != nullptr && tail < end) {
        sqlite3_stmt *second = nullptr;
        const int rc =
            sqlite3_prepare_v2(db_, tail, static_cast<int>(end - tail), &second, nullptr);
        sqlite3_finalize(second);
        // "SELECT 1; SELECT 2" gives a second statement and "SELECT 1; junk" a syntax error, so
        // both are refused. "SELECT 1; -- done" gives neither and passes.
        if (rc != SQLITE_OK || second != nullptr) {
            sqlite3_finalize(statement_);
            throw DatabaseError("the query holds more than one statement; give one");
        }
    }
    columns_ = static_cast<size_t>(sqlite3_column_count(statement_));
    if (columns_ == 0) {
        sqlite3_finalize(statement_);
        throw DatabaseError("the query returns no columns, so there are no rows to cache");
    }
}

Query::~Query() {
    sqlite3_finalize(statement_);
}

std::string Query::ColumnName(size_t column) const {
    const char *name = sqlite3_column_name(statement_, static_cast<int>(column));
    return name != nullptr ? name : "?";
}

void Query::Restart() {
    sqlite3_reset(statement_);
}

// SQLite would start the query over if stepped again after its end, so callers stop at the first
// false.
bool Query::Next(std::vector<Value> &row) {
    const int rc = sqlite3_step(statement_);
    if (rc == SQLITE_DONE) {
        return false;
    }
    if (rc != SQLITE_ROW) {
        const std::string text = sqlite3_errmsg(db_);
        sqlite3_reset(statement_);
        throw DatabaseError("the query failed: " + text);
    }
    row.resize(columns_);
    for (size_t c = 0; c < columns_; ++c) {
        const int i = static_cast<int>(c);
        Value value;
        // The storage class is read first: reading the value in another
        // form would convert it.
        switch (sqlite3_column_type(statement_, i)) {
        case SQLITE_INTEGER:
            value.storage = Storage::Integer;
            value.integer = sqlite3_column_int64(statement_, i);
            break;
        case SQLITE_FLOAT:
            value.storage = Storage::Real;
            value.real = sqlite3_column_double(statement_, i);
            break;
        case SQLITE_TEXT:
            value.storage = Storage::Text;
            // The text is fetched before its length: fetching may convert it to UTF-8, and the
            // byte count must be that of the converted form.
            value.bytes = sqlite3_column_text(statement_, i);
            value.size = static_cast<uint32_t>(sqlite3_column_bytes(statement_, i));
            break;
        case SQLITE_BLOB:
            value.storage = Storage::Blob;
            // A zero-length blob comes back as a null pointer with size 0.
            value.bytes = static_cast<const unsigned char *>(sqlite3_column_blob(statement_, i));
            value.size = static_cast<uint32_t>(sqlite3_column_bytes(statement_, i));
            break;
        default:
            break;
        }
        row[c] = value;
    }
    return true;
}

} // namespace demo
