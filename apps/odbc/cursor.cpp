// cursor.cpp - rowsets over the stored result: positioning by every fetch
// orientation, bound columns filled row-wise or column-wise, SQLGetData in
// pieces, SQLSetPos.
//
// Positions follow ODBC's rules for SQLFetchScroll: a rowset that would
// start before row 1 but overlaps it starts at row 1 (01S06), one wholly
// before it or after the last row leaves the cursor before the start or
// after the end with SQL_NO_DATA.  Only the rows a fetch needs are stored:
// the rowset's last row, or every row when the position counts from the
// end (LAST, a negative ABSOLUTE, PRIOR or RELATIVE from after the end).
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "convert.h"
#include "driver.h"
#include "types.h"

namespace odbc {
namespace {

using Place = CursorPosition::Place;

// The outcome of filling one buffer: SQL_SUCCESS, or SQL_SUCCESS_WITH_INFO
// or SQL_ERROR with the SQLSTATE to post.
struct Conversion {
    SQLRETURN code = SQL_SUCCESS;
    const char *state = "";
};

// The bytes a value of a fixed-size C type takes, which steps a
// column-wise bound array; 0 for the character and binary types, whose
// elements are as long as the application's buffer.
SQLLEN FixedSize(SQLSMALLINT cType) {
    switch (cType) {
    case SQL_C_SBIGINT:
    case SQL_C_UBIGINT:
    case SQL_C_DOUBLE:
        return 8;
    case SQL_C_SLONG:
    case SQL_C_LONG:
    case SQL_C_ULONG:
    case SQL_C_FLOAT:
        return 4;
    case SQL_C_SSHORT:
    case SQL_C_SHORT:
    case SQL_C_USHORT:
        return 2;
    case SQL_C_STINYINT:
    case SQL_C_TINYINT:
    case SQL_C_UTINYINT:
    case SQL_C_BIT:
        return 1;
    case SQL_C_TYPE_DATE:
        return sizeof(SQL_DATE_STRUCT);
    case SQL_C_TYPE_TIME:
        return sizeof(SQL_TIME_STRUCT);
    case SQL_C_TYPE_TIMESTAMP:
        return sizeof(SQL_TIMESTAMP_STRUCT);
    case SQL_C_NUMERIC:
        return sizeof(SQL_NUMERIC_STRUCT);
    case SQL_C_GUID:
        return sizeof(SQLGUID);
    default:
        return cType >= SQL_C_INTERVAL_YEAR && cType <= SQL_C_INTERVAL_MINUTE_TO_SECOND
                   ? static_cast<SQLLEN>(sizeof(SQL_INTERVAL_STRUCT))
                   : 0;
    }
}

// Whether SQLGetData gives values of the C type in pieces.
bool Piecewise(SQLSMALLINT cType) {
    return cType == SQL_C_CHAR || cType == SQL_C_WCHAR || cType == SQL_C_BINARY;
}

StoredResult &ResultOf(Statement &stmt) {
    if (stmt.result == nullptr) {
        throw OdbcError("24000", "no cursor is open");
    }
    return *stmt.result;
}

// Where a fetch moves to, before its rows are stored: a rowset's first row,
// or before the start or after the end.
struct Landing {
    Place place;
    uint64_t start;
    bool overlapped; // 01S06: moved to row 1 from a rowset starting before it
};

Landing Before() {
    return Landing{Place::BeforeStart, 0, false};
}
Landing After() {
    return Landing{Place::AfterEnd, 0, false};
}
Landing At(uint64_t start) {
    return Landing{Place::OnRowset, start, false};
}

// The total row count: every row stored first.
uint64_t LastRow(StoredResult &result) {
    result.StoreAll();
    return result.stored();
}

// Row `n` (1 and up) if it exists, else after the end.
Landing AtIfExists(StoredResult &result, uint64_t n) {
    return result.StoreThrough(n) ? At(n) : After();
}

Landing Absolute(StoredResult &result, SQLLEN n, uint64_t size) {
    if (n > 0) {
        return AtIfExists(result, static_cast<uint64_t>(n));
    }
    if (n == 0) {
        return Before();
    }
    const uint64_t last = LastRow(result);
    const auto back = static_cast<uint64_t>(-n);
    if (back <= last) {
        return At(last - back + 1);
    }
    return back <= size ? Landing{Place::OnRowset, 1, true} : Before();
}

Landing Relative(StoredResult &result, const CursorPosition &now, SQLLEN n, uint64_t size) {
    if (now.place == Place::BeforeStart) {
        return n > 0 ? AtIfExists(result, static_cast<uint64_t>(n)) : Before();
    }
    if (now.place == Place::AfterEnd) {
        return n < 0 ? Absolute(result, n, size) : After();
    }
    const int64_t to = static_cast<int64_t>(now.start) + n;
    if (to >= 1) {
        return AtIfExists(result, static_cast<uint64_t>(to));
    }
    return static_cast<uint64_t>(-n) <= size ? Landing{Place::OnRowset, 1, true} : Before();
}

Landing Prior(StoredResult &result, const CursorPosition &now, uint64_t size) {
    if (now.place == Place::BeforeStart || (now.place == Place::OnRowset && now.start == 1)) {
        return Before();
    }
    if (now.place == Place::AfterEnd) {
        const uint64_t last = LastRow(result);
        return last == 0 ? Before() : At(last < size ? 1 : last - size + 1);
    }
    if (now.start <= size) {
        return Landing{Place::OnRowset, 1, true};
    }
    return At(now.start - size);
}

Landing Next(StoredResult &result, const CursorPosition &now) {
    if (now.place == Place::AfterEnd) {
        return After();
    }
    const uint64_t start = now.place == Place::BeforeStart ? 1 : now.start + now.rowsetSize;
    return AtIfExists(result, start);
}

uint64_t BookmarkOf(const Statement &stmt) {
    if (stmt.fetchBookmark == nullptr) {
        throw OdbcError("HY111", "no bookmark is set (SQL_ATTR_FETCH_BOOKMARK_PTR)");
    }
    if (stmt.useBookmarks == SQL_UB_OFF) {
        throw OdbcError("HY106", "bookmarks are off for this statement");
    }
    // A variable-length bookmark is the row number in 8 bytes, a fixed one in 4.
    if (stmt.useBookmarks == SQL_UB_VARIABLE) {
        uint64_t row = 0;
        std::memcpy(&row, stmt.fetchBookmark, sizeof row);
        return row;
    }
    uint32_t row = 0;
    std::memcpy(&row, stmt.fetchBookmark, sizeof row);
    return row;
}

Landing Move(Statement &stmt, SQLSMALLINT orientation, SQLLEN offset, uint64_t size) {
    StoredResult &result = ResultOf(stmt);
    const CursorPosition &now = stmt.position;
    if (stmt.cursorType == SQL_CURSOR_FORWARD_ONLY && orientation != SQL_FETCH_NEXT) {
        throw OdbcError("HY106", "a forward-only cursor fetches only the next rowset");
    }
    switch (orientation) {
    case SQL_FETCH_NEXT:
        return Next(result, now);
    case SQL_FETCH_PRIOR:
        return Prior(result, now, size);
    case SQL_FETCH_FIRST:
        return AtIfExists(result, 1);
    case SQL_FETCH_LAST: {
        const uint64_t last = LastRow(result);
        return last == 0 ? After() : At(last <= size ? 1 : last - size + 1);
    }
    case SQL_FETCH_ABSOLUTE:
        return Absolute(result, offset, size);
    case SQL_FETCH_RELATIVE:
        return Relative(result, now, offset, size);
    case SQL_FETCH_BOOKMARK: {
        const int64_t row = static_cast<int64_t>(BookmarkOf(stmt)) + offset;
        return row >= 1 ? AtIfExists(result, static_cast<uint64_t>(row)) : Before();
    }
    default:
        throw OdbcError("HY106", "not a fetch orientation");
    }
}

// --- values out of records ---

// Where one piece goes, and how much room it has.
struct Buffer {
    SQLSMALLINT cType; // resolved: never SQL_C_DEFAULT
    SQLPOINTER target;
    SQLLEN length;
    SQLLEN *indicator;
};

// Bytes [offset, ...) of a text or blob of `total` bytes, `read(from, n,
// out)` copying them, into a character (a NUL after) or binary buffer.
template <typename Read>
Conversion PutPiece(const Buffer &out, uint64_t total, uint64_t &offset, bool terminated,
                    Read read) {
    const uint64_t left = total - offset;
    uint64_t room = out.length > 0 ? static_cast<uint64_t>(out.length) : 0;
    if (terminated) {
        room = room > 0 ? room - 1 : 0;
    }
    const uint64_t take = left < room ? left : room;
    if (out.target != nullptr && take > 0) {
        read(offset, take, static_cast<unsigned char *>(out.target));
    }
    if (out.target != nullptr && terminated && out.length > 0) {
        static_cast<unsigned char *>(out.target)[take] = 0;
    }
    if (out.indicator != nullptr) {
        *out.indicator = static_cast<SQLLEN>(left);
    }
    offset += take;
    return take < left ? Conversion{SQL_SUCCESS_WITH_INFO, "01004"} : Conversion{};
}

// A field as a whole value: a number or NULL from the field itself, bytes
// and the printed kinds through the reader.
hostside::Value ValueOf(StoredResult &result, const hostside::FieldView &field, uint64_t row,
                        size_t column) {
    const bool number =
        field.storage == hostside::Storage::Integer || field.storage == hostside::Storage::Real;
    if (field.form != hostside::Form::None ||
        (!number && field.storage != hostside::Storage::Null)) {
        return result.Whole(row, column);
    }
    hostside::Value value;
    value.storage = field.storage;
    value.integer = field.integer;
    value.real = field.real;
    return value;
}

// Column `column` (from 0) of stored row `row`, whose record is `record`,
// into `out` from byte `offset` of its converted form on (SQLGetData's
// pieces; a bound column always starts at 0).  A text into a character
// buffer and a blob into a binary one are read in place, from the record
// and the long value store, no more of them than the buffer takes; every
// other conversion is convert.h's, of the whole value.
Conversion PutField(StoredResult &result, const unsigned char *record, uint64_t row, size_t column,
                    const ColumnInfo &info, const Buffer &out, uint64_t &offset) {
    const hostside::FieldView field = result.layout().Field(record, column);
    if (field.storage == hostside::Storage::Null && out.indicator == nullptr) {
        return Conversion{SQL_ERROR, "22002"};
    }
    const bool inPlace = field.form == hostside::Form::None &&
                         ((field.storage == hostside::Storage::Text && out.cType == SQL_C_CHAR) ||
                          (field.storage == hostside::Storage::Blob && out.cType == SQL_C_BINARY));
    if (inPlace) {
        return PutPiece(out, field.length, offset, out.cType == SQL_C_CHAR,
                        [&](uint64_t from, uint64_t n, unsigned char *to) {
                            result.ReadBytes(field, from, n, to);
                        });
    }
    Target target;
    target.cType = out.cType;
    target.buffer = out.target;
    target.bufferLength = out.length;
    const Converted done = ConvertValue(ValueOf(result, field, row, column), info.type, target,
                                        static_cast<SQLLEN>(offset));
    if (done.rc == SQL_NO_DATA) {
        return Conversion{SQL_NO_DATA, ""};
    }
    if (done.rc != SQL_ERROR && out.indicator != nullptr) {
        *out.indicator = done.length;
    }
    offset += static_cast<uint64_t>(done.written);
    return Conversion{done.rc, done.state};
}

// The bookmark of row n: its row number, in 4 bytes or 8.
Conversion PutBookmark(const Statement &stmt, uint64_t row, const Buffer &out) {
    if (stmt.useBookmarks == SQL_UB_OFF) {
        return Conversion{SQL_ERROR, "07009"};
    }
    SQLLEN bytes = 0;
    if (stmt.useBookmarks == SQL_UB_VARIABLE) {
        std::memcpy(out.target, &row, sizeof row);
        bytes = sizeof row;
    } else {
        const auto fixed = static_cast<uint32_t>(row);
        std::memcpy(out.target, &fixed, sizeof fixed);
        bytes = sizeof fixed;
    }
    if (out.indicator != nullptr) {
        *out.indicator = bytes;
    }
    return Conversion{};
}

SQLSMALLINT CTypeFor(Statement &stmt, SQLUSMALLINT column, SQLSMALLINT cType) {
    if (cType != SQL_C_DEFAULT) {
        return cType;
    }
    if (column == 0) {
        return SQL_C_BINARY;
    }
    const ColumnType &type = ColumnOf(stmt, column).type;
    return DefaultCType(type.sqlType, type.isUnsigned);
}

// The buffer of bound column `binding` for the rowset's row `i`.
Buffer BoundBuffer(const Statement &stmt, const ColumnBinding &binding, SQLSMALLINT cType,
                   uint64_t i) {
    const SQLLEN shift = stmt.bindOffset != nullptr ? *stmt.bindOffset : 0;
    const bool byRow = stmt.bindType != SQL_BIND_BY_COLUMN;
    // Column-wise, a fixed-size type's elements are as long as the type.
    const SQLLEN fixed = FixedSize(cType);
    const auto dataStep =
        static_cast<SQLLEN>(byRow ? stmt.bindType : (fixed > 0 ? fixed : binding.length));
    const auto indicatorStep = static_cast<SQLLEN>(byRow ? stmt.bindType : sizeof(SQLLEN));
    auto *data = binding.target == nullptr ? nullptr
                                           : static_cast<char *>(binding.target) + shift +
                                                 static_cast<SQLLEN>(i) * dataStep;
    auto *indicator =
        binding.indicator == nullptr
            ? nullptr
            : reinterpret_cast<SQLLEN *>(reinterpret_cast<char *>(binding.indicator) + shift +
                                         static_cast<SQLLEN>(i) * indicatorStep);
    return Buffer{cType, data, binding.length, indicator};
}

// Fills the bound columns for one row; its status.
SQLUSMALLINT FillRow(Statement &stmt, uint64_t row, uint64_t i) {
    StoredResult &result = *stmt.result;
    const unsigned char *record = result.Record(row);
    if (record == nullptr) {
        throw OdbcError("HY000", "row " + std::to_string(row) + " is not held");
    }
    SQLUSMALLINT status = SQL_ROW_SUCCESS;
    for (size_t c = 0; c < stmt.columns.size(); ++c) {
        const ColumnBinding &binding = stmt.columns[c];
        if (binding.cType == 0) {
            continue;
        }
        const auto column = static_cast<SQLUSMALLINT>(c);
        const Buffer out = BoundBuffer(stmt, binding, CTypeFor(stmt, column, binding.cType), i);
        uint64_t offset = 0;
        const Conversion done =
            c == 0 ? PutBookmark(stmt, row, out)
                   : PutField(result, record, row, c - 1, stmt.Columns()[c - 1], out, offset);
        if (done.code == SQL_ERROR) {
            stmt.diag.Add(done.state, "row " + std::to_string(row) + ", column " +
                                          std::to_string(c) + " cannot be converted");
            return SQL_ROW_ERROR;
        }
        if (done.code == SQL_SUCCESS_WITH_INFO) {
            stmt.diag.Add(done.state, "row " + std::to_string(row) + ", column " +
                                          std::to_string(c) + " was converted with a loss");
            status = SQL_ROW_SUCCESS_WITH_INFO;
        }
    }
    return status;
}

// Stores and fills the rowset at `start` of up to `size` rows.
SQLRETURN FillRowset(Statement &stmt, uint64_t start, uint64_t size, SQLULEN *rowsFetched,
                     SQLUSMALLINT *rowStatus) {
    StoredResult &result = *stmt.result;
    result.StoreThrough(start + size - 1);
    const uint64_t last = result.stored();
    const uint64_t rows = last >= start + size - 1 ? size : last - start + 1;
    stmt.position = CursorPosition{Place::OnRowset, start, rows, size, start};
    bool warned = false;
    bool failed = false;
    for (uint64_t i = 0; i < size; ++i) {
        const SQLUSMALLINT status =
            i < rows ? FillRow(stmt, start + i, i) : static_cast<SQLUSMALLINT>(SQL_ROW_NOROW);
        warned = warned || status == SQL_ROW_SUCCESS_WITH_INFO || status == SQL_ROW_ERROR;
        failed = failed || status == SQL_ROW_ERROR;
        if (rowStatus != nullptr) {
            rowStatus[i] = status;
        }
    }
    if (rowsFetched != nullptr) {
        *rowsFetched = rows;
    }
    if (failed && size == 1) {
        return SQL_ERROR;
    }
    return warned ? SQL_SUCCESS_WITH_INFO : SQL_SUCCESS;
}

SQLRETURN Fetch(Statement &stmt, SQLSMALLINT orientation, SQLLEN offset, SQLULEN *rowsFetched,
                SQLUSMALLINT *rowStatus) {
    StoredResult &result = ResultOf(stmt);
    const uint64_t size = stmt.arraySize;
    if (stmt.cursorType == SQL_CURSOR_FORWARD_ONLY && orientation == SQL_FETCH_NEXT &&
        stmt.position.place == Place::OnRowset) {
        // The rows before the next rowset are never read again: once the
        // cache holds none after them, it is Reset before more are stored.
        result.Release(stmt.position.start + stmt.position.rowsetSize);
    }
    const Landing to = Move(stmt, orientation, offset, size);
    stmt.dataColumn = 0;
    stmt.dataOffset = 0;
    if (rowsFetched != nullptr) {
        *rowsFetched = 0;
    }
    if (to.place != Place::OnRowset) {
        stmt.position = CursorPosition{to.place, 0, 0, size, 0};
        for (uint64_t i = 0; rowStatus != nullptr && i < size; ++i) {
            rowStatus[i] = SQL_ROW_NOROW;
        }
        return SQL_NO_DATA;
    }
    SQLRETURN code = FillRowset(stmt, to.start, size, rowsFetched, rowStatus);
    if (to.overlapped) {
        stmt.diag.Add("01S06", "the rowset would have started before the first row");
        if (code == SQL_SUCCESS) {
            code = SQL_SUCCESS_WITH_INFO;
        }
    }
    return code;
}

} // namespace

SQLRETURN FetchScroll(Statement &stmt, SQLSMALLINT orientation, SQLLEN offset) {
    return Fetch(stmt, orientation, offset, stmt.rowsFetched, stmt.rowStatus);
}

SQLRETURN ExtendedFetch(Statement &stmt, SQLUSMALLINT orientation, SQLLEN offset,
                        SQLULEN *rowsFetched, SQLUSMALLINT *rowStatus) {
    // ODBC 2's bookmark fetch takes the bookmark itself as the offset.
    if (orientation == SQL_FETCH_BOOKMARK) {
        uint64_t row = static_cast<uint64_t>(offset);
        void *saved = stmt.fetchBookmark;
        stmt.fetchBookmark = &row;
        const SQLULEN mode = stmt.useBookmarks;
        stmt.useBookmarks = SQL_UB_VARIABLE;
        const SQLRETURN code = Fetch(stmt, SQL_FETCH_BOOKMARK, 0, rowsFetched, rowStatus);
        stmt.fetchBookmark = saved;
        stmt.useBookmarks = mode;
        return code;
    }
    return Fetch(stmt, static_cast<SQLSMALLINT>(orientation), offset, rowsFetched, rowStatus);
}

SQLRETURN SetPos(Statement &stmt, SQLSETPOSIROW row, SQLUSMALLINT operation) {
    ResultOf(stmt);
    if (operation != SQL_POSITION) {
        throw OdbcError("HYC00", "the cursor is read-only: SQLSetPos positions only");
    }
    if (stmt.position.place != Place::OnRowset) {
        throw OdbcError("24000", "the cursor is not on a rowset");
    }
    if (row == 0 || row > stmt.position.rows) {
        throw OdbcError("HY109", "row " + std::to_string(row) + " is not in the rowset");
    }
    stmt.position.current = stmt.position.start + row - 1;
    stmt.dataColumn = 0;
    stmt.dataOffset = 0;
    return SQL_SUCCESS;
}

SQLRETURN GetData(Statement &stmt, SQLUSMALLINT column, SQLSMALLINT cType, SQLPOINTER target,
                  SQLLEN length, SQLLEN *indicator) {
    StoredResult &result = ResultOf(stmt);
    if (stmt.position.place != Place::OnRowset) {
        throw OdbcError("24000", "the cursor is not on a row");
    }
    if (column > stmt.Columns().size()) {
        throw OdbcError("07009", "there is no column " + std::to_string(column));
    }
    const uint64_t row = stmt.position.current;
    const unsigned char *record = result.Record(row);
    if (record == nullptr) {
        throw OdbcError("HY109", "the row is no longer held by a forward-only cursor");
    }
    const SQLSMALLINT type = CTypeFor(stmt, column, cType);
    const Buffer out{type, target, length, indicator};
    if (column == 0) {
        const Conversion done = PutBookmark(stmt, row, out);
        if (done.code == SQL_ERROR) {
            throw OdbcError(done.state, "bookmarks are off for this statement");
        }
        return SQL_SUCCESS;
    }
    if (column != stmt.dataColumn) {
        stmt.dataColumn = column;
        stmt.dataOffset = 0;
    }
    const hostside::FieldView field = result.layout().Field(record, column - 1U);
    const bool pieces = Piecewise(type) && field.storage != hostside::Storage::Null;
    if (stmt.dataOffset == UINT64_MAX || (!pieces && stmt.dataOffset > 0)) {
        return SQL_NO_DATA; // the whole value was given already
    }
    const Conversion done =
        PutField(result, record, row, column - 1U, ColumnOf(stmt, column), out, stmt.dataOffset);
    if (done.code == SQL_NO_DATA) {
        return SQL_NO_DATA;
    }
    if (done.code == SQL_ERROR) {
        throw OdbcError(done.state, "column " + std::to_string(column) + " cannot be converted");
    }
    const bool cut = std::strcmp(done.state, "01004") == 0;
    if (done.code == SQL_SUCCESS_WITH_INFO) {
        stmt.diag.Add(done.state, cut ? "data truncated: call again for the rest"
                                      : "the value was converted with a loss");
    }
    if (!cut) {
        stmt.dataOffset = UINT64_MAX; // given whole: a later call has no more data
    }
    return done.code;
}

} // namespace odbc
