// screen.cpp - the window's lines.
#include "screen.h"

#include <curses.h>

#include <algorithm>
#include <vector>

#include "cells.h"
#include "terminal_text.h"

namespace browse {

namespace {

constexpr size_t kMostCells = 32; // widest column drawn; longer values are cut
constexpr int kFixedLines = 3;    // names, status, message

struct Cell {
    std::string text;
    bool null = false;
};

// The rows on screen as cells, read through the reader and unpacked.
std::vector<std::vector<Cell>> ReadPage(const View &view, Loader &loader) {
    std::vector<std::vector<Cell>> page;
    std::vector<hostside::Value> values;
    loader.ForRows(view.top, PageRows(), [&](uint32_t, const unsigned char *row) {
        std::vector<Cell> cells;
        if (!loader.Unpack(row, values)) {
            cells.push_back({"(a record that does not unpack)", true});
        } else {
            for (const hostside::Value &value : values) {
                cells.push_back({Shown(value), value.storage == hostside::Storage::Null});
            }
        }
        page.push_back(std::move(cells));
    });
    return page;
}

// Each column as wide as its name and its widest value on screen, at most
// kMostCells.
std::vector<size_t> Widths(const std::vector<std::vector<Cell>> &page,
                           const std::vector<Cell> &names) {
    const size_t columns = names.size();
    std::vector<size_t> widths(columns);
    for (size_t c = 0; c < columns; ++c) {
        widths[c] = CellsOf(names[c].text);
        for (const auto &row : page) {
            if (c < row.size()) {
                widths[c] = std::max(widths[c], CellsOf(row[c].text));
            }
        }
        widths[c] = std::min(widths[c], kMostCells);
    }
    return widths;
}

// One line: the row number (or the header's "row"), then the columns from
// the first shown, cut where the window ends.
void DrawLine(int y, const std::string &number, size_t numberCells, const std::vector<Cell> &cells,
              const std::vector<size_t> &widths, size_t first) {
    const auto right = static_cast<size_t>(COLS);
    std::string head(numberCells > number.size() ? numberCells - number.size() : 0, ' ');
    mvaddstr(y, 0, (head + number).c_str());
    size_t x = numberCells;
    for (size_t c = first; c < cells.size() && x + 1 < right; ++c) {
        const size_t room = std::min(widths[c], right - x - 1);
        if (cells[c].null) {
            attron(A_DIM);
        }
        mvaddstr(y, static_cast<int>(x + 1), Fit(cells[c].text, room).c_str());
        if (cells[c].null) {
            attroff(A_DIM);
        }
        x += 1 + widths[c];
    }
}

std::string Megabytes(uint64_t bytes) {
    return hostside::Format("%.1f MB", static_cast<double>(bytes) / 1e6);
}

std::string StatusText(const View &view, Loader &loader, const Feed &feed, size_t shownColumns) {
    const uint32_t rows = loader.rows();
    std::string text = "rows " + hostside::Thousands(rows) + " ";
    text += loader.loading() ? "loading" : loader.error().empty() ? "complete" : "INCOMPLETE";
    text += " | " + hostside::Thousands(static_cast<uint64_t>(loader.Rate())) + " rows/s";
    text += " | cache " + Megabytes(loader.CacheBytes());
    if (feed.ClientBytes() != 0) {
        text += ", libpq's whole result " + Megabytes(feed.ClientBytes());
    }
    if (rows > 0) {
        text += " | row " + hostside::Thousands(view.cursor);
    }
    const size_t columns = feed.layout().columns();
    text += " | columns " + std::to_string(view.firstColumn + 1) + "-" +
            std::to_string(std::min(columns, view.firstColumn + shownColumns)) + " of " +
            std::to_string(columns);
    return text;
}

std::string MessageText(const View &view, Loader &loader) {
    if (view.prompting) {
        return "go to row: " + view.typed;
    }
    if (!loader.error().empty()) {
        return "load stopped, what is loaded stays browsable: " + loader.error();
    }
    if (!view.notice.empty()) {
        return view.notice;
    }
    return "q quit  arrows, PgUp/PgDn, Home/End move  g go to row  left/right columns";
}

// Columns that fit from the first shown, counting the last partly shown.
size_t ShownColumns(const std::vector<size_t> &widths, size_t first, size_t numberCells) {
    size_t x = numberCells;
    size_t shown = 0;
    for (size_t c = first; c < widths.size() && x + 1 < static_cast<size_t>(COLS); ++c) {
        x += 1 + widths[c];
        ++shown;
    }
    return shown;
}

} // namespace

uint32_t PageRows() {
    return static_cast<uint32_t>(std::max(1, LINES - kFixedLines));
}

void Draw(const View &view, Loader &loader, const Feed &feed) {
    erase();
    const std::vector<std::vector<Cell>> page = ReadPage(view, loader);
    // The names as the database gave them may hold anything: rendered
    // like the values.
    std::vector<Cell> names;
    for (size_t c = 0; c < feed.layout().columns(); ++c) {
        names.push_back({hostside::TerminalText(feed.ColumnName(c)), false});
    }
    const std::vector<size_t> widths = Widths(page, names);
    const size_t numberCells =
        std::max<size_t>(3, hostside::Thousands(std::max(loader.rows(), view.cursor)).size());

    attron(A_BOLD);
    DrawLine(0, "row", numberCells, names, widths, view.firstColumn);
    attroff(A_BOLD);
    for (size_t i = 0; i < page.size(); ++i) {
        const uint32_t n = view.top + static_cast<uint32_t>(i);
        if (n == view.cursor) {
            attron(A_REVERSE);
        }
        DrawLine(static_cast<int>(i) + 1, hostside::Thousands(n), numberCells, page[i], widths,
                 view.firstColumn);
        if (n == view.cursor) {
            attroff(A_REVERSE);
        }
    }
    const size_t shown = ShownColumns(widths, view.firstColumn, numberCells);
    attron(A_REVERSE);
    const std::string status = hostside::TerminalText(StatusText(view, loader, feed, shown));
    mvaddstr(LINES - 2, 0, Fit(status, static_cast<size_t>(COLS)).c_str());
    attroff(A_REVERSE);
    // One cell short of the corner: writing there would scroll the window.
    const std::string message = hostside::TerminalText(MessageText(view, loader));
    mvaddstr(LINES - 1, 0, Fit(message, static_cast<size_t>(COLS - 1)).c_str());
    refresh();
}

} // namespace browse
