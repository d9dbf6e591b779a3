// describe.cpp - columns described, statement attributes, SQLGetInfo.
#include "driver.h"
#include "info.h"
#include "types.h"

namespace odbc {
namespace {

// ODBC passes integer attributes in the pointer argument itself, so the pointer's bits are the
// value and nothing is dereferenced: an application that sets an array size of 100 passes the
// address 100.
SQLULEN Number(SQLPOINTER value) {
    return reinterpret_cast<SQLULEN>(value);
}

// A statement attribute that points to the application's memory.
template <typename T> T *Pointer(SQLPOINTER value) {
    return static_cast<T *>(value);
}

// Serves both the cursor type and the scrollable attribute. The check for a stored result comes
// before any write, so a refused call leaves the type as it was.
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
    // The record and the return code go together: SQL_SUCCESS_WITH_INFO tells the application to
    // look for the 01S02 record. Reading the attribute back then gives static, not the type asked
    // for.
    stmt.diag.Add("01S02", "the cursor type was changed to static");
    return SQL_SUCCESS_WITH_INFO;
}

} // namespace

// Columns are numbered from 1, as in ODBC. The result refers to an element of the vector behind
// stmt.Columns(), so use it before anything replaces the statement's columns.
const ColumnInfo &ColumnOf(Statement &stmt, SQLUSMALLINT column) {
    const std::vector<ColumnInfo> &columns = stmt.Columns();
    // With three columns, 1 to 3 pass and become indexes 0 to 2. Zero needs its own test, since 0
    // - 1U would wrap round to a huge index.
    if (column == 0 || column > columns.size()) {
        throw OdbcError("07009", "there is no column " + std::to_string(column));
    }
    return columns[column - 1U];
}

// The answer goes either to text or to number, and isText says which; the other one keeps the
// caller's value. Unknown fields and columns out of range are thrown as OdbcError, not returned.
SQLRETURN ColumnAttribute(Statement &stmt, SQLUSMALLINT column, SQLUSMALLINT field,
                          std::string &text, SQLLEN &number, bool &isText) {
    isText = false;
    // The count belongs to the whole result, so it is answered before the column number is
    // checked. A caller may pass column 0 here without getting 07009.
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
    // These are answered with an empty text rather than refused. The clear matters because the
    // caller's string may still hold something from before.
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
        text = info.type.typeName;
        return SQL_SUCCESS;
    case SQL_DESC_CONCISE_TYPE:
        number = info.type.sqlType;
        return SQL_SUCCESS;
    // ODBC splits date and time types in two: a date has the concise type SQL_TYPE_DATE, but the
    // verbose type SQL_DATETIME plus a subcode. All three fields are derived from the same
    // sqlType, so they cannot drift apart.
    case SQL_DESC_TYPE:
        number = VerboseType(info.type.sqlType);
        return SQL_SUCCESS;
    case SQL_DESC_LENGTH:
    case SQL_DESC_PRECISION:
        number = static_cast<SQLLEN>(info.type.columnSize);
        return SQL_SUCCESS;
    case SQL_DESC_OCTET_LENGTH:
        number = info.type.octetLength;
        return SQL_SUCCESS;
    case SQL_DESC_SCALE:
        number = info.type.decimalDigits;
        return SQL_SUCCESS;
    case SQL_DESC_DISPLAY_SIZE:
        number = info.type.displaySize;
        return SQL_SUCCESS;
    case SQL_DESC_NULLABLE:
        number = info.nullable;
        return SQL_SUCCESS;
    case SQL_DESC_UNSIGNED:
        number = info.type.isUnsigned ? SQL_TRUE : SQL_FALSE;
        return SQL_SUCCESS;
    case SQL_DESC_UPDATABLE:
        number = SQL_ATTR_READONLY;
        return SQL_SUCCESS;
    case SQL_DESC_SEARCHABLE:
        number = SQL_PRED_SEARCHABLE;
        return SQL_SUCCESS;
    // Decided by the type's class alone: character columns answer true and the rest false, without
    // regard to the column's collation.
    case SQL_DESC_CASE_SENSITIVE:
        number = ClassOf(info.type.sqlType) == TypeClass::Char ? SQL_TRUE : SQL_FALSE;
        return SQL_SUCCESS;
    case SQL_DESC_AUTO_UNIQUE_VALUE:
    case SQL_DESC_FIXED_PREC_SCALE:
        number = SQL_FALSE;
        return SQL_SUCCESS;
    case SQL_DESC_UNNAMED:
        number = info.name.empty() ? SQL_UNNAMED : SQL_NAMED;
        return SQL_SUCCESS;
    case SQL_DESC_DATETIME_INTERVAL_CODE:
        number = DatetimeSubcode(info.type.sqlType);
        return SQL_SUCCESS;
    // The radix tells the unit of the precision: 2 means bits, 10 means decimal digits. Columns
    // outside the Float class get 10, even those that are not numbers.
    case SQL_DESC_NUM_PREC_RADIX:
        number = ClassOf(info.type.sqlType) == TypeClass::Float ? 2 : 10;
        return SQL_SUCCESS;
    default:
        throw OdbcError("HY091", "column attribute " + std::to_string(field) + " is not known");
    }
}

