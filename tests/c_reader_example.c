/* The reader header's opening example, run as written: its copy loop on a
 * real cache, on a reader whose array is short and on rows up to the last
 * row number there is, and its forward and backward scans against GetRow. */
#include <stdio.h>

#include "reader_example.c" /* taken from rowreader.h by tests/CMakeLists.txt */

enum { kRowBytes = 24, kRows = 6000 }; /* three chunks, the last one partly filled */

static RowCache *scanned;
static uint32_t expected; /* the row the scan must give next */
static uint32_t step;     /* 1 forward, UINT32_MAX (wrapping) backward */
static int scanFaults;

static void CheckScanned(uint32_t n, const unsigned char *row) {
    ErrorRecord record;
    void *at = NULL;
    if (n != expected || !GetRow(scanned, &record, &at, n) || (const unsigned char *)at != row) {
        ++scanFaults;
    }
    expected += step;
}

/* Rows first..last through CopyRows, against GetRow's bytes. */
static int CopiesAsGetRow(RowCache *cache, RowReader *reader, uint32_t first, uint32_t last) {
    static unsigned char out[kRows * kRowBytes];
    ErrorRecord record;
    void *at = NULL;
    uint32_t n;
    if (!CopyRows(reader, first, last, out)) {
        return 0;
    }
    for (n = first; n <= last; ++n) {
        if (!GetRow(cache, &record, &at, n) ||
            memcmp(at, out + (size_t)(n - first) * kRowBytes, kRowBytes) != 0) {
            return 0;
        }
    }
    return 1;
}

/* A cache of 3,000 rows: copies inside a chunk, across edges and of every
 * row, a copy through a one-entry array that must stop, and the scan. */
static int OnRealCache(void) {
    void *handle = NULL;
    void *one[1];
    ErrorRecord record;
    unsigned char row[kRowBytes];
    RowReader reader;
    RowCache *cache;
    uint32_t n;
    uint32_t r;
    int ok;
    if (!Init(&handle, &record, kRowBytes, 0)) {
        return 0;
    }
    cache = (RowCache *)handle;
    for (n = 1; n <= kRows; ++n) {
        memset(row, (int)(n * 7U & 0xFFU), sizeof row);
        row[0] = (unsigned char)(n >> 8);
        if (!InsertRow(cache, &record, row, sizeof row)) {
            return 0;
        }
    }
    r = cache->rowsPerChunk;
    RowReaderInit(&reader, cache, NULL, 0);
    ok = RowReaderGrow(&reader, GrowIndex, NULL) && CopiesAsGetRow(cache, &reader, 1, kRows) &&
         CopiesAsGetRow(cache, &reader, 5, 9) && CopiesAsGetRow(cache, &reader, r, r + 1) &&
         CopiesAsGetRow(cache, &reader, r + 1, kRows) &&
         CopiesAsGetRow(cache, &reader, kRows, kRows);
    free(reader.blocks);

    RowReaderInit(&reader, cache, one, 1); /* rows past the first chunk cannot be read */
    ok = ok && CopiesAsGetRow(cache, &reader, 1, r) && !CopiesAsGetRow(cache, &reader, 2, r + 1);

    scanned = cache;
    expected = 1;
    step = 1;
    ok = ok && ScanForward(cache, CheckScanned) && scanFaults == 0 && expected == kRows + 1;
    expected = kRows;
    step = UINT32_MAX;
    ok = ok && ScanBackward(cache, CheckScanned) && scanFaults == 0 && expected == 0;
    return Terminate(cache, &record) && ok;
}

/* A cache record over a chain made here, up to row 4,294,967,295: 65,535
 * chunks of 65,537 one-byte rows, all on one block (the reader only reads
 * addresses).  The copy of the chain's last rows must end, and across the
 * last chunk edge give the block's bytes. */
static int AtTheTopRow(void) {
    enum { kPerChunk = 65537, kChunks = 65535 };
    static unsigned char block[kPerChunk];
    static RowChunk chunks[kChunks];
    static void *entries[kChunks];
    static unsigned char out[2 * kPerChunk];
    RowCache cache;
    RowReader reader;
    const uint32_t first = UINT32_MAX - kPerChunk - 9; /* 10 rows before the last chunk */
    uint32_t k;
    size_t i;
    for (i = 0; i < sizeof block; ++i) {
        block[i] = (unsigned char)(i * 31U);
    }
    for (k = 0; k < kChunks; ++k) {
        chunks[k].data = block;
        chunks[k].firstRow = k * kPerChunk + 1;
        chunks[k].maxRow = (k + 1) * kPerChunk;
        chunks[k].next = k + 1 < kChunks ? &chunks[k + 1] : NULL;
    }
    cache.head = chunks;
    cache.current = &chunks[kChunks - 1];
    cache.rowCount = UINT32_MAX;
    cache.rowSize = 1;
    cache.chunkBytes = kPerChunk;
    cache.rowsPerChunk = kPerChunk;
    RowReaderInit(&reader, &cache, entries, kChunks);
    if (!CopyRows(&reader, UINT32_MAX, UINT32_MAX, out) ||
        !CopyRows(&reader, first, UINT32_MAX, out)) {
        return 0;
    }
    for (i = 0; i <= (size_t)(UINT32_MAX - first); ++i) {
        /* row n sits at (n - 1) % kPerChunk in the block */
        if (out[i] != block[(first - 1U + i) % kPerChunk]) {
            return 0;
        }
    }
    return 1;
}

int main(void) {
    if (!OnRealCache()) {
        fprintf(stderr, "the header's example disagrees with GetRow on a real cache\n");
        return 1;
    }
    if (!AtTheTopRow()) {
        fprintf(stderr, "the header's example failed on the rows up to 4,294,967,295\n");
        return 1;
    }
    puts("reader example: ok");
    return 0;
}
