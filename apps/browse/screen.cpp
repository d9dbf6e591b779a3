// screen.cpp - the window's lines.
#include "screen.h"

#include <curses.h>

#include <algorithm>
#include <limits>
#include <new>
#include <vector>

#include "cells.h"
#include "display_width.h"
#include "errors.h"
#include "keys.h"
#include "terminal_text.h"

namespace browse {

namespace {

// Draws the window with curses from the view and the scene: a heading line, a page of rows, record
// lines or pager text, then the status and message lines. For the table, Lay fixes the columns'
// places, ReadPage turns the rows shown into cells and DrawLine writes each line. For a record,
// KeepRecord builds the text or reuses it before DrawRecord shows a page of it. Drawing changes
// state too: it uses up the view's pending record moves, replaces the kept record and can put the
// view back to the table.
constexpr int kFixedLines = 3; // the heading line, status, message
constexpr const char *kMoreOfMessage = " (m: whole)";

// Notes the help screen adds under the keys.
const char *const kHelpNotes[] = {
    "",
    "Row numbers are always the stored rows' numbers, sorted or not.",
    "A search finds a text in the values as shown, ignoring case unless it has a",
    "capital; it goes in stored row order, over rows still loading.",
    "A sort covers the rows loaded when s or S was pressed; rows loaded after",
    "follow in stored order until the next sort.",
    "Columns are sized from the loaded rows and do not move while scrolling.",
};

// A value ready to draw. `null` is carried beside the text so that DrawLine can dim the cell and
// leave it unshifted without judging by what the text says.
struct Cell {
    std::string text;
    bool null = false;
    bool number = false; // drawn right-aligned
};

// At least 1 whatever curses reports, so that taking one cell off, as DrawMessage does, cannot
// wrap below zero.
size_t Columns() {
    return static_cast<size_t>(std::max(COLS, 1));
}

// The rows on screen as cells, read in the order shown.
std::vector<std::pair<uint32_t, std::vector<Cell>>> ReadPage(const View &view, Scene &scene) {
    std::vector<std::pair<uint32_t, std::vector<Cell>>> page;
    const uint32_t rows = scene.rows.count();
    // `p` is a place in the order shown, counted from 1, and RowAt turns it into the stored row's
    // number. A result without rows gives an empty page.
    for (uint32_t p = view.top; p < view.top + PageRows() && p <= rows; ++p) {
        const uint32_t row = scene.order.RowAt(p);
        std::vector<Cell> cells;
        try {
            // Each value read only as far as a screen can show it (from the
            // current shift on): a screen of long values costs what a screen
            // of short ones does.
            const size_t most = Columns() + view.shift + 1;
            // One buffer serves the whole row, as each cell holds its text in a string of its own.
            std::vector<unsigned char> scratch;
            // The range is a single row because neighbours on a sorted screen need not be
            // neighbours in the store.
            scene.rows.Forward(row, row, [&](const ResultRows::Row &values) {
                for (size_t c = 0; c < values.columns(); ++c) {
                    const hostside::Storage storage = values.storage(c);
                    const ShowKind kind = scene.feed.ColumnShow(c);
                    cells.push_back({ShownHead(values, c, kind, most, scratch),
                                     storage == hostside::Storage::Null,
                                     AlignsRight(kind, storage)});
                }
                return true;
            });
        } catch (const hostside::RunFailed &) {
            // This also drops cells read before the failure. The row becomes one dimmed cell in
            // the first column, and DrawLine leaves the others blank as it runs out of cells.
            cells.assign(1, {"(a record that does not unpack)", true, false});
        }
        page.emplace_back(row, std::move(cells));
    }
    return page;
}

// The text from `shift` cells on, marked where its start is hidden.
std::string Shifted(const std::string &text, size_t shift) {
    if (shift == 0) {
        return text;
    }
    size_t at = 0;
    // One character more than `shift` is dropped, since the mark takes a cell itself: "abcdef"
    // shifted by 2 loses "abc" and shows the mark, then "def". Characters are counted by their
    // first bytes.
    for (size_t skipped = 0; at < text.size() && skipped < shift + 1; ++at) {
        if ((static_cast<unsigned char>(text[at]) & 0xC0U) != 0x80U) {
            ++skipped;
        }
    }
    // The loop above stops just after a character's first byte; the rest of that character must go
    // as well, or the text would start in its middle.
    while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0U) == 0x80U) {
        ++at;
    }
    return at >= text.size() ? std::string(1, kCutMark) : kCutMark + text.substr(at);
}

