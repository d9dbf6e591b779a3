/* The headers as a C host sees them: rowcache.h and hostsvc.h compile as C11
 * and the exports work when called from C. */
#include <stdio.h>
#include <string.h>

#include "rowcache.h"

/* Each failed step prints its reason and returns 1 at once, so a later step runs only on a cache
   that passed the ones before. */
int main(void) {
    void *handle = NULL;
    ErrorRecord record;
    unsigned char row[24];
    void *address = NULL;
    RowCache *cache;
    uint32_t n;

    if (!Init(&handle, &record, sizeof row, 0)) {
        fprintf(stderr, "Init failed: %s\n", record.message);
        return 1;
    }
    cache = (RowCache *)handle;
    for (n = 1; n <= 3000; ++n) {
        /* The fill is the low byte of the row number, so row 2999 holds 183 in all 24 bytes, and
           index 23 below reads its last one. */
        memset(row, (int)(n & 0xFF), sizeof row);
        if (!InsertRow(cache, &record, row, sizeof row)) {
            fprintf(stderr, "InsertRow %u failed: %s\n", (unsigned)n, record.message);
            return 1;
        }
    }
    if (LastRow(cache) != 3000 || !GetRow(cache, &record, &address, 2999) ||
        ((unsigned char *)address)[23] != (2999 & 0xFF)) {
        fprintf(stderr, "row 2999 is not where it was stored\n");
        return 1;
    }
    /* Rows count from 1, so row 0 must be refused with the record filled in. */
    if (GetRow(cache, &record, &address, 0) || record.errorCode != 60 ||
        strcmp(record.location, "mgetrow,1") != 0) {
        fprintf(stderr, "row 0 was not refused as expected\n");
        return 1;
    }
    if (!Terminate(cache, &record)) {
        fprintf(stderr, "Terminate failed: %s\n", record.message);
        return 1;
    }
    puts("C host: ok");
    return 0;
}
