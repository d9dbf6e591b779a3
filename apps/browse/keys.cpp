// keys.cpp - the key bindings.
#include "keys.h"

#include <curses.h>

namespace browse {

namespace {

constexpr int kEscape = 27;
constexpr int kDelete = 127; // what most terminals send for Backspace
constexpr int kControlH = 8;

struct Binding {
    int key;
    Request request;
};

constexpr Binding kRowKeys[] = {
    {'q', Request::Quit},
    {'Q', Request::Quit},
    {KEY_UP, Request::LineUp},
    {KEY_DOWN, Request::LineDown},
    {KEY_PPAGE, Request::PageUp},
    {KEY_NPAGE, Request::PageDown},
    {KEY_HOME, Request::FirstRow},
    {KEY_END, Request::LastRow},
    {KEY_LEFT, Request::ColumnLeft},
    {KEY_RIGHT, Request::ColumnRight},
    {'g', Request::OpenRowPrompt},
    {':', Request::OpenRowPrompt},
};

constexpr Binding kPromptKeys[] = {
    {KEY_BACKSPACE, Request::Erase}, {kDelete, Request::Erase}, {kControlH, Request::Erase},
    {'\n', Request::Submit},         {'\r', Request::Submit},   {KEY_ENTER, Request::Submit},
    {kEscape, Request::Cancel},
};

template <size_t N> Request Find(const Binding (&bindings)[N], int key) {
    for (const Binding &binding : bindings) {
        if (binding.key == key) {
            return binding.request;
        }
    }
    return Request::None;
}

} // namespace

Input InputOf(int key, Keymap keymap) {
    if (keymap == Keymap::Rows) {
        return {Find(kRowKeys, key), 0};
    }
    const Request request = Find(kPromptKeys, key);
    if (request == Request::None && key >= ' ' && key < kDelete) {
        return {Request::Type, static_cast<char>(key)};
    }
    return {request, 0};
}

} // namespace browse