// A value is either stored, accepted with an 01S02 warning when the driver keeps its own, or
// refused by a throw. Pointer attributes are stored without being read, so the application's
// memory must stay valid for as long as the statement uses it.
SQLRETURN SetStmtAttr(Statement &stmt, SQLINTEGER attribute, SQLPOINTER value) {
    switch (attribute) {
    case SQL_ATTR_CURSOR_TYPE:
        return SetCursorType(stmt, Number(value));
    // There is no separate scrollable flag: the attribute is translated to a cursor type, and
    // GetStmtAttr translates it back. Setting either attribute therefore changes what both report.
    case SQL_ATTR_CURSOR_SCROLLABLE:
        return SetCursorType(stmt, Number(value) == SQL_SCROLLABLE ? SQL_CURSOR_STATIC
                                                                   : SQL_CURSOR_FORWARD_ONLY);
    // Both attributes write the same field, so the last one set wins. Zero is refused before the
    // store, which keeps arraySize at one or more through this path.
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
    // Nothing is stored, because GetStmtAttr always answers SQL_CONCUR_READ_ONLY. Another value
    // only earns a warning, so an application that asks for an updatable cursor can go on reading.
    case SQL_ATTR_CONCURRENCY:
        if (Number(value) != SQL_CONCUR_READ_ONLY) {
            stmt.diag.Add("01S02", "the cursor is read-only");
            return SQL_SUCCESS_WITH_INFO;
        }
        return SQL_SUCCESS;
    // This is an error and not a warning because ParamValues reads one value per parameter: with a
    // size of 100, the other 99 sets would be silently left out.
    case SQL_ATTR_PARAMSET_SIZE:
        if (Number(value) != 1) {
            throw OdbcError("HYC00", "parameters are sent one set at a time");
        }
        return SQL_SUCCESS;
    case SQL_ATTR_METADATA_ID:
        stmt.metadataId = Number(value) == SQL_TRUE;
        return SQL_SUCCESS;
    // Zero is ODBC's default for these three and passes quietly. Any other value is dropped with a
    // warning, and GetStmtAttr goes on answering 0.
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

// Unlike SetStmtAttr, this refuses an attribute it does not know: a set can be ignored, but a read
// needs a value to give. An attribute accepted there may therefore end in HY092 here.
SQLRETURN GetStmtAttr(Statement &stmt, SQLINTEGER attribute, SQLPOINTER value) {
    // Every number attribute is an SQLULEN, and a descriptor is a pointer.
    auto put = [value](SQLULEN number) { return PutNumber(value, number); };
    auto putPointer = [value](const void *pointer) { return PutNumber(value, pointer); };
    switch (attribute) {
    case SQL_ATTR_APP_ROW_DESC:
        // The conversion to Handle * comes before the pointer becomes a const void *, so the
        // application gets the address of the Handle part. After that step no type is left to
        // adjust the address by.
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
    // SQL_INSENSITIVE and SQL_CONCUR_READ_ONLY are both 1: two answers,
    // not one branch written twice.
    case SQL_ATTR_CURSOR_SENSITIVITY: // NOLINT(bugprone-branch-clone)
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
        // ODBC uses 0 for a row number that cannot be told, which is the answer while the cursor
        // is before, after or otherwise off a rowset.
        return put(stmt.position.place == CursorPosition::Place::OnRowset ? stmt.position.current
                                                                          : 0);
    case SQL_ATTR_PARAMSET_SIZE:
    case SQL_ATTR_MAX_ROWS:
    case SQL_ATTR_MAX_LENGTH:
    case SQL_ATTR_ASYNC_ENABLE:
        // These are the values that SetStmtAttr accepts without complaint: 1 for the parameter set
        // size, 0 for the other three.
        return put(attribute == SQL_ATTR_PARAMSET_SIZE ? 1 : 0);
    case SQL_ATTR_NOSCAN:
        return put(SQL_NOSCAN_OFF);
    case SQL_ATTR_METADATA_ID:
        return put(stmt.metadataId ? SQL_TRUE : SQL_FALSE);
    case SQL_ATTR_RETRIEVE_DATA:
        return put(SQL_RD_ON);
    default:
        throw OdbcError("HY092", "statement attribute " + std::to_string(attribute) +
                                     " is not known to the driver");
    }
}

// Builds the whole table of answers for this connection on each call, then picks one. Text and
// number are both filled from the answer; the caller must go by isText, and for numbers by
// numberBytes.
SQLRETURN GetInfo(Connection &conn, SQLUSMALLINT type, std::string &text, SQLULEN &number,
                  int &numberBytes, bool &isText) {
    ConnectionFacts facts;
    // Some information may be asked before connecting. The facts about the server then keep their
    // defaults, and only those known to the driver or the handle are filled in.
    if (conn.session != nullptr) {
        facts.source = SourceOf(conn);
        facts.dbmsName = conn.session->DbmsName();
        facts.dbmsVersion = conn.session->DbmsVersion();
    }
    facts.databaseName = conn.catalog;
    facts.dataSourceName = conn.dsn;
    facts.identifierQuote = "\"";
    facts.driverFileName = "librowcache_odbc.so";
    facts.driverVersion = "01.00.0000";
    const std::vector<InfoAnswer> answers = InfoAnswers(facts);
    // The pointer leads into the local answers vector, so its fields are copied out before the
    // function returns.
    const InfoAnswer *answer = FindInfo(answers, type);
    if (answer == nullptr) {
        throw OdbcError("HY096", "information type " + std::to_string(type) + " is not answered");
    }
    isText = answer->kind == InfoKind::Text;
    text = answer->text;
    number = answer->number;
    // ODBC's numeric answers are 16 or 32 bits wide. The caller needs the width, since writing
    // four bytes into an application's SQLUSMALLINT would overrun it.
    numberBytes = answer->kind == InfoKind::UShort ? 2 : 4;
    return SQL_SUCCESS;
}

} // namespace odbc
