/* The checks every package host runs: all ten exports called through the
 * package's headers and libraries alone, across a chunk edge, with one bad
 * call whose error record is read back.  Plain C89 that calls no C library
 * function, so that the MSVC-ABI host runs without a C runtime. */
#ifndef PACKAGE_HOST_CHECKS_H
#define PACKAGE_HOST_CHECKS_H

#include "rowcache.h"

/* The headers must leave a host's namespace alone. */
#if defined(_WINDOWS_) || defined(_INC_WINDOWS) || defined(NOMINMAX) || defined(WIN32_LEAN_AND_MEAN)
#error "the package's headers pulled in <windows.h>"
#endif

#define HOST_ROWS 1000u /* past the first chunk's 656 rows */
#define HOST_ROW_BYTES 100u

typedef void (*HostSay)(const char *text);

static int hostSameText(const char *a, const char *b) {
    while (*a != '\0' && *a == *b) {
        ++a;
        ++b;
    }
    return *a == *b;
}

static int hostCheck(HostSay say, int ok, const char *what) {
    if (!ok) {
        say("host: failed: ");
        say(what);
        say("\n");
    }
    return ok ? 0 : 1;
}

static void hostFill(unsigned char *row, unsigned n) {
    unsigned i;
    for (i = 0; i < HOST_ROW_BYTES; ++i) {
        row[i] = (unsigned char)(n % 251u);
    }
}

/* Returns the number of failed checks, each of them said. */
static int hostRunChecks(HostSay say) {
    void *handle = 0;
    ErrorRecord record;
    unsigned char row[HOST_ROW_BYTES];
    void *at = 0;
    RowCache *cache;
    unsigned n;
    int failures = 0;

    if (!Init(&handle, &record, HOST_ROW_BYTES, 0)) {
        say("host: Init failed\n");
        return 1;
    }
    cache = (RowCache *)handle;
    for (n = 1; n <= HOST_ROWS; ++n) {
        hostFill(row, n);
        failures +=
            hostCheck(say, InsertRow(cache, &record, row, HOST_ROW_BYTES) == 1, "InsertRow");
    }
    failures += hostCheck(say, LastRow(cache) == HOST_ROWS, "LastRow");
    failures += hostCheck(say,
                          GetRow(cache, &record, &at, HOST_ROWS) == 1 &&
                              ((unsigned char *)at)[HOST_ROW_BYTES - 1] == HOST_ROWS % 251u,
                          "GetRow of the last row");
    failures += hostCheck(say,
                          GetRow(cache, &record, &at, HOST_ROWS + 1) == 0 &&
                              record.errorCode == ROWCACHE_ERROR_BAD_ARGUMENT &&
                              hostSameText(record.location, "mgetrow,1"),
                          "GetRow past the last row reports 60 at mgetrow,1");
    hostFill(row, 7);
    failures += hostCheck(say,
                          UpdateRow(cache, &record, 1, row, HOST_ROW_BYTES) == 1 &&
                              GetRow(cache, &record, &at, 1) == 1 && ((unsigned char *)at)[0] == 7,
                          "UpdateRow of row 1");
    failures += hostCheck(say, DeleteRow() == 0 && Hint() == 1, "DeleteRow and Hint");
    failures +=
        hostCheck(say,
                  Reset(cache) == 1 && LastRow(cache) == 0 &&
                      AppendRow(cache, &record, row, HOST_ROW_BYTES) == 1 && LastRow(cache) == 1,
                  "Reset, then AppendRow");
    failures += hostCheck(say, Terminate(cache, &record) == 1, "Terminate");
    return failures;
}

#endif
