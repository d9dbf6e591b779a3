/* The reader as a C99 host uses it: every row through its runs, forward and
 * backward, a cursor step across a chunk edge, and cursors that stop where a
 * row cannot be read yet, each against GetRow. */
#include <stdio.h>
#include <string.h>

#include "rowcache.h"
#include "rowreader.h"

/* Every row through the reader's runs, forward and backward, and a cursor
 * step across the first chunk edge, against GetRow. */
static int ReaderAgrees(RowCache *cache) {
    void *blocks[8];
    RowReader reader;
    RowCursor cursor;
    void *address = NULL;
    ErrorRecord record;
    uint32_t n;
    uint32_t run;
    const unsigned char *at;

    RowReaderInit(&reader, cache, blocks, 8);
    if (RowReaderIndexAll(&reader) > reader.capacity || RowReaderRow(&reader, 0) != NULL ||
        RowReaderRow(&reader, LastRow(cache) + 1) != NULL) {
        return 0;
    }
    for (n = 1; n <= LastRow(cache); n += run) {
        at = RowReaderRun(&reader, n, &run);
        if (at == NULL || run == 0 || !GetRow(cache, &record, &address, n + run - 1) ||
            (const unsigned char *)address != at + (size_t)(run - 1) * cache->rowSize) {
            return 0;
        }
    }
    for (n = LastRow(cache); n >= 1; n -= run) {
        at = RowReaderRunBack(&reader, n, &run);
        if (at == NULL || run == 0 || !GetRow(cache, &record, &address, n - run + 1) ||
            (const unsigned char *)address != at - (size_t)(run - 1) * cache->rowSize) {
            return 0;
        }
    }
    at = RowCursorSeek(&cursor, &reader, cache->rowsPerChunk);
    at = RowCursorNext(&cursor);
    return at != NULL && GetRow(cache, &record, &address, cursor.row) &&
           (const unsigned char *)address == at && cursor.row == cache->rowsPerChunk + 1;
}

/* A cursor that found no row stays put: through the first chunk of a
 * one-entry array, then on past it once the array grows, and on the last
 * row until more rows are stored. */
static int CursorWaits(RowCache *cache) {
    void *blocks[8];
    RowReader reader;
    RowCursor cursor;
    void *address = NULL;
    ErrorRecord record;
    const uint32_t edge = cache->rowsPerChunk;
    unsigned char row[24];
    const unsigned char *at;

    RowReaderInit(&reader, cache, blocks, 1);
    at = RowCursorSeek(&cursor, &reader, edge);
    if (at == NULL || RowCursorNext(&cursor) != NULL || cursor.row != edge ||
        RowCursorPrev(&cursor) == NULL || RowCursorNext(&cursor) != at) {
        return 0;
    }
    RowReaderSetStorage(&reader, blocks, 8);
    at = RowCursorNext(&cursor);
    if (at == NULL || cursor.row != edge + 1 || !GetRow(cache, &record, &address, edge + 1) ||
        (const unsigned char *)address != at) {
        return 0;
    }
    at = RowCursorSeek(&cursor, &reader, LastRow(cache));
    if (at == NULL || RowCursorNext(&cursor) != NULL || RowCursorNext(&cursor) != NULL) {
        return 0;
    }
    memset(row, 0xEE, sizeof row);
    if (!InsertRow(cache, &record, row, sizeof row) ||
        !InsertRow(cache, &record, row, sizeof row)) {
        return 0;
    }
    at = RowCursorNext(&cursor); /* the first row stored after the cursor stopped */
    return at != NULL && cursor.row == LastRow(cache) - 1 &&
           GetRow(cache, &record, &address, cursor.row) && (const unsigned char *)address == at;
}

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
    if (GetRow(cache, &record, &address, 0) || record.errorCode != ROWCACHE_ERROR_BAD_ARGUMENT ||
        strcmp(record.location, "mgetrow,1") != 0) {
        fprintf(stderr, "row 0 was not refused as expected\n");
        return 1;
    }
    if (!ReaderAgrees(cache)) {
        fprintf(stderr, "the reader does not agree with GetRow\n");
        return 1;
    }
    if (!CursorWaits(cache)) {
        fprintf(stderr, "a cursor that found no row moved\n");
        return 1;
    }
    if (!Terminate(cache, &record)) {
        fprintf(stderr, "Terminate failed: %s\n", record.message);
        return 1;
    }
    puts("C host: ok");
    return 0;
}
