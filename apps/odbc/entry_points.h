// entry_points.h - what every entry point shares (api.cpp, catalog_api.cpp):
// the string kinds of the ANSI and the wide forms, and Guarded, which
// checks the handle against the registry (a pointer that is not a live
// handle of the right kind gives SQL_INVALID_HANDLE without being read),
// clears its diagnostics and turns a failure into a diagnostic record, so
// that no exception leaves the driver.
#ifndef ODBC_ENTRY_POINTS_H
#define ODBC_ENTRY_POINTS_H

#include <string>
#include <vector>

#include "driver.h"
#include "pg_conninfo.h"
#include "text_args.h"

namespace odbc {

struct Ansi {
    using Char = SQLCHAR;
    static std::string In(const Char *text, SQLINTEGER length) {
        return AnsiIn(text, length);
    }
    static bool Out(const std::string &utf8, SQLPOINTER out, SQLLEN capacity, bool /*inBytes*/,
                    SQLLEN *length) {
        return AnsiOut(utf8, out, capacity, length);
    }
};

struct Wide {
    using Char = SQLWCHAR;
    static std::string In(const Char *text, SQLINTEGER length) {
        return WideIn(text, length);
    }
    static bool Out(const std::string &utf8, SQLPOINTER out, SQLLEN capacity, bool inBytes,
                    SQLLEN *length) {
        return WideOut(utf8, out, capacity, inBytes, length);
    }
};

inline const std::vector<std::string> &SecretsOf(Handle &handle) {
    static const std::vector<std::string> none;
    switch (handle.kind) {
    case HandleKind::Connection:
        return static_cast<Connection &>(handle).secrets;
    case HandleKind::Statement:
        return static_cast<Statement &>(handle).conn.secrets;
    case HandleKind::Descriptor:
        return static_cast<Descriptor &>(handle).statement.conn.secrets;
    default:
        return none;
    }
}

template <typename T, typename Body> SQLRETURN Guarded(SQLHANDLE raw, HandleKind kind, Body body) {
    T *handle = LiveAs<T>(raw, kind);
    if (handle == nullptr) {
        return SQL_INVALID_HANDLE;
    }
    handle->diag.Clear();
    SQLRETURN code = SQL_ERROR;
    try {
        code = body(*handle);
    } catch (const OdbcError &error) {
        handle->diag.Add(error.state(), hostside::Masked(error.what(), SecretsOf(*handle)),
                         error.native());
    } catch (const std::bad_alloc &) {
        handle->diag.Add("HY001", "out of memory");
    } catch (const std::exception &error) {
        handle->diag.Add("HY000", hostside::Masked(error.what(), SecretsOf(*handle)));
    }
    handle->diag.returnCode = code;
    return code;
}

} // namespace odbc

#endif // ODBC_ENTRY_POINTS_H
