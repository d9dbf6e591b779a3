/* A host of MSVC's ABI, built with clang-cl and lld-link against the
 * package's Quenlithrmc10.lib, with no Windows SDK and no C runtime: it
 * starts at hostStart, and its three system functions come from an import
 * library made from kernel32.def.  Exits 0 when every check holds. */
#include "host_checks.h"

/* Declared as plain functions: the linker reaches them through the import
 * library's thunks, as it reaches the module's exports. */
void *__stdcall GetStdHandle(unsigned long which);
int __stdcall WriteFile(void *file, const void *bytes, unsigned long count, unsigned long *written,
                        void *overlapped);
void __stdcall ExitProcess(unsigned int code);

static void say(const char *text) {
    unsigned long length = 0;
    unsigned long written = 0;
    while (text[length] != '\0') {
        ++length;
    }
    WriteFile(GetStdHandle((unsigned long)-11 /* standard output */), text, length, &written, 0);
}

void __cdecl hostStart(void) {
    if (hostRunChecks(say) != 0) {
        ExitProcess(1);
    }
    say("MSVC-ABI host: ok\n");
    ExitProcess(0);
}
