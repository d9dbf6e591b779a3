// sqlite_feed.cpp - SQLite stepped a batch at a time.
#include "sqlite_feed.h"

#include <utility>
#include <vector>

#include "format.h"

namespace browse {

std::string NotFitting(uint64_t row, size_t column) {
    return "row " + hostside::Thousands(row) + " does not fit the measured widths (column " +
           std::to_string(column) + "): the query is not repeatable";
}

namespace {

// The widths come from a pass over the whole query before the first row is
// stored (the source's Widths): SQLite's columns have no declared bound
// (any column may hold a text of any length), so only the values can say.
// The pass runs in process, like an aggregate such as max(length(...)) over
// the query would, and counts exactly what Pack will be given; its time is
// part of the time to the first screen.
class SqliteFeed : public Feed {
public:
    explicit SqliteFeed(std::unique_ptr<hostside::ResultSource> source)
        : source_(std::move(source)), layout_(Lay(*source_)) {}

    const hostside::RowLayout &layout() const override {
        return layout_;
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

    ReadResult Read(unsigned char *records, uint32_t most) override {
        ReadResult result;
        const auto size = static_cast<size_t>(layout_.recordSize());
        try {
            while (result.rows < most) {
                if (!source_->Next(values_)) {
                    result.done = true;
                    break;
                }
                const size_t column = layout_.Pack(values_, records + result.rows * size);
                if (column != 0) {
                    result.done = true;
                    result.error = NotFitting(read_ + result.rows + 1, column);
                    break;
                }
                ++result.rows;
            }
        } catch (const hostside::DatabaseError &e) {
            result.done = true;
            result.error = e.what();
        }
        read_ += result.rows;
        return result;
    }

private:
    static hostside::RowLayout Lay(hostside::ResultSource &source) {
        int runs = 0;
        return hostside::LayOut(source, runs);
    }

    std::unique_ptr<hostside::ResultSource> source_;
    hostside::RowLayout layout_;
    std::vector<hostside::Value> values_;
    uint64_t read_ = 0;
};

} // namespace

std::unique_ptr<Feed> MakeSqliteFeed(std::unique_ptr<hostside::ResultSource> source) {
    return std::make_unique<SqliteFeed>(std::move(source));
}

} // namespace browse
