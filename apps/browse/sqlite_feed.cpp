// sqlite_feed.cpp - SQLite stepped a batch at a time.
#include "sqlite_feed.h"

#include <utility>
#include <vector>

namespace browse {

namespace {

// One run of the query: its first batch read when the feed is made, to
// size the slots (with the columns' declared types), and then the rest
// stepped a slice at a time.  Nothing reads the result before that run.
class SqliteFeed : public Feed {
public:
    SqliteFeed(std::unique_ptr<hostside::ResultSource> source, uint32_t batchRows)
        : source_(std::move(source)) {
        source_->Restart();
        Open(batchRows, source_->Shapes());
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
    Arrival NextRow(std::vector<hostside::Value> &row) override {
        return source_->Next(row) ? Arrival::Row : Arrival::End;
    }

    std::unique_ptr<hostside::ResultSource> source_;
};

} // namespace

std::unique_ptr<Feed> MakeSqliteFeed(std::unique_ptr<hostside::ResultSource> source,
                                     uint32_t batchRows) {
    return std::make_unique<SqliteFeed>(std::move(source), batchRows);
}

} // namespace browse
