// notice.h - the screen of a query with no rows to show: a status line and
// a message line on an empty screen.  The event loop draws it while the
// query opens and when it could not be used; a key script draws the same
// failure, so both show it alike.
#ifndef BROWSE_NOTICE_H
#define BROWSE_NOTICE_H

#include <cstdio>
#include <string>

namespace browse {

struct Notice {
    std::string status;
    std::string message;
};

// What the screen says of a query or cache that cannot be used (`what`),
// or of a query cancelled before its first row.
Notice FailureNotice(const std::string &what, bool cancelled);

// The status and the message (a database's error may quote anything)
// rendered for the terminal like every line the browser draws.
void DrawNotice(const Notice &notice);

// Whether the key quits the failure's screen.
bool QuitsNotice(int key);

// A line of the final report or an error, rendered for the terminal.
void Say(std::FILE *stream, const std::string &text);

// The final lines after a failure: why, and that no cache was made.
void SayNothingCached(const std::string &failure);

} // namespace browse

#endif // BROWSE_NOTICE_H