// Draws `text` at y, x with every match of the needle underlined.
void DrawMarked(int y, int x, const std::string &text, const Needle *needle) {
    size_t from = 0;
    move(y, x);
    while (needle != nullptr && from < text.size()) {
        const size_t at = needle->Find(text, from);
        if (at == std::string::npos) {
            break;
        }
        addnstr(text.c_str() + from, static_cast<int>(at - from));
        attron(A_UNDERLINE | A_BOLD);
        addnstr(text.c_str() + at, static_cast<int>(needle->size()));
        attroff(A_UNDERLINE | A_BOLD);
        // The search goes on after the match, so matches do not overlap: "aa" in "aaa" is marked
        // once.
        from = at + needle->size();
    }
    if (from < text.size()) {
        addstr(text.c_str() + from);
    }
}

// Made once for each drawing and used for the header and every row, which keeps them lined up.
// `cells` is indexed by column number, while `drawn` holds column numbers.
struct Geometry {
    std::vector<size_t> cells; // each column's drawn width
    size_t numberCells = 3;
    std::vector<size_t> drawn; // the columns drawn, left to right
};

Geometry Lay(const View &view, Scene &scene, const std::vector<Cell> &names) {
    Geometry g;
    // Wide enough for the cursor's number as well as the row count, whichever is larger.
    g.numberCells = NumberCells(std::max(scene.rows.count(), view.cursor));
    const std::vector<size_t> &measured = scene.widths.cells();
    for (size_t c = 0; c < names.size(); ++c) {
        const int widen = c < view.widen.size() ? view.widen[c] : 0;
        // A column with no measured width yet counts as 0, leaving DrawnCells its name's width and
        // the user's widening to go by.
        g.cells.push_back(DrawnCells(c < measured.size() ? measured[c] : 0, CellsOf(names[c].text),
                                     widen, Columns(), g.numberCells));
    }
    size_t x = g.numberCells;
    // Each column takes a gap of one cell and its width: with 5 number cells and widths 10 and 20,
    // x goes from 5 to 16 to 37. The last one drawn may reach past the window, and DrawLine cuts
    // it.
    for (size_t c = 0; c < names.size() && x + 1 < Columns(); ++c) {
        if (c != 0 && c < view.firstColumn) {
            continue; // scrolled past; column 0 stays in place
        }
        g.drawn.push_back(c);
        x += 1 + g.cells[c];
    }
    return g;
}

// One line: the row number (or the header's "row"), the frozen first
// column, then the columns from the first shown, cut where the window ends.
void DrawLine(int y, const std::string &number, const std::vector<Cell> &cells, const Geometry &g,
              const View &view, const Needle *needle, bool header) {
    const size_t right = Columns();
    // Pads the number to the right edge of its place. The comparison comes first because an
    // unsigned difference below zero would ask for a huge string.
    const std::string head(g.numberCells > number.size() ? g.numberCells - number.size() : 0, ' ');
    mvaddstr(y, 0, (head + number).c_str());
    size_t x = g.numberCells;
    for (const size_t c : g.drawn) {
        // A row that could not be read has fewer cells than there are columns.
        if (c >= cells.size() || x + 1 >= right) {
            break;
        }
        // In a window of 80 with x at 70, a column of 20 cells gets min(20, 9) = 9, which fills
        // cells 71 to 79.
        const size_t room = std::min(g.cells[c], right - x - 1);
        // NULL is a mark, not a value: it stays whole whatever the shift.
        const bool shifted = c == view.column && !header && !cells[c].null;
        const bool current = c == view.column;
        // The shift comes before the fit, so the room is filled from what the shift leaves.
        std::string text = Fit(shifted ? Shifted(cells[c].text, view.shift) : cells[c].text, room);
        if (cells[c].number && !header) {
            // "42" in a room of 6 gets 4 blanks before it. The inner min keeps the count from
            // wrapping if the text measures wider than the room.
            text.insert(0, room - std::min(room, CellsOf(text)), ' ');
        }
        const attr_t attrs = (cells[c].null ? A_DIM : 0) | (current && header ? A_UNDERLINE : 0);
        attron(attrs);
        // The header passes no needle: DrawMarked switches underline and bold off after a match,
        // which would strip them from the rest of the header.
        DrawMarked(y, static_cast<int>(x + 1), text, header ? nullptr : needle);
        attroff(attrs);
        x += 1 + g.cells[c];
    }
}

