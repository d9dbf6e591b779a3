// catalog_fixture.h - the schema the catalog functions' tests run over,
// directly on each source (catalog_test.cpp) and through the driver
// (catalog_driver_test.cpp): quoted and mixed-case names ("Parent Table",
// "keyB"), a name holding % and _ beside one its unescaped pattern also
// matches, a foreign key over two columns, a view and indexes; and the
// cases of table names both run over it.
#ifndef ODBC_CATALOG_FIXTURE_H
#define ODBC_CATALOG_FIXTURE_H

#include <string>
#include <vector>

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

// Search patterns and the tables each finds: % and _ are wildcards unless
// escaped; every argument is a parameter, so a quote in one is just a
// character of a name.
struct TablePattern {
    const char *pattern;
    std::vector<std::string> names;
};
inline const TablePattern kTablePatterns[] = {
    {"100%_done", {"100%_done", "1000xdone"}},
    {"100\\%\\_done", {"100%_done"}},
    {"100\\%%", {"100%_done"}},
    {"Parent_Table", {"Parent Table"}},
    {"Parent Table' OR '1'='1", {}},
    {"x' OR '1'='1", {}},
    {"no such table", {}},
};

// SQL_ATTR_METADATA_ID: identifiers, quoted as written, unquoted folded as
// the source folds them (SQLite's names match in any case); a wildcard is
// then an ordinary character.  The schema is "Sales", quoted, on
// PostgreSQL, and none on SQLite.
struct TableIdentifier {
    const char *identifier;
    std::vector<std::string> pg, sqlite;
};
inline const TableIdentifier kTableIdentifiers[] = {
    {"\"Parent Table\"", {"Parent Table"}, {"Parent Table"}},
    {"PARENT TABLE", {}, {"Parent Table"}},
    {"CHILD", {"child"}, {"child"}},
    {"100%_done", {"100%_done"}, {"100%_done"}},
    {"100%", {}, {}},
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
