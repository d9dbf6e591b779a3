// cells.cpp - rendering values for the screen.
#include "cells.h"

#include "terminal_text.h"

namespace browse {

namespace {

bool Continuation(unsigned char byte) {
    return (byte & 0xC0U) == 0x80U;
}

} // namespace

std::string Shown(const hostside::Value &value) {
    return hostside::ValueText(value);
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
