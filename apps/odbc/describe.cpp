// describe.cpp - columns described, statement attributes, SQLGetInfo.
#include <cstring>

#include "driver.h"
#include "local_values.h"

namespace odbc {
namespace {

// The characters a column's values print in, for SQL_DESC_DISPLAY_SIZE.
SQLLEN DisplaySize(const ColumnInfo &column) {
    switch (column.sqlType) {
    case SQL_BIT:
        return 1;
    case SQL_SMALLINT:
        return 6;
    case SQL_INTEGER:
        return 11;
    case SQL_BIGINT:
        return 20;
    case SQL_REAL:
    case SQL_DOUBLE:
        return 24;
    case SQL_NUMERIC:
        return static_cast<SQLLEN>(column.size) + 2;
    case SQL_LONGVARBINARY:
    case SQL_VARBINARY:
        return static_cast<SQLLEN>(column.size) * 2;
    default:
        return static_cast<SQLLEN>(column.size);
    }
}

SQLLEN OctetLength(const ColumnInfo &column) {
    switch (column.sqlType) {
    case SQL_BIT:
        return 1;
    case SQL_SMALLINT:
        return 2;
    case SQL_INTEGER:
    case SQL_REAL:
        return 4;
    case SQL_BIGINT:
    case SQL_DOUBLE:
        return 8;
    default:
        return static_cast<SQLLEN>(column.size);
    }
}

// The verbose type of a concise one (SQL_DESC_TYPE).
SQLLEN VerboseType(SQLSMALLINT type) {
    switch (type) {
    case SQL_TYPE_DATE:
    case SQL_TYPE_TIME:
    case SQL_TYPE_TIMESTAMP:
        return SQL_DATETIME;
    default:
        return type;
    }
}

SQLULEN Number(SQLPOINTER value) {
    return reinterpret_cast<SQLULEN>(value);
}

// A statement attribute that points to the application's memory.
template <typename T> T *Pointer(SQLPOINTER value) {
    return static_cast<T *>(value);
}

SQLRETURN SetCursorType(Statement &stmt, SQLULEN type) {
    if (stmt.result != nullptr) {
        throw OdbcError("24000", "the cursor is open");
    }
    if (type == SQL_CURSOR_FORWARD_ONLY || type == SQL_CURSOR_STATIC) {
        stmt.cursorType = type;
        return SQL_SUCCESS;
    }
    // The result is stored: a keyset or dynamic cursor is a static one.
    stmt.cursorType = SQL_CURSOR_STATIC;
    stmt.diag.Add("01S02", "the cursor type was changed to static");
    return SQL_SUCCESS_WITH_INFO;
}

} // namespace

const ColumnInfo &ColumnOf(Statement &stmt, SQLUSMALLINT column) {
    const std::vector<ColumnInfo> &columns = stmt.Columns();
    if (column == 0 || column > columns.size()) {
        throw OdbcError("07009", "there is no column " + std::to_string(column));
    }
    return columns[column - 1U];
}

SQLRETURN ColumnAttribute(Statement &stmt, SQLUSMALLINT column, SQLUSMALLINT field,
                          std::string &text, SQLLEN &number, bool &isText) {
    isText = false;
    if (field == SQL_DESC_COUNT) {
        number = static_cast<SQLLEN>(stmt.Columns().size());
        return SQL_SUCCESS;
    }
    const ColumnInfo &info = ColumnOf(stmt, column);
    switch (field) {
    case SQL_DESC_NAME:
    case SQL_DESC_LABEL:
        isText = true;
        text = info.name;
        return SQL_SUCCESS;
    case SQL_DESC_BASE_COLUMN_NAME:
        isText = true;
        text = info.baseColumn;
        return SQL_SUCCESS;
    case SQL_DESC_BASE_TABLE_NAME:
    case SQL_DESC_TABLE_NAME:
        isText = true;
        text = info.baseTable;
        return SQL_SUCCESS;
    case SQL_DESC_SCHEMA_NAME:
    case SQL_DESC_CATALOG_NAME:
    case SQL_DESC_LITERAL_PREFIX:
    case SQL_DESC_LITERAL_SUFFIX:
        isText = true;
        text.clear();
        return SQL_SUCCESS;
    case SQL_DESC_TYPE_NAME:
    case SQL_DESC_LOCAL_TYPE_NAME:
        isText = true;
        text = info.typeName;
        return SQL_SUCCESS;
    case SQL_DESC_CONCISE_TYPE:
        number = info.sqlType;
        return SQL_SUCCESS;
    case SQL_DESC_TYPE:
        number = VerboseType(info.sqlType);
        return SQL_SUCCESS;
    case SQL_DESC_LENGTH:
    case SQL_DESC_PRECISION:
        number = static_cast<SQLLEN>(info.size);
        return SQL_SUCCESS;
    case SQL_DESC_OCTET_LENGTH:
        number = OctetLength(info);
        return SQL_SUCCESS;
    case SQL_DESC_SCALE:
        number = info.digits;
        return SQL_SUCCESS;
    case SQL_DESC_DISPLAY_SIZE:
        number = DisplaySize(info);
        return SQL_SUCCESS;
    case SQL_DESC_NULLABLE:
        number = info.nullable;
        return SQL_SUCCESS;
    case SQL_DESC_UNSIGNED:
        number = info.sqlType == SQL_BIT ? SQL_TRUE : SQL_FALSE;
        return SQL_SUCCESS;
    case SQL_DESC_UPDATABLE:
        number = SQL_ATTR_READONLY;
        return SQL_SUCCESS;
    case SQL_DESC_SEARCHABLE:
        number = SQL_PRED_SEARCHABLE;
        return SQL_SUCCESS;
    case SQL_DESC_CASE_SENSITIVE:
        number = info.sqlType == SQL_VARCHAR || info.sqlType == SQL_CHAR ||
                         info.sqlType == SQL_LONGVARCHAR
                     ? SQL_TRUE
                     : SQL_FALSE;
        return SQL_SUCCESS;
    case SQL_DESC_AUTO_UNIQUE_VALUE:
    case SQL_DESC_FIXED_PREC_SCALE:
    case SQL_DESC_UNNAMED:
        number = SQL_FALSE;
        return SQL_SUCCESS;
    case SQL_DESC_NUM_PREC_RADIX:
        number = info.sqlType == SQL_REAL || info.sqlType == SQL_DOUBLE ? 2 : 10;
        return SQL_SUCCESS;
    default:
        throw OdbcError("HY091", "column attribute " + std::to_string(field) + " is not known");
    }
}

SQLRETURN SetStmtAttr(Statement &stmt, SQLINTEGER attribute, SQLPOINTER value) {
    switch (attribute) {
    case SQL_ATTR_CURSOR_TYPE:
        return SetCursorType(stmt, Number(value));
    case SQL_ATTR_CURSOR_SCROLLABLE:
        return SetCursorType(stmt, Number(value) == SQL_SCROLLABLE ? SQL_CURSOR_STATIC
                                                                   : SQL_CURSOR_FORWARD_ONLY);
    case SQL_ATTR_ROW_ARRAY_SIZE:
    case SQL_ROWSET_SIZE:
        if (Number(value) == 0) {
            throw OdbcError("HY024", "a rowset holds at least one row");
        }
        stmt.arraySize = Number(value);
        return SQL_SUCCESS;
    case SQL_ATTR_ROW_BIND_TYPE:
        stmt.bindType = Number(value);
        return SQL_SUCCESS;
    case SQL_ATTR_ROWS_FETCHED_PTR:
        stmt.rowsFetched = Pointer<SQLULEN>(value);
        return SQL_SUCCESS;
    case SQL_ATTR_ROW_STATUS_PTR:
        stmt.rowStatus = Pointer<SQLUSMALLINT>(value);
        return SQL_SUCCESS;
    case SQL_ATTR_ROW_BIND_OFFSET_PTR:
        stmt.bindOffset = Pointer<SQLLEN>(value);
        return SQL_SUCCESS;
    case SQL_ATTR_QUERY_TIMEOUT:
        stmt.queryTimeout = Number(value);
        return SQL_SUCCESS;
    case SQL_ATTR_USE_BOOKMARKS:
        stmt.useBookmarks = Number(value);
        return SQL_SUCCESS;
    case SQL_ATTR_FETCH_BOOKMARK_PTR:
        stmt.fetchBookmark = value;
        return SQL_SUCCESS;
    case SQL_ATTR_CONCURRENCY:
        if (Number(value) != SQL_CONCUR_READ_ONLY) {
            stmt.diag.Add("01S02", "the cursor is read-only");
            return SQL_SUCCESS_WITH_INFO;
        }
        return SQL_SUCCESS;
    case SQL_ATTR_PARAMSET_SIZE:
        if (Number(value) != 1) {
            throw OdbcError("HYC00", "parameters are sent one set at a time");
        }
        return SQL_SUCCESS;
    case SQL_ATTR_MAX_ROWS:
    case SQL_ATTR_MAX_LENGTH:
    case SQL_ATTR_ASYNC_ENABLE:
        if (Number(value) != 0) {
            stmt.diag.Add("01S02", "the driver keeps the default of this attribute");
            return SQL_SUCCESS_WITH_INFO;
        }
        return SQL_SUCCESS;
    default:
        // Attributes that change nothing here (SQL_ATTR_NOSCAN and the like).
        return SQL_SUCCESS;
    }
}

SQLRETURN GetStmtAttr(Statement &stmt, SQLINTEGER attribute, SQLPOINTER value) {
    auto put = [value](SQLULEN number) {
        std::memcpy(value, &number, sizeof number);
        return SQL_SUCCESS;
    };
    auto putPointer = [value](const void *pointer) {
        std::memcpy(value, &pointer, sizeof pointer);
        return SQL_SUCCESS;
    };
    switch (attribute) {
    case SQL_ATTR_APP_ROW_DESC:
        return putPointer(static_cast<Handle *>(&stmt.appRow));
    case SQL_ATTR_APP_PARAM_DESC:
        return putPointer(static_cast<Handle *>(&stmt.appParam));
    case SQL_ATTR_IMP_ROW_DESC:
        return putPointer(static_cast<Handle *>(&stmt.impRow));
    case SQL_ATTR_IMP_PARAM_DESC:
        return putPointer(static_cast<Handle *>(&stmt.impParam));
    case SQL_ATTR_CURSOR_TYPE:
        return put(stmt.cursorType);
    case SQL_ATTR_CURSOR_SCROLLABLE:
        return put(stmt.cursorType == SQL_CURSOR_STATIC ? SQL_SCROLLABLE : SQL_NONSCROLLABLE);
    case SQL_ATTR_CURSOR_SENSITIVITY:
        return put(SQL_INSENSITIVE);
    case SQL_ATTR_CONCURRENCY:
        return put(SQL_CONCUR_READ_ONLY);
    case SQL_ATTR_ROW_ARRAY_SIZE:
    case SQL_ROWSET_SIZE:
        return put(stmt.arraySize);
    case SQL_ATTR_ROW_BIND_TYPE:
        return put(stmt.bindType);
    case SQL_ATTR_ROWS_FETCHED_PTR:
        return putPointer(stmt.rowsFetched);
    case SQL_ATTR_ROW_STATUS_PTR:
        return putPointer(stmt.rowStatus);
    case SQL_ATTR_ROW_BIND_OFFSET_PTR:
        return putPointer(stmt.bindOffset);
    case SQL_ATTR_QUERY_TIMEOUT:
        return put(stmt.queryTimeout);
    case SQL_ATTR_USE_BOOKMARKS:
        return put(stmt.useBookmarks);
    case SQL_ATTR_FETCH_BOOKMARK_PTR:
        return putPointer(stmt.fetchBookmark);
    case SQL_ATTR_ROW_NUMBER:
        return put(stmt.position.place == CursorPosition::Place::OnRowset ? stmt.position.current
                                                                          : 0);
    case SQL_ATTR_PARAMSET_SIZE:
    case SQL_ATTR_MAX_ROWS:
    case SQL_ATTR_MAX_LENGTH:
    case SQL_ATTR_ASYNC_ENABLE:
        return put(attribute == SQL_ATTR_PARAMSET_SIZE ? 1 : 0);
    case SQL_ATTR_NOSCAN:
        return put(SQL_NOSCAN_OFF);
    case SQL_ATTR_RETRIEVE_DATA:
        return put(SQL_RD_ON);
    default:
        throw OdbcError("HY092", "statement attribute " + std::to_string(attribute) +
                                     " is not known to the driver");
    }
}

SQLRETURN GetInfo(Connection &conn, SQLUSMALLINT type, std::string &text, SQLULEN &number,
                  int &numberBytes, bool &isText) {
    isText = true;
    numberBytes = 0;
    const bool open = conn.session != nullptr;
    auto word = [&](SQLUSMALLINT value) {
        isText = false;
        number = value;
        numberBytes = sizeof(SQLUSMALLINT);
        return SQL_SUCCESS;
    };
    auto mask = [&](SQLUINTEGER value) {
        isText = false;
        number = value;
        numberBytes = sizeof(SQLUINTEGER);
        return SQL_SUCCESS;
    };
    switch (type) {
    case SQL_DRIVER_NAME:
        text = "librowcache_odbc.so";
        return SQL_SUCCESS;
    case SQL_DRIVER_VER:
        text = "01.00.0000";
        return SQL_SUCCESS;
    case SQL_DRIVER_ODBC_VER:
        text = "03.80";
        return SQL_SUCCESS;
    case SQL_DBMS_NAME:
        text = open ? conn.session->DbmsName() : "";
        return SQL_SUCCESS;
    case SQL_DBMS_VER:
        text = open ? conn.session->DbmsVersion() : "";
        return SQL_SUCCESS;
    case SQL_DATA_SOURCE_NAME:
        text = conn.dsn;
        return SQL_SUCCESS;
    case SQL_DATABASE_NAME:
        text = conn.catalog;
        return SQL_SUCCESS;
    case SQL_SERVER_NAME:
        text = "";
        return SQL_SUCCESS;
    case SQL_IDENTIFIER_QUOTE_CHAR:
        text = "\"";
        return SQL_SUCCESS;
    case SQL_SEARCH_PATTERN_ESCAPE:
        text = "\\";
        return SQL_SUCCESS;
    case SQL_DATA_SOURCE_READ_ONLY:
        text = conn.readOnly ? "Y" : "N";
        return SQL_SUCCESS;
    case SQL_USER_NAME:
    case SQL_CATALOG_NAME_SEPARATOR:
    case SQL_CATALOG_TERM:
    case SQL_SCHEMA_TERM:
    case SQL_TABLE_TERM:
        text = type == SQL_TABLE_TERM ? "table" : type == SQL_SCHEMA_TERM ? "schema" : "";
        return SQL_SUCCESS;
    case SQL_MAX_COLUMN_NAME_LEN:
    case SQL_MAX_TABLE_NAME_LEN:
    case SQL_MAX_SCHEMA_NAME_LEN:
    case SQL_MAX_CATALOG_NAME_LEN:
    case SQL_MAX_CURSOR_NAME_LEN:
        return word(0);
    case SQL_TXN_CAPABLE:
        return word(SQL_TC_ALL);
    case SQL_CURSOR_COMMIT_BEHAVIOR:
    case SQL_CURSOR_ROLLBACK_BEHAVIOR:
        return word(SQL_CB_PRESERVE); // a stored result outlives its transaction
    case SQL_MAX_CONCURRENT_ACTIVITIES:
    case SQL_ACTIVE_ENVIRONMENTS:
        return word(0);
    case SQL_GETDATA_EXTENSIONS:
        return mask(SQL_GD_ANY_COLUMN | SQL_GD_ANY_ORDER | SQL_GD_BLOCK | SQL_GD_BOUND);
    case SQL_SCROLL_OPTIONS:
        return mask(SQL_SO_FORWARD_ONLY | SQL_SO_STATIC);
    case SQL_STATIC_CURSOR_ATTRIBUTES1:
        return mask(SQL_CA1_NEXT | SQL_CA1_ABSOLUTE | SQL_CA1_RELATIVE | SQL_CA1_BOOKMARK |
                    SQL_CA1_POS_POSITION);
    case SQL_FORWARD_ONLY_CURSOR_ATTRIBUTES1:
        return mask(SQL_CA1_NEXT | SQL_CA1_POS_POSITION);
    case SQL_STATIC_CURSOR_ATTRIBUTES2:
    case SQL_FORWARD_ONLY_CURSOR_ATTRIBUTES2:
        return mask(SQL_CA2_READ_ONLY_CONCURRENCY);
    case SQL_KEYSET_CURSOR_ATTRIBUTES1:
    case SQL_KEYSET_CURSOR_ATTRIBUTES2:
    case SQL_DYNAMIC_CURSOR_ATTRIBUTES1:
    case SQL_DYNAMIC_CURSOR_ATTRIBUTES2:
        return mask(0);
    case SQL_TXN_ISOLATION_OPTION:
        return mask(SQL_TXN_READ_COMMITTED | SQL_TXN_REPEATABLE_READ | SQL_TXN_SERIALIZABLE);
    case SQL_DEFAULT_TXN_ISOLATION:
        return mask(SQL_TXN_READ_COMMITTED);
    case SQL_BOOKMARK_PERSISTENCE:
        return mask(SQL_BP_SCROLL | SQL_BP_OTHER_HSTMT);
    default:
        throw OdbcError("HY096",
                        "information type " + std::to_string(type) + " is not answered yet");
    }
}

} // namespace odbc
