// catalog_result.cpp - the catalog functions (SQLTables and the rest) as
// result sets.  The catalog module's query (catalog.h) runs as any query
// with parameters, every name and pattern among them; its rows pass
// through CatalogRows on their way into the cache, which gives each of
// ODBC's columns the type the function defines, fills the columns that
// follow from a column's type by describing that type as a result column
// is described, and drops the type's own keys that trail the row.  The
// result is then stored and read like any other.
#include <cstdlib>

#include "catalog.h"
#include "driver.h"

namespace odbc {
namespace {

bool IsText(SQLSMALLINT sqlType) {
    return sqlType == SQL_WVARCHAR || sqlType == SQL_WCHAR || sqlType == SQL_WLONGVARCHAR;
}

// A value of `raw` as an integer column holds it: a number as it is, a
// text read as a decimal number (a source may print one).
hostside::Value AsInteger(const hostside::Value &raw) {
    hostside::Value value;
    switch (raw.storage) {
    case hostside::Storage::Integer:
        return raw;
    case hostside::Storage::Real:
        value.storage = hostside::Storage::Integer;
        value.integer = static_cast<int64_t>(raw.real);
        return value;
    case hostside::Storage::Text: {
        const std::string text(reinterpret_cast<const char *>(raw.bytes), raw.size);
        value.storage = hostside::Storage::Integer;
        value.integer = std::strtoll(text.c_str(), nullptr, 10);
        return value;
    }
    default:
        return value; // NULL
    }
}

hostside::Value TextValue(const std::string &kept) {
    hostside::Value value;
    value.storage = hostside::Storage::Text;
    value.bytes = reinterpret_cast<const unsigned char *>(kept.data());
    value.size = static_cast<uint32_t>(kept.size());
    return value;
}

template <typename T> hostside::Value IntegerValue(const std::optional<T> &number) {
    hostside::Value value;
    if (number) {
        value.storage = hostside::Storage::Integer;
        value.integer = *number;
    }
    return value;
}

// The rows of a catalog query, as the function's result set.  It owns the
// prepared query, which its source rows read from: they go first.
class CatalogRows : public hostside::RowStream {
public:
    CatalogRows(Source source, CatalogFunction function, std::unique_ptr<PreparedSql> prepared,
                std::unique_ptr<hostside::RowStream> rows, std::vector<ColumnInfo> columns)
        : source_(source), slots_(TypeSlotsOf(function)), prepared_(std::move(prepared)),
          rows_(std::move(rows)), columns_(std::move(columns)), kept_(columns_.size()) {}

    std::vector<hostside::ColumnShape> Shapes() const override {
        std::vector<hostside::ColumnShape> shapes;
        for (const ColumnInfo &column : columns_) {
            shapes.push_back(column.shape);
        }
        return shapes;
    }

    hostside::Arrival NextRow(std::vector<hostside::Value> &row) override {
        const hostside::Arrival arrival = rows_->NextRow(raw_);
        if (arrival != hostside::Arrival::Row) {
            return arrival;
        }
        row.clear();
        for (size_t c = 0; c < columns_.size(); ++c) {
            row.push_back(Converted(c, c < raw_.size() ? raw_[c] : hostside::Value()));
        }
        if (slots_.dataType >= 0) {
            FillTypeColumns(row, TypeColumnsFor(TrailingType()));
        }
        return hostside::Arrival::Row;
    }

private:
    // Column c's value in the column's own kind; a number in a text column
    // is printed (SQLite's NULL AS x columns hold what the query put there).
    hostside::Value Converted(size_t c, const hostside::Value &raw) {
        if (!IsText(columns_[c].type.sqlType)) {
            return AsInteger(raw);
        }
        if (raw.storage == hostside::Storage::Integer) {
            kept_[c] = std::to_string(raw.integer);
            return TextValue(kept_[c]);
        }
        return raw;
    }

