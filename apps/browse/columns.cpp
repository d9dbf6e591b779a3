// columns.cpp - widths that grow with the load, and the status line's fit.
#include "columns.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "cells.h"
#include "format.h"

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

// Whether every byte is printable ASCII (0x20..0x7E), which the screen
// writes as it is, a cell a byte: eight bytes at a time, the tail one by
// one, the flags gathered without a branch a word.
bool PrintableAscii(const unsigned char *bytes, size_t size) {
    constexpr uint64_t kOnes = 0x0101010101010101ULL;
    constexpr uint64_t kHighs = 0x8080808080808080ULL;
    uint64_t flags = 0;
    size_t at = 0;
    for (; at + 8 <= size; at += 8) {
        uint64_t word = 0;
        std::memcpy(&word, bytes + at, sizeof word);
        const uint64_t below = (word - 0x20 * kOnes) & ~word; // a byte < 0x20 sets its high bit
        const uint64_t above = word + kOnes;                  // 0x7F sets its; 0x80 and up have it
        flags |= below | above | word;
    }
    unsigned tail = 0;
    for (; at < size; ++at) {
        tail |= static_cast<unsigned>(bytes[at] < 0x20 || bytes[at] >= 0x7F);
    }
    return (flags & kHighs) == 0 && tail == 0;
}

// An integer's digits and its sign.
size_t IntegerCells(int64_t integer) {
    uint64_t magnitude =
        integer < 0 ? 0 - static_cast<uint64_t>(integer) : static_cast<uint64_t>(integer);
    size_t digits = 1;
    for (; magnitude >= 10; magnitude /= 10) {
        ++digits;
    }
    return digits + (integer < 0 ? 1 : 0);
}

// The cells of a text or blob that its field holds whole, or but for the
// blanks a char(n) value left out (a cell each); 0 when it must be
// rendered.
size_t InlineCells(const hostside::FieldView &field) {
    if (field.storage == hostside::Storage::Blob) {
        return 3 + 2 * static_cast<size_t>(field.length); // x'' and two digits a byte
    }
    return PrintableAscii(field.head, field.headBytes) ? field.length : 0;
}

} // namespace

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

size_t ColumnWidths::RenderedCells(const ResultRows::Row &row, size_t c) {
    bool cut = false;
    const hostside::Value head =
        row.Head(c, static_cast<uint32_t>(4 * (kMeasuredCells + 2)), scratch_, cut);
    if (cut) { // longer than any column is drawn
        return kMeasuredCells;
    }
    if (head.storage == hostside::Storage::Text && PrintableAscii(head.bytes, head.size)) {
        return head.size; // a print (a date, a numeric) or a long ASCII text, as it is
    }
    return CellsOf(ShownIn(head, KindOf(c), kMeasuredCells));
}

// The cheap cases first, each by what the field holds without rendering:
// a text or blob no wider than 4 cells a byte (the widest a byte is
// written, as \x01) and 3 more (a blob's x'') cannot widen a column
// already that wide.
void ColumnWidths::MeasureRun(ResultRows &rows, const unsigned char *records, uint32_t first,
                              uint32_t count, size_t c) {
    const hostside::SlotLayout &layout = rows.layout();
    const size_t size = rows.rowSize();
    const ShowKind kind = KindOf(c);
    const bool booleans = kind == ShowKind::PgBool;
    size_t widest = cells_[c];
    IntegerRange range = integers_[c];
    for (uint32_t k = 0; k < count; ++k) {
        const unsigned char *record = records + k * size;
        const hostside::FieldView field = layout.Field(record, c);
        size_t cells = 0;
        switch (field.storage) {
        case hostside::Storage::Null:
            cells = 4; // NULL
            break;
        case hostside::Storage::Integer:
            if (booleans) {
                cells = 1; // t, f
            } else {
                range.least = std::min(range.least, field.integer);
                range.most = std::max(range.most, field.integer);
            }
            break;
        case hostside::Storage::Real:
            cells = RealCells(field.real, kind);
            break;
        case hostside::Storage::Text:
        case hostside::Storage::Blob:
            if (field.form == hostside::Form::None &&
                field.headBytes + field.blanks == field.length) {
                if (4 * static_cast<size_t>(field.length) + 3 <= widest) {
                    break;
                }
                cells = InlineCells(field);
            }
            if (cells == 0) {
                cells = RenderedCells(ResultRows::Row(rows, record, first + k), c);
            }
            break;
        }
        widest = std::max(widest, std::min(cells, kMeasuredCells));
    }
    if (range.least <= range.most) {
        widest = std::max({widest, IntegerCells(range.least), IntegerCells(range.most)});
    }
    cells_[c] = widest;
    integers_[c] = range;
}

// A run of records at a time, column by column: each column's loop keeps
// its kind and its width at hand.
void ColumnWidths::Grow(ResultRows &rows) {
    const uint32_t count = rows.count();
    if (count <= seen_) {
        return;
    }
    cells_.resize(rows.columns(), 0);
    integers_.resize(rows.columns());
    for (uint32_t n = seen_ + 1; n <= count;) {
        uint32_t run = 0;
        const unsigned char *records = rows.Records(n, run);
        run = std::min(run, count - n + 1);
        for (size_t c = 0; c < cells_.size(); ++c) {
            MeasureRun(rows, records, n, run, c);
        }
        n += run;
    }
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
