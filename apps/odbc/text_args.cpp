// text_args.cpp - string arguments converted and cut.
#include "text_args.h"

#include <cstring>

#include "local_values.h"

namespace odbc {

std::string AnsiIn(const SQLCHAR *text, SQLINTEGER length) {
    if (text == nullptr) {
        return std::string();
    }
    const char *chars = reinterpret_cast<const char *>(text);
    return length == SQL_NTS || length < 0 ? std::string(chars)
                                           : std::string(chars, static_cast<size_t>(length));
}

std::string WideIn(const SQLWCHAR *text, SQLINTEGER length) {
    return Utf8Of(text, length < 0 ? SQL_NTS : length);
}

bool AnsiOut(const std::string &utf8, SQLPOINTER out, SQLLEN capacity, SQLLEN *length) {
    if (length != nullptr) {
        *length = static_cast<SQLLEN>(utf8.size());
    }
    if (out == nullptr || capacity <= 0) {
        return out != nullptr && !utf8.empty();
    }
    const size_t take = utf8.size() < static_cast<size_t>(capacity)
                            ? utf8.size()
                            : static_cast<size_t>(capacity) - 1;
    std::memcpy(out, utf8.data(), take);
    static_cast<char *>(out)[take] = '\0';
    return take < utf8.size();
}

bool WideOut(const std::string &utf8, SQLPOINTER out, SQLLEN capacity, bool inBytes,
             SQLLEN *length) {
    const std::u16string units = Utf16Of(utf8);
    const SQLLEN scale = inBytes ? static_cast<SQLLEN>(sizeof(SQLWCHAR)) : 1;
    if (length != nullptr) {
        *length = static_cast<SQLLEN>(units.size()) * scale;
    }
    const SQLLEN room = capacity / scale;
    if (out == nullptr || room <= 0) {
        return out != nullptr && !units.empty();
    }
    const size_t take =
        units.size() < static_cast<size_t>(room) ? units.size() : static_cast<size_t>(room) - 1;
    auto *to = static_cast<SQLWCHAR *>(out);
    for (size_t i = 0; i < take; ++i) {
        to[i] = static_cast<SQLWCHAR>(units[i]);
    }
    to[take] = 0;
    return take < units.size();
}

} // namespace odbc
