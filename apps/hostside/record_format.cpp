// record_format.cpp - slot sizes, packing and reading back.
#include "record_format.h"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <string>

namespace hostside {

namespace {

constexpr uint32_t kRowBytes = SlotLayout::kRestRowBytes;

// What a value kept out of line costs beyond its rest's bytes: half a
// store row of padding on average, and a weight for the second look-up and
// copy every read of it makes, in bytes.
constexpr uint64_t kStorePadding = LongValueStore::kRowBytes / 2;
constexpr uint64_t kLookupBytes = 32;

// Kinds whose values take a number's 8 bytes: numbers, booleans, and the
// date, time and timestamp forms.
bool IsFixed(ColumnKind kind) {
    return kind == ColumnKind::Integer || kind == ColumnKind::Real || kind == ColumnKind::Boolean ||
           kind == ColumnKind::Date || kind == ColumnKind::Time || kind == ColumnKind::Timestamp;
}

// A uuid's form is its 16 bytes.
constexpr uint64_t kUuidBytes = 16;

// The inline width, kMinInline..cap, that keeps the sampled rows in the
// fewest bytes: `rows` records' slots, plus each longer value's rest past
// its prefix in the store, its padding and kLookupBytes.  `rows` counts the
// NULLs and numbers too, so a lone long value among them is priced as one
// in `rows`, not as the whole column.  Between two sampled lengths the cost
// rises with the width, so only the least width and the lengths up to the
// cap need trying; a tie goes to the narrower.
uint64_t SampleWidth(std::vector<uint32_t> lengths, uint64_t rows, uint64_t cap) {
    std::sort(lengths.begin(), lengths.end());
    std::vector<uint64_t> from(lengths.size() + 1, 0); // from[i]: lengths[i..]'s sum
    for (size_t i = lengths.size(); i-- > 0;) {
        from[i] = from[i + 1] + lengths[i];
    }
    rows = std::max<uint64_t>(rows, lengths.size());
    uint64_t best = SlotLayout::kMinInline;
    uint64_t bestCost = UINT64_MAX;
    auto consider = [&](uint64_t width) {
        const auto first = static_cast<size_t>(
            std::upper_bound(lengths.begin(), lengths.end(), width) - lengths.begin());
        const uint64_t longer = lengths.size() - first;
        const uint64_t rests = from[first] - longer * (width - kRowBytes);
        const uint64_t cost = rows * width + rests + longer * (kStorePadding + kLookupBytes);
        if (cost < bestCost) {
            best = width;
            bestCost = cost;
        }
    };
    consider(SlotLayout::kMinInline);
    for (uint32_t length : lengths) {
        if (length > SlotLayout::kMinInline && length < cap) {
            consider(length);
        }
    }
    consider(cap);
    return best;
}

bool IsVariable(Storage storage) {
    return storage == Storage::Text || storage == Storage::Blob;
}

constexpr unsigned char kBlank = 0x20;

// The blanks that end `size` bytes.
uint32_t TrailingBlanks(const unsigned char *bytes, uint32_t size) {
    uint32_t blanks = 0;
    while (blanks < size && bytes[size - 1 - blanks] == kBlank) {
        ++blanks;
    }
    return blanks;
}

std::array<unsigned char, SlotLayout::kBlankRun> BlankRun() {
    std::array<unsigned char, SlotLayout::kBlankRun> run{};
    run.fill(kBlank);
    return run;
}

uint32_t Load32(const unsigned char *at) {
    uint32_t value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

} // namespace

const std::array<unsigned char, SlotLayout::kBlankRun> SlotLayout::kBlanks = BlankRun();
static_assert(SlotLayout::kBlanksTag == static_cast<unsigned>(Form::Numeric) + 1,
              "the tag of a text without its blanks follows the forms'");

uint32_t SlotLayout::SampleLength(const ColumnShape &column, const Value &value) {
    if (!column.padded || value.storage != Storage::Text || value.form != Form::None) {
        return value.size;
    }
    const uint32_t blanks = TrailingBlanks(value.bytes, value.size);
    const uint64_t kept = uint64_t{value.size} - blanks + kBlanksBytes;
    return blanks > 0 && kept < value.size ? static_cast<uint32_t>(kept) : value.size;
}

uint32_t SlotLayout::PaddedBlanks(size_t column, const Value &value) const {
    if (value.storage != Storage::Text || value.form != Form::None) {
        return 0;
    }
    const uint32_t blanks = TrailingBlanks(value.bytes, value.size);
    return value.size > inline_[column] && value.size - blanks <= inline_[column] - kBlanksBytes
               ? blanks
               : 0;
}

uint32_t SlotLayout::ChooseInline(const ColumnShape &column) {
    uint64_t width = kMinInline;
    if (!column.sample.empty()) {
        const uint64_t cap = std::min<uint64_t>(
            column.boundBytes != 0 && !IsFixed(column.kind) ? column.boundBytes : kMaxInline,
            kMaxInline);
        width = SampleWidth(column.sample, column.sampledRows, std::max<uint64_t>(cap, kMinInline));
    } else if (!IsFixed(column.kind)) {
        const uint64_t bound = column.boundBytes != 0            ? column.boundBytes
                               : column.kind == ColumnKind::Uuid ? kUuidBytes
                                                                 : 0;
        width = bound != 0 ? bound : kDefaultInline;
    }
    if (!IsFixed(column.kind) && column.boundBytes != 0) {
        width = std::min(width, column.boundBytes);
    }
    return static_cast<uint32_t>(
        std::min<uint64_t>(std::max<uint64_t>(width, kMinInline), kMaxInline));
}

SlotLayout::SlotLayout(const std::vector<ColumnShape> &columns) {
    uint64_t size = 0;
    for (const ColumnShape &column : columns) {
        const uint32_t width = ChooseInline(column);
        inline_.push_back(width);
        padded_.push_back(column.padded);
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
            // Only the bytes past the prefix go to the store, in whole rows. This must split a
            // value just as Pack does, or the budget would be asked for the wrong amount.
            bytes += LongValueStore::RowsFor(row[c].size - prefix) * LongValueStore::kRowBytes;
        }
    }
    return bytes;
}

void SlotLayout::CheckRow(size_t values) const {
    if (values != columns()) {
        throw std::invalid_argument("a row of " + std::to_string(values) +
                                    " values for a layout of " + std::to_string(columns()) +
                                    " columns");
    }
}

void SlotLayout::Pack(const std::vector<Value> &row, unsigned char *record,
                      LongValueStore &store) const {
    CheckRow(row.size());
    PackWith([&row](size_t c) -> const Value & { return row[c]; }, record, store);
}

FieldView SlotLayout::Field(const unsigned char *record, size_t column) const {
    const unsigned char *field = record + offset_[column];
    const unsigned char *slot = field + kTagBytes;
    FieldView view;
    const unsigned tag = field[0];
    if (tag == kBlanksTag) {
        return BlanksField(slot, column);
    }
    if (tag >= static_cast<unsigned>(Form::Date) && tag < kBlanksTag) {
        view.form = static_cast<Form>(tag);
        view.storage = Storage::Text;
    } else {
        view.storage = static_cast<Storage>(tag);
    }
    if (view.storage == Storage::Integer || NumberForm(view.form)) {
        std::memcpy(&view.integer, slot, kNumberBytes);
    } else if (view.storage == Storage::Real) {
        std::memcpy(&view.real, slot, kNumberBytes);
    } else if (IsVariable(view.storage)) { // a text, a blob, a uuid's or a numeric's form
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

// A tag 10 field; one whose count does not fit its length or whose kept
// bytes do not fit its slot is of no storage class, as an unknown tag.
FieldView SlotLayout::BlanksField(const unsigned char *slot, size_t column) const {
    FieldView view;
    view.length = Load32(slot);
    view.head = slot + kLengthBytes;
    view.blanks = Load32(view.head + inline_[column] - kBlanksBytes);
    view.storage = Storage::Text;
    if (view.blanks == 0 || view.blanks > view.length ||
        view.length - view.blanks > inline_[column] - kBlanksBytes) {
        view.storage = static_cast<Storage>(kBlanksTag);
        view.blanks = 0;
        view.length = 0;
    }
    view.headBytes = view.length - view.blanks;
    return view;
}

// While a row is read, a value whose bytes go to `scratch` holds their
// offset + 1 in `integer` and no pointer: scratch may still grow.  Once
// every value is read, the offsets become pointers.
bool SlotLayout::Unpack(const unsigned char *record, std::vector<Value> &row,
                        LongValueReader &reader, std::vector<unsigned char> &scratch) const {
    row.resize(columns());
    scratch.clear();
    std::string printed;
    for (size_t c = 0; c < columns(); ++c) {
        const FieldView field = Field(record, c);
        if (field.storage > Storage::Blob) {
            return false;
        }
        Value &value = row[c];
        value = Value{};
        value.storage = field.storage;
        value.form = field.form;
        value.integer = field.integer;
        value.real = field.real;
        value.size = field.length;
        value.bytes = field.head;
        if (!field.inlineWhole()) {
            const size_t at = scratch.size();
            const uint64_t rest = field.length - field.headBytes - field.blanks;
            if (field.length > scratch.max_size() - at ||
                (rest > 0 && !reader.Holds(field.restRow, rest))) {
                return false;
            }
            scratch.resize(at + field.length);
            if (!Read(field, 0, field.length, reader, scratch.data() + at)) { // row 0 reads as none
                return false;
            }
            value.bytes = scratch.data() + at;
            if (value.form == Form::None) {
                value.bytes = nullptr;
                value.integer = static_cast<int64_t>(at) + 1;
            }
        }
        if (value.form != Form::None) {
            if (!PrintForm(value, printed)) {
                return false;
            }
            value = Value{};
            value.storage = Storage::Text;
            value.size = static_cast<uint32_t>(printed.size());
            value.integer = static_cast<int64_t>(scratch.size()) + 1;
            scratch.insert(scratch.end(), printed.begin(), printed.end());
        }
    }
    for (Value &value : row) {
        if (IsVariable(value.storage) && value.bytes == nullptr && value.integer > 0) {
            value.bytes = scratch.data() + (value.integer - 1);
            value.integer = 0;
        }
    }
    return true;
}

} // namespace hostside
