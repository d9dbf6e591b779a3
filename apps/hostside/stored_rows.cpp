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
    : layout_(layout), longs_(longs), longReader_(longs) {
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
    const Value value = BinaryOf(record, column, number);
    return value.form == Form::None ? value : Printed(value, record + column, number);
}

Value StoredRows::BinaryOf(const unsigned char *record, size_t column, uint32_t number) {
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
    return value;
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
    uint32_t total = 0;
    const Value value = SliceOf(record, column, number, 0, most, scratch, total);
    cut = value.size < total;
    return value;
}

Value StoredRows::SliceOf(const unsigned char *record, size_t column, uint32_t number,
                          uint32_t from, uint32_t most, std::vector<unsigned char> &scratch,
                          uint32_t &total) {
    const FieldView field = layout_.Field(record, column);
    Value value;
    if (field.inlineWhole() || field.form != Form::None) {
        if (field.storage > Storage::Blob) {
            Unreadable(number, "has a record not of the result's layout");
        }
        if (field.form == Form::None) { // the slot's bytes, in place
            value.storage = field.storage;
            value.bytes = field.head;
            value.size = field.length;
        } else {
            value = ValueOf(record, column, number); // a fixed form, printed
        }
        total = value.size;
        from = std::min(from, total);
        value.bytes = value.bytes == nullptr ? nullptr : value.bytes + from;
        value.size = std::min(most, total - from);
        return value;
    }
    total = field.length;
    from = std::min(from, total);
    const uint32_t bytes = std::min(most, total - from);
    scratch.resize(bytes);
    if (!ReadBytes(field, from, bytes, scratch.data())) {
        Unreadable(number, "has a long value not in the store");
    }
    value.storage = field.storage;
    value.bytes = scratch.data();
    value.size = bytes;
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
