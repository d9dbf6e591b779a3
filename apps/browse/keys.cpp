// keys.cpp - the key bindings, and the help they write.
#include "keys.h"

#include <curses.h>

#include <cstdio>

#include "display_width.h"
#include "format.h"

namespace browse {

namespace {

// Key codes curses has no name for. Ctrl with a letter arrives as the letter's low five bits: B is
// 0x42, and 0x42 & 0x1F is 2, as F gives 6 and H gives 8.
constexpr int kEscape = 27;
constexpr int kDelete = 127; // what most terminals send for Backspace
constexpr int kControlB = 2;
constexpr int kControlF = 6;
constexpr int kControlH = 8;
// Negative, so it equals no character, and different from the -1 that KeyNamed returns for an
// unknown name, so that passing -1 to InputOf does not match the digits' entry.
constexpr int kNoKey = -2; // a help line's keys that the code matches (the digits)

// A key and its request.  `name` is how help names the key; a key that
// only doubles another (CR for LF) has none, so help names it once.
struct Binding {
    int key;
    Request request;
    // Null for a key that help leaves out; KeyHelp and KeyNamed both test for it before building
    // or comparing a string.
    const char *name;
};

// What a request does, for help, in the order help lists them.
struct Meaning {
    Request request;
    const char *what;
};

// The moves every keymap but the prompt's shares, as a pager's: each
// keymap says what they mean there.
constexpr Binding kNavigationKeys[] = {
    {FunctionKey(KEY_UP), Request::LineUp, "Up"},
    {'k', Request::LineUp, "k"},
    {FunctionKey(KEY_DOWN), Request::LineDown, "Down"},
    {'j', Request::LineDown, "j"},
    {FunctionKey(KEY_PPAGE), Request::PageUp, "PgUp"},
    {'b', Request::PageUp, "b"},
    {kControlB, Request::PageUp, "Ctrl-B"},
    {FunctionKey(KEY_NPAGE), Request::PageDown, "PgDn"},
    {' ', Request::PageDown, "Space"},
    {kControlF, Request::PageDown, "Ctrl-F"},
    {FunctionKey(KEY_HOME), Request::FirstRow, "Home"},
    {FunctionKey(KEY_END), Request::LastRow, "End"},
    {'G', Request::LastRow, "G"},
};

// Joined with kNavigationKeys, so a key listed there (k, j, b, G, Space, Ctrl-B, Ctrl-F) must not
// be bound again here. The digits' entry exists only to give help its "0-9"; InputOf recognises
// the digits itself.
constexpr Binding kRowKeys[] = {
    {'g', Request::OpenRowPrompt, "g"},
    {':', Request::OpenRowPrompt, ":"},
    {FunctionKey(KEY_LEFT), Request::ColumnLeft, "Left"},
    {FunctionKey(KEY_RIGHT), Request::ColumnRight, "Right"},
    {'h', Request::ShiftLeft, "h"},
    {'l', Request::ShiftRight, "l"},
    {'<', Request::Narrow, "<"},
    {'>', Request::Widen, ">"},
    {'\n', Request::OpenRecord, "Enter"},
    {'\r', Request::OpenRecord, nullptr},
    {FunctionKey(KEY_ENTER), Request::OpenRecord, nullptr},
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

// KeyHelp writes one line for each entry here and looks up its keys by request. A request bound
// above but missing here still works, yet help does not mention it.
constexpr Meaning kRowMeanings[] = {
    {Request::LineUp, "up a row (the mouse wheel too)"},
    {Request::LineDown, "down a row (the mouse wheel too)"},
    {Request::PageUp, "up a page"},
    {Request::PageDown, "down a page"},
    {Request::FirstRow, "the first row"},
    {Request::LastRow, "the last row, followed while loading; 5G: row 5"},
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
    {Request::Count, "a count: 5j five rows down, 5w saves five rows"},
    {Request::Save, "save the loaded rows (or a count of them) to a CSV file"},
    {Request::Back, "stop a search or a save"},
    {Request::ShowMessage, "the last message, whole"},
    {Request::Help, "this help"},
    {Request::Quit, "quit"},
};

// Enter and x, which open the record from the rows, close it here. q goes back too, so only Q
// quits from this view.
constexpr Binding kRecordKeys[] = {
    {'\n', Request::Back, "Enter"},
    {'\r', Request::Back, nullptr},
    {FunctionKey(KEY_ENTER), Request::Back, nullptr},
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
    {Request::LastRow, "the record's last page"},
    {Request::Back, "back to the rows"},
    {Request::ShowMessage, "the last message, whole"},
    {Request::Help, "this help"},
    {Request::Quit, "quit"},
};

// The keys that open help and the message, ? and m, also close them, and q goes back rather than
// quitting.
constexpr Binding kPagerKeys[] = {
    {'q', Request::Back, "q"},
    {kEscape, Request::Back, "Esc"},
    {'\n', Request::Back, "Enter"},
    {'\r', Request::Back, nullptr},
    {FunctionKey(KEY_ENTER), Request::Back, nullptr},
    {'?', Request::Back, "?"},
    {'m', Request::Back, "m"},
    {'Q', Request::Quit, "Q"},
};

constexpr Meaning kPagerMeanings[] = {
    {Request::LineUp, "up a line"}, {Request::LineDown, "down a line"},
    {Request::PageUp, "up a page"}, {Request::PageDown, "down a page"},
    {Request::FirstRow, "the top"}, {Request::LastRow, "the bottom"},
    {Request::Back, "back"},        {Request::Quit, "quit"},
};

// Backspace reaches the program as KEY_BACKSPACE, 127 or 8 depending on the terminal, so all three
// erase. Letters are left unbound because a bound key would no longer be typed as text.
constexpr Binding kPromptKeys[] = {
    {FunctionKey(KEY_BACKSPACE), Request::Erase, "Backspace"},
    {kDelete, Request::Erase, nullptr},
    {kControlH, Request::Erase, nullptr},
    {'\n', Request::Submit, "Enter"},
    {'\r', Request::Submit, nullptr},
    {FunctionKey(KEY_ENTER), Request::Submit, nullptr},
    {kEscape, Request::Cancel, "Esc"},
};

constexpr Meaning kPromptMeanings[] = {
    {Request::Erase, "erase the last character"},
    {Request::Submit, "done"},
    {Request::Cancel, "cancel"},
};

// A run of bindings.
struct Span {
    // Points into the constant arrays above and owns nothing, so spans and tables can be copied
    // and returned freely. The defaults make an empty run, whose null pointer is not read because
    // the count is 0.
    const Binding *bindings = nullptr;
    size_t count = 0;
};

// The length is deduced from the array, so adding a binding to a table needs no count changed
// elsewhere.
template <size_t N> constexpr Span SpanOf(const Binding (&bindings)[N]) {
    return {bindings, N};
}

// A keymap: the navigation it shares (none for the prompt), its own keys,
// and what its requests mean.  A key is bound once in the two together.
struct Table {
    Span shared;
    Span own;
    const Meaning *meanings;
    size_t meaningCount;
    const char *heading;
};

template <size_t M>
constexpr Table TableOf(Span shared, Span own, const Meaning (&meanings)[M], const char *heading) {
    return {shared, own, meanings, M, heading};
}

// Rows leaves the switch for the return at the end, so every path returns a table. With no default
// case, a compiler that checks enum switches can point out a keymap added without a case.
Table TableFor(Keymap keymap) {
    constexpr Span kNavigation = SpanOf(kNavigationKeys);
    switch (keymap) {
    case Keymap::Record:
        return TableOf(kNavigation, SpanOf(kRecordKeys), kRecordMeanings,
                       "In the record view (Enter or x):");
    case Keymap::Pager:
        return TableOf(kNavigation, SpanOf(kPagerKeys), kPagerMeanings,
                       "In this help and a message shown whole:");
    case Keymap::Prompt:
        // An empty shared span: j, k, Space and the other navigation characters must stay free to
        // be typed.
        return TableOf(Span{}, SpanOf(kPromptKeys), kPromptMeanings,
                       "At a prompt (row number, search text, file name):");
    case Keymap::Rows:
        break;
    }
    return TableOf(kNavigation, SpanOf(kRowKeys), kRowMeanings, "Over the rows:");
}

// Calls use(binding) for each of the table's bindings, the shared first.
template <typename Use> void ForBindings(const Table &table, Use use) {
    for (const Span &span : {table.shared, table.own}) {
        for (size_t i = 0; i < span.count; ++i) {
            use(span.bindings[i]);
        }
    }
}

// The scan does not stop at a match, so a key bound twice would take its last binding, the
// keymap's own over the shared one, while help would still show it under both requests. Hence the
// rule that a key is bound once.
Request Find(const Table &table, int key) {
    Request found = Request::None;
    ForBindings(table, [&](const Binding &binding) {
        if (binding.key == key) {
            found = binding.request;
        }
    });
    return found;
}

// A character a prompt takes as text: no control (C0, DEL, C1), no
// surrogate, no function key.
bool Printable(int key) {
    constexpr int kFirstC1 = 0x80;
    constexpr int kLastC1 = 0x9F;
    constexpr int kFirstSurrogate = 0xD800;
    constexpr int kLastSurrogate = 0xDFFF;
    // Starting at the space drops the C0 controls and negative codes together. For example 0xE9
    // (é) passes, while 0x85 falls in the C1 range and is refused.
    return key >= ' ' && key < kFunctionKeys && key != kDelete &&
           !(key >= kFirstC1 && key <= kLastC1) &&
           !(key >= kFirstSurrogate && key <= kLastSurrogate);
}

// The order of the sections in AllKeyHelp and of the search in KeyNamed. A keymap left out here is
// missing from both.
constexpr Keymap kKeymaps[] = {Keymap::Rows, Keymap::Record, Keymap::Pager, Keymap::Prompt};

} // namespace

Input InputOf(int key, Keymap keymap) {
    const Request request = Find(TableFor(keymap), key);
    const char32_t typed = Printable(key) ? static_cast<char32_t>(key) : 0;
    // Bindings come before text, so Enter submits and Esc cancels. An unbound key that is not
    // printable, such as an arrow, gives None with no character and is ignored as text.
    if (keymap == Keymap::Prompt) {
        return request == Request::None && typed != 0 ? Input{Request::Type, typed}
                                                      : Input{request, 0};
    }
    // Find gives None for a digit, since its entry holds kNoKey, so this test must precede the
    // Unknown return. The digit itself is passed on: 5 gives Count with '5'. In the record view
    // and the pager a digit is Unknown.
    if (keymap == Keymap::Rows && key >= '0' && key <= '9') {
        return {Request::Count, typed};
    }
    // A resize or a mouse event is bound to nothing but is no mistyped key, so it goes back as
    // None instead of Unknown.
    if (request != Request::None || key == FunctionKey(KEY_RESIZE) ||
        key == FunctionKey(KEY_MOUSE)) {
        return {request, 0};
    }
    // The character goes along so that the caller can tell which key it was; it is 0 when the key
    // is not printable.
    return {Request::Unknown, typed};
}

int KeyNamed(const std::string &name) {
    for (const Keymap keymap : kKeymaps) {
        int key = -1;
        ForBindings(TableFor(keymap), [&](const Binding &binding) {
            // The test for key < 0 keeps the first match, so "Enter" gives '\n'. Skipping kNoKey
            // stops "0-9" from returning -2; it then fails the single-character test below and
            // gives -1.
            if (key < 0 && binding.name != nullptr && binding.key != kNoKey &&
                name == binding.name) {
                key = binding.key;
            }
        });
        if (key >= 0) {
            return key;
        }
    }
    uint32_t codePoint = 0;
    // The name must be exactly one character: "z" gives 122 and the two bytes of é give 233, but
    // "ab" decodes one byte of two and is refused. A lone malformed byte also has length 1, so the
    // kNotACharacter test is needed as well.
    if (!name.empty() && DecodeCharacter(name.data(), name.size(), codePoint) == name.size() &&
        codePoint != kNotACharacter) {
        return static_cast<int>(codePoint);
    }
    return -1;
}

// Includes the unnamed doubles such as '\r', but not the digits, so Count is absent here although
// Described lists it for the rows.
std::vector<std::pair<int, Request>> Bindings(Keymap keymap) {
    std::vector<std::pair<int, Request>> bound;
    ForBindings(TableFor(keymap), [&](const Binding &binding) {
        if (binding.key != kNoKey) {
            bound.emplace_back(binding.key, binding.request);
        }
    });
    return bound;
}

std::vector<Request> Described(Keymap keymap) {
    const Table table = TableFor(keymap);
    std::vector<Request> requests;
    for (size_t m = 0; m < table.meaningCount; ++m) {
        requests.push_back(table.meanings[m].request);
    }
    return requests;
}

std::vector<std::string> KeyHelp(Keymap keymap) {
    const Table table = TableFor(keymap);
    std::vector<std::string> lines;
    for (size_t m = 0; m < table.meaningCount; ++m) {
        std::string keys;
        ForBindings(table, [&](const Binding &binding) {
            // Names are joined in table order, shared keys first, so LineUp reads "Up k".
            if (binding.request == table.meanings[m].request && binding.name != nullptr) {
                keys += (keys.empty() ? "" : " ") + std::string(binding.name);
            }
        });
        // Pads the keys to 22 columns to line up the descriptions; a longer list is not cut but
        // pushes its description right.
        lines.push_back(hostside::Printf("  %-22s %s", keys.c_str(), table.meanings[m].what));
    }
    return lines;
}

std::vector<std::string> AllKeyHelp() {
    std::vector<std::string> lines;
    for (const Keymap keymap : kKeymaps) {
        // An empty line goes between sections, with none before the first.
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
