// stored_rows.cpp - reading the stored rows' records and values.
#include "stored_rows.h"

#include <algorithm>
#include <new>
#include <string>
#include <utility>

#include "errors.h"
#include "printed_forms.h"
#include "vector_index.h"

namespace hostside {

namespace {

// Ends the run with a RunFailed that names the row. Being noreturn, it lets callers use a pointer
// or value right after their check.
[[noreturn]] void Unreadable(uint32_t row, const char *what) {
    throw RunFailed("row " + std::to_string(row) + " " + what);
}

} // namespace

// Each column gets its own buffer for whole values and for prints, so reading one column leaves
// another column's bytes in place. The reader starts with no index array.
StoredRows::StoredRows(const RowCache &cache, const SlotLayout &layout, const LongValueStore &longs)
    : layout_(layout), longs_(longs), longReader_(longs), wholes_(layout.columns()),
      prints_(layout.columns()) {
    RowReaderInit(&reader_, &cache, nullptr, 0);
}

void StoredRows::Forget() {
    for (std::vector<unsigned char> &whole : wholes_) {
        // Swapping with an empty temporary frees the memory, where clear() would keep the
        // capacity. Values handed out earlier that point into these buffers are dangling
        // afterwards.
        std::vector<unsigned char>().swap(whole);
    }
    for (std::string &print : prints_) {
        std::string().swap(print);
    }
    std::vector<unsigned char>().swap(scratch_);
    held_.Hold(0, std::string());
}

void StoredRows::ClaimFrom(MemoryBudget &budget) {
    HeldBytes held(&budget);
    // The new holder takes on the current total before it replaces held_, so if the budget refuses
    // by throwing, held_ is unchanged.
    held.Hold(held_.bytes(), "the values read whole");
    held_ = std::move(held);
}

// Grows the index's array (a vector) to what the chain needs now: the one
// place a reader of stored rows is refused its index.
void StoredRows::Sync() {
    if (reader_.covered < count() && !support::IndexWhole(reader_, blocks_)) {
        throw RunFailed("no memory for the reader's index of " +
                        std::to_string(RowReaderIndexAll(&reader_)) + " chunks");
    }
}

// Looks the row up with the index as it stands and grows the index only on a miss, so the usual
// read pays for one lookup. A second miss means that the row is not stored.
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

// Unlike Record, a miss here ends the run at once, with no Sync and second try.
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

bool StoredRows::Unpack(const unsigned char *record, std::vector<Value> &values) {
    const size_t before = scratch_.capacity();
    const bool unpacked = layout_.Unpack(record, values, longReader_, scratch_);
    // The layout sizes scratch_ itself, so its growth can only be counted afterwards.
    Held(before, scratch_.capacity());
    return unpacked;
}

Value StoredRows::Get(uint32_t n, size_t column) {
    return ValueOf(Record(n), column, n);
}

Value StoredRows::ValueOf(const unsigned char *record, size_t column, uint32_t number) {
    const Value value = BinaryOf(record, column, number);
    return value.form == Form::None ? value : Printed(value, column, number);
}

// A value whole in its slot points into the record; a longer one is copied to the column's buffer
// and lasts until that column's next long read or Forget.
Value StoredRows::BinaryOf(const unsigned char *record, size_t column, uint32_t number) {
    const FieldView field = layout_.Field(record, column);
    Value value = FieldValue(field, number);
    value.bytes = field.inlineWhole() ? field.head : Whole(field, column, number);
    return value;
}

Value StoredRows::FieldValue(const FieldView &field, uint32_t number) {
    // Blob is the highest storage class a record may hold, so anything above it is not a value of
    // this layout.
    if (field.storage > Storage::Blob) {
        Unreadable(number, "has a record not of the result's layout");
    }
    return field.AsValue();
}

// A form's print, into the column's buffer.
Value StoredRows::Printed(const Value &form, size_t column, uint32_t number) {
    std::string &text = prints_[column];
    const size_t before = text.capacity();
    // Clearing keeps the capacity, so later prints of the column reuse the allocation.
    text.clear();
    if (!PrintForm(form, text)) {
        Unreadable(number, "has a value not of its kind's binary form");
    }
    Held(before, text.capacity()); // a print is at most a numeric's digits: claimed after
    Value value;
    value.storage = Storage::Text;
    value.bytes = reinterpret_cast<const unsigned char *>(text.data());
    value.size = static_cast<uint32_t>(text.size());
    return value;
}

// Only a long value is cut to `most` bytes: 5000 bytes with `most` 100 give 100 and set `cut`. A
// value whole in its slot, or printed from a form, comes back entire even if longer than `most`.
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

// The range is clamped to the value: of 10 bytes, `from` 8 and `most` 5 give 2 bytes, and `from`
// 12 gives none. `total` is the full size, or the print's size for a fixed form.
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
    // Comparing with what is left, rather than adding `from` and `most`, cannot overflow 32 bits.
    const uint32_t bytes = std::min(most, total - from);
    // The bytes land in the caller's buffer, so the slice lasts only until that buffer is used
    // again.
    scratch.resize(bytes);
    if (!ReadBytes(field, from, bytes, scratch.data())) {
        Unreadable(number, "has a long value not in the store");
    }
    value.storage = field.storage;
    value.bytes = scratch.data();
    value.size = bytes;
    return value;
}

// A long value's bytes whole, into the column's buffer.
const unsigned char *StoredRows::Whole(const FieldView &field, size_t column, uint32_t number) {
    std::vector<unsigned char> &whole = wholes_[column];
    Fit(whole, field.length);
    if (!ReadBytes(field, 0, field.length, whole.data())) {
        Unreadable(number, "has a long value not in the store");
    }
    return whole.data();
}

// A buffer well past what it holds now is cut back, so that one huge value
// read once (a search passing it) is not kept until the program ends.
void StoredRows::Fit(std::vector<unsigned char> &buffer, uint32_t bytes) {
    constexpr size_t kKeptAnyway = size_t{1} << 20;
    const size_t before = buffer.capacity();
    if (bytes > before) {
        // Only the growth is claimed, since the present capacity is counted already.
        held_.Grow(bytes - before, "a long value read whole"); // before it is allocated
        try {
            buffer.reserve(bytes);
        } catch (const std::bad_alloc &) {
            // The allocation failed, so the growth just claimed is taken off again.
            held_.Hold(held_.bytes() - (bytes - before), std::string());
            throw;
        }
        // reserve may allocate more than asked; this counts the difference.
        Held(bytes, buffer.capacity());
    } else if (before > kKeptAnyway && bytes < before / 4) {
        // With 8 MiB of capacity, a 1 MiB value gets a fresh buffer, while a 3 MiB one keeps the
        // old.
        std::vector<unsigned char>(bytes).swap(buffer);
        Held(before, buffer.capacity());
    }
    buffer.resize(bytes);
}

// The held bytes follow a buffer's capacity from `before` to `after`.
void StoredRows::Held(uint64_t before, uint64_t after) {
    if (after != before) {
        // Unsigned arithmetic keeps this right even when `before` was never counted, as with an
        // empty string's built-in capacity: 0 - 15 + 31 gives 16.
        held_.Hold(held_.bytes() - before + after, "the values read back");
    }
}

} // namespace hostside
