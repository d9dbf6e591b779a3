// offscreen.cpp - the terminal that goes nowhere, and its screen read back.
#include "offscreen.h"

#include <cwchar>
#include <vector>

#include "display_width.h"

namespace browse {

OffscreenTerminal::OffscreenTerminal(int lines, int columns)
    : out_(std::fopen("/dev/null", "w")), in_(std::fopen("/dev/null", "r")) {
    // newterm needs both streams; if either failed to open, screen_ stays null and ok() is false.
    if (out_ != nullptr && in_ != nullptr) {
        screen_ = newterm("xterm", out_, in_);
    }
    if (screen_ != nullptr) {
        // newterm takes its size from the environment or the terminal's description, so the wanted
        // size is set afterwards, and LINES and COLS follow it.
        resize_term(lines, columns);
    }
}

OffscreenTerminal::~OffscreenTerminal() {
    if (screen_ != nullptr) {
        endwin();
        delscreen(screen_);
    }
    // Closed only after endwin and delscreen, since curses may still write to out_ until then.
    for (std::FILE *file : {out_, in_}) {
        if (file != nullptr) {
            (void)std::fclose(file); // the screens were read already
        }
    }
}

void OffscreenTerminal::Resize(int lines, int columns) {
    if (screen_ != nullptr) {
        resize_term(lines, columns);
    }
}

std::string OffscreenTerminal::Dump() const {
    std::string text;
    if (screen_ == nullptr) {
        return text;
    }
    // One element more than the columns, for the terminating null that mvwinnwstr adds.
    std::vector<wchar_t> line(static_cast<size_t>(COLS) + 1);
    for (int y = 0; y < LINES; ++y) {
        // On failure this is ERR, which is negative, so the loop is skipped and the line comes out
        // empty.
        const int read = mvwinnwstr(stdscr, y, 0, line.data(), COLS);
        std::string utf8;
        for (int x = 0; x < read && line[static_cast<size_t>(x)] != L'\0'; ++x) {
            AppendCharacter(utf8, static_cast<uint32_t>(line[static_cast<size_t>(x)]));
        }
        while (!utf8.empty() && utf8.back() == ' ') {
            utf8.pop_back();
        }
        text += utf8 + "\n";
    }
    return text;
}

} // namespace browse
