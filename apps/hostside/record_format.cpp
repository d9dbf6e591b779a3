// record_format.cpp - slot sizes, packing and reading back.
#include "record_format.h"

#include <algorithm>
#include <stdexcept>

namespace hostside {

namespace {

constexpr uint32_t kTagBytes = 1;
constexpr uint32_t kNumberBytes = 8;
constexpr uint32_t kRowBytes = 4; // the store's row of a rest

// Of the sample's values, how many in ten the inline width holds.
constexpr uint64_t kSampleTenths = 9;

bool IsFixed(ColumnKind kind) {
    return kind == ColumnKind::Integer || kind == ColumnKind::Real || kind == ColumnKind::Boolean;
}

// The widest usual print of a printed kind, as the server prints it: a
// bound when the source gives none ("4714-11-24 BC", "hh:mm:ss.ffffff",
// both with " BC", the uuid's 36).  Only sizes: a longer print is kept out
// of line.
uint64_t PrintedBound(ColumnKind kind) {
    switch (kind) {
    case ColumnKind::Date:
        return 13;
    case ColumnKind::Time:
        return 15;
    case ColumnKind::Timestamp:
        return 29;
    case ColumnKind::Uuid:
        return 36;
    default:
        return 0;
    }
}

// The smallest length at least kSampleTenths in ten of the sample have.
uint64_t SampleWidth(std::vector<uint32_t> lengths) {
    const auto held = static_cast<size_t>((lengths.size() * kSampleTenths + 9) / 10);
    const auto nth = lengths.begin() + static_cast<std::ptrdiff_t>(held - 1);
    std::nth_element(lengths.begin(), nth, lengths.end());
    return *nth;
}

bool IsVariable(Storage storage) {
    return storage == Storage::Text || storage == Storage::Blob;
}

uint32_t Load32(const unsigned char *at) {
    uint32_t value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

void Store32(unsigned char *at, uint32_t value) {
    std::memcpy(at, &value, sizeof value);
}

} // namespace

uint32_t SlotLayout::ChooseInline(const ColumnSpec &column) {
    uint64_t width = kMinInline;
    if (!column.sample.empty()) {
        width = SampleWidth(column.sample);
    } else if (!IsFixed(column.kind)) {
        const uint64_t bound =
            column.boundBytes != 0 ? column.boundBytes : PrintedBound(column.kind);
        width = bound != 0 ? bound : kDefaultInline;
    }
    if (!IsFixed(column.kind) && column.boundBytes != 0) {
        width = std::min(width, column.boundBytes);
    }
    return static_cast<uint32_t>(
        std::min<uint64_t>(std::max<uint64_t>(width, kMinInline), kMaxInline));
}

SlotLayout::SlotLayout(const std::vector<ColumnSpec> &columns) {
    uint64_t size = 0;
    for (const ColumnSpec &column : columns) {
        const uint32_t width = ChooseInline(column);
        inline_.push_back(width);
        offset_.push_back(static_cast<uint32_t>(size));
        size += kTagBytes + kLengthBytes + width;
        if (size > UINT32_MAX) {
            throw std::length_error("a record of " + std::to_string(columns.size()) +
                                    " columns would pass 4 GiB");
        }
    }
    recordSize_ = static_cast<uint32_t>(size);
}

uint64_t SlotLayout::StoredBytes(const std::vector<Value> &row) const {
    uint64_t bytes = recordSize_;
    for (size_t c = 0; c < row.size() && c < columns(); ++c) {
        if (OutOfLine(c, row[c])) {
            const uint32_t prefix = inline_[c] - kRowBytes;
            bytes += LongValueStore::RowsFor(row[c].size - prefix) * LongValueStore::kRowBytes;
        }
    }
    return bytes;
}

void SlotLayout::Pack(const std::vector<Value> &row, unsigned char *record,
                      LongValueStore &store) const {
    if (row.size() != columns()) {
        throw std::invalid_argument("a row of " + std::to_string(row.size()) +
                                    " values for a layout of " + std::to_string(columns()) +
                                    " columns");
    }
    std::memset(record, 0, recordSize_);
    for (size_t c = 0; c < row.size(); ++c) {
        const Value &value = row[c];
        unsigned char *field = record + offset_[c];
        unsigned char *slot = field + kTagBytes;
        field[0] = static_cast<unsigned char>(value.storage);
        if (value.storage == Storage::Integer) {
            std::memcpy(slot, &value.integer, kNumberBytes);
        } else if (value.storage == Storage::Real) {
            std::memcpy(slot, &value.real, kNumberBytes);
        } else if (IsVariable(value.storage)) {
            Store32(slot, value.size);
            const bool outOfLine = OutOfLine(c, value);
            const uint32_t head = outOfLine ? inline_[c] - kRowBytes : value.size;
            if (head > 0) {
                std::memcpy(slot + kLengthBytes, value.bytes, head);
            }
            if (outOfLine) {
                const uint32_t first = store.Put(value.bytes + head, value.size - head);
                Store32(slot + kLengthBytes + head, first);
            }
        }
    }
}

FieldView SlotLayout::Field(const unsigned char *record, size_t column) const {
    const unsigned char *field = record + offset_[column];
    const unsigned char *slot = field + kTagBytes;
    FieldView view;
    view.storage = static_cast<Storage>(field[0]);
    if (view.storage == Storage::Integer) {
        std::memcpy(&view.integer, slot, kNumberBytes);
    } else if (view.storage == Storage::Real) {
        std::memcpy(&view.real, slot, kNumberBytes);
    } else if (IsVariable(view.storage)) {
        view.length = Load32(slot);
        view.head = slot + kLengthBytes;
        const uint32_t width = inline_[column];
        if (view.length <= width) {
            view.headBytes = view.length;
        } else {
            view.headBytes = width - kRowBytes;
            view.restRow = Load32(view.head + view.headBytes);
        }
    }
    return view;
}

bool SlotLayout::Unpack(const unsigned char *record, std::vector<Value> &row,
                        LongValueReader &reader, std::vector<unsigned char> &scratch) const {
    // The long values' room first, at once, so that no value's bytes move
    // while the others are read.
    uint64_t longBytes = 0;
    for (size_t c = 0; c < columns(); ++c) {
        const FieldView field = Field(record, c);
        if (field.storage > Storage::Blob) {
            return false;
        }
        longBytes += field.inlineWhole() ? 0 : field.length;
    }
    if (longBytes > scratch.max_size()) {
        return false;
    }
    scratch.resize(static_cast<size_t>(longBytes));
    row.resize(columns());
    unsigned char *next = scratch.data();
    for (size_t c = 0; c < columns(); ++c) {
        const FieldView field = Field(record, c);
        Value &value = row[c];
        value = Value{};
        value.storage = field.storage;
        value.integer = field.integer;
        value.real = field.real;
        value.size = field.length;
        value.bytes = field.head;
        if (!field.inlineWhole()) {
            if (!Read(field, 0, field.length, reader, next)) { // a row 0 reads as none
                return false;
            }
            value.bytes = next;
            next += field.length;
        }
    }
    return true;
}

} // namespace hostside
