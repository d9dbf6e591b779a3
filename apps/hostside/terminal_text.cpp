// terminal_text.cpp - the one escape policy, and values rendered with it.
#include "terminal_text.h"

#include <algorithm>
#include <cstdlib>

namespace hostside {

namespace {

bool Continuation(unsigned char byte) {
    return (byte & 0xC0U) == 0x80U;
}

// The length of the well-formed UTF-8 sequence at bytes[0] (RFC 3629: no
// overlong forms, no surrogates, nothing past U+10FFFF), or 0 when the
// bytes there start none.
size_t SequenceLength(const unsigned char *bytes, size_t left) {
    // At least one byte must be there: this read comes before any look at `left`.
    const unsigned char lead = bytes[0];
    size_t length = 0;
    unsigned char low = 0x80; // the second byte's range, narrowed for some leads
    unsigned char high = 0xBF;
    if (lead < 0x80) {
        // C0 and C1 are missing from the leads because they could only start overlong forms of
        // ASCII. They end in the last branch with stray continuation bytes and F5..FF.
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // After E0 a second byte below A0 would encode a point under U+0800, which is overlong;
        // after ED one above 9F would give a surrogate, U+D800..U+DFFF.
        low = lead == 0xE0 ? 0xA0 : low;
        high = lead == 0xED ? 0x9F : high;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        // The same narrowing for four bytes: F0 80..8F would be overlong (below U+10000), and F4
        // 90 would already be U+110000.
        low = lead == 0xF0 ? 0x90 : low;
        high = lead == 0xF4 ? 0x8F : high;
    } else {
        return 0;
    }
    // The length is tested first, so that a sequence cut off by the end of the text is refused
    // before bytes past it are read.
    if (left < length || bytes[1] < low || bytes[1] > high) {
        return 0;
    }
    for (size_t i = 2; i < length; ++i) {
        if (!Continuation(bytes[i])) {
            return 0;
        }
    }
    return length;
}

// The bidirectional control the well-formed sequence of `length` bytes
// encodes, or 0 when it is none: U+061C, U+200E, U+200F, U+202A..U+202E,
// U+2066..U+2069.  Drawn as they are, they reorder the text after them
// (an override turns "txt.exe" into "exe.txt"), up to the line's end.
unsigned BidiControl(const unsigned char *bytes, size_t length) {
    if (length == 2 && bytes[0] == 0xD8 && bytes[1] == 0x9C) {
        return 0x061C;
    }
    if (length != 3 || bytes[0] != 0xE2) {
        return 0;
    }
    // The lead E2 stands for the 0x2000, and the two other bytes give six bits each: E2 80 AE
    // gives 0x2000 | 0 | 0x2E, U+202E.
    const unsigned point = 0x2000U | ((bytes[1] & 0x3FU) << 6U) | (bytes[2] & 0x3FU);
    const bool bidi = point == 0x200E || point == 0x200F || (point >= 0x202A && point <= 0x202E) ||
                      (point >= 0x2066 && point <= 0x2069);
    return bidi ? point : 0;
}

void AppendHex(std::string &out, const char *prefix, unsigned value, int digits) {
    static const char kHex[] = "0123456789abcdef";
    out += prefix;
    // Highest digit first: for 0x1b in two digits, shift 4 gives "1" and shift 0 gives "b". Bits
    // above the digits asked for are dropped.
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) {
        out += kHex[(value >> static_cast<unsigned>(shift)) & 0x0FU];
    }
}

void AppendEscaped(std::string &out, const unsigned char *bytes, size_t size, bool keepNewlines) {
    for (size_t i = 0; i < size;) {
        const unsigned char byte = bytes[i];
        const size_t length = SequenceLength(bytes + i, size - i);
        // Newline and tab are picked out before the control range below, which would otherwise
        // write them as \x0a and \x09.
        if (byte == '\n') {
            out += keepNewlines ? "\n" : "\\n";
        } else if (byte == '\t') {
            out += "\\t";
        } else if (byte < 0x20 || byte == 0x7F || length == 0) {
            AppendHex(out, "\\x", byte, 2);
        } else if (byte == 0xC2 && bytes[i + 1] < 0xA0) {
            AppendHex(out, "\\u00", bytes[i + 1], 2); // a C1 control, U+0080..U+009F
        } else if (const unsigned bidi = BidiControl(bytes + i, length); bidi != 0) {
            AppendHex(out, "\\u", bidi, 4);
        } else {
            out.append(reinterpret_cast<const char *>(bytes + i), length);
        }
        // A byte that starts no sequence is passed alone, so the loop always moves on and a good
        // character right after it is still recognised.
        i += std::max<size_t>(length, 1);
    }
}

const unsigned char *BytesOf(const std::string &text) {
    return reinterpret_cast<const unsigned char *>(text.data());
}

std::string RealText(double real) {
    char buffer[32];
    // Tries one digit more each time until the text reads back equal: 0.1 stops at the first.
    // Seventeen digits are enough for any finite double; a NaN equals nothing and so runs through
    // all of them.
    for (int digits = 1; digits <= 17; ++digits) {
        std::snprintf(buffer, sizeof buffer, "%.*g", digits, real);
        if (std::strtod(buffer, nullptr) == real) {
            break;
        }
    }
    return buffer; // NaN and the infinities print as nan, inf, -inf
}

std::string BlobText(const unsigned char *bytes, size_t size, size_t most) {
    const size_t shown = std::min(size, most);
    std::string text = "x'";
    for (size_t i = 0; i < shown; ++i) {
        AppendHex(text, "", bytes[i], 2);
    }
    return text + (shown < size ? "...'" : "'");
}

} // namespace

