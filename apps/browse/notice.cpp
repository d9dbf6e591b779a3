// notice.cpp - the notice's lines, drawn and printed.
#include "notice.h"

#include <curses.h>

#include "cells.h"
#include "format.h"
#include "keys.h"
#include "terminal_text.h"

namespace browse {

// The flag picks the status and the key hint together, while `what` opens the message either way;
// only the cancelled form names Ctrl-C.
Notice FailureNotice(const std::string &what, bool cancelled) {
    return {cancelled ? "cancelled: nothing was loaded" : "no rows: nothing was loaded",
            what + (cancelled ? "  (q or Ctrl-C quits)" : "  (q quits)")};
}

void DrawNotice(const Notice &notice) {
    erase();
    attron(A_REVERSE);
    mvaddstr(LINES - 2, 0,
             Fit(hostside::TerminalText(notice.status), static_cast<size_t>(COLS)).c_str());
    attroff(A_REVERSE);
    // One column less than the status gets, 79 of 80: a character written to the bottom right cell
    // would push the cursor past the screen's end, which curses reports as an error.
    mvaddstr(LINES - 1, 0,
             Fit(hostside::TerminalText(notice.message), static_cast<size_t>(COLS - 1)).c_str());
    refresh();
}

bool QuitsNotice(int key) {
    // Keys are looked up as the rows' keymap has them, so a key that quits there quits here, and
    // any other request gives false.
    return InputOf(key, Keymap::Rows).request == Request::Quit;
}

void Say(std::FILE *stream, const std::string &text) {
    hostside::PrintLine(stream, "rowcache_browse: " + text);
}

void SayNothingCached(const std::string &failure) {
    Say(stdout, failure);
    hostside::PrintLine(stdout, "nothing was cached: no cache outstanding");
}

void SayLoadEnd(Loader &loader, const Feed &feed, const std::string &timing) {
    // loading() is asked first, so a load still running is never called complete merely because
    // cut() is false.
    const std::string ended = loader.loading() ? "still loading when it ended"
                              : loader.cut()   ? "incomplete"
                                               : "complete";
    // The source's description reads as a name ("in memory, table items of
    // N generated rows"), so it comes last, after its own label.
    Say(stdout, hostside::Thousands(loader.rows()) + " rows, " + ended + timing +
                    "; source: " + feed.Describe());
    if (loader.cut()) {
        Say(stdout, "the load stopped: " + loader.message());
    }
}

} // namespace browse
