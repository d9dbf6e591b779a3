/* rowreader.h in a C89 compile: test reader_header_c89 expects the header's
 * own #error, not a syntax error at its first inline function. */
#include "rowreader.h"

int main(void) {
    return 0;
}
