// type_info.cpp - SQLGetTypeInfo: the source's types (info.h) as a result
// set, stored in the cache and read like any other.
#include <deque>

#include "driver.h"
#include "info.h"

namespace odbc {
namespace {

// Rows made in the driver, handed to the load as a source's would be.
class MadeRows : public hostside::RowStream {
public:
    explicit MadeRows(std::vector<hostside::ColumnShape> shapes) : shapes_(std::move(shapes)) {}
    std::vector<hostside::ColumnShape> Shapes() const override {
        return shapes_;
    }
    // Hands out each row once, in the order added; there is no way back to the start. The copied
    // values still point into texts_, so a row's texts are valid only while this object lives.
    hostside::Arrival NextRow(std::vector<hostside::Value> &row) override {
        if (next_ == rows_.size()) {
            return hostside::Arrival::End;
        }
        row = rows_[next_++];
        return hostside::Arrival::Row;
    }

    // Values of a row being made; texts are kept here, so they live as
    // long as the rows.
    void Text(std::vector<hostside::Value> &row, const std::optional<std::string> &text) {
        // A value left as constructed is a null, which is how a missing text reaches the result.
        hostside::Value value;
        if (text) {
            // The value borrows the kept copy's bytes. A short string may hold its characters
            // inside the string object itself, so a container that moved its elements would leave
            // earlier values pointing at nothing.
            const std::string &kept = texts_.emplace_back(*text);
            value.storage = hostside::Storage::Text;
            value.bytes = reinterpret_cast<const unsigned char *>(kept.data());
            value.size = static_cast<uint32_t>(kept.size());
        }
        row.push_back(value);
    }
    // Static, unlike Text, because an integer is stored in the value itself and needs nothing
    // kept.
    template <typename T>
    static void Number(std::vector<hostside::Value> &row, const std::optional<T> &n) {
        hostside::Value value;
        if (n) {
            value.storage = hostside::Storage::Integer;
            value.integer = *n;
        }
        row.push_back(value);
    }
    void Add(std::vector<hostside::Value> row) {
        rows_.push_back(std::move(row));
    }

private:
    std::vector<hostside::ColumnShape> shapes_;
    std::vector<std::vector<hostside::Value>> rows_;
    std::deque<std::string> texts_; // a deque's elements never move
    size_t next_ = 0;
};

// The columns' types, in TypeInfoColumns' order.
constexpr SQLSMALLINT kColumnTypes[] = {SQL_WVARCHAR, SQL_SMALLINT, SQL_INTEGER,  SQL_WVARCHAR,
                                        SQL_WVARCHAR, SQL_WVARCHAR, SQL_SMALLINT, SQL_SMALLINT,
                                        SQL_SMALLINT, SQL_SMALLINT, SQL_SMALLINT, SQL_SMALLINT,
                                        SQL_WVARCHAR, SQL_SMALLINT, SQL_SMALLINT, SQL_SMALLINT,
                                        SQL_SMALLINT, SQL_INTEGER,  SQL_SMALLINT};

// The order of these calls is the order of the result's columns and must match TypeInfoColumns and
// kColumnTypes entry for entry; a field added here needs its place in both.
void AddRow(MadeRows &rows, const TypeInfoRow &type) {
    std::vector<hostside::Value> row;
    rows.Text(row, type.typeName);
    // The type is spelled out where the field is a plain value, since T cannot be deduced through
    // the conversion to optional; fields that are already optional need no help and may be null.
    MadeRows::Number<SQLSMALLINT>(row, type.dataType);
    MadeRows::Number(row, type.columnSize);
    rows.Text(row, type.literalPrefix);
    rows.Text(row, type.literalSuffix);
    rows.Text(row, type.createParams);
    MadeRows::Number<SQLSMALLINT>(row, type.nullable);
    MadeRows::Number<SQLSMALLINT>(row, type.caseSensitive);
    MadeRows::Number<SQLSMALLINT>(row, type.searchable);
    MadeRows::Number(row, type.unsignedAttribute);
    MadeRows::Number<SQLSMALLINT>(row, type.fixedPrecScale);
    MadeRows::Number(row, type.autoUniqueValue);
    rows.Text(row, type.localTypeName);
    MadeRows::Number(row, type.minimumScale);
    MadeRows::Number(row, type.maximumScale);
    MadeRows::Number<SQLSMALLINT>(row, type.sqlDataType);
    MadeRows::Number(row, type.sqlDatetimeSub);
    MadeRows::Number(row, type.numPrecRadix);
    MadeRows::Number(row, type.intervalPrecision);
    rows.Add(std::move(row));
}

} // namespace

SQLRETURN TypeInfo(Statement &stmt, SQLSMALLINT dataType) {
    OpenSession(stmt.conn);
    FinishLoading(stmt.conn);
    // The statement's earlier result and prepared text are dropped before the new result is
    // stored, so neither outlives the call.
    stmt.Close();
    stmt.prepared.reset();
    const std::vector<std::string> &names = TypeInfoColumns();
    std::vector<ColumnInfo> columns;
    std::vector<hostside::ColumnShape> shapes;
    for (size_t c = 0; c < names.size(); ++c) {
        // Indexes kColumnTypes by the position of the name, so there must be a type for every
        // name. The 128 affects the text columns only; MadeColumn ignores it for integers.
        columns.push_back(MadeColumn(names[c], kColumnTypes[c], 128));
        shapes.push_back(columns.back().shape);
    }
    auto rows = std::make_unique<MadeRows>(shapes);
    for (const TypeInfoRow &type : TypeInfoRows(SourceOf(stmt.conn), dataType)) {
        AddRow(*rows, type);
    }
    // Ownership of the rows passes to StoreResult, and with it the texts they borrow.
    StoreResult(stmt, std::move(rows), columns);
    // ODBC's value for a row count that is not available.
    stmt.rowCount = -1;
    return SQL_SUCCESS;
}

// Describes a column the driver makes up itself by way of PgColumnType, whatever the source, so
// made results are sized by the same rules as real ones. The two integer types keep their kind,
// and any other type is treated as text.
ColumnInfo MadeColumn(const std::string &name, SQLSMALLINT sqlType, SQLULEN chars) {
    ColumnInfo column;
    column.name = name;
    column.nullable = SQL_NULLABLE;
    // PgColumnType expects a character length with 4 added, so 128 is passed as 132. Zero means no
    // limit and becomes -1, which turns a varchar into a long text type.
    const auto typmod = chars == 0 ? -1 : static_cast<int32_t>(chars + 4);
    switch (sqlType) {
    case SQL_SMALLINT:
    case SQL_INTEGER:
        column.type = PgColumnType(sqlType == SQL_SMALLINT ? pgoid::kInt2 : pgoid::kInt4, -1);
        column.shape.kind = hostside::ColumnKind::Integer;
        break;
    default:
        column.type = PgColumnType(sqlType == SQL_WCHAR ? pgoid::kBpchar : pgoid::kVarchar, typmod);
        column.shape.kind = hostside::ColumnKind::Text;
        break;
    }
    return column;
}

} // namespace odbc
