// text_args.cpp - string arguments converted and cut.
#include "text_args.h"

#include <cstring>

#include "convert.h"

namespace odbc {
namespace {

// UTF-8 in UTF-16 code units, through convert.h's stream: ill-formed bytes
// become U+FFFD as they do in result values.
std::u16string Utf16Of(const std::string &utf8) {
    std::u16string units;
    Utf16Stream stream;
    unsigned char out[512];
    const auto *in = reinterpret_cast<const unsigned char *>(utf8.data());
    size_t left = utf8.size();
    // Moves the converted bytes into the result one unit at a time; memcpy is used because a byte
    // array need not be aligned for SQLWCHAR.
    auto take = [&units, &out](size_t written) {
        for (size_t i = 0; i + sizeof(SQLWCHAR) <= written; i += sizeof(SQLWCHAR)) {
            SQLWCHAR unit = 0;
            std::memcpy(&unit, out + i, sizeof unit);
            units += static_cast<char16_t>(unit);
        }
    };
    // Input can run out while the stream still holds output that did not fit in the 512 bytes, so
    // the loop goes on until both are used up.
    while (left > 0 || stream.Pending()) {
        size_t written = 0;
        const size_t read = stream.Convert(in, left, out, sizeof out, written);
        in += read;
        left -= read;
        take(written);
        // A step that neither reads nor writes would repeat for ever, so it ends the loop.
        if (read == 0 && written == 0) {
            break;
        }
    }
    // Finish runs at least once, since only the end of the input shows that a sequence was left
    // incomplete, and again while output is still waiting.
    do {
        take(stream.Finish(out, sizeof out));
    } while (stream.Pending());
    return units;
}

// UTF-16 code units in UTF-8; a lone surrogate becomes U+FFFD.
std::string Utf8Of(const SQLWCHAR *text, SQLLEN units) {
    std::string out;
    if (text == nullptr) {
        return out;
    }
    if (units == SQL_NTS) {
        units = 0;
        while (text[units] != 0) {
            ++units;
        }
    }
    for (SQLLEN i = 0; i < units; ++i) {
        uint32_t code = text[i];
        const bool high = code >= 0xD800 && code < 0xDC00;
        // A high surrogate counts only with a low one after it, and the bound is tested before
        // that unit is read. D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600; the ++i
        // consumes the second half.
        if (high && i + 1 < units && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
            code = 0x10000 + ((code - 0xD800) << 10) + (text[++i] - 0xDC00U);
        } else if (code >= 0xD800 && code < 0xE000) {
            code = 0xFFFD;
        }
        // One to four bytes by size of the code: 0x20AC falls in the third range and becomes E2 82
        // AC.
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (code >> 18));
            out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }
    return out;
}

} // namespace

// A null pointer gives an empty string. Any negative length, not just SQL_NTS, reads up to the
// terminator, so the text must then have one.
std::string AnsiIn(const SQLCHAR *text, SQLINTEGER length) {
    if (text == nullptr) {
        return std::string();
    }
    const char *chars = reinterpret_cast<const char *>(text);
    return length == SQL_NTS || length < 0 ? std::string(chars)
                                           : std::string(chars, static_cast<size_t>(length));
}

// Negative lengths are folded into SQL_NTS because Utf8Of looks for a terminator on that value
// alone; it also handles null.
std::string WideIn(const SQLWCHAR *text, SQLINTEGER length) {
    return Utf8Of(text, length < 0 ? SQL_NTS : length);
}

bool AnsiOut(const std::string &utf8, SQLPOINTER out, SQLLEN capacity, SQLLEN *length) {
    // The whole length is reported before any cutting, so a caller can size its buffer and ask
    // again.
    if (length != nullptr) {
        *length = static_cast<SQLLEN>(utf8.size());
    }
    // A null buffer only asks for the length and is no truncation; a buffer without room is one,
    // unless there was nothing to write.
    if (out == nullptr || capacity <= 0) {
        return out != nullptr && !utf8.empty();
    }
    // One byte is kept for the terminator: with a capacity of 4, "abc" fits whole, while "abcd" is
    // cut to "abc" and reported.
    const size_t take = utf8.size() < static_cast<size_t>(capacity)
                            ? utf8.size()
                            : static_cast<size_t>(capacity) - 1;
    std::memcpy(out, utf8.data(), take);
    static_cast<char *>(out)[take] = '\0';
    return take < utf8.size();
}

bool WideOut(const std::string &utf8, SQLPOINTER out, SQLLEN capacity, bool inBytes,
             SQLLEN *length) {
    // Converted first because lengths and cuts count UTF-16 units, which differ from the number of
    // UTF-8 bytes.
    const std::u16string units = Utf16Of(utf8);
    const SQLLEN scale = inBytes ? static_cast<SQLLEN>(sizeof(SQLWCHAR)) : 1;
    if (length != nullptr) {
        *length = static_cast<SQLLEN>(units.size()) * scale;
    }
    // A byte capacity is rounded down to whole units: 7 bytes make room for 3, that is two
    // characters and the terminator.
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
