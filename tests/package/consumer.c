/* A host built against the shipped package alone: its headers, and its
 * libraries through find_package, pkg-config or (on Windows) an import
 * library made from the .def.  Written in C, as a host's own code may be.
 * Exits 0 when the cache behaves; says what failed otherwise. */
#include <stdio.h>
#include <string.h>

#include "rowcache.h"
#include "rowreader.h"

#define ROWS 1000u
#define ROW_BYTES 100u

static int check(int ok, const char *what) {
    if (!ok) {
        fprintf(stderr, "consumer: %s\n", what);
    }
    return ok ? 0 : 1;
}

int main(void) {
    void *handle = NULL;
    ErrorRecord record;
    unsigned char row[ROW_BYTES];
    void *at = NULL;
    int failures = 0;

    if (!Init(&handle, &record, ROW_BYTES, 0)) {
        fprintf(stderr, "consumer: Init failed: %s\n", record.message);
        return 1;
    }
    RowCache *cache = handle;
    for (unsigned n = 1; n <= ROWS; ++n) { /* past the first chunk's 656 rows */
        memset(row, (int)(n % 251u), sizeof row);
        failures += check(InsertRow(cache, &record, row, ROW_BYTES) == 1, "InsertRow");
    }
    failures += check(LastRow(cache) == ROWS, "LastRow");
    failures += check(GetRow(cache, &record, &at, ROWS) == 1 &&
                          ((unsigned char *)at)[ROW_BYTES - 1] == ROWS % 251u,
                      "GetRow of the last row");
    void *blocks[2];
    RowReader reader;
    RowReaderInit(&reader, cache, blocks, 2);
    failures += check(RowReaderSync(&reader) == 2 && RowReaderRow(&reader, ROWS) == at &&
                          RowReaderRow(&reader, ROWS + 1) == NULL,
                      "the reader on the last row and past it");
    failures += check(GetRow(cache, &record, &at, ROWS + 1) == 0 && record.errorCode == 60 &&
                          strcmp(record.location, "mgetrow,1") == 0,
                      "GetRow past the last row");
    failures += check(Terminate(cache, &record) == 1, "Terminate");
    if (failures == 0) {
        puts("consumer: ok");
    }
    return failures == 0 ? 0 : 1;
}
