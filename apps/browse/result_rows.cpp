// result_rows.cpp - reading the loaded rows' values.
#include "result_rows.h"

#include <algorithm>

#include <string>
#include <utility>

#include "errors.h"
#include "vector_index.h"

namespace browse {

namespace {

// Reads rows back out of the row cache and makes values of their fields. A row's record is found
// through reader_, whose index Sync brings up to date, and layout_ then decodes one column of it.
// BinaryOf gives the value as stored, ValueOf also prints the fixed binary forms as text, and
// HeadOf and SliceOf read just a part of a long value. Long values read whole stay in wholes_ and
// prints stay in prints_, so asking again finds them. What cannot be read ends in a thrown
// RunFailed; the row number handed along serves its message.
[[noreturn]] void Unreadable(uint32_t row, const char *what) {
    throw hostside::RunFailed("row " + std::to_string(row) + " " + what);
}

} // namespace

ResultRows::ResultRows(const RowCache &cache, const hostside::SlotLayout &layout,
                       const hostside::LongValueStore &longs)
    : layout_(layout), longs_(longs), longReader_(longs) {
    // The reader starts with no index array; Sync supplies one when rows are first looked up.
    RowReaderInit(&reader_, &cache, nullptr, 0);
}

// Grows the index's array (a vector) to what the chain needs now.
void ResultRows::Sync() {
    // The first test keeps repeated reads cheap: the index is touched just when rows were stored
    // since it last covered them. Get calls this itself, Run and RunBack do not.
    if (reader_.covered < count() && !hostside::IndexWhole(reader_, blocks_)) {
        throw hostside::RunFailed("no memory for the reader's index of " +
                                  std::to_string(RowReaderIndexAll(&reader_)) + " chunks");
    }
}

// A null from the reader becomes an exception here, so callers can use the pointer without testing
// it.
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
    return ValueOf(record, column, row);
}

hostside::Value ResultRows::ValueOf(const unsigned char *record, size_t column, uint32_t number) {
    const hostside::Value value = BinaryOf(record, column, number);
    // `record + column` is a key for prints_ and is not read through.
    return value.form == hostside::Form::None ? value : Printed(value, record + column, number);
}

hostside::Value ResultRows::BinaryOf(const unsigned char *record, size_t column, uint32_t number) {
    const hostside::FieldView field = layout_.Field(record, column);
    // This relies on Blob being the highest storage a field may have; a new kind placed after it
    // would be refused here.
    if (field.storage > hostside::Storage::Blob) {
        Unreadable(number, "has a record not of the result's layout");
    }
    hostside::Value value;
    value.storage = field.storage;
    value.form = field.form;
    value.integer = field.integer;
    value.real = field.real;
    value.size = field.length;
    // A short value points into the record itself, a long one into the buffer that Whole keeps.
    value.bytes = field.inlineWhole() ? field.head : Whole(field, number);
    return value;
}

// A form's print, made once; `key` (a record's address plus the column,
// one per field as a field takes more than a byte) finds it again.
hostside::Value ResultRows::Printed(const hostside::Value &form, const unsigned char *key,
                                    uint32_t number) {
    auto found = prints_.find(key);
    if (found == prints_.end()) {
        std::string text;
        // A failed print throws before anything is put in prints_, so no half-made text is found
        // later.
        if (!hostside::PrintForm(form, text)) {
            Unreadable(number, "has a value not of its kind's binary form");
        }
        found = prints_.emplace(key, std::move(text)).first;
    }
    hostside::Value value;
    value.storage = hostside::Storage::Text;
    // The value borrows the string held in prints_, and is good for as long as that entry is.
    value.bytes = reinterpret_cast<const unsigned char *>(found->second.data());
    value.size = static_cast<uint32_t>(found->second.size());
    return value;
}

// A long value's bytes in one buffer, read once.
hostside::Value ResultRows::HeadOf(const unsigned char *record, size_t column, uint32_t number,
                                   uint32_t most, std::vector<unsigned char> &scratch, bool &cut) {
    const hostside::FieldView field = layout_.Field(record, column);
    cut = false;
    // Such a value comes back in full, even when longer than `most`, with `cut` false. A long
    // value of 1,000 bytes asked for with `most` 80 gives 80 bytes and `cut` true.
    if (field.inlineWhole() || field.form != hostside::Form::None) {
        return ValueOf(record, column, number); // in the record, or a fixed form printed
    }
    uint32_t total = 0;
    const hostside::Value value = SliceOf(record, column, number, 0, most, scratch, total);
    cut = value.size < total;
    return value;
}

hostside::Value ResultRows::SliceOf(const unsigned char *record, size_t column, uint32_t number,
                                    uint32_t from, uint32_t most,
                                    std::vector<unsigned char> &scratch, uint32_t &total) {
    const hostside::FieldView field = layout_.Field(record, column);
    hostside::Value value;
    if (field.inlineWhole() || field.form != hostside::Form::None) {
        if (field.storage > hostside::Storage::Blob) {
            Unreadable(number, "has a record not of the result's layout");
        }
        if (field.form == hostside::Form::None) { // the slot's bytes, in place
            value.storage = field.storage;
            value.bytes = field.head;
            value.size = field.length;
        } else {
            value = ValueOf(record, column, number); // a fixed form, printed
        }
        total = value.size;
        // With a total of 10, a `from` of 12 becomes 10 and the slice is empty; unclamped, `total
        // - from` would wrap round to a huge size.
        from = std::min(from, total);
        value.bytes = value.bytes == nullptr ? nullptr : value.bytes + from;
        value.size = std::min(most, total - from);
        return value;
    }
    total = field.length;
    from = std::min(from, total);
    const uint32_t bytes = std::min(most, total - from);
    // The slice lives in the caller's `scratch`, so the next long slice read into the same buffer
    // overwrites it.
    scratch.resize(bytes);
    if (!hostside::SlotLayout::Read(field, from, bytes, longReader_, scratch.data())) {
        Unreadable(number, "has a long value not in the store");
    }
    value.storage = field.storage;
    value.bytes = scratch.data();
    value.size = bytes;
    return value;
}

const unsigned char *ResultRows::Whole(const hostside::FieldView &field, uint32_t number) {
    std::unique_ptr<unsigned char[]> &whole = wholes_[field.restRow];
    if (!whole) {
        // The bytes are read into a local buffer and moved into wholes_ once the read has
        // succeeded. On failure the empty entry made by the lookup above is erased.
        auto bytes = std::make_unique<unsigned char[]>(field.length);
        if (!hostside::SlotLayout::Read(field, 0, field.length, longReader_, bytes.get())) {
            wholes_.erase(field.restRow);
            Unreadable(number, "has a long value not in the store");
        }
        whole = std::move(bytes);
    }
    return whole.get();
}

} // namespace browse
