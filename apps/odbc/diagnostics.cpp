// diagnostics.cpp - the origins of SQLSTATE classes.
#include "diagnostics.h"

#include <cstring>

namespace odbc {

const char *const kMessagePrefix = "[Rowcache]";

const char *ClassOrigin(const std::string &state) {
    // ODBC's own classes: IM (the driver manager) and HY (general), and the
    // 01S subclasses; every other class is the standard's.
    if (state.compare(0, 2, "IM") == 0 || state.compare(0, 2, "HY") == 0 ||
        state.compare(0, 3, "01S") == 0) {
        return "ODBC 3.0";
    }
    return "ISO 9075";
}

} // namespace odbc
