// api.cpp - the driver's entry points, as the driver manager finds them by
// name.  Each string function has an ANSI form (UTF-8 bytes) and a wide one
// (UTF-16), both made from one template over the string kind; the driver
// manager calls the form its application called, so isql and iusql both
// reach the driver without a conversion of the manager's.
//
// Every entry point checks its handle against the registry first (a
// pointer that is not a live handle of the right kind gives
// SQL_INVALID_HANDLE without being read), clears the handle's diagnostics,
// and turns a failure into a diagnostic record: no exception leaves here.

#include "entry_points.h"
#include "info.h"
#include "trace.h"

namespace odbc {
namespace {

// Writes a string result, adding 01004 when it was cut.
template <typename K, typename Length>
SQLRETURN PutText(Handle &handle, const std::string &utf8, SQLPOINTER out, SQLLEN capacity,
                  bool inBytes, Length *length) {
    // K::Out sets whole to the length of the full text, so the caller learns how large a buffer it
    // needs even when the text was cut. inBytes says how capacity is counted: the attribute and
    // info calls pass true for bytes, DriverConnect and Describe pass false for characters.
    SQLLEN whole = 0;
    const bool cut = K::Out(utf8, out, capacity, inBytes, &whole);
    if (length != nullptr) {
        *length = static_cast<Length>(whole);
    }
    if (cut) {
        handle.diag.Add("01004", "string data, right truncated");
        return SQL_SUCCESS_WITH_INFO;
    }
    return SQL_SUCCESS;
}

// Checks the parent by hand instead of through Guarded, because the parent's kind depends on type:
// an environment for a connection, a connection for a statement, and none for an environment,
// whose input is not looked at.
SQLRETURN Allocate(SQLSMALLINT type, SQLHANDLE input, SQLHANDLE *output) {
    if (output == nullptr) {
        return SQL_ERROR;
    }
    try {
        Handle *made = nullptr;
        if (type == SQL_HANDLE_ENV) {
            made = new Environment();
        } else if (type == SQL_HANDLE_DBC) {
            auto *env = LiveAs<Environment>(input, HandleKind::Environment);
            if (env == nullptr) {
                return SQL_INVALID_HANDLE;
            }
            made = new Connection(*env);
        } else if (type == SQL_HANDLE_STMT) {
            auto *conn = LiveAs<Connection>(input, HandleKind::Connection);
            if (conn == nullptr) {
                return SQL_INVALID_HANDLE;
            }
            // A statement needs an open session. No statement exists yet to hold the record, so it
            // goes on the connection, whose older records are cleared first, as Guarded would do.
            if (conn->session == nullptr) {
                conn->diag.Clear();
                conn->diag.Add("08003", "the connection is not open");
                return SQL_ERROR;
            }
            made = new Statement(*conn);
        } else {
            return SQL_ERROR;
        }
        // Registered before it is handed out, since the other entry points accept only pointers
        // the registry knows. made is a Handle *, so the address registered and the address the
        // application gets are the same one whatever the class.
        Register(made);
        *output = made;
        return SQL_SUCCESS;
    } catch (const std::bad_alloc &) {
        *output = SQL_NULL_HANDLE;
        return SQL_ERROR;
    }
}

SQLRETURN Free(SQLSMALLINT type, SQLHANDLE raw) {
    // Environment, connection and statement are the kinds that can be freed. A live descriptor
    // gives SQL_ERROR and stays as it is, and anything else with such a type is an invalid handle.
    if (type < SQL_HANDLE_ENV || type > SQL_HANDLE_STMT) {
        return LiveAs<Handle>(raw, HandleKind::Descriptor) ? SQL_ERROR : SQL_INVALID_HANDLE;
    }
    // The cast needs HandleKind to carry the same numbers as the SQL_HANDLE_ constants; DiagRec
    // and DiagField rely on this too.
    Handle *handle = Live(raw, static_cast<HandleKind>(type));
    if (handle == nullptr) {
        return SQL_INVALID_HANDLE;
    }
    // Out of the registry first: in the other order Live could still return the pointer after the
    // object is gone.
    Unregister(handle);
    delete handle;
    return SQL_SUCCESS;
}

// The connection is made before the completed string is written, so a short output buffer does not
// undo it: the call then gives SQL_SUCCESS_WITH_INFO with the connection open. If Connect throws,
// PutText is skipped and out stays untouched.
template <typename K>
SQLRETURN DriverConnect(SQLHDBC raw, const typename K::Char *in, SQLSMALLINT inLength,
                        typename K::Char *out, SQLSMALLINT outCapacity, SQLSMALLINT *outLength) {
    return Guarded<Connection>(raw, HandleKind::Connection, [&](Connection &conn) -> SQLRETURN {
        std::string completed;
        Connect(conn, K::In(in, inLength), completed);
        return PutText<K>(conn, completed, out, outCapacity, false, outLength);
    });
}

// The three texts are converted inside the guarded lambda, so an exception from a conversion
// becomes a diagnostic record just as one from ConnectDsn does.
template <typename K>
SQLRETURN DsnConnect(SQLHDBC raw, const typename K::Char *dsn, SQLSMALLINT dsnLength,
                     const typename K::Char *user, SQLSMALLINT userLength,
                     const typename K::Char *password, SQLSMALLINT passwordLength) {
    return Guarded<Connection>(raw, HandleKind::Connection, [&](Connection &conn) -> SQLRETURN {
        return ConnectDsn(conn, K::In(dsn, dsnLength), K::In(user, userLength),
                          K::In(password, passwordLength));
    });
}

template <typename K>
SQLRETURN SetConnAttr(SQLHDBC raw, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER length) {
    return Guarded<Connection>(raw, HandleKind::Connection, [&](Connection &conn) -> SQLRETURN {
        // The value is read as text for the catalog alone; other attributes may carry a number in
        // the pointer itself, and reading through that would crash. The length comes in bytes, so
        // 8 bytes of two-byte characters make 4. A negative length such as SQL_NTS (-3) goes
        // through undivided, as -3 / 2 would turn it into -1. sizeof is cast to keep the division
        // signed.
        const std::string text =
            attribute == SQL_ATTR_CURRENT_CATALOG
                ? K::In(static_cast<const typename K::Char *>(value),
                        length < 0 ? length
                                   : length / static_cast<SQLINTEGER>(sizeof(typename K::Char)))
                : std::string();
        return SetConnectAttr(conn, attribute, value, text);
    });
}

// GetConnectAttr sets either text or number and says which in isText. A text is held to capacity,
// counted in bytes; a number is written as a 32-bit SQLUINTEGER without a look at capacity, so the
// application's variable must be that wide.
template <typename K>
SQLRETURN GetConnAttr(SQLHDBC raw, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER capacity,
                      SQLINTEGER *length) {
    return Guarded<Connection>(raw, HandleKind::Connection, [&](Connection &conn) -> SQLRETURN {
        SQLULEN number = 0;
        std::string text;
        bool isText = false;
        GetConnectAttr(conn, attribute, number, text, isText);
        if (isText) {
            return PutText<K>(conn, text, value, capacity, true, length);
        }
        return PutNumber(value, static_cast<SQLUINTEGER>(number));
    });
}

template <typename K>
SQLRETURN Info(SQLHDBC raw, SQLUSMALLINT type, SQLPOINTER value, SQLSMALLINT capacity,
               SQLSMALLINT *length) {
    return Guarded<Connection>(raw, HandleKind::Connection, [&](Connection &conn) -> SQLRETURN {
        std::string text;
        SQLULEN number = 0;
        int bytes = 0;
        bool isText = false;
        GetInfo(conn, type, text, number, bytes, isText);
        if (isText) {
            return PutText<K>(conn, text, value, capacity, true, length);
        }
        // GetInfo tells the width of its answer in bytes. The 2-byte case must stay separate:
        // writing 4 bytes into an application's SQLUSMALLINT would overwrite what lies behind it.
        // Any other width is written as SQLUINTEGER, and the width itself goes back in length.
        if (bytes == sizeof(SQLUSMALLINT)) {
            PutNumber(value, static_cast<SQLUSMALLINT>(number));
        } else {
            PutNumber(value, static_cast<SQLUINTEGER>(number));
        }
        if (length != nullptr) {
            *length = static_cast<SQLSMALLINT>(bytes);
        }
        return SQL_SUCCESS;
    });
}

// Serves four entry points: run is false for SQLPrepare and SQLPrepareW, true for SQLExecDirect
// and SQLExecDirectW. length goes to K::In as given, SQL_NTS included.
template <typename K>
SQLRETURN PrepareText(SQLHSTMT raw, const typename K::Char *sql, SQLINTEGER length, bool run) {
    return Guarded<Statement>(raw, HandleKind::Statement, [&](Statement &stmt) -> SQLRETURN {
        const std::string text = K::In(sql, length);
        return run ? ExecDirect(stmt, text) : Prepare(stmt, text);
    });
}

template <typename K>
SQLRETURN Describe(SQLHSTMT raw, SQLUSMALLINT column, typename K::Char *name, SQLSMALLINT capacity,
                   SQLSMALLINT *nameLength, SQLSMALLINT *type, SQLULEN *size, SQLSMALLINT *digits,
                   SQLSMALLINT *nullable) {
    return Guarded<Statement>(raw, HandleKind::Statement, [&](Statement &stmt) -> SQLRETURN {
        // Looked up before any output is written, so if ColumnOf throws, the caller's variables
        // keep their values.
        const ColumnInfo &info = ColumnOf(stmt, column);
        if (type != nullptr) {
            *type = info.type.sqlType;
        }
        if (size != nullptr) {
            *size = info.type.columnSize;
        }
        if (digits != nullptr) {
            *digits = info.type.decimalDigits;
        }
        if (nullable != nullptr) {
            *nullable = info.nullable;
        }
        // Last, because its result is the call's: a name that was cut gives SQL_SUCCESS_WITH_INFO,
        // with the type, size, digits and nullability already filled in.
        return PutText<K>(stmt, info.name, name, capacity, false, nameLength);
    });
}

template <typename K>
SQLRETURN ColAttr(SQLHSTMT raw, SQLUSMALLINT column, SQLUSMALLINT field, SQLPOINTER text,
                  SQLSMALLINT capacity, SQLSMALLINT *length, SQLLEN *number) {
    return Guarded<Statement>(raw, HandleKind::Statement, [&](Statement &stmt) -> SQLRETURN {
        std::string textValue;
        SQLLEN numberValue = 0;
        bool isText = false;
        // Decides by field which kind of answer there is. For a text, number is left alone; for a
        // number, text and length are left alone, so a caller must know the kind of the field it
        // asks for.
        ColumnAttribute(stmt, column, field, textValue, numberValue, isText);
        if (isText) {
            return PutText<K>(stmt, textValue, text, capacity, true, length);
        }
        if (number != nullptr) {
            *number = numberValue;
        }
        return SQL_SUCCESS;
    });
}

// Works without Guarded, which clears the diagnostics and would wipe out the very records asked
// for. Reading removes nothing, so the same record can be fetched again until the next guarded
// call on the handle.
template <typename K>
SQLRETURN DiagRec(SQLSMALLINT type, SQLHANDLE raw, SQLSMALLINT number, typename K::Char *state,
                  SQLINTEGER *native, typename K::Char *message, SQLSMALLINT capacity,
                  SQLSMALLINT *length) {
    if (type < SQL_HANDLE_ENV || type > SQL_HANDLE_DESC) {
        return SQL_INVALID_HANDLE;
    }
    Handle *handle = Live(raw, static_cast<HandleKind>(type));
    if (handle == nullptr) {
        return SQL_INVALID_HANDLE;
    }
    if (number <= 0 || capacity < 0) {
        return SQL_ERROR;
    }
    // Records count from 1: with two of them, numbers 1 and 2 are found and 3 gives SQL_NO_DATA,
    // on which an application's reading loop stops.
    if (static_cast<size_t>(number) > handle->diag.records.size()) {
        return SQL_NO_DATA;
    }
    const DiagRecord &record = handle->diag.records[static_cast<size_t>(number) - 1];
    // Six is the five characters of an SQLSTATE and the terminator. The buffer has this fixed size
    // by the ODBC interface, so no capacity comes with it.
    K::Out(record.state, state, 6, false, nullptr);
    if (native != nullptr) {
        *native = record.native;
    }
    SQLLEN whole = 0;
    // The prefix is added here and not kept in the record, so the length given back covers both.
    // K::Out is called directly, not through PutText: a 01004 added for a cut message would join
    // the list being read.
    const bool cut =
        K::Out(std::string(kMessagePrefix) + record.message, message, capacity, false, &whole);
    if (length != nullptr) {
        *length = static_cast<SQLSMALLINT>(whole);
    }
    return cut ? SQL_SUCCESS_WITH_INFO : SQL_SUCCESS;
}

// Reads without Guarded, to keep the records. Fields about the handle as a whole are answered by
// the first switch, before number is looked at, so they work with number 0 and with no records;
// fields of one record come after the range check.
template <typename K>
SQLRETURN DiagField(SQLSMALLINT type, SQLHANDLE raw, SQLSMALLINT number, SQLSMALLINT field,
                    SQLPOINTER value, SQLSMALLINT capacity, SQLSMALLINT *length) {
    if (type < SQL_HANDLE_ENV || type > SQL_HANDLE_DESC) {
        return SQL_INVALID_HANDLE;
    }
    Handle *handle = Live(raw, static_cast<HandleKind>(type));
    if (handle == nullptr) {
        return SQL_INVALID_HANDLE;
    }
    const Diagnostics &diag = handle->diag;
    switch (field) {
    case SQL_DIAG_NUMBER:
        return PutNumber(value, static_cast<SQLINTEGER>(diag.records.size()));
    case SQL_DIAG_RETURNCODE:
        return PutNumber(value, static_cast<SQLRETURN>(diag.returnCode));
    case SQL_DIAG_ROW_COUNT:
    case SQL_DIAG_CURSOR_ROW_COUNT:
        // The check makes the cast below valid: Live was asked for the kind in type, so only with
        // SQL_HANDLE_STMT is the handle a Statement.
        if (type != SQL_HANDLE_STMT) {
            return SQL_ERROR;
        }
        return PutNumber(value, static_cast<SQLLEN>(static_cast<Statement *>(handle)->rowCount));
    default:
        break;
    }
    // From here on a record is needed. The test for 0 and below must come before the cast to
    // size_t, which would make a huge number of a negative one, and before the - 1 that indexes
    // the list.
    if (number <= 0) {
        return SQL_ERROR;
    }
    if (static_cast<size_t>(number) > diag.records.size()) {
        return SQL_NO_DATA;
    }
    const DiagRecord &record = diag.records[static_cast<size_t>(number) - 1];
    std::string text;
    switch (field) {
    case SQL_DIAG_NATIVE:
        return PutNumber(value, record.native);
    case SQL_DIAG_ROW_NUMBER:
        return PutNumber(value, static_cast<SQLLEN>(SQL_ROW_NUMBER_UNKNOWN));
    case SQL_DIAG_COLUMN_NUMBER:
        return PutNumber(value, static_cast<SQLINTEGER>(SQL_COLUMN_NUMBER_UNKNOWN));
    case SQL_DIAG_SQLSTATE:
        text = record.state;
        break;
    case SQL_DIAG_MESSAGE_TEXT:
        text = std::string(kMessagePrefix) + record.message;
        break;
    case SQL_DIAG_CLASS_ORIGIN:
    case SQL_DIAG_SUBCLASS_ORIGIN:
        text = ClassOrigin(record.state);
        break;
    // Both names are answered with an empty text rather than refused as the unknown fields below
    // are.
    case SQL_DIAG_CONNECTION_NAME:
    case SQL_DIAG_SERVER_NAME:
        break;
    default:
        return SQL_ERROR;
    }
    SQLLEN whole = 0;
    // Capacity counts bytes here, while SQLGetDiagRec counts characters, hence true where DiagRec
    // passes false. As there, a cut text is told by the return code alone and adds no record.
    const bool cut = K::Out(text, value, capacity, true, &whole);
    if (length != nullptr) {
        *length = static_cast<SQLSMALLINT>(whole);
    }
    return cut ? SQL_SUCCESS_WITH_INFO : SQL_SUCCESS;
}

// A statement's attributes are numbers and pointers, never texts: both
// forms of SQLSetStmtAttr and SQLGetStmtAttr share these.
SQLRETURN StmtAttrSet(SQLHSTMT raw, SQLINTEGER attribute, SQLPOINTER value) {
    return Guarded<Statement>(raw, HandleKind::Statement, [&](Statement &stmt) -> SQLRETURN {
        return SetStmtAttr(stmt, attribute, value);
    });
}

SQLRETURN StmtAttrGet(SQLHSTMT raw, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER *length) {
    return Guarded<Statement>(raw, HandleKind::Statement, [&](Statement &stmt) -> SQLRETURN {
        // Tested before length is written, so a call without a buffer changes nothing of the
        // caller's.
        if (value == nullptr) {
            throw OdbcError("HY009", "no buffer for the attribute");
        }
        if (length != nullptr) {
            *length = sizeof(SQLULEN);
        }
        return GetStmtAttr(stmt, attribute, value);
    });
}

// SQLGetDescField on a statement's descriptors: the fields applications read.
SQLRETURN DescField(SQLHDESC raw, SQLSMALLINT record, SQLSMALLINT field, SQLPOINTER value) {
    // The answers are read from the descriptor's statement at the time of the call, with role
    // choosing between its row side and its parameter side.
    return Guarded<Descriptor>(raw, HandleKind::Descriptor, [&](Descriptor &desc) -> SQLRETURN {
        Statement &stmt = desc.statement;
        const bool row = desc.role == SQL_ATTR_APP_ROW_DESC || desc.role == SQL_ATTR_IMP_ROW_DESC;
        switch (field) {
        case SQL_DESC_COUNT:
            // Columns() describes the result set, while the member columns, in lower case, holds
            // the application's bindings. The implementation's row descriptor counts the first,
            // the application's the second.
            if (desc.role == SQL_ATTR_IMP_ROW_DESC) {
                return PutNumber(value, static_cast<SQLSMALLINT>(stmt.Columns().size()));
            }
            // Slot 0 is not counted: a vector of 4 entries gives a count of 3. The empty case is
            // apart because size() - 1 would wrap round to a huge number. Parameters are counted
            // the same way.
            return PutNumber(value, static_cast<SQLSMALLINT>(
                                        row ? (stmt.columns.empty() ? 0 : stmt.columns.size() - 1)
                                            : (stmt.params.empty() ? 0 : stmt.params.size() - 1)));
        case SQL_DESC_ARRAY_SIZE:
            return PutNumber(value, static_cast<SQLULEN>(row ? stmt.arraySize : 1));
        case SQL_DESC_BIND_TYPE:
            return PutNumber(value, static_cast<SQLINTEGER>(stmt.bindType));
        case SQL_DESC_ROWS_PROCESSED_PTR:
            return PutNumber(value, static_cast<void *>(stmt.rowsFetched));
        case SQL_DESC_ARRAY_STATUS_PTR:
            return PutNumber(value, static_cast<void *>(stmt.rowStatus));
        case SQL_DESC_BIND_OFFSET_PTR:
            return PutNumber(value, static_cast<void *>(stmt.bindOffset));
        default:
            break;
        }
        // Past the switch are the fields of one record, answered for result columns alone and
        // numbered from 1. A record of 0 or another role falls through to the refusal.
        if (desc.role == SQL_ATTR_IMP_ROW_DESC && record >= 1) {
            const ColumnInfo &info = ColumnOf(stmt, static_cast<SQLUSMALLINT>(record));
            if (field == SQL_DESC_CONCISE_TYPE || field == SQL_DESC_TYPE) {
                return PutNumber(value, info.type.sqlType);
            }
            if (field == SQL_DESC_NULLABLE) {
                return PutNumber(value, info.nullable);
            }
        }
        // Refused, not answered with zero, so an application cannot take a missing value for a
        // real one.
        throw OdbcError("HY091",
                        "descriptor field " + std::to_string(field) + " is not kept by the driver");
    });
}

} // namespace
} // namespace odbc

