// trace.cpp - the driver's trace (trace.h).
#include "trace.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <ctime>

#include "handles.h"

namespace odbc {
namespace {

// Writes a time-stamped line for each call reported on a connection that traces. Traced is the way
// in: it returns at once while this count is zero, otherwise finds the connection behind the
// handle, builds the line from the result and the first diagnostic record, and gives it to that
// connection's TraceLog. The count is only a shortcut shared by all connections; the connection's
// own trace pointer decides. TracingStarted and TracingStopped must therefore be called in pairs,
// or the shortcut stops matching the connections.
std::atomic<int> tracing{0};

const char *ReturnName(SQLRETURN code) {
    switch (code) {
    case SQL_SUCCESS:
        return "SQL_SUCCESS";
    case SQL_SUCCESS_WITH_INFO:
        return "SQL_SUCCESS_WITH_INFO";
    case SQL_NO_DATA:
        return "SQL_NO_DATA";
    case SQL_NEED_DATA:
        return "SQL_NEED_DATA";
    case SQL_INVALID_HANDLE:
        return "SQL_INVALID_HANDLE";
    default:
        return "SQL_ERROR";
    }
}

// The connection a live handle belongs to, or null.
Connection *ConnectionOf(SQLHANDLE handle) {
    // LiveAs is tried for one kind after another, and a statement or descriptor leads on to its
    // connection. A handle that matches none of the three gives null and goes untraced.
    if (auto *conn = LiveAs<Connection>(handle, HandleKind::Connection)) {
        return conn;
    }
    if (auto *stmt = LiveAs<Statement>(handle, HandleKind::Statement)) {
        return &stmt->conn;
    }
    if (auto *desc = LiveAs<Descriptor>(handle, HandleKind::Descriptor)) {
        return &desc->statement.conn;
    }
    return nullptr;
}

std::string Now() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const auto micros =
        std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count() %
        1000000;
    std::tm utc{};
    // The reentrant form is needed: each TraceLog has its own lock, so two connections can be
    // formatting times at once.
    gmtime_r(&seconds, &utc);
    char text[40];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
    char fraction[16];
    // Padding to six digits keeps the fraction's value: 1500 microseconds must read .001500, not
    // .1500.
    std::snprintf(fraction, sizeof fraction, ".%06ldZ", static_cast<long>(micros));
    return std::string(text) + fraction;
}

} // namespace

TraceLog::TraceLog(const std::string &file) : out_(stderr), owned_(false) {
    if (file.empty()) {
        return;
    }
    // Opened by descriptor because fopen cannot set the mode; 0600 takes effect only when the file
    // is created.
    const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    FILE *opened = fd >= 0 ? fdopen(fd, "a") : nullptr;
    if (opened == nullptr) {
        // The destructor does not run when a constructor throws, so a descriptor that fdopen
        // refused is closed here.
        if (fd >= 0) {
            close(fd);
        }
        throw OdbcError("HY000", "the trace file cannot be opened for appending");
    }
    out_ = opened;
    owned_ = true;
}

TraceLog::~TraceLog() {
    // Standard error belongs to the process and stays open.
    if (owned_) {
        std::fclose(out_);
    }
}

void TraceLog::Write(const std::string &line) {
    std::lock_guard<std::mutex> held(lock_);
    std::fprintf(out_, "%s %s\n", Now().c_str(), line.c_str());
    // Flushed line by line, so the trace still shows the last calls if the application crashes.
    std::fflush(out_);
}

bool TraceAsked(const Keywords &keywords) {
    const auto found = keywords.find("TRACE");
    if (found == keywords.end()) {
        return false;
    }
    std::string value;
    for (const char c : found->second) {
        // The cast matters because tolower is undefined for negative values, which a plain char
        // may hold.
        value += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return value == "1" || value == "yes" || value == "on" || value == "true";
}

std::string TracedKeywords(const Keywords &keywords) {
    std::string text;
    for (const auto &[keyword, value] : keywords) {
        text += keyword + "=" + (keyword == "PWD" ? std::string("****") : value) + ";";
    }
    return text;
}

SQLRETURN Traced(const char *call, SQLHANDLE handle, SQLRETURN code) {
    if (tracing.load(std::memory_order_relaxed) == 0) {
        return code;
    }
    Connection *conn = ConnectionOf(handle);
    if (conn == nullptr || conn->trace == nullptr) {
        return code;
    }
    // The cast relies on ConnectionOf having just found the handle live.
    auto *owner = static_cast<Handle *>(handle);
    std::string line = std::string(call) + " = " + ReturnName(code);
    if (!owner->diag.records.empty()) {
        const DiagRecord &first = owner->diag.records.front();
        line += " [" + first.state + "] " + first.message;
    }
    conn->trace->Write(line);
    return code;
}

void TracingStarted() {
    tracing.fetch_add(1);
}

void TracingStopped() {
    tracing.fetch_sub(1);
}

} // namespace odbc
