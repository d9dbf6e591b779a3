// cells.cpp - rendering values for the screen.
#include "cells.h"

#include <cstdio>
#include <cstdlib>

namespace browse {

namespace {

bool Continuation(unsigned char byte) {
    return (byte & 0xC0U) == 0x80U;
}

std::string ShownReal(double real) {
    char buffer[32];
    for (int digits = 1; digits <= 17; ++digits) {
        std::snprintf(buffer, sizeof buffer, "%.*g", digits, real);
        if (std::strtod(buffer, nullptr) == real) {
            break;
        }
    }
    return buffer; // NaN and the infinities print as nan, inf, -inf
}

std::string ShownText(const unsigned char *bytes, uint32_t size) {
    std::string text;
    text.reserve(size);
    char escaped[8];
    for (uint32_t i = 0; i < size; ++i) {
        const unsigned char byte = bytes[i];
        if (byte == '\n') {
            text += "\\n";
        } else if (byte == '\t') {
            text += "\\t";
        } else if (byte < 0x20 || byte == 0x7F) {
            std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
            text += escaped;
        } else {
            text += static_cast<char>(byte);
        }
    }
    return text;
}

std::string ShownBlob(const unsigned char *bytes, uint32_t size) {
    static const char kHex[] = "0123456789abcdef";
    std::string text = "x'";
    for (uint32_t i = 0; i < size; ++i) {
        text += kHex[bytes[i] >> 4];
        text += kHex[bytes[i] & 0x0F];
    }
    return text + "'";
}

} // namespace

std::string Shown(const hostside::Value &value) {
    switch (value.storage) {
    case hostside::Storage::Null:
        return "NULL";
    case hostside::Storage::Integer:
        return std::to_string(value.integer);
    case hostside::Storage::Real:
        return ShownReal(value.real);
    case hostside::Storage::Text:
        return ShownText(value.bytes, value.size);
    case hostside::Storage::Blob:
        return ShownBlob(value.bytes, value.size);
    }
    return "?";
}

size_t CellsOf(const std::string &text) {
    size_t cells = 0;
    for (const char c : text) {
        cells += Continuation(static_cast<unsigned char>(c)) ? 0 : 1;
    }
    return cells;
}

std::string Fit(const std::string &text, size_t cells) {
    if (CellsOf(text) <= cells) {
        return text;
    }
    if (cells == 0) {
        return std::string();
    }
    size_t end = 0;
    for (size_t kept = 0; end < text.size(); ++end) {
        if (!Continuation(static_cast<unsigned char>(text[end])) && kept++ == cells - 1) {
            break;
        }
    }
    return text.substr(0, end) + kCutMark;
}

} // namespace browse