std::string Megabytes(uint64_t bytes) {
    return hostside::Format("%.1f MB", static_cast<double>(bytes) / 1e6);
}

std::string LoadState(Loader &loader) {
    switch (loader.outcome()) {
    case LoadOutcome::Loading:
        return "loading";
    case LoadOutcome::Cancelled:
        return "cancelled";
    case LoadOutcome::Complete:
        return "complete";
    case LoadOutcome::Stopped:
        // Stopped leaves the switch for the return below, the one state written in capitals.
        break;
    }
    return "INCOMPLETE";
}

std::vector<StatusPart> StatusParts(const View &view, Scene &scene) {
    Loader &loader = scene.loader;
    const uint32_t rows = loader.rows();
    std::vector<StatusPart> parts;
    const std::string loaded = "rows " + hostside::Thousands(rows) + " " + LoadState(loader);
    parts.push_back({loaded, "", 10});
    if (!scene.activity.full.empty()) {
        parts.push_back(scene.activity);
    }
    if (scene.showRate) {
        parts.push_back(
            {hostside::Thousands(static_cast<uint64_t>(loader.Rate())) + " rows/s", "", 2});
    }
    // What the browser keeps beside the rows (a sort's order, values read
    // whole, the record view's row) is claimed from the same budget.
    // Shown from a tenth of a megabyte, as the figure is written.
    const uint64_t kept = loader.budget().kept();
    // 50,000 bytes is where a figure with one decimal first rounds up to 0.1; below that it would
    // read "0.0 MB".
    std::string cache = "cache " + Megabytes(loader.CacheBytes()) +
                        (kept >= 50000 ? ", kept " + Megabytes(kept) : std::string());
    // The second text is the shorter wording of the same part, here the cache figure without
    // libpq's.
    parts.push_back({cache + (scene.feed.ClientBytes() != 0
                                  ? ", libpq's whole result " + Megabytes(scene.feed.ClientBytes())
                                  : ""),
                     cache, 3});
    // With no rows loaded, the cursor has no stored row to name.
    if (rows > 0) {
        parts.push_back({"row " + hostside::Thousands(scene.order.RowAt(view.cursor)), "", 8});
    }
    const size_t columns = scene.feed.columns();
    const std::string name =
        view.column < columns ? hostside::TerminalText(scene.feed.ColumnName(view.column)) : "";
    // Columns are counted from 0 inside and from 1 on screen, so column 0 of 5 reads "1 of 5".
    const std::string place = std::to_string(view.column + 1) + " of " + std::to_string(columns);
    parts.push_back({"column " + Fit(name, 24) + ", " + place, "col " + place, 7});
    parts.push_back({"? keys", "", 1});
    return parts;
}

void DrawStatus(const View &view, Scene &scene) {
    attron(A_REVERSE);
    const std::string status = FitStatus(StatusParts(view, scene), Columns());
    mvaddstr(LINES - 2, 0, status.c_str());
    // Blanks carry the reversed bar on to the window's right edge.
    for (size_t x = CellsOf(status); x < Columns(); ++x) {
        addch(' ');
    }
    attroff(A_REVERSE);
}

