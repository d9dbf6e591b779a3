// offscreen.h - a terminal of a fixed size whose output goes nowhere, for
// the screen's own drawing (screen.h's Draw) without a terminal attached:
// the timed load draws into it, and a key script reads its screens back.
#ifndef BROWSE_OFFSCREEN_H
#define BROWSE_OFFSCREEN_H

#include <curses.h>

#include <cstdio>
#include <string>

namespace browse {

class OffscreenTerminal {
public:
    // ok() is false when the terminal type (xterm) is not known here.
    OffscreenTerminal(int lines, int columns);
    OffscreenTerminal(const OffscreenTerminal &) = delete;
    OffscreenTerminal &operator=(const OffscreenTerminal &) = delete;
    ~OffscreenTerminal();

    bool ok() const {
        return screen_ != nullptr;
    }
    // Gives the terminal a new size, as a resize of a real one would.
    void Resize(int lines, int columns);
    // The screen as text: each line in UTF-8 without its trailing blanks, a
    // wide character once (not once a cell), each line ending in a newline.
    std::string Dump() const;

private:
    std::FILE *out_;
    std::FILE *in_;
    SCREEN *screen_ = nullptr;
};

} // namespace browse

#endif // BROWSE_OFFSCREEN_H
