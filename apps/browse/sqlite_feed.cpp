// sqlite_feed.cpp - SQLite stepped a batch at a time.
#include "sqlite_feed.h"

#include <utility>
#include <vector>

namespace browse {

namespace {

// One run of the query, stepped by the load: its first batch sizes the
// slots (with the columns' declared types), the rest is stepped a slice at
// a time.  Nothing reads the result before that run.
class SqliteFeed : public Feed {
public:
    explicit SqliteFeed(std::unique_ptr<hostside::ResultSource> source)
        : source_(std::move(source)) {
        source_->Restart();
    }

    size_t columns() const override {
        return source_->columns();
    }
    std::vector<hostside::ColumnShape> Shapes() const override {
        return source_->Shapes();
    }
    hostside::Arrival NextRow(std::vector<hostside::Value> &row) override {
        return source_->Next(row) ? hostside::Arrival::Row : hostside::Arrival::End;
    }
    // After the first batch: the source packs each row where it reads its
    // columns, with no row of values built, as the example host's load does.
    hostside::Arrival PackRows(hostside::RowPacker &packer, uint32_t most,
                               std::vector<hostside::Value> &scratch) override {
        return source_->PackRows(packer, most, scratch) ? hostside::Arrival::Row
                                                        : hostside::Arrival::End;
    }

    std::string ColumnName(size_t column) const override {
        return source_->ColumnName(column);
    }
    std::string ColumnType(size_t column) const override {
        return source_->ColumnType(column);
    }
    std::string Describe() const override {
        return source_->Describe();
    }
    ShowKind ColumnShow(size_t /*column*/) const override {
        return ShowKind::SqliteValue; // a SQLite column may hold values of any class
    }

private:
    std::unique_ptr<hostside::ResultSource> source_;
};

} // namespace

std::unique_ptr<Feed> MakeSqliteFeed(std::unique_ptr<hostside::ResultSource> source) {
    return std::make_unique<SqliteFeed>(std::move(source));
}

} // namespace browse
