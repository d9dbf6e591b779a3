// keys.cpp - the key bindings, and the help they write.
#include "keys.h"

#include <curses.h>

#include <cstdio>

namespace browse {

namespace {

// Turns a terminal key code into a request, and writes the help text from the same data. Each
// keymap has two arrays, bindings from key to request and meanings from request to description,
// with the request joining them. TableFor picks the pair for a keymap; InputOf looks the key up
// there, then applies the cases no table entry holds, such as digits over the rows and text at a
// prompt. KeyHelp joins the arrays the other way round, and AllKeyHelp puts the keymaps' sections
// together. The arrays are constant, so no call depends on an earlier one.
constexpr int kEscape = 27;
constexpr int kDelete = 127; // what most terminals send for Backspace
constexpr int kControlB = 2;
constexpr int kControlF = 6;
constexpr int kControlH = 8;
// Negative, and different from curses' ERR (-1), so neither a key press nor a failed read matches
// its binding.
constexpr int kNoKey = -2; // a help line's keys that the code matches (the digits)

// A key and its request.  `name` is how help names the key; a key that
// only doubles another (CR for LF) has none, so help names it once.
struct Binding {
    int key;
    Request request;
    const char *name;
};

// What a request does, for help, in the order help lists them.
struct Meaning {
    Request request;
    const char *what;
};

// Find takes the first entry that matches, so a second entry for a key would have no effect on it.
// Entries sharing a request are named in help in this order: PageUp shows as "PgUp b Ctrl-B".
constexpr Binding kRowKeys[] = {
    {KEY_UP, Request::LineUp, "Up"},
    {'k', Request::LineUp, "k"},
    {KEY_DOWN, Request::LineDown, "Down"},
    {'j', Request::LineDown, "j"},
    {KEY_PPAGE, Request::PageUp, "PgUp"},
    {'b', Request::PageUp, "b"},
    {kControlB, Request::PageUp, "Ctrl-B"},
    {KEY_NPAGE, Request::PageDown, "PgDn"},
    {' ', Request::PageDown, "Space"},
    {kControlF, Request::PageDown, "Ctrl-F"},
    {KEY_HOME, Request::FirstRow, "Home"},
    {KEY_END, Request::LastRow, "End"},
    {'g', Request::OpenRowPrompt, "g"},
    {':', Request::OpenRowPrompt, ":"},
    {KEY_LEFT, Request::ColumnLeft, "Left"},
    {KEY_RIGHT, Request::ColumnRight, "Right"},
    {'h', Request::ShiftLeft, "h"},
    {'l', Request::ShiftRight, "l"},
    {'<', Request::Narrow, "<"},
    {'>', Request::Widen, ">"},
    {'\n', Request::OpenRecord, "Enter"},
    {'\r', Request::OpenRecord, nullptr},
    {KEY_ENTER, Request::OpenRecord, nullptr},
    {'x', Request::OpenRecord, "x"},
    {'/', Request::OpenSearch, "/"},
    {'|', Request::OpenColumnSearch, "|"},
    {'n', Request::NextMatch, "n"},
    {'N', Request::PreviousMatch, "N"},
    {'s', Request::SortAscending, "s"},
    {'S', Request::SortDescending, "S"},
    {'u', Request::StoredOrder, "u"},
    {kNoKey, Request::Count, "0-9"},
    {'w', Request::Save, "w"},
    {kEscape, Request::Back, "Esc"},
    {'m', Request::ShowMessage, "m"},
    {'?', Request::Help, "?"},
    {'q', Request::Quit, "q"},
    {'Q', Request::Quit, "Q"},
};

// KeyHelp walks the meanings, so a request bound above but absent here would work and yet not show
// in help.
constexpr Meaning kRowMeanings[] = {
    {Request::LineUp, "up a row (the mouse wheel too)"},
    {Request::LineDown, "down a row (the mouse wheel too)"},
    {Request::PageUp, "up a page"},
    {Request::PageDown, "down a page"},
    {Request::FirstRow, "the first row"},
    {Request::LastRow, "the last row, following the end while loading"},
    {Request::OpenRowPrompt, "go to a row: type its stored number, then Enter"},
    {Request::ColumnLeft, "the column before (the first column stays in place)"},
    {Request::ColumnRight, "the column after"},
    {Request::ShiftLeft, "the current column's values back by characters"},
    {Request::ShiftRight, "the current column's values on by characters"},
    {Request::Narrow, "the current column narrower"},
    {Request::Widen, "the current column wider"},
    {Request::OpenRecord, "the current row as a record: every column, whole"},
    {Request::OpenSearch, "search every column for a text (smart case)"},
    {Request::OpenColumnSearch, "search the current column for a text"},
    {Request::NextMatch, "the next match, in stored row order"},
    {Request::PreviousMatch, "the match before"},
    {Request::SortAscending, "sort the loaded rows by the current column, ascending"},
    {Request::SortDescending, "sort by the current column, descending (NULLs last)"},
    {Request::StoredOrder, "back to the stored order"},
    {Request::Count, "a count for w: 5w saves five rows from the current one"},
    {Request::Save, "save the loaded rows (or a count of them) to a CSV file"},
    {Request::Back, "stop a search or a save"},
    {Request::ShowMessage, "the last message, whole"},
    {Request::Help, "this help"},
    {Request::Quit, "quit"},
};

// LineUp and LineDown step between records here, while paging stays within one. q goes back
// instead of quitting, which leaves Q to quit. Keys left out, such as End or s, come out of
// InputOf as Unknown.
constexpr Binding kRecordKeys[] = {
    {KEY_UP, Request::LineUp, "Up"},
    {'k', Request::LineUp, "k"},
    {KEY_DOWN, Request::LineDown, "Down"},
    {'j', Request::LineDown, "j"},
    {KEY_PPAGE, Request::PageUp, "PgUp"},
    {'b', Request::PageUp, "b"},
    {kControlB, Request::PageUp, "Ctrl-B"},
    {KEY_NPAGE, Request::PageDown, "PgDn"},
    {' ', Request::PageDown, "Space"},
    {kControlF, Request::PageDown, "Ctrl-F"},
    {KEY_HOME, Request::FirstRow, "Home"},
    {'\n', Request::Back, "Enter"},
    {'\r', Request::Back, nullptr},
    {KEY_ENTER, Request::Back, nullptr},
    {'x', Request::Back, "x"},
    {'q', Request::Back, "q"},
    {kEscape, Request::Back, "Esc"},
    {'m', Request::ShowMessage, "m"},
    {'?', Request::Help, "?"},
    {'Q', Request::Quit, "Q"},
};

constexpr Meaning kRecordMeanings[] = {
    {Request::LineUp, "the record before"},
    {Request::LineDown, "the record after"},
    {Request::PageUp, "back a page within the record"},
    {Request::PageDown, "on a page within the record"},
    {Request::FirstRow, "the record's first line"},
    {Request::Back, "back to the rows"},
    {Request::ShowMessage, "the last message, whole"},
    {Request::Help, "this help"},
    {Request::Quit, "quit"},
};

// ? and m open help and a message in the other views; here both go back, so the key that opened
// the pager also closes it.
constexpr Binding kPagerKeys[] = {
    {KEY_UP, Request::LineUp, "Up"},
    {'k', Request::LineUp, "k"},
    {KEY_DOWN, Request::LineDown, "Down"},
    {'j', Request::LineDown, "j"},
    {KEY_PPAGE, Request::PageUp, "PgUp"},
    {'b', Request::PageUp, "b"},
    {kControlB, Request::PageUp, "Ctrl-B"},
    {KEY_NPAGE, Request::PageDown, "PgDn"},
    {' ', Request::PageDown, "Space"},
    {kControlF, Request::PageDown, "Ctrl-F"},
    {KEY_HOME, Request::FirstRow, "Home"},
    {'q', Request::Back, "q"},
    {kEscape, Request::Back, "Esc"},
    {'\n', Request::Back, "Enter"},
    {'\r', Request::Back, nullptr},
    {KEY_ENTER, Request::Back, nullptr},
    {'?', Request::Back, "?"},
    {'m', Request::Back, "m"},
    {'Q', Request::Quit, "Q"},
};

constexpr Meaning kPagerMeanings[] = {
    {Request::LineUp, "up a line"}, {Request::LineDown, "down a line"},
    {Request::PageUp, "up a page"}, {Request::PageDown, "down a page"},
    {Request::FirstRow, "the top"}, {Request::Back, "back"},
    {Request::Quit, "quit"},
};

// Printable characters must stay out of this table: InputOf types a character only when Find
// returns None, so a bound letter could not be entered.
constexpr Binding kPromptKeys[] = {
    {KEY_BACKSPACE, Request::Erase, "Backspace"},
    {kDelete, Request::Erase, nullptr},
    {kControlH, Request::Erase, nullptr},
    {'\n', Request::Submit, "Enter"},
    {'\r', Request::Submit, nullptr},
    {KEY_ENTER, Request::Submit, nullptr},
    {kEscape, Request::Cancel, "Esc"},
};

constexpr Meaning kPromptMeanings[] = {
    {Request::Erase, "erase the last character"},
    {Request::Submit, "done"},
    {Request::Cancel, "cancel"},
};

// One keymap's arrays as pointers and counts, so that arrays of different lengths share one type.
// It owns nothing: the arrays have static storage, so a Table may be returned and copied.
struct Table {
    const Binding *bindings;
    size_t bindingCount;
    const Meaning *meanings;
    size_t meaningCount;
    const char *heading;
};

// Taking the arrays by reference lets B and M be deduced, 7 and 3 for the prompt, so an added
// entry is counted without another edit.
template <size_t B, size_t M>
constexpr Table TableOf(const Binding (&bindings)[B], const Meaning (&meanings)[M],
                        const char *heading) {
    return {bindings, B, meanings, M, heading};
}

// Rows leaves the switch for the last return, which also answers for a value outside the
// enumeration, so every path yields a table.
Table TableFor(Keymap keymap) {
    switch (keymap) {
    case Keymap::Record:
        return TableOf(kRecordKeys, kRecordMeanings, "In the record view (Enter or x):");
    case Keymap::Pager:
        return TableOf(kPagerKeys, kPagerMeanings, "In this help and a message shown whole:");
    case Keymap::Prompt:
        return TableOf(kPromptKeys, kPromptMeanings,
                       "At a prompt (row number, search text, file name):");
    case Keymap::Rows:
        break;
    }
    return TableOf(kRowKeys, kRowMeanings, "Over the rows:");
}

// None means only that the table has no such key; InputOf decides by keymap what that amounts to.
Request Find(const Table &table, int key) {
    for (size_t i = 0; i < table.bindingCount; ++i) {
        if (table.bindings[i].key == key) {
            return table.bindings[i].request;
        }
    }
    return Request::None;
}

// Accepts space (32) to ~ (126). Curses' own key codes lie above that range, so casting an
// accepted key to char keeps its value.
bool Printable(int key) {
    return key >= ' ' && key < kDelete;
}

} // namespace

// The same key depends on the keymap: '5' is Type at a prompt, Count over the rows, and Unknown in
// the record view or a pager, each time with '5' in typed.
Input InputOf(int key, Keymap keymap) {
    const Request request = Find(TableFor(keymap), key);
    // Comes before the digit test so that digits at a prompt are text, not a count. An unbound key
    // with no character, such as an arrow, gives None here, not Unknown.
    if (keymap == Keymap::Prompt) {
        if (request == Request::None && Printable(key)) {
            return {Request::Type, static_cast<char>(key)};
        }
        return {request, 0};
    }
    if (keymap == Keymap::Rows && key >= '0' && key <= '9') {
        return {Request::Count, static_cast<char>(key)};
    }
    // Resizes and mouse events arrive as key codes but have no binding, so they are let through as
    // None before the fallback to Unknown.
    if (request != Request::None || key == KEY_RESIZE || key == KEY_MOUSE) {
        return {request, 0};
    }
    // A key with no character to show, such as End in a pager, carries '\0'.
    return {Request::Unknown, Printable(key) ? static_cast<char>(key) : '\0'};
}

std::vector<std::string> KeyHelp(Keymap keymap) {
    const Table table = TableFor(keymap);
    std::vector<std::string> lines;
    for (size_t m = 0; m < table.meaningCount; ++m) {
        std::string keys;
        for (size_t b = 0; b < table.bindingCount; ++b) {
            const Binding &binding = table.bindings[b];
            // Matching by request gathers keys from anywhere in the table onto one line; the
            // unnamed doubles are passed over.
            if (binding.request == table.meanings[m].request && binding.name != nullptr) {
                // The space goes before each name but the first. The std::string is needed because
                // two character pointers cannot be added.
                keys += (keys.empty() ? "" : " ") + std::string(binding.name);
            }
        }
        char line[160];
        // Pads the keys to 22 characters so the descriptions line up; a longer list would push its
        // description right, not be cut.
        std::snprintf(line, sizeof line, "  %-22s %s", keys.c_str(), table.meanings[m].what);
        lines.emplace_back(line);
    }
    return lines;
}

std::vector<std::string> AllKeyHelp() {
    std::vector<std::string> lines;
    for (const Keymap keymap : {Keymap::Rows, Keymap::Record, Keymap::Pager, Keymap::Prompt}) {
        // A blank line separates the sections, with none before the first.
        if (!lines.empty()) {
            lines.emplace_back();
        }
        lines.emplace_back(TableFor(keymap).heading);
        const std::vector<std::string> keys = KeyHelp(keymap);
        lines.insert(lines.end(), keys.begin(), keys.end());
    }
    return lines;
}

} // namespace browse