std::string PromptText(const View &view) {
    switch (view.prompt) {
    case Prompt::Row:
        return "go to row: " + view.typed;
    case Prompt::Search:
        return "search: " + view.typed;
    case Prompt::ColumnSearch:
        return "search this column: " + view.typed;
    case Prompt::SaveName:
        // A count of 0 stands for all the loaded rows, anything else for that many rows.
        return (view.saveCount == 0
                    ? std::string("save the loaded rows to: ")
                    : "save " + hostside::Thousands(view.saveCount) + " rows to: ") +
               view.typed;
    case Prompt::Overwrite:
        return "overwrite " + view.saveName + "? (y/n)";
    case Prompt::None:
        break;
    }
    return std::string();
}

std::string MessageText(const View &view, Loader &loader) {
    // The order is the rule here: a prompt being typed hides everything else, a notice hides the
    // state of the load, and the key hints appear when nothing else is to be said.
    if (view.prompt != Prompt::None) {
        return PromptText(view);
    }
    if (!view.notice.empty()) {
        return view.notice;
    }
    if (loader.cut()) {
        return "load stopped, what is loaded stays browsable: " + loader.message() +
               ((loader.outcome() == LoadOutcome::Cancelled) ? "  (Ctrl-C again quits)" : "");
    }
    if (view.mode == Mode::Record) {
        return "Up/Down records  PgUp/PgDn/Space/b scroll  Enter/x/q/Esc back  ? keys";
    }
    return "q quit  ? keys  / search  s/S sort  w save  Enter record  g go to row";
}

// The end of a prompt's text that fits `cells`, the cut marked at its
// start: what is being typed stays in sight.
std::string Tail(const std::string &text, size_t cells) {
    size_t total = CellsOf(text);
    size_t at = 0;
    // One cell is held back for the mark: 30 cells of text in a room of 20 lose characters from
    // the front until at most 19 are left. The mark is added whether or not anything was dropped,
    // so this is for texts already found too long.
    while (total + 1 > cells && at < text.size()) {
        int width = 0;
        at += NextCharacter(text.data() + at, text.size() - at, width);
        total -= static_cast<size_t>(width);
    }
    return kCutMark + text.substr(at);
}

void DrawMessage(const View &view, Loader &loader) {
    // One cell short of the corner: writing there would scroll the window.
    const size_t room = Columns() - 1;
    // Rendered before it is measured, so that the cells counted below are those that get drawn.
    std::string message = hostside::TerminalText(MessageText(view, loader));
    if (view.prompt != Prompt::None && CellsOf(message) > room && room > 1) {
        message = Tail(message, room);
    }
    const size_t more = CellsOf(kMoreOfMessage);
    // The hint takes 11 cells, so it needs a room of more than 19. In a room of 79 the message is
    // cut to 68 cells with the hint after it; in a narrower one the message is simply cut.
    if (CellsOf(message) > room && view.prompt == Prompt::None && room > more + 8) {
        message = Fit(message, room - more) + kMoreOfMessage;
    }
    mvaddstr(LINES - 1, 0, Fit(message, room).c_str());
}

void DrawTable(View &view, Scene &scene) {
    std::vector<Cell> names;
    for (size_t c = 0; c < scene.feed.columns(); ++c) {
        names.push_back({hostside::TerminalText(scene.feed.ColumnName(c)), false, false});
    }
    const Geometry g = Lay(view, scene, names);
    const auto page = ReadPage(view, scene);
    attron(A_BOLD);
    DrawLine(0, "row", names, g, view, nullptr, true);
    attroff(A_BOLD);
    for (size_t i = 0; i < page.size(); ++i) {
        // Both sides are places in the order shown, not stored row numbers, so the bar stays right
        // in a sorted table.
        const bool cursor = view.top + i == view.cursor;
        if (cursor) {
            attron(A_REVERSE);
        }
        DrawLine(static_cast<int>(i) + 1, hostside::Thousands(page[i].first), page[i].second, g,
                 view, scene.highlight, false);
        if (cursor) {
            attroff(A_REVERSE);
        }
    }
}

