/* A host's plain cursor loops inside a function that does other work, for
 * check_inline.sh: every compiler must inline RowCursorNext and
 * RowCursorPrev here, so that the object keeps no copy of either.  No C
 * library: the MSVC-ABI compile has no SDK. */
#include "rowreader.h"

static uint32_t Load(const unsigned char *p) {
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

/* The row count in decimal into text, and both scans' sums into sums. */
int HostReport(RowCache *cache, RowReader *reader, char *text, size_t size, uint32_t *sums) {
    RowCursor c;
    const unsigned char *p;
    uint32_t forward = 0, backward = 0, rows = 0, digits, rest;
    size_t length = 0;
    if (cache == NULL || text == NULL || size < 11) {
        return -1;
    }
    for (p = RowCursorSeek(&c, reader, 1); p; p = RowCursorNext(&c)) {
        forward += Load(p);
        ++rows;
    }
    for (p = RowCursorSeek(&c, reader, LastRow(cache)); p; p = RowCursorPrev(&c)) {
        backward += Load(p);
    }
    for (digits = 1, rest = rows; rest >= 10; rest /= 10) {
        digits *= 10;
    }
    for (; digits != 0; digits /= 10) {
        text[length++] = (char)('0' + rows / digits % 10);
    }
    text[length] = '\0';
    sums[0] = forward;
    sums[1] = backward;
    return (int)length;
}
