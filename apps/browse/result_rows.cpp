// result_rows.cpp - reading the loaded rows' values.
#include "result_rows.h"

#include <string>

#include "errors.h"
#include "vector_index.h"

namespace browse {

namespace {

[[noreturn]] void Unreadable(uint32_t row, const char *what) {
    throw hostside::RunFailed("row " + std::to_string(row) + " " + what);
}

} // namespace

ResultRows::ResultRows(const RowCache &cache, const hostside::RowLayout &layout) : layout_(layout) {
    RowReaderInit(&reader_, &cache, nullptr, 0);
}

// Grows the index's array (a vector) to what the chain needs now.
void ResultRows::Sync() {
    if (reader_.covered < count() && !hostside::IndexWhole(reader_, blocks_)) {
        throw hostside::RunFailed("no memory for the reader's index of " +
                                  std::to_string(RowReaderIndexAll(&reader_)) + " chunks");
    }
}

const unsigned char *ResultRows::Run(uint32_t n, uint32_t &run) {
    const unsigned char *at = RowReaderRun(&reader_, n, &run);
    if (at == nullptr) {
        Unreadable(n, "is not stored");
    }
    return at;
}

const unsigned char *ResultRows::RunBack(uint32_t n, uint32_t &run) {
    const unsigned char *at = RowReaderRunBack(&reader_, n, &run);
    if (at == nullptr) {
        Unreadable(n, "is not stored");
    }
    return at;
}

hostside::Value ResultRows::Get(uint32_t row, size_t column) {
    Sync();
    const unsigned char *record = RowReaderRow(&reader_, row);
    if (record == nullptr) {
        Unreadable(row, "is not stored");
    }
    return Row(layout_, record, row)[column];
}

hostside::Value ResultRows::Row::operator[](size_t column) const {
    hostside::Value value;
    if (!layout_.UnpackField(record_, column, value)) {
        Unreadable(number_, "has a record not of the result's layout");
    }
    return value;
}

} // namespace browse
