/* bare_pg.c - the bare client the browser's whole load on a server is set
 * beside: a connection and one PQexecParams of the whole query, as psql
 * runs it; "complete" printed at the end.  The password comes from libpq's
 * own sources (PGPASSFILE), never the command line.
 *
 *   bare_pg CONNINFO QUERY */
#include <stdio.h>

#include <libpq-fe.h>

int main(int argc, char **argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: bare_pg CONNINFO QUERY\n");
        return 2;
    }
    PGconn *connection = PQconnectdb(argv[1]);
    if (PQstatus(connection) != CONNECTION_OK) {
        fprintf(stderr, "bare_pg: %s", PQerrorMessage(connection));
        PQfinish(connection);
        return 2;
    }
    PGresult *result = PQexecParams(connection, argv[2], 0, NULL, NULL, NULL, NULL, 0);
    const int ok = PQresultStatus(result) == PGRES_TUPLES_OK;
    printf("%d rows, %s\n", ok ? PQntuples(result) : 0, ok ? "complete" : "failed");
    PQclear(result);
    PQfinish(connection);
    return ok ? 0 : 1;
}
