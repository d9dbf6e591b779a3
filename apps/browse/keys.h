// keys.h - what each key asks of the browser, as a request.
//
// The key codes are the terminal library's; keys.cpp is the one place
// besides the screen and the event loop that knows them.  The view acts on
// requests (view.h), so what a key does is plain data to test, and a new
// key is one binding here and one case in the view.
#ifndef BROWSE_KEYS_H
#define BROWSE_KEYS_H

#include <cstdint>

namespace browse {

// Every request a key can make.  Add new ones at the end of their group.
enum class Request : uint8_t {
    None, // a key with no binding where it was pressed
    Quit,
    // Moves over the rows and columns.
    LineUp,
    LineDown,
    PageUp,
    PageDown,
    FirstRow,
    LastRow, // and follow the end while loading
    ColumnLeft,
    ColumnRight,
    OpenRowPrompt, // type a row number to go to
    // While a prompt is open.
    Type, // the character typed, in Input::typed
    Erase,
    Submit,
    Cancel,
};

// A request and the character behind it, for Type.
struct Input {
    Request request = Request::None;
    char typed = 0;
};

// Which bindings apply: a prompt takes printable keys as text.
enum class Keymap : uint8_t { Rows, Prompt };

// The request of one key code from the terminal library.
Input InputOf(int key, Keymap keymap);

} // namespace browse

#endif // BROWSE_KEYS_H
