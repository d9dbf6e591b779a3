/* bare_sqlite.c - the bare client the browser's whole load is set beside:
 * the file opened read-only without SQLite's mutex, as the host-side
 * source opens it, the query stepped and every column read, nothing kept;
 * "complete" printed at the end, as the browser's status line says it.
 *
 *   bare_sqlite FILE QUERY */
#include <stdio.h>

#include <sqlite3.h>

int main(int argc, char **argv) {
    sqlite3 *db = NULL;
    sqlite3_stmt *statement = NULL;
    long long rows = 0;
    if (argc != 3 ||
        sqlite3_open_v2(argv[1], &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, NULL) != 0 ||
        sqlite3_prepare_v2(db, argv[2], -1, &statement, NULL) != 0) {
        fprintf(stderr, "usage: bare_sqlite FILE QUERY (%s)\n", db ? sqlite3_errmsg(db) : "");
        return 2;
    }
    while (sqlite3_step(statement) == SQLITE_ROW) {
        for (int c = 0; c < sqlite3_column_count(statement); ++c) {
            switch (sqlite3_column_type(statement, c)) {
            case SQLITE_INTEGER:
                (void)sqlite3_column_int64(statement, c);
                break;
            case SQLITE_FLOAT:
                (void)sqlite3_column_double(statement, c);
                break;
            case SQLITE_NULL:
                break;
            default:
                (void)sqlite3_column_text(statement, c);
                (void)sqlite3_column_bytes(statement, c);
            }
        }
        ++rows;
    }
    printf("%lld rows, complete\n", rows);
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return 0;
}