// A record view the budget or the allocator refused: back to the table,
// saying why, with the record it showed before (if any) dropped.
void Refuse(View &view, RecordState &state, const std::string &why) {
    // The text goes first, as its fields may point at bytes that `kept` holds.
    state.text.reset();
    state.kept.reset();
    view.mode = Mode::Table;
    Tell(view, "record not shown: " + why);
}

// The record of the row under the cursor, made again when the row or the
// width changed; its lent values are copied, so that reading on (the
// widths of rows still loading) cannot change them.  False when it was
// refused memory.
bool KeepRecord(View &view, Scene &scene) {
    RecordState &state = scene.record;
    const uint32_t row = scene.order.RowAt(view.cursor);
    // This runs at each drawing of a record. With the same row and width, the text stays along
    // with the line starts it has found and the place scrolled to. recordHome forces a new build,
    // which begins at the first line.
    if (state.text != nullptr && state.row == row && state.width == Columns() && !view.recordHome) {
        return true;
    }
    std::vector<RecordField> fields;
    // The new values are gathered apart from the state, so the old record stays whole until the
    // new one is ready. Until then both are held at once.
    auto kept = std::make_unique<KeptValues>(state.budget, "the record view");
    try {
        scene.rows.Forward(row, row, [&](const ResultRows::Row &values) {
            for (size_t c = 0; c < values.columns(); ++c) {
                // Name and type are rendered here because RecordText puts them on the heading line
                // as they are.
                fields.push_back({hostside::TerminalText(scene.feed.ColumnName(c)),
                                  hostside::TerminalText(scene.feed.ColumnType(c)),
                                  kept->Keep(values, c), scene.feed.ColumnShow(c)});
            }
            return true;
        });
    } catch (const hostside::RunFailed &) {
        // Shown as the table shows such a row: a line saying so.
        fields.assign(1,
                      {"(a record that does not unpack)", "", hostside::Value{}, ShowKind::Plain});
    } catch (const hostside::CacheFull &e) {
        Refuse(view, state, e.what());
        return false;
    } catch (const std::bad_alloc &) {
        Refuse(view, state, "out of memory");
        return false;
    }
    // Two cells less than the window, as DrawRecord indents values by 2. The old text is replaced
    // before the old kept values are let go, so it never outlives what it points at.
    state.text = std::make_unique<RecordText>(std::move(fields), Columns() - 2);
    state.kept = std::move(kept);
    state.row = row;
    state.width = Columns();
    state.spot = {};
    view.recordHome = false;
    return true;
}

void DrawRecord(View &view, Scene &scene) {
    // Setting the mode back is what makes Draw go on to the table in the same pass.
    if (scene.rows.count() == 0 || !KeepRecord(view, scene)) {
        view.mode = Mode::Table;
        return;
    }
    RecordState &state = scene.record;
    if (view.recordEnd) {
        // The last line, then back a page less one, so the last page is full.
        state.spot = state.text->Move(state.spot, std::numeric_limits<long>::max());
        // With 21 rows to a page this moves back 20 lines, leaving the record's last line at the
        // bottom. A shorter record stops at its first line.
        state.spot = state.text->Move(state.spot, 1 - static_cast<long>(PageRows()));
        view.recordEnd = false;
    }
    // Applied after a jump to the end, then cleared, or the next drawing would scroll again. Move
    // stops at either end, so a large count does no harm.
    state.spot = state.text->Move(state.spot, view.recordScroll);
    view.recordScroll = 0;
    const size_t columns = scene.feed.columns();
    attron(A_BOLD);
    mvaddstr(0, 0,
             Fit("record of row " + hostside::Thousands(state.row) + ", " +
                     std::to_string(columns) + (columns == 1 ? " column" : " columns"),
                 Columns())
                 .c_str());
    attroff(A_BOLD);
    const std::vector<RecordLine> lines = state.text->Lines(state.spot, PageRows());
    for (size_t i = 0; i < lines.size(); ++i) {
        const attr_t attrs = lines[i].heading ? A_BOLD : lines[i].null ? A_DIM : 0;
        attron(attrs);
        // Headings start at the left edge and values two cells in. Headings get no needle, so a
        // search match cannot switch off their bold.
        DrawMarked(static_cast<int>(i) + 1, lines[i].heading ? 0 : 2, lines[i].text,
                   lines[i].heading ? nullptr : scene.highlight);
        attroff(attrs);
    }
}

