// values_fixture.h - building values and reading C buffers for the value
// conversions' tests.
#ifndef ODBC_TESTS_VALUES_FIXTURE_H
#define ODBC_TESTS_VALUES_FIXTURE_H

#include <cstring>
#include <string>

#include "value.h"

namespace odbc_test {

inline hostside::Value Null() {
    return {};
}

inline hostside::Value Int(int64_t number) {
    hostside::Value value;
    value.storage = hostside::Storage::Integer;
    value.integer = number;
    return value;
}

inline hostside::Value Real(double number) {
    hostside::Value value;
    value.storage = hostside::Storage::Real;
    value.real = number;
    return value;
}

// A text or blob borrowing a string literal's bytes (which outlive the test).
inline hostside::Value Bytes(hostside::Storage storage, const char *bytes, size_t size) {
    hostside::Value value;
    value.storage = storage;
    value.bytes = reinterpret_cast<const unsigned char *>(bytes);
    value.size = static_cast<uint32_t>(size);
    return value;
}

inline hostside::Value Text(const char *text) {
    return Bytes(hostside::Storage::Text, text, std::strlen(text));
}

template <size_t N> hostside::Value Blob(const char (&bytes)[N]) {
    return Bytes(hostside::Storage::Blob, bytes, N - 1);
}

// A C value's bytes, as the buffer should hold them.
template <typename T> std::string Raw(const T &value) {
    return std::string(reinterpret_cast<const char *>(&value), sizeof value);
}

// UTF-16 in the machine's order, as SQL_C_WCHAR holds it.
inline std::string Wide(const std::u16string &text) {
    return std::string(reinterpret_cast<const char *>(text.data()), 2 * text.size());
}

} // namespace odbc_test

#endif // ODBC_TESTS_VALUES_FIXTURE_H
