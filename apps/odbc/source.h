// source.h - which database a connection reaches: the one fact that the
// connection string's keywords decide and the type descriptions and the
// catalog's queries read.
#ifndef ODBC_SOURCE_H
#define ODBC_SOURCE_H

#include <cstdint>

namespace odbc {

enum class Source : uint8_t { Postgres, Sqlite };

} // namespace odbc

#endif // ODBC_SOURCE_H
