// notice.h - what the browser says outside its table: the screen of a
// query with no rows to show (a status line and a message line on an empty
// screen), and the final lines once the screen is given back.  The event
// loop draws the notice while the query opens and when it could not be
// used; a key script draws the same failure and prints the same final
// lines, so both say it alike.
#ifndef BROWSE_NOTICE_H
#define BROWSE_NOTICE_H

#include <cstdio>
#include <string>

#include "feed.h"
#include "loader.h"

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

// The final lines of a load: its rows and how it ended, then `timing` (the
// event loop's seconds; a key script gives none, so that its lines read
// the same on every run), its source, and why it stopped short.
void SayLoadEnd(Loader &loader, const Feed &feed, const std::string &timing);

} // namespace browse

#endif // BROWSE_NOTICE_H