using namespace odbc;

extern "C" {

SQLRETURN SQL_API SQLAllocHandle(SQLSMALLINT type, SQLHANDLE input, SQLHANDLE *output) {
    return Allocate(type, input, output);
}

SQLRETURN SQL_API SQLFreeHandle(SQLSMALLINT type, SQLHANDLE handle) {
    return Free(type, handle);
}

SQLRETURN SQL_API SQLSetEnvAttr(SQLHENV raw, SQLINTEGER attribute, SQLPOINTER value,
                                SQLINTEGER /*length*/) {
    return Guarded<Environment>(raw, HandleKind::Environment, [&](Environment &env) -> SQLRETURN {
        if (attribute == SQL_ATTR_ODBC_VERSION) {
            // The version is a number carried in the pointer argument, not an address. SQLLEN is
            // as wide as a pointer, so the first cast loses nothing and the second narrows it to
            // the member's type. Other attributes are accepted without being stored.
            env.odbcVersion = static_cast<SQLINTEGER>(reinterpret_cast<SQLLEN>(value));
        }
        return SQL_SUCCESS;
    });
}

SQLRETURN SQL_API SQLGetEnvAttr(SQLHENV raw, SQLINTEGER attribute, SQLPOINTER value,
                                SQLINTEGER /*capacity*/, SQLINTEGER *length) {
    return Guarded<Environment>(raw, HandleKind::Environment, [&](Environment &env) -> SQLRETURN {
        // The starting 0 is the answer for the two pooling attributes, where it means SQL_CP_OFF
        // and SQL_CP_STRICT_MATCH; the last branch lets them pass and refuses the rest.
        SQLINTEGER answer = 0;
        if (attribute == SQL_ATTR_ODBC_VERSION) {
            answer = env.odbcVersion;
        } else if (attribute == SQL_ATTR_OUTPUT_NTS) {
            answer = SQL_TRUE;
        } else if (attribute != SQL_ATTR_CONNECTION_POOLING && attribute != SQL_ATTR_CP_MATCH) {
            throw OdbcError("HY092", "not an environment attribute");
        }
        if (length != nullptr) {
            *length = sizeof answer;
        }
        return PutNumber(value, answer);
    });
}

// The window and the completion mode are not passed on, so a missing keyword cannot lead to a
// prompt on the caller's window.
SQLRETURN SQL_API SQLDriverConnect(SQLHDBC conn, SQLHWND /*window*/, SQLCHAR *in,
                                   SQLSMALLINT inLength, SQLCHAR *out, SQLSMALLINT outCapacity,
                                   SQLSMALLINT *outLength, SQLUSMALLINT /*completion*/) {
    // The inner call is an argument of Traced, so the work is finished and its return code known
    // before Traced runs. __func__ is taken here, where it is the exported name; inside the shared
    // template or its lambda it would be another. The other traced entry points follow the same
    // pattern.
    return Traced(__func__, conn,
                  DriverConnect<Ansi>(conn, in, inLength, out, outCapacity, outLength));
}

SQLRETURN SQL_API SQLDriverConnectW(SQLHDBC conn, SQLHWND /*window*/, SQLWCHAR *in,
                                    SQLSMALLINT inLength, SQLWCHAR *out, SQLSMALLINT outCapacity,
                                    SQLSMALLINT *outLength, SQLUSMALLINT /*completion*/) {
    return Traced(__func__, conn,
                  DriverConnect<Wide>(conn, in, inLength, out, outCapacity, outLength));
}

SQLRETURN SQL_API SQLConnect(SQLHDBC conn, SQLCHAR *dsn, SQLSMALLINT dsnLength, SQLCHAR *user,
                             SQLSMALLINT userLength, SQLCHAR *password,
                             SQLSMALLINT passwordLength) {
    return Traced(
        __func__, conn,
        DsnConnect<Ansi>(conn, dsn, dsnLength, user, userLength, password, passwordLength));
}

SQLRETURN SQL_API SQLConnectW(SQLHDBC conn, SQLWCHAR *dsn, SQLSMALLINT dsnLength, SQLWCHAR *user,
                              SQLSMALLINT userLength, SQLWCHAR *password,
                              SQLSMALLINT passwordLength) {
    return Traced(
        __func__, conn,
        DsnConnect<Wide>(conn, dsn, dsnLength, user, userLength, password, passwordLength));
}

SQLRETURN SQL_API SQLDisconnect(SQLHDBC raw) {
    return Traced(
        __func__, raw,
        Guarded<Connection>(raw, HandleKind::Connection,
                            [](Connection &conn) -> SQLRETURN { return Disconnect(conn); }));
}

SQLRETURN SQL_API SQLSetConnectAttr(SQLHDBC conn, SQLINTEGER attribute, SQLPOINTER value,
                                    SQLINTEGER length) {
    return Traced(__func__, conn, SetConnAttr<Ansi>(conn, attribute, value, length));
}

SQLRETURN SQL_API SQLSetConnectAttrW(SQLHDBC conn, SQLINTEGER attribute, SQLPOINTER value,
                                     SQLINTEGER length) {
    return Traced(__func__, conn, SetConnAttr<Wide>(conn, attribute, value, length));
}

SQLRETURN SQL_API SQLGetConnectAttr(SQLHDBC conn, SQLINTEGER attribute, SQLPOINTER value,
                                    SQLINTEGER capacity, SQLINTEGER *length) {
    return Traced(__func__, conn, GetConnAttr<Ansi>(conn, attribute, value, capacity, length));
}

SQLRETURN SQL_API SQLGetConnectAttrW(SQLHDBC conn, SQLINTEGER attribute, SQLPOINTER value,
                                     SQLINTEGER capacity, SQLINTEGER *length) {
    return Traced(__func__, conn, GetConnAttr<Wide>(conn, attribute, value, capacity, length));
}

SQLRETURN SQL_API SQLGetInfo(SQLHDBC conn, SQLUSMALLINT type, SQLPOINTER value,
                             SQLSMALLINT capacity, SQLSMALLINT *length) {
    return Traced(__func__, conn, Info<Ansi>(conn, type, value, capacity, length));
}

SQLRETURN SQL_API SQLGetInfoW(SQLHDBC conn, SQLUSMALLINT type, SQLPOINTER value,
                              SQLSMALLINT capacity, SQLSMALLINT *length) {
    return Traced(__func__, conn, Info<Wide>(conn, type, value, capacity, length));
}

// A transaction belongs to a connection. With any other type the handle is checked as an
// environment and nothing is ended; that path is not traced either.
SQLRETURN SQL_API SQLEndTran(SQLSMALLINT type, SQLHANDLE raw, SQLSMALLINT completion) {
    if (type != SQL_HANDLE_DBC) {
        return LiveAs<Environment>(raw, HandleKind::Environment) ? SQL_SUCCESS : SQL_INVALID_HANDLE;
    }
    return Traced(
        __func__, raw,
        Guarded<Connection>(raw, HandleKind::Connection, [&](Connection &conn) -> SQLRETURN {
            return EndTransaction(conn, completion);
        }));
}

SQLRETURN SQL_API SQLPrepare(SQLHSTMT stmt, SQLCHAR *sql, SQLINTEGER length) {
    return Traced(__func__, stmt, PrepareText<Ansi>(stmt, sql, length, false));
}

SQLRETURN SQL_API SQLPrepareW(SQLHSTMT stmt, SQLWCHAR *sql, SQLINTEGER length) {
    return Traced(__func__, stmt, PrepareText<Wide>(stmt, sql, length, false));
}

SQLRETURN SQL_API SQLExecDirect(SQLHSTMT stmt, SQLCHAR *sql, SQLINTEGER length) {
    return Traced(__func__, stmt, PrepareText<Ansi>(stmt, sql, length, true));
}

SQLRETURN SQL_API SQLExecDirectW(SQLHSTMT stmt, SQLWCHAR *sql, SQLINTEGER length) {
    return Traced(__func__, stmt, PrepareText<Wide>(stmt, sql, length, true));
}

SQLRETURN SQL_API SQLExecute(SQLHSTMT raw) {
    return Traced(__func__, raw,
                  Guarded<Statement>(raw, HandleKind::Statement,
                                     [](Statement &stmt) -> SQLRETURN { return Execute(stmt); }));
}

SQLRETURN SQL_API SQLNumParams(SQLHSTMT raw, SQLSMALLINT *count) {
    return Traced(__func__, raw,
                  Guarded<Statement>(raw, HandleKind::Statement, [&](Statement &stmt) -> SQLRETURN {
                      // prepared is dereferenced below, so a statement without one has to stop
                      // here; HY010 is the function sequence error. The count is optional, and a
                      // null pointer still gives success.
                      if (stmt.prepared == nullptr) {
                          throw OdbcError("HY010", "no statement is prepared");
                      }
                      if (count != nullptr) {
                          *count = stmt.prepared->Params();
                      }
                      return SQL_SUCCESS;
                  }));
}

// The buffer and indicator are bound by address: under ODBC they are read when the statement runs,
// so the application must keep them alive until then.
SQLRETURN SQL_API SQLBindParameter(SQLHSTMT raw, SQLUSMALLINT number, SQLSMALLINT ioType,
                                   SQLSMALLINT cType, SQLSMALLINT sqlType, SQLULEN size,
                                   SQLSMALLINT digits, SQLPOINTER buffer, SQLLEN bufferLength,
                                   SQLLEN *indicator) {
    return Traced(__func__, raw,
                  Guarded<Statement>(raw, HandleKind::Statement, [&](Statement &stmt) -> SQLRETURN {
                      return BindParameter(stmt, number, ioType, cType, sqlType, size, digits,
                                           buffer, bufferLength, indicator);
                  }));
}

// Half of the exchange for parameters sent at execution: SQLExecute asks for data, this call names
// the next parameter through token, and SQLPutData delivers its value, possibly in pieces.
SQLRETURN SQL_API SQLParamData(SQLHSTMT raw, SQLPOINTER *token) {
    return Traced(__func__, raw,
                  Guarded<Statement>(raw, HandleKind::Statement, [&](Statement &stmt) -> SQLRETURN {
                      return ParamData(stmt, token);
                  }));
}

SQLRETURN SQL_API SQLPutData(SQLHSTMT raw, SQLPOINTER data, SQLLEN length) {
    return Traced(__func__, raw,
                  Guarded<Statement>(raw, HandleKind::Statement, [&](Statement &stmt) -> SQLRETURN {
                      return PutData(stmt, data, length);
                  }));
}

SQLRETURN SQL_API SQLRowCount(SQLHSTMT raw, SQLLEN *count) {
    return Traced(__func__, raw,
                  Guarded<Statement>(raw, HandleKind::Statement, [&](Statement &stmt) -> SQLRETURN {
                      // Before a run rowCount has no meaning, so the call is refused rather than
                      // answered with whatever the member holds.
                      if (!stmt.executed) {
                          throw OdbcError("HY010", "the statement has not run");
                      }
                      if (count != nullptr) {
                          *count = stmt.rowCount;
                      }
                      return SQL_SUCCESS;
                  }));
}

SQLRETURN SQL_API SQLNumResultCols(SQLHSTMT raw, SQLSMALLINT *count) {
    return Traced(__func__, raw,
                  Guarded<Statement>(raw, HandleKind::Statement, [&](Statement &stmt) -> SQLRETURN {
                      // Either source is enough: a result can exist without prepared text, and a
                      // prepared statement can be asked for its columns before it runs. A count of
                      // 0 is an answer, not an error.
                      if (stmt.prepared == nullptr && stmt.result == nullptr) {
                          throw OdbcError("HY010", "no statement is prepared");
                      }
                      if (count != nullptr) {
                          *count = static_cast<SQLSMALLINT>(stmt.Columns().size());
                      }
                      return SQL_SUCCESS;
                  }));
}

SQLRETURN SQL_API SQLDescribeCol(SQLHSTMT stmt, SQLUSMALLINT column, SQLCHAR *name,
                                 SQLSMALLINT capacity, SQLSMALLINT *nameLength, SQLSMALLINT *type,
                                 SQLULEN *size, SQLSMALLINT *digits, SQLSMALLINT *nullable) {
    return Traced(
        __func__, stmt,
        Describe<Ansi>(stmt, column, name, capacity, nameLength, type, size, digits, nullable));
}

SQLRETURN SQL_API SQLDescribeColW(SQLHSTMT stmt, SQLUSMALLINT column, SQLWCHAR *name,
                                  SQLSMALLINT capacity, SQLSMALLINT *nameLength, SQLSMALLINT *type,
                                  SQLULEN *size, SQLSMALLINT *digits, SQLSMALLINT *nullable) {
    return Traced(
        __func__, stmt,
        Describe<Wide>(stmt, column, name, capacity, nameLength, type, size, digits, nullable));
}

SQLRETURN SQL_API SQLColAttribute(SQLHSTMT stmt, SQLUSMALLINT column, SQLUSMALLINT field,
                                  SQLPOINTER text, SQLSMALLINT capacity, SQLSMALLINT *length,
                                  SQLLEN *number) {
    return Traced(__func__, stmt,
                  ColAttr<Ansi>(stmt, column, field, text, capacity, length, number));
}

SQLRETURN SQL_API SQLColAttributeW(SQLHSTMT stmt, SQLUSMALLINT column, SQLUSMALLINT field,
                                   SQLPOINTER text, SQLSMALLINT capacity, SQLSMALLINT *length,
                                   SQLLEN *number) {
    return Traced(__func__, stmt,
                  ColAttr<Wide>(stmt, column, field, text, capacity, length, number));
}

// Under ODBC a later fetch fills the bound target, so target and indicator must still be valid
// then.
SQLRETURN SQL_API SQLBindCol(SQLHSTMT raw, SQLUSMALLINT column, SQLSMALLINT cType,
                             SQLPOINTER target, SQLLEN length, SQLLEN *indicator) {
    return Traced(__func__, raw,
                  Guarded<Statement>(raw, HandleKind::Statement, [&](Statement &stmt) -> SQLRETURN {
                      return BindCol(stmt, column, cType, target, length, indicator);
                  }));
}

SQLRETURN SQL_API SQLFetch(SQLHSTMT raw) {
    return Traced(__func__, raw,
                  Guarded<Statement>(raw, HandleKind::Statement, [](Statement &stmt) -> SQLRETURN {
                      // A plain fetch is a scroll to the next rows with no offset, so SQLFetch and
                      // SQLFetchScroll share one path.
                      return FetchScroll(stmt, SQL_FETCH_NEXT, 0);
                  }));
}

SQLRETURN SQL_API SQLFetchScroll(SQLHSTMT raw, SQLSMALLINT orientation, SQLLEN offset) {
    return Traced(__func__, raw,
                  Guarded<Statement>(raw, HandleKind::Statement, [&](Statement &stmt) -> SQLRETURN {
                      return FetchScroll(stmt, orientation, offset);
                  }));
}

SQLRETURN SQL_API SQLExtendedFetch(SQLHSTMT raw, SQLUSMALLINT orientation, SQLLEN offset,
                                   SQLULEN *rowsFetched, SQLUSMALLINT *rowStatus) {
    return Traced(__func__, raw,
                  Guarded<Statement>(raw, HandleKind::Statement, [&](Statement &stmt) -> SQLRETURN {
                      return ExtendedFetch(stmt, orientation, offset, rowsFetched, rowStatus);
                  }));
}

SQLRETURN SQL_API SQLSetPos(SQLHSTMT raw, SQLSETPOSIROW row, SQLUSMALLINT operation,
                            SQLUSMALLINT /*lock*/) {
    return Traced(__func__, raw,
                  Guarded<Statement>(raw, HandleKind::Statement, [&](Statement &stmt) -> SQLRETURN {
                      return SetPos(stmt, row, operation);
                  }));
}

SQLRETURN SQL_API SQLGetData(SQLHSTMT raw, SQLUSMALLINT column, SQLSMALLINT cType,
                             SQLPOINTER target, SQLLEN length, SQLLEN *indicator) {
    return Traced(__func__, raw,
                  Guarded<Statement>(raw, HandleKind::Statement, [&](Statement &stmt) -> SQLRETURN {
                      return GetData(stmt, column, cType, target, length, indicator);
                  }));
}

SQLRETURN SQL_API SQLGetFunctions(SQLHDBC raw, SQLUSMALLINT function, SQLUSMALLINT *supported) {
    return Traced(__func__, raw,
                  Guarded<Connection>(raw, HandleKind::Connection, [&](Connection &) -> SQLRETURN {
                      // All three answers below write through supported, so the null test comes
                      // first. The connection serves for the handle check alone; the answer does
                      // not depend on it.
                      if (supported == nullptr) {
                          throw OdbcError("HY009", "no buffer for the answer");
                      }
                      // The size of the caller's array depends on function: ODBC defines 250
                      // elements of bits for the first constant and 100 flags for the second. Any
                      // other number asks about one function and gets one value.
                      if (function == SQL_API_ODBC3_ALL_FUNCTIONS) {
                          FunctionBitmap(supported);
                      } else if (function == SQL_API_ALL_FUNCTIONS) {
                          FunctionFlags(supported);
                      } else {
                          *supported = HasFunction(function) ? SQL_TRUE : SQL_FALSE;
                      }
                      return SQL_SUCCESS;
                  }));
}

SQLRETURN SQL_API SQLGetTypeInfo(SQLHSTMT raw, SQLSMALLINT dataType) {
    return Traced(__func__, raw,
                  Guarded<Statement>(raw, HandleKind::Statement, [&](Statement &stmt) -> SQLRETURN {
                      return TypeInfo(stmt, dataType);
                  }));
}

SQLRETURN SQL_API SQLGetTypeInfoW(SQLHSTMT raw, SQLSMALLINT dataType) {
    // No string is involved, so the wide name simply calls the ANSI one. Such a call passes
    // through Traced twice, first under SQLGetTypeInfo and then under this name.
    return Traced(__func__, raw, SQLGetTypeInfo(raw, dataType));
}

SQLRETURN SQL_API SQLCancel(SQLHSTMT raw) {
    // Called from another thread while the statement runs: it touches
    // neither the statement's records nor its state, only the session.
    auto *stmt = LiveAs<Statement>(raw, HandleKind::Statement);
    // Checked by hand because Guarded clears the records, which may belong to a call in progress.
    if (stmt == nullptr) {
        return SQL_INVALID_HANDLE;
    }
    // A closed connection has nothing to cancel, and the call still succeeds.
    if (stmt->conn.session != nullptr) {
        stmt->conn.session->Cancel();
    }
    return SQL_SUCCESS; // not traced: the statement's own thread may be writing its records
}

SQLRETURN SQL_API SQLFreeStmt(SQLHSTMT raw, SQLUSMALLINT option) {
    // SQL_DROP deletes the statement, so it must not go through Guarded or Traced, which would be
    // left holding a deleted handle.
    if (option == SQL_DROP) {
        return Free(SQL_HANDLE_STMT, raw);
    }
    return Traced(__func__, raw,
                  Guarded<Statement>(raw, HandleKind::Statement, [&](Statement &stmt) -> SQLRETURN {
                      return FreeStmt(stmt, option);
                  }));
}

SQLRETURN SQL_API SQLCloseCursor(SQLHSTMT raw) {
    return Traced(__func__, raw,
                  Guarded<Statement>(raw, HandleKind::Statement, [](Statement &stmt) -> SQLRETURN {
                      return CloseCursor(stmt);
                  }));
}

SQLRETURN SQL_API SQLMoreResults(SQLHSTMT raw) {
    return Traced(__func__, raw,
                  Guarded<Statement>(raw, HandleKind::Statement, [](Statement &stmt) -> SQLRETURN {
                      return MoreResults(stmt);
                  }));
}

SQLRETURN SQL_API SQLSetStmtAttr(SQLHSTMT stmt, SQLINTEGER attribute, SQLPOINTER value,
                                 SQLINTEGER /*length*/) {
    return Traced(__func__, stmt, StmtAttrSet(stmt, attribute, value));
}

SQLRETURN SQL_API SQLSetStmtAttrW(SQLHSTMT stmt, SQLINTEGER attribute, SQLPOINTER value,
                                  SQLINTEGER /*length*/) {
    return Traced(__func__, stmt, StmtAttrSet(stmt, attribute, value));
}

SQLRETURN SQL_API SQLGetStmtAttr(SQLHSTMT stmt, SQLINTEGER attribute, SQLPOINTER value,
                                 SQLINTEGER /*capacity*/, SQLINTEGER *length) {
    return Traced(__func__, stmt, StmtAttrGet(stmt, attribute, value, length));
}

SQLRETURN SQL_API SQLGetStmtAttrW(SQLHSTMT stmt, SQLINTEGER attribute, SQLPOINTER value,
                                  SQLINTEGER /*capacity*/, SQLINTEGER *length) {
    return Traced(__func__, stmt, StmtAttrGet(stmt, attribute, value, length));
}

// type has to match the handle: a statement's pointer passed with SQL_HANDLE_DBC is looked up as a
// connection and gives SQL_INVALID_HANDLE.
SQLRETURN SQL_API SQLGetDiagRec(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT number,
                                SQLCHAR *state, SQLINTEGER *native, SQLCHAR *message,
                                SQLSMALLINT capacity, SQLSMALLINT *length) {
    return Traced(__func__, handle,
                  DiagRec<Ansi>(type, handle, number, state, native, message, capacity, length));
}

SQLRETURN SQL_API SQLGetDiagRecW(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT number,
                                 SQLWCHAR *state, SQLINTEGER *native, SQLWCHAR *message,
                                 SQLSMALLINT capacity, SQLSMALLINT *length) {
    return Traced(__func__, handle,
                  DiagRec<Wide>(type, handle, number, state, native, message, capacity, length));
}

SQLRETURN SQL_API SQLGetDiagField(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT number,
                                  SQLSMALLINT field, SQLPOINTER value, SQLSMALLINT capacity,
                                  SQLSMALLINT *length) {
    return Traced(__func__, handle,
                  DiagField<Ansi>(type, handle, number, field, value, capacity, length));
}

// In the wide form capacity still counts bytes, so 12 bytes hold the five characters of an
// SQLSTATE and its terminator.
SQLRETURN SQL_API SQLGetDiagFieldW(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT number,
                                   SQLSMALLINT field, SQLPOINTER value, SQLSMALLINT capacity,
                                   SQLSMALLINT *length) {
    return Traced(__func__, handle,
                  DiagField<Wide>(type, handle, number, field, value, capacity, length));
}

// capacity and length are unused because DescField gives back numbers and pointers, none of them a
// text. value must be as wide as the field: 2 bytes for SQL_DESC_COUNT, 8 for SQL_DESC_ARRAY_SIZE
// on a 64-bit platform.
SQLRETURN SQL_API SQLGetDescField(SQLHDESC desc, SQLSMALLINT record, SQLSMALLINT field,
                                  SQLPOINTER value, SQLINTEGER /*capacity*/,
                                  SQLINTEGER * /*length*/) {
    return Traced(__func__, desc, DescField(desc, record, field, value));
}

SQLRETURN SQL_API SQLGetDescFieldW(SQLHDESC desc, SQLSMALLINT record, SQLSMALLINT field,
                                   SQLPOINTER value, SQLINTEGER /*capacity*/,
                                   SQLINTEGER * /*length*/) {
    return Traced(__func__, desc, DescField(desc, record, field, value));
}

} // extern "C"
