// keys.h - what each key asks of the browser, as a request.
//
// The key codes are the terminal library's; keys.cpp is the one place
// besides the screen and the event loop that knows them.  The view acts on
// requests (view.h), so what a key does is plain data to test, and a new
// key is one binding here and one case in the view.  The binding tables
// also write the help screen and --help's key list, so neither can drift
// from what the keys do.
#ifndef BROWSE_KEYS_H
#define BROWSE_KEYS_H

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace browse {

// Every request a key can make.  Add new ones at the end of their group.
enum class Request : uint8_t {
    None,    // a key with no use (a resize, a mouse event that is no wheel)
    Unknown, // a key with no binding where it was pressed: said so
    Quit,
    Help,
    ShowMessage, // the last message whole
    // Moves over the rows and columns (in the record view: records and
    // lines; in a pager: lines).
    LineUp,
    LineDown,
    PageUp,
    PageDown,
    FirstRow,
    LastRow, // and follow the end while loading
    ColumnLeft,
    ColumnRight,
    ShiftLeft,     // the current column's values, by characters
    ShiftRight,    //
    Narrow,        // the current column
    Widen,         //
    OpenRowPrompt, // type a row number to go to
    OpenRecord,    // the current row, one column a line
    Back,          // out of the record view or a pager; stops a search or save
    // The work over the loaded rows.
    OpenSearch,       // in every column
    OpenColumnSearch, // in the current column
    NextMatch,
    PreviousMatch,
    SortAscending,
    SortDescending,
    StoredOrder,
    Save,
    Count, // a digit before a key that takes a count, in Input::typed
    // While a prompt is open.
    Type, // the character typed, in Input::typed
    Erase,
    Submit,
    Cancel,
};

// A request and the character behind it (a Unicode code point), for
// Type, Count and Unknown.
struct Input {
    Request request = Request::None;
    char32_t typed = 0;
};

// A key as the browser reads it (get_wch): a character is its code point,
// and a function key (the terminal library's KEY_ codes, which overlap
// code points) is moved past every code point, so one int tells them apart.
constexpr int kFunctionKeys = 0x110000;
constexpr int FunctionKey(int code) {
    return kFunctionKeys + code;
}

// Which bindings apply: the table of rows, the record view, a pager (the
// help screen, a message shown whole), or a prompt, which takes printable
// keys as text.
enum class Keymap : uint8_t { Rows, Record, Pager, Prompt };

// The request of one key (a code point or a FunctionKey).
Input InputOf(int key, Keymap keymap);

// The key help names `name` ("PgDn", "Ctrl-F", "Esc"), or the one
// character `name` holds in UTF-8; -1 for neither.  Key scripts name keys
// so.
int KeyNamed(const std::string &name);

// Every key bound in a keymap, and the request it makes, for tests of the
// tables' properties.
std::vector<std::pair<int, Request>> Bindings(Keymap keymap);

// The requests a keymap's help describes.
std::vector<Request> Described(Keymap keymap);

// The mouse wheel: lines up or down, as the arrows.
constexpr int kWheelLines = 3;

// The help screen's lines for a keymap: each request's keys, then what it
// does, in the binding table's order.
std::vector<std::string> KeyHelp(Keymap keymap);
// Every keymap's help, headed, for the help screen and --help.
std::vector<std::string> AllKeyHelp();

} // namespace browse

#endif // BROWSE_KEYS_H
