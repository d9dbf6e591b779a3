// catalog_fixture.h - the schema the catalog functions' tests run over,
// directly on each source (catalog_test.cpp) and through the driver
// (catalog_driver_test.cpp): quoted and mixed-case names ("Parent Table",
// "keyB"), a name holding % and _ beside one its unescaped pattern also
// matches, a foreign key over two columns, a view and indexes.
#ifndef ODBC_CATALOG_FIXTURE_H
#define ODBC_CATALOG_FIXTURE_H

#include <string>

namespace odbc {

// Its statements, tables qualified by @ (the schema "Sales". on
// PostgreSQL, nothing on SQLite).
inline const char *const kSchema[] = {
    "CREATE TABLE @\"Parent Table\" (\"Key A\" integer NOT NULL, \"keyB\" varchar(10) NOT "
    "NULL, label varchar(20) DEFAULT 'x', PRIMARY KEY (\"Key A\", \"keyB\"))",
    "CREATE UNIQUE INDEX parent_label ON @\"Parent Table\" (label)",
    "CREATE TABLE @child (id integer PRIMARY KEY, pa integer, pb varchar(10), FOREIGN KEY (pa, "
    "pb) REFERENCES @\"Parent Table\" (\"Key A\", \"keyB\") ON DELETE CASCADE)",
    "CREATE INDEX child_pb ON @child (pb DESC)",
    // A key that names no referenced columns: the primary key's, in order.
    "CREATE TABLE @\"Order Line\" (ob varchar(10), oa integer, FOREIGN KEY (oa, ob) REFERENCES "
    "@\"Parent Table\")",
    "CREATE TABLE @\"100%_done\" (x integer)",
    "CREATE TABLE @\"1000xdone\" (x integer)",
    "CREATE VIEW @\"Mixed View\" AS SELECT id FROM @child",
};

inline std::string Qualified(const std::string &statement, const std::string &schema) {
    std::string text;
    for (const char c : statement) {
        if (c == '@')
            text += schema;
        else
            text += c;
    }
    return text;
}

} // namespace odbc

#endif // ODBC_CATALOG_FIXTURE_H
