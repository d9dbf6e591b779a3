// result_source.h - the database side of the host: a SQLite connection and
// the query whose result the host caches.
#ifndef EXAMPLES_RESULT_SOURCE_H
#define EXAMPLES_RESULT_SOURCE_H

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "row_format.h"

struct sqlite3;
struct sqlite3_stmt;

namespace demo {

// A database or query failure, with SQLite's own message.
class DatabaseError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The generated table's query: every column of every row, in id order.
extern const char *const kDefaultQuery;

class Database {
public:
    // Opens the user's database file, read-only: the user's query cannot
    // change it, and a missing file is an error rather than a new database.
    static Database OpenReadOnly(const std::string &file);
    // Creates an in-memory database holding the table `items` of `rows`
    // generated rows of mixed columns, then forbids writes to it.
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

// One query, run as often as the host needs its answer.
class Query {
public:
    // Prepares `sql` as given.  Throws DatabaseError when SQLite cannot prepare it,
    // holds more than one statement, or returns no columns.
    Query(const Database &db, const std::string &sql);
    ~Query();
    Query(const Query &) = delete;
    Query &operator=(const Query &) = delete;

    size_t columns() const {
        return columns_;
    }
    std::string ColumnName(size_t column) const;

    // Starts the query again from its first row.
    void Restart();
    // Steps to the next row and reads it into `row`; false after the last.
    // Text and blob bytes stay valid until the next step.  Throws
    // DatabaseError when the query fails on the way.
    bool Next(std::vector<Value> &row);

private:
    sqlite3 *db_;
    sqlite3_stmt *statement_ = nullptr;
    size_t columns_ = 0;
};

} // namespace demo

#endif // EXAMPLES_RESULT_SOURCE_H
