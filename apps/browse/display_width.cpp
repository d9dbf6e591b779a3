// display_width.cpp - code point widths by binary search of range tables.
#include "display_width.h"

#include <algorithm>
#include <iterator>

namespace browse {

namespace {

// A closed range of code points; each table is sorted and its ranges do
// not overlap, so the one that may hold a code point is found by search.
struct CodeRange {
    uint32_t first;
    uint32_t last;
};

#include "display_width_table.inc"

template <size_t N> bool InTable(const CodeRange (&table)[N], uint32_t codePoint) {
    const CodeRange *end = table + N;
    const CodeRange *at = std::lower_bound(
        table, end, codePoint, [](const CodeRange &r, uint32_t cp) { return r.last < cp; });
    return at != end && at->first <= codePoint;
}

bool Continuation(unsigned char byte) {
    return (byte & 0xC0U) == 0x80U;
}

} // namespace

int CodePointCells(uint32_t codePoint) {
    if (codePoint < kZeroWidth[0].first) {
        return codePoint == 0 ? 0 : 1; // Latin, and the escapes of controls
    }
    if (InTable(kZeroWidth, codePoint)) {
        return 0;
    }
    return InTable(kDoubleWidth, codePoint) ? 2 : 1;
}

size_t DecodeCharacter(const char *text, size_t left, uint32_t &codePoint) {
    const auto lead = static_cast<unsigned char>(text[0]);
    codePoint = kNotACharacter;
    if (lead < 0x80) {
        codePoint = lead;
        return 1;
    }
    size_t length = 0;
    uint32_t decoded = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        decoded = lead & 0x1FU;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        decoded = lead & 0x0FU;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        decoded = lead & 0x07U;
    } else {
        return 1;
    }
    if (left < length) {
        return 1;
    }
    for (size_t i = 1; i < length; ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (!Continuation(byte)) {
            return 1;
        }
        decoded = (decoded << 6U) | (byte & 0x3FU);
    }
    codePoint = decoded;
    return length;
}

size_t NextCharacter(const char *text, size_t left, int &cells) {
    uint32_t codePoint = 0;
    const size_t length = DecodeCharacter(text, left, codePoint);
    cells = codePoint == kNotACharacter ? 1 : CodePointCells(codePoint);
    return length;
}

void AppendCharacter(std::string &text, uint32_t codePoint) {
    if (codePoint < 0x80) {
        text += static_cast<char>(codePoint);
        return;
    }
    // The lead byte's marker and how many continuation bytes follow it.
    const int continuations = codePoint < 0x800 ? 1 : codePoint < 0x10000 ? 2 : 3;
    const unsigned lead = continuations == 1 ? 0xC0U : continuations == 2 ? 0xE0U : 0xF0U;
    text += static_cast<char>(lead | (codePoint >> (6U * static_cast<unsigned>(continuations))));
    for (int i = continuations - 1; i >= 0; --i) {
        text += static_cast<char>(0x80U | ((codePoint >> (6U * static_cast<unsigned>(i))) & 0x3FU));
    }
}

} // namespace browse
