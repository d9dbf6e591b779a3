/* A host built against the package alone, with the C library: through
 * find_package, through pkg-config, or (on Windows) through the shipped
 * mingw-w64 import library.  Exits 0 when every check holds. */
#include <stdio.h>

#include "host_checks.h"

static void say(const char *text) {
    fputs(text, stderr);
}

int main(void) {
    if (hostRunChecks(say) != 0) {
        return 1;
    }
    puts("consumer: ok");
    return 0;
}
