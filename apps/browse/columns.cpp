// columns.cpp - widths that grow with the load, and the status line's fit.
#include "columns.h"

#include <algorithm>
#include <cstdint>

#include "cells.h"
#include "format.h"
#include "number_text.h"

namespace browse {

namespace {

constexpr size_t kMinCap = 8;        // the cap on a very narrow screen
constexpr const char *kJoin = " | "; // between the status line's parts
constexpr size_t kJoinCells = 3;

size_t JoinedCells(const std::vector<const std::string *> &texts) {
    size_t cells = 0;
    for (const std::string *text : texts) {
        cells += CellsOf(*text);
    }
    return cells + (texts.empty() ? 0 : kJoinCells * (texts.size() - 1));
}

} // namespace

// The cells of one value, as exact as the screen's and cheap where the
// width cannot grow: an integer by its digits; a text no longer in bytes
// than the column is wide, and all printable ASCII, by its bytes; a blob
// by its length; a real by the length of its text, written without a
// string; everything else rendered, no further than a column can be
// drawn.  A NULL shows as NULL.
std::string ShownHead(const ResultRows::Row &row, size_t column, ShowKind kind, size_t cells,
                      std::vector<unsigned char> &scratch) {
    bool cut = false;
    const auto most = static_cast<uint32_t>(std::min<size_t>(4 * (cells + 2), UINT32_MAX));
    const hostside::Value head = row.Head(column, most, scratch, cut);
    std::string shown = ShownIn(head, kind, cells);
    if (cut && (shown.empty() || shown.back() != kCutMark)) {
        // The head fitted (zero-width characters, or a short head): the
        // value still goes on, and the cut says so.
        shown = CellsOf(shown) < cells ? shown + kCutMark : Fit(shown + "  ", cells);
    }
    return shown;
}

size_t ColumnWidths::CellsOfValue(const ResultRows::Row &row, size_t c, size_t widest) {
    const ShowKind kind = c < kinds_.size() ? kinds_[c] : ShowKind::Plain;
    const hostside::Storage storage = row.storage(c);
    if (storage == hostside::Storage::Null) {
        return 4;
    }
    if (storage == hostside::Storage::Text || storage == hostside::Storage::Blob) {
        bool cut = false;
        const hostside::Value head =
            row.Head(c, static_cast<uint32_t>(4 * (kMeasuredCells + 2)), scratch_, cut);
        if (cut) { // longer than any column is drawn
            return kMeasuredCells;
        }
        if (storage == hostside::Storage::Blob) {
            return std::min<size_t>(3 + 2 * static_cast<size_t>(head.size), kMeasuredCells);
        }
        if (head.size <= widest &&
            std::all_of(head.bytes, head.bytes + head.size,
                        [](unsigned char b) { return b >= 0x20 && b < 0x7F; })) {
            return head.size;
        }
        return CellsOf(ShownIn(head, kind, kMeasuredCells));
    }
    const hostside::Value value = row[c];
    if (storage == hostside::Storage::Integer && kind != ShowKind::PgBool) {
        uint64_t magnitude = value.integer < 0 ? 0 - static_cast<uint64_t>(value.integer)
                                               : static_cast<uint64_t>(value.integer);
        size_t digits = 1;
        while (magnitude >= 10) {
            magnitude /= 10;
            ++digits;
        }
        return digits + (value.integer < 0 ? 1 : 0);
    }
    if (storage == hostside::Storage::Real) {
        char text[hostside::kNumberTextSize];
        const size_t size = WriteDatabaseReal(value.real, kind, text);
        if (size != 0) {
            return size;
        }
    }
    return CellsOf(ShownIn(value, kind, kMeasuredCells));
}

void ColumnWidths::Measure(const ResultRows::Row &row) {
    for (size_t c = 0; c < cells_.size(); ++c) {
        cells_[c] = std::max(cells_[c], CellsOfValue(row, c, cells_[c]));
    }
}

void ColumnWidths::Grow(ResultRows &rows) {
    const uint32_t count = rows.count();
    if (count <= seen_) {
        return;
    }
    cells_.resize(rows.columns(), 0);
    rows.Forward(seen_ + 1, count, [&](const ResultRows::Row &row) {
        Measure(row);
        return true;
    });
    seen_ = count;
}

size_t DrawnCells(size_t valueCells, size_t nameCells, int widen, size_t screen,
                  size_t numberCells) {
    const size_t cap = std::max(kMinCap, screen / 3);
    const auto capped = static_cast<long>(std::min(std::max(valueCells, nameCells), cap));
    const long room = static_cast<long>(screen > numberCells + 2 ? screen - numberCells - 2 : 1);
    return static_cast<size_t>(std::clamp(capped + widen, 1L, std::max(room, 1L)));
}

size_t NumberCells(uint64_t rows) {
    uint64_t largest = 999;
    while (largest < rows && largest < UINT64_MAX / 1000) {
        largest = largest * 1000 + 999;
    }
    return std::max<size_t>(3, hostside::Thousands(largest).size());
}

std::string FitStatus(const std::vector<StatusPart> &parts, size_t width) {
    // Indexes by rising priority; stable, so among equals the later goes first.
    std::vector<size_t> order(parts.size());
    for (size_t i = 0; i < order.size(); ++i) {
        order[i] = parts.size() - 1 - i;
    }
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return parts[a].priority < parts[b].priority; });
    std::vector<const std::string *> shown;
    std::vector<bool> kept(parts.size(), true);
    std::vector<bool> brief(parts.size(), false);
    auto texts = [&] {
        shown.clear();
        for (size_t i = 0; i < parts.size(); ++i) {
            if (kept[i]) {
                shown.push_back(brief[i] && !parts[i].brief.empty() ? &parts[i].brief
                                                                    : &parts[i].full);
            }
        }
        return JoinedCells(shown);
    };
    // The highest-priority part (order.back()) is never dropped, only cut.
    for (size_t i = 0; i + 1 < order.size() && texts() > width; ++i) {
        brief[order[i]] = true;
        if (parts[order[i]].brief.empty() || texts() > width) {
            kept[order[i]] = false;
        }
    }
    texts();
    std::string line;
    for (const std::string *text : shown) {
        line += (line.empty() ? "" : kJoin) + *text;
    }
    return Fit(line, width);
}

} // namespace browse
