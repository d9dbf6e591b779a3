// sqlite_source.h - a SQLite database and the query whose result the host
// caches: the user's file, opened read-only, or a generated table.
#ifndef HOSTSIDE_SQLITE_SOURCE_H
#define HOSTSIDE_SQLITE_SOURCE_H

#include <memory>

#include "result_source.h"

namespace hostside {

// The generated table's query: every column of every row, in id order.
extern const char *const kDefaultQuery;

// Opens the user's database file, read-only: the user's query cannot change
// it, and a missing file is an error rather than a new database.  Throws
// DatabaseError when the file or the query cannot be used.
std::unique_ptr<ResultSource> OpenSqliteFile(const std::string &file, const std::string &query);
// Creates an in-memory database holding the table `items` of `rows`
// generated rows of mixed columns, then forbids writes to it.
std::unique_ptr<ResultSource> OpenSqliteGenerated(uint64_t rows, const std::string &query);

} // namespace hostside

#endif // HOSTSIDE_SQLITE_SOURCE_H