size_t ShownAsItself(const unsigned char *bytes, size_t left) {
    const unsigned char byte = bytes[0];
    const size_t length = SequenceLength(bytes, left);
    // These tests must match the escaping branches of AppendEscaped, or a caller would take an
    // escaped character for one written as its own bytes.
    if (byte < 0x20 || byte == 0x7F || length == 0 || (byte == 0xC2 && bytes[1] < 0xA0)) {
        return 0;
    }
    return BidiControl(bytes, length) == 0 ? length : 0;
}

size_t TextCut(const unsigned char *bytes, size_t size, size_t most) {
    // Past this return `most` is below `size`, so bytes[cut] can be read below.
    if (size <= most) {
        return size;
    }
    size_t cut = most;
    // Three steps back are enough, since a character has at most three continuation bytes. For 61
    // E2 82 AC and most = 3, the cut goes from AC over 82 to E2, and 1 is returned.
    for (int back = 0; back < 3 && cut > 0 && Continuation(bytes[cut]); ++back) {
        --cut;
    }
    return Continuation(bytes[cut]) ? most : cut; // no character starts near: a byte cut
}

std::string TerminalText(const unsigned char *bytes, size_t size) {
    std::string out;
    out.reserve(size);
    AppendEscaped(out, bytes, size, false);
    return out;
}

std::string TerminalText(const std::string &text) {
    return TerminalText(BytesOf(text), text.size());
}

std::string TerminalLines(const std::string &text) {
    std::string out;
    out.reserve(text.size());
    AppendEscaped(out, BytesOf(text), text.size(), true);
    return out;
}

std::string ValueText(const Value &value) {
    // The largest size_t: no size exceeds it, so nothing is cut or marked.
    return ValueText(value, static_cast<size_t>(-1));
}

std::string ValueText(const Value &value, size_t most) {
    switch (value.storage) {
    case Storage::Null:
        return "NULL";
    case Storage::Integer:
        return std::to_string(value.integer);
    case Storage::Real:
        return RealText(value.real);
    case Storage::Text: {
        // `most` counts the value's bytes before escaping; the rendered text can be longer, as one
        // ESC byte becomes the four characters \x1b.
        const size_t cut = TextCut(value.bytes, value.size, most);
        return TerminalText(value.bytes, cut) + (cut < value.size ? "..." : "");
    }
    case Storage::Blob:
        return BlobText(value.bytes, value.size, most);
    }
    return "?";
}

void PrintLine(std::FILE *stream, const std::string &text) {
    const std::string line = TerminalLines(text) + "\n";
    std::fwrite(line.data(), 1, line.size(), stream);
    std::fflush(stream);
}

} // namespace hostside
