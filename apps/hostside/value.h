// value.h - one value of a result row as the sources hand it over and the
// record format (record_format.h) stores it: its storage class, a number
// or borrowed bytes; and how two values or rows are compared.
#ifndef HOSTSIDE_VALUE_H
#define HOSTSIDE_VALUE_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace hostside {

// The length before a text's or a blob's bytes in a record's slot.
constexpr uint64_t kLengthBytes = 4;

enum class Storage : uint8_t { Null = 0, Integer = 1, Real = 2, Text = 3, Blob = 4 };

const char *StorageName(Storage storage);

// The binary form a value of a printed kind came in, kept so in a record
// (its tag, record_format.h) and printed when read (printed_forms.h): None
// for every other value.  Date, Time and Timestamp hold their number in
// Value::integer; Uuid and Numeric their bytes as sent.
enum class Form : uint8_t { None = 0, Date = 5, Time = 6, Timestamp = 7, Uuid = 8, Numeric = 9 };

// Whether a form is a number (held in 8 bytes) rather than bytes.
inline bool NumberForm(Form form) {
    return form == Form::Date || form == Form::Time || form == Form::Timestamp;
}

// One value of a row.  Text and blob bytes are borrowed from whoever read
// the value (the database's statement or a packed record) and stay valid
// only as long as that source.
struct Value {
    Storage storage = Storage::Null;
    int64_t integer = 0;
    double real = 0.0;
    const unsigned char *bytes = nullptr;
    uint32_t size = 0;
    // Not None: a printed kind in its binary form; `storage` is then Text.
    Form form = Form::None;

    // Whether the value is bytes of a length (a text, a blob, a uuid's or a
    // numeric's form), not a number or NULL.
    bool HasBytes() const {
        return (storage == Storage::Text || storage == Storage::Blob) && !NumberForm(form);
    }
};

// The bytes a value takes after its storage-class byte: 8 for a number,
// 4 + its bytes for a text or blob, 0 for NULL.
uint64_t PayloadSize(const Value &value);

// Whether two values are the same answer: the same storage class and bytes,
// a real bit for bit except that any NaN equals any other.
bool SameValue(const Value &a, const Value &b);
// A short rendering for messages, as terminal_text.h renders values: 42,
// 1.5, 'text', x'0a0b', NULL; texts and blobs past 24 bytes cut, 'text...'.
std::string Describe(const Value &value);

// The storage classes a column's values came in, for the summary.
class ClassesSeen {
public:
    void Note(const Value &value);
    // "integer/null", the classes in a fixed order; "no rows" for none.
    std::string Describe() const;

private:
    uint8_t bits_ = 0; // bit 1 << storage class, per class seen
};

// A 64-bit digest of a row's values (storage classes and bytes), the same for
// a row read from the database and for its record read back from the cache;
// rows SameValue takes for the same digest the same (every NaN as one).
uint64_t Digest(const std::vector<Value> &row);

} // namespace hostside

#endif // HOSTSIDE_VALUE_H
