/*
 * version_test.c - the version rowcache.h gives a host must be the one the
 * build and the packages carry.
 * Usage: rowcache_version_test PROJECT-VERSION [PKG-CONFIG-FILE]
 */
#include <stdio.h>
#include <string.h>

#include "rowcache.h"

/* Whether the pkg-config file at `path` has the line "Version: <version>". */
static int HasVersionLine(const char *path, const char *version) {
    char line[256];
    char want[64];
    int found = 0;
    FILE *file = fopen(path, "r");
    /* A file that cannot be opened counts as lacking the line, so main reports it as a mismatch. */
    if (file == NULL) {
        return 0;
    }
    snprintf(want, sizeof want, "Version: %s", version);
    while (!found && fgets(line, sizeof line, file) != NULL) {
        /* The comparison below is exact, so the line ending must go first: "Version: 1.2.3\r\n"
           becomes "Version: 1.2.3". With no line ending, strcspn gives the length and the write
           changes nothing. */
        line[strcspn(line, "\r\n")] = '\0';
        found = strcmp(line, want) == 0;
    }
    fclose(file);
    return found;
}

/* Exits with 2 on a missing argument, 1 on a mismatch and 0 otherwise. A failed check only adds to
   the count, so one run shows all mismatches. */
int main(int argc, char **argv) {
    char parts[64];
    int failures = 0;
    if (argc < 2) {
        fprintf(stderr, "usage: rowcache_version_test PROJECT-VERSION [PKG-CONFIG-FILE]\n");
        return 2;
    }
    /* Numbers 1, 2 and 3 make "1.2.3"; a suffix or leading zero in the string would fail the
       match. */
    snprintf(parts, sizeof parts, "%d.%d.%d", ROWCACHE_VERSION_MAJOR, ROWCACHE_VERSION_MINOR,
             ROWCACHE_VERSION_PATCH);
    if (strcmp(parts, ROWCACHE_VERSION_STRING) != 0) {
        printf("FAIL: the version numbers make %s, the string says %s\n", parts,
               ROWCACHE_VERSION_STRING);
        ++failures;
    }
    if (strcmp(argv[1], ROWCACHE_VERSION_STRING) != 0) {
        printf("FAIL: the project is version %s, rowcache.h says %s\n", argv[1],
               ROWCACHE_VERSION_STRING);
        ++failures;
    }
    if (argc > 2 && !HasVersionLine(argv[2], ROWCACHE_VERSION_STRING)) {
        printf("FAIL: %s does not give version %s\n", argv[2], ROWCACHE_VERSION_STRING);
        ++failures;
    }
    if (failures == 0) {
        printf("version %s everywhere\n", ROWCACHE_VERSION_STRING);
    }
    return failures == 0 ? 0 : 1;
}
