// cells.cpp - rendering values for the screen.
#include "cells.h"

#include <algorithm>

#include "display_width.h"
#include "number_text.h"
#include "terminal_text.h"

namespace browse {

namespace {

std::string RealText(double real, ShowKind kind) {
    char out[hostside::kNumberTextSize];
    const size_t size = WriteDatabaseReal(real, kind, out);
    if (size != 0) {
        return std::string(out, size);
    }
    hostside::Value value;
    value.storage = hostside::Storage::Real;
    value.real = real;
    return hostside::ValueText(value);
}

// The bytes of a text the first `cells` + 1 cells can take at most when no
// character is zero-width: four a character.  Zero-width ones make a
// longer prefix necessary, which ShownIn finds by doubling.
size_t PrefixBytes(size_t cells) {
    return 4 * (cells + 2);
}

// A text's cells: the rendering of ever longer prefixes until it is wider
// than the cells or the prefix is the whole text.  Fit of the prefix's
// rendering is Fit of the whole's as soon as the prefix is wider: Fit keeps
// only characters before the first that does not fit.
std::string TextIn(const hostside::Value &value, size_t cells) {
    for (size_t most = PrefixBytes(cells);; most *= 2) {
        const size_t cut = hostside::TextCut(value.bytes, value.size, most);
        const std::string shown = hostside::TerminalText(value.bytes, cut);
        if (cut == value.size || CellsOf(shown) > cells) {
            return Fit(shown, cells);
        }
    }
}

// A blob's cells: x' and two hex digits a byte, so half the cells in bytes.
std::string BlobIn(const hostside::Value &value, size_t cells) {
    hostside::Value prefix = value;
    prefix.size = static_cast<uint32_t>(std::min<size_t>(value.size, cells / 2 + 1));
    std::string shown = hostside::ValueText(prefix);
    if (prefix.size < value.size) {
        shown.pop_back(); // no closing quote: the text goes on past the cells
    }
    return Fit(shown, cells);
}

} // namespace

size_t WriteDatabaseReal(double real, ShowKind kind, char *out) {
    switch (kind) {
    case ShowKind::SqliteValue:
        return hostside::WriteSqliteReal(real, out);
    case ShowKind::PgFloat4:
        return hostside::WritePgFloat4(static_cast<float>(real), out);
    case ShowKind::PgFloat8:
        return hostside::WritePgFloat8(real, out);
    case ShowKind::Plain:
    case ShowKind::PgInteger:
    case ShowKind::PgBool:
        break;
    }
    return 0;
}

bool AlignsRight(ShowKind kind) {
    return kind == ShowKind::PgInteger || kind == ShowKind::PgFloat4 || kind == ShowKind::PgFloat8;
}

bool AlignsRight(ShowKind kind, hostside::Storage storage) {
    const bool number = storage == hostside::Storage::Integer || storage == hostside::Storage::Real;
    return number && kind != ShowKind::PgBool;
}

std::string Shown(const hostside::Value &value, ShowKind kind) {
    switch (value.storage) {
    case hostside::Storage::Integer:
        if (kind == ShowKind::PgBool) {
            return hostside::PgBoolText(value.integer != 0);
        }
        return hostside::IntegerText(value.integer);
    case hostside::Storage::Real:
        return RealText(value.real, kind);
    case hostside::Storage::Null:
    case hostside::Storage::Text:
    case hostside::Storage::Blob:
        break;
    }
    return hostside::ValueText(value);
}

std::string Shown(const hostside::Value &value) {
    return Shown(value, ShowKind::Plain);
}

std::string ShownIn(const hostside::Value &value, ShowKind kind, size_t cells) {
    switch (value.storage) {
    case hostside::Storage::Text:
        return TextIn(value, cells);
    case hostside::Storage::Blob:
        return BlobIn(value, cells);
    case hostside::Storage::Null:
    case hostside::Storage::Integer:
    case hostside::Storage::Real:
        break;
    }
    return Fit(Shown(value, kind), cells);
}

size_t CellsOf(const std::string &text) {
    size_t cells = 0;
    for (size_t at = 0; at < text.size();) {
        int width = 0;
        at += NextCharacter(text.data() + at, text.size() - at, width);
        cells += static_cast<size_t>(width);
    }
    return cells;
}

std::string Fit(const std::string &text, size_t cells) {
    if (cells == 0) {
        return std::string();
    }
    size_t used = 0;
    size_t end = 0;  // the bytes of the characters that fit in cells - 1
    size_t kept = 0; // their cells
    for (size_t at = 0; at < text.size();) {
        int width = 0;
        at += NextCharacter(text.data() + at, text.size() - at, width);
        used += static_cast<size_t>(width);
        if (used > cells) {
            return text.substr(0, end) + std::string(cells - 1 - kept, ' ') + kCutMark;
        }
        if (used <= cells - 1) {
            end = at;
            kept = used;
        }
    }
    return text; // it fits whole
}

} // namespace browse