    // The type the row's trailing keys describe: PostgreSQL's OID, modifier
    // and name; SQLite's declared type.
    ColumnType TrailingType() {
        const size_t at = columns_.size();
        auto text = [this](size_t c) {
            const hostside::Value &v = raw_[c];
            return v.storage == hostside::Storage::Text
                       ? std::string(reinterpret_cast<const char *>(v.bytes), v.size)
                       : std::string();
        };
        if (source_ == Source::Sqlite) {
            return SqliteColumnType(raw_.size() > at ? text(at) : "");
        }
        if (raw_.size() < at + 3) {
            return PgColumnType(0, -1);
        }
        return PgColumnType(static_cast<uint32_t>(AsInteger(raw_[at]).integer),
                            static_cast<int32_t>(AsInteger(raw_[at + 1]).integer), text(at + 2));
    }

    void FillTypeColumns(std::vector<hostside::Value> &row, const TypeColumnValues &type) {
        auto put = [&row](int slot, const hostside::Value &value) {
            if (slot >= 0) {
                row[static_cast<size_t>(slot)] = value;
            }
        };
        put(slots_.dataType, IntegerValue(std::optional<SQLSMALLINT>(type.dataType)));
        kept_[static_cast<size_t>(slots_.typeName)] = type.typeName;
        put(slots_.typeName, TextValue(kept_[static_cast<size_t>(slots_.typeName)]));
        put(slots_.columnSize, IntegerValue(type.columnSize));
        put(slots_.bufferLength, IntegerValue(type.bufferLength));
        put(slots_.decimalDigits, IntegerValue(type.decimalDigits));
        put(slots_.radix, IntegerValue(type.radix));
        put(slots_.sqlDataType, IntegerValue(std::optional<SQLSMALLINT>(type.sqlDataType)));
        put(slots_.datetimeSub, IntegerValue(type.datetimeSub));
        put(slots_.charOctetLength, IntegerValue(type.charOctetLength));
    }

    Source source_;
    TypeSlots slots_;
    std::unique_ptr<PreparedSql> prepared_;
    std::unique_ptr<hostside::RowStream> rows_; // reads prepared_'s statement
    std::vector<ColumnInfo> columns_;
    std::vector<hostside::Value> raw_;
    std::vector<std::string> kept_; // texts made for the current row, one a column
};

// A catalog row's names are described as 128 characters, past the
// sources' own limits (PostgreSQL's 63 bytes); remarks, defaults and
// filters as 254, ODBC's customary size for them.  Neither bounds what is
// stored.
ColumnInfo CatalogColumnInfo(const CatalogColumn &column) {
    const std::string name = column.name;
    const bool free = name == "REMARKS" || name == "COLUMN_DEF" || name == "FILTER_CONDITION";
    ColumnInfo info = MadeColumn(name, column.sqlType, free ? 254 : 128);
    info.nullable = column.nullable ? SQL_NULLABLE : SQL_NO_NULLS;
    return info;
}

} // namespace

SQLRETURN CatalogResult(Statement &stmt, const CatalogRequest &asked) {
    Session &session = OpenSession(stmt.conn);
    CatalogRequest request = asked;
    request.metadataId = stmt.metadataId;
    const Source source = SourceOf(stmt.conn);
    const CatalogPlan plan = PlanCatalog(source, request);
    if (plan.sqlState != nullptr) {
        throw OdbcError(plan.sqlState, "the catalog function's arguments are not valid");
    }
    FinishLoading(stmt.conn);
    stmt.Close();
    stmt.prepared.reset();
    stmt.executed = false;

    std::unique_ptr<PreparedSql> prepared = session.Prepare(plan.query.sql);
    std::vector<SendValue> params;
    for (const std::string &param : plan.query.params) {
        SendValue value;
        value.kind = SendValue::Kind::Text;
        value.bytes = param;
        params.push_back(std::move(value));
    }
    Outcome outcome = prepared->Run(params, stmt.queryTimeout);
    std::vector<ColumnInfo> columns;
    const CatalogColumns defined = CatalogColumnsOf(request.function);
    for (size_t c = 0; c < defined.count; ++c) {
        columns.push_back(CatalogColumnInfo(defined.columns[c]));
    }
    auto rows = std::make_unique<CatalogRows>(source, request.function, std::move(prepared),
                                              std::move(outcome.rows), columns);
    StoreResult(stmt, std::move(rows), std::move(columns));
    return SQL_SUCCESS;
}

} // namespace odbc
