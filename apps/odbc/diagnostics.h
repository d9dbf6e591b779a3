// diagnostics.h - the diagnostic records a handle keeps for its last call,
// which SQLGetDiagRec and SQLGetDiagField read.
//
// Every call on a handle but the diagnostic calls themselves starts by
// clearing them.  A message is kept only after it has been masked by the
// connection's secrets (its password), so nothing here ever holds one.
#ifndef ODBC_DIAGNOSTICS_H
#define ODBC_DIAGNOSTICS_H

#include <sql.h>
#include <sqlext.h>

#include <string>
#include <vector>

#include "errors.h"

namespace odbc {

// What every message starts with, as ODBC's components name themselves.
extern const char *const kMessagePrefix;

struct DiagRecord {
    std::string state; // five characters: "HY000", or the server's own
    SQLINTEGER native = 0;
    std::string message; // after kMessagePrefix, masked
};

struct Diagnostics {
    std::vector<DiagRecord> records;
    SQLRETURN returnCode = SQL_SUCCESS;
    SQLLEN rowCount = 0; // SQL_DIAG_CURSOR_ROW_COUNT / ROW_COUNT of the statement

    void Clear() {
        records.clear();
        returnCode = SQL_SUCCESS;
    }
    void Add(const std::string &state, const std::string &message, SQLINTEGER native = 0) {
        records.push_back(DiagRecord{state, native, message});
    }
};

// A failure of an ODBC call with its SQLSTATE; the entry points turn it into
// a record and SQL_ERROR.  The message must already be masked.  It is a
// DatabaseError, so that a load (record_load.h) failing part-way hands out
// the rows read before it, then raises it.
class OdbcError : public hostside::DatabaseError {
public:
    OdbcError(std::string state, const std::string &message, SQLINTEGER native = 0)
        : hostside::DatabaseError(message), state_(std::move(state)), native_(native) {}
    const std::string &state() const {
        return state_;
    }
    SQLINTEGER native() const {
        return native_;
    }

private:
    std::string state_;
    SQLINTEGER native_;
};

// The class of a SQLSTATE, for SQL_DIAG_CLASS_ORIGIN: "ISO 9075" for the
// classes the standard defines, "ODBC 3.0" for the others.
const char *ClassOrigin(const std::string &state);

} // namespace odbc

#endif // ODBC_DIAGNOSTICS_H
