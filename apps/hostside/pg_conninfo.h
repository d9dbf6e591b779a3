// pg_conninfo.h - a libpq connection string as the example host shows it:
// read once with libpq's own parser, every secret option masked.
//
// Which options are secret is libpq's word, not a list of ours: each option
// it knows carries a display flag, "*" for a value never to be shown
// (password, sslpassword, and whatever a later libpq adds).  The values of
// those options, from the string and from libpq's defaults (the
// environment's PGPASSWORD, a service file), are masked wherever the host
// would print text libpq or the server wrote.
//
// A string libpq cannot read gives no values to mask by, and its message
// quotes the piece it stopped at, which may be a password (a bare word, or a
// URI's user part with a quote or a bad percent sign in it).  Such a message
// is rebuilt from libpq's own wording with every quoted piece left out; a
// message not in that list is left out whole.
#ifndef HOSTSIDE_PG_CONNINFO_H
#define HOSTSIDE_PG_CONNINFO_H

#include <string>
#include <vector>

namespace hostside {

// Shown in place of a secret.
extern const char *const kMask;

// A parsed connection string.  `shown` lists each option set in the string
// (keyword=value, a secret's value as kMask), or says that libpq's defaults
// apply; `secrets` holds every non-empty secret value to mask.
struct ConnInfo {
    std::string shown;
    std::vector<std::string> secrets;
    std::vector<std::string> secretOptions; // the keywords of the string's secret values
};

// Reads `conninfo` (keyword=value pairs or a URI) with libpq.  Throws
// DatabaseError "the connection string cannot be read: ..." when libpq
// cannot, with the message made safe by SafeParseMessage.
ConnInfo ReadConnInfo(const std::string &conninfo);

// Overwrites in place, with '*', each secret value's bytes in `conninfo`,
// a string of the program's arguments, so that they no longer show it (ps,
// /proc/PID/cmdline read that memory).  A string ReadConnInfo cannot read
// is overwritten whole, as which part is secret cannot be told.
void HideSecrets(char *conninfo);

// libpq's message about a connection string it could not read, with every
// piece of that string left out (as "..."); libpq's wording otherwise.
std::string SafeParseMessage(const std::string &message);

// `text` with every piece of a secret replaced by kMask: each run of 4 or
// more bytes that some secret holds, and each whole secret shorter than
// that.  A message may carry a secret cut short or split, as the server
// cuts a database name to 63 bytes.
std::string Masked(const std::string &text, const std::vector<std::string> &secrets);

} // namespace hostside

#endif // HOSTSIDE_PG_CONNINFO_H