// The last message cut into lines of the screen's width.
std::vector<std::string> Wrapped(const std::string &text, size_t width) {
    // Starting with one line means an empty message still gives one, empty, line.
    std::vector<std::string> lines(1);
    size_t cells = 0;
    for (size_t at = 0; at < text.size(); ++at) {
        const bool starts = (static_cast<unsigned char>(text[at]) & 0xC0U) != 0x80U;
        // A new line is begun just at a character's first byte, so no character is split. At width
        // 4 "abcdef" gives "abcd" and "ef", while "abcd" alone gives no empty line after it.
        if (starts && cells == width) {
            lines.emplace_back();
            cells = 0;
        }
        lines.back() += text[at];
        cells += starts ? 1 : 0;
    }
    return lines;
}

std::vector<std::string> PagerText(const View &view) {
    if (view.mode == Mode::Message) {
        return Wrapped(hostside::TerminalText(view.lastMessage), Columns());
    }
    std::vector<std::string> lines = AllKeyHelp();
    lines.insert(lines.end(), std::begin(kHelpNotes), std::end(kHelpNotes));
    return lines;
}

void DrawPager(const View &view) {
    const std::vector<std::string> lines = PagerText(view);
    attron(A_BOLD);
    mvaddstr(0, 0,
             Fit(view.mode == Mode::Help ? "keys (q, Esc or ? goes back)"
                                         : "the last message (q or Esc goes back)",
                 Columns())
                 .c_str());
    attroff(A_BOLD);
    // A pagerTop past the end draws nothing, and the lines below a short text stay blank from
    // Draw's erase.
    for (size_t i = 0; i < PageRows() && view.pagerTop + i < lines.size(); ++i) {
        mvaddstr(static_cast<int>(i) + 1, 0, Fit(lines[view.pagerTop + i], Columns()).c_str());
    }
}

} // namespace

bool ReadKey(int &key) {
    wint_t read = 0;
    const int kind = get_wch(&read);
    // No key was read; `key` keeps the value it had.
    if (kind == ERR) {
        return false;
    }
    // Curses numbers its function keys within the range of ordinary characters: KEY_DOWN is 258,
    // which is also the character U+0102. The kind returned is what tells them apart, so it must
    // be looked at before the number is used.
    key = kind == KEY_CODE_YES ? FunctionKey(static_cast<int>(read)) : static_cast<int>(read);
    return true;
}

uint32_t PageRows() {
    // A window of 24 lines leaves 21 for rows. At least 1 even in a tiny window, so a page move
    // always has a size.
    return static_cast<uint32_t>(std::max(1, LINES - kFixedLines));
}

size_t PagerLines(const View &view) {
    // Counts the same text that DrawPager draws, at the current width, so the scrolling limit
    // agrees with the screen. Other modes have no pager and give 0.
    return view.mode == Mode::Help || view.mode == Mode::Message ? PagerText(view).size() : 0;
}

void Draw(View &view, Scene &scene) {
    erase();
    switch (view.mode) {
    case Mode::Record:
        DrawRecord(view, scene);
        break;
    case Mode::Help:
    case Mode::Message:
        DrawPager(view);
        break;
    case Mode::Table:
        break;
    }
    // Tested again after the switch because DrawRecord may just have given up and set the mode to
    // Table.
    if (view.mode == Mode::Table) {
        DrawTable(view, scene);
    }
    DrawStatus(view, scene);
    // Drawn after the body, so that a refusal told to the view while drawing the record can show
    // at once.
    DrawMessage(view, scene.loader);
    refresh();
}

} // namespace browse
