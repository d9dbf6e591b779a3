// columns.cpp - widths that grow with the load, and the status line's fit.
#include "columns.h"

#include <algorithm>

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

} // namespace

void ColumnWidths::Measure(const ResultRows::Row &row, ShowValue show) {
    for (size_t c = 0; c < cells_.size(); ++c) {
        cells_[c] = std::max(cells_[c], CellsOf(show(row[c])));
    }
}

void ColumnWidths::Grow(ResultRows &rows, ShowValue show) {
    const uint32_t count = rows.count();
    if (count <= seen_) {
        return;
    }
    cells_.resize(rows.columns(), 0);
    if (seen_ < kFirstRows) {
        const uint32_t last = std::min(count, kFirstRows);
        rows.Forward(seen_ + 1, last, [&](const ResultRows::Row &row) {
            Measure(row, show);
            return true;
        });
        seen_ = last;
    }
    const uint32_t fresh = count - seen_;
    if (fresh == 0) {
        return;
    }
    // Evenly spread, and the stretch's last row always: a result in
    // ascending order has its widest keys there.
    const uint32_t step = std::max<uint32_t>(1, fresh / kSampleRows);
    for (uint32_t n = count - (fresh - 1) / step * step; n <= count; n += step) {
        rows.Forward(n, n, [&](const ResultRows::Row &row) {
            Measure(row, show);
            return true;
        });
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
