// trace.h - the driver's own trace, for a user reporting a problem: with
// Trace=1 among a connection's keywords, every call on the connection and
// its statements is written, one line each, with its result and its first
// diagnostic record (SQLSTATE and message, masked as every message is);
// the connection's keywords come first, the password's value replaced.
// TraceFile names the file, which is appended to (made readable by its
// owner alone: it shows what the application ran and got); without it the
// lines go to standard error.
//
// A connection's trace is shared by its statements and written under a
// lock, as statements may run on other threads.  When no connection traces,
// a call costs one atomic load.
#ifndef ODBC_TRACE_H
#define ODBC_TRACE_H

#include <sql.h>
#include <sqlext.h>

#include <cstdio>
#include <memory>
#include <mutex>
#include <string>

#include "connect_keys.h"

namespace odbc {

class TraceLog {
public:
    // Opens `file` for appending ("" for standard error); throws OdbcError
    // HY000 when it cannot be opened.
    explicit TraceLog(const std::string &file);
    ~TraceLog();
    TraceLog(const TraceLog &) = delete;
    TraceLog &operator=(const TraceLog &) = delete;
    void Write(const std::string &line);

private:
    std::mutex lock_;
    FILE *out_;
    bool owned_;
};

// Whether the keywords ask for a trace (Trace=1, yes, on or true).
bool TraceAsked(const Keywords &keywords);
// The keywords as the trace shows them: PWD's value masked.
std::string TracedKeywords(const Keywords &keywords);

// Writes `call`'s line when `handle` is a live connection, statement or
// descriptor whose connection traces; returns `code`.
SQLRETURN Traced(const char *call, SQLHANDLE handle, SQLRETURN code);
// How many connections trace now (Traced does nothing while none does).
void TracingStarted();
void TracingStopped();

} // namespace odbc

#endif // ODBC_TRACE_H
