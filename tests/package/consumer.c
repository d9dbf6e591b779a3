/* A host built against the package alone, with the C library: through
 * find_package, through pkg-config, or (on Windows) through the shipped
 * mingw-w64 import library.  Exits 0 when every check holds. */
#include <stdio.h>

#include "host_checks.h"
#include "rowreader.h"

static void say(const char *text) {
    fputs(text, stderr);
}

/* The shipped reader over two chunks: the last row where GetRow puts it,
 * nothing past it. */
static int readerChecks(void) {
    void *handle = NULL;
    ErrorRecord record;
    unsigned char row[HOST_ROW_BYTES] = {0};
    void *blocks[2];
    void *at = NULL;
    RowReader reader;
    int ok;
    if (!Init(&handle, &record, HOST_ROW_BYTES, 0)) {
        return 1;
    }
    RowCache *cache = handle;
    for (unsigned n = 1; n <= HOST_ROWS; ++n) {
        hostFill(row, n);
        if (!InsertRow(cache, &record, row, HOST_ROW_BYTES)) {
            return 1;
        }
    }
    RowReaderInit(&reader, cache, blocks, 2);
    ok = RowReaderIndexAll(&reader) == 2 && GetRow(cache, &record, &at, HOST_ROWS) &&
         RowReaderRow(&reader, HOST_ROWS) == at && RowReaderRow(&reader, HOST_ROWS + 1) == NULL;
    ok = Terminate(cache, &record) && ok;
    return hostCheck(say, ok, "the reader on the last row and past it");
}

int main(void) {
    if (hostRunChecks(say) != 0 || readerChecks() != 0) {
        return 1;
    }
    puts("consumer: ok");
    return 0;
}
