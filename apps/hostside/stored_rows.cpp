// stored_rows.cpp - reading the stored rows' records and values.
#include "stored_rows.h"

#include <algorithm>
#include <string>
#include <utility>

#include "errors.h"
#include "printed_forms.h"
#include "vector_index.h"

namespace hostside {

namespace {

[[noreturn]] void Unreadable(uint32_t row, const char *what) {
    throw RunFailed("row " + std::to_string(row) + " " + what);
}

} // namespace

StoredRows::StoredRows(const RowCache &cache, const SlotLayout &layout, const LongValueStore &longs)
    : layout_(layout), longReader_(longs) {
    RowReaderInit(&reader_, &cache, nullptr, 0);
}

// Grows the index's array (a vector) to what the chain needs now: the one
// place a reader of stored rows is refused its index.
void StoredRows::Sync() {
    if (reader_.covered < count() && !IndexWhole(reader_, blocks_)) {
        throw RunFailed("no memory for the reader's index of " +
                        std::to_string(RowReaderIndexAll(&reader_)) + " chunks");
    }
}

const unsigned char *StoredRows::Record(uint32_t n) {
    const unsigned char *record = RowReaderRow(&reader_, n);
    if (record == nullptr) {
        Sync(); // the chain grew past the index
        record = RowReaderRow(&reader_, n);
    }
    if (record == nullptr) {
        Unreadable(n, "is not stored");
    }
    return record;
}

const unsigned char *StoredRows::Run(uint32_t n, uint32_t &run) {
    const unsigned char *at = RowReaderRun(&reader_, n, &run);
    if (at == nullptr) {
        Unreadable(n, "is not stored");
    }
    return at;
}

const unsigned char *StoredRows::RunBack(uint32_t n, uint32_t &run) {
    const unsigned char *at = RowReaderRunBack(&reader_, n, &run);
    if (at == nullptr) {
        Unreadable(n, "is not stored");
    }
    return at;
}

Value StoredRows::Get(uint32_t n, size_t column) {
    return ValueOf(Record(n), column, n);
}

Value StoredRows::ValueOf(const unsigned char *record, size_t column, uint32_t number) {
    const FieldView field = layout_.Field(record, column);
    if (field.storage > Storage::Blob) {
        Unreadable(number, "has a record not of the result's layout");
    }
    Value value;
    value.storage = field.storage;
    value.form = field.form;
    value.integer = field.integer;
    value.real = field.real;
    value.size = field.length;
    value.bytes = field.inlineWhole() ? field.head : Whole(field, number);
    return value.form == Form::None ? value : Printed(value, record + column, number);
}

// A form's print, made once; `key` (a record's address plus the column,
// one per field as a field takes more than a byte) finds it again.
Value StoredRows::Printed(const Value &form, const unsigned char *key, uint32_t number) {
    auto found = prints_.find(key);
    if (found == prints_.end()) {
        std::string text;
        if (!PrintForm(form, text)) {
            Unreadable(number, "has a value not of its kind's binary form");
        }
        found = prints_.emplace(key, std::move(text)).first;
    }
    Value value;
    value.storage = Storage::Text;
    value.bytes = reinterpret_cast<const unsigned char *>(found->second.data());
    value.size = static_cast<uint32_t>(found->second.size());
    return value;
}

Value StoredRows::HeadOf(const unsigned char *record, size_t column, uint32_t number, uint32_t most,
                         std::vector<unsigned char> &scratch, bool &cut) {
    const FieldView field = layout_.Field(record, column);
    cut = false;
    if (field.inlineWhole() || field.form != Form::None) {
        return ValueOf(record, column, number); // in the record, or a fixed form printed
    }
    const uint32_t bytes = std::min(field.length, most);
    scratch.resize(bytes);
    if (!ReadBytes(field, 0, bytes, scratch.data())) {
        Unreadable(number, "has a long value not in the store");
    }
    Value value;
    value.storage = field.storage;
    value.bytes = scratch.data();
    value.size = bytes;
    cut = bytes < field.length;
    return value;
}

// A long value's bytes in one buffer, read once.
const unsigned char *StoredRows::Whole(const FieldView &field, uint32_t number) {
    std::unique_ptr<unsigned char[]> &whole = wholes_[field.restRow];
    if (!whole) {
        auto bytes = std::make_unique<unsigned char[]>(field.length);
        if (!ReadBytes(field, 0, field.length, bytes.get())) {
            wholes_.erase(field.restRow);
            Unreadable(number, "has a long value not in the store");
        }
        whole = std::move(bytes);
    }
    return whole.get();
}

} // namespace hostside
