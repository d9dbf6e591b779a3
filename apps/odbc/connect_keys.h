// connect_keys.h - what a connection string or a DSN of odbc.ini says:
// which source, and the keywords users of PostgreSQL drivers already write,
// mapped to libpq's own.
//
//   Server    host name, address or socket folder     libpq host
//   Port                                              libpq port
//   Database  the database; with Source=sqlite, the file's path
//   UID                                               libpq user
//   PWD       the password (never shown nor kept in a message)
//   SSLmode                                           libpq sslmode
//   Trace     1 to write the driver's trace (trace.h); TraceFile its file
//   Source    postgresql (the default) or sqlite
//   DSN       a data source of odbc.ini whose keywords apply first; the
//             string's own keywords override them
//   Driver    the driver manager's; read and ignored here
//
// Keywords are matched without regard to case; a value in braces may hold
// ';' and '=' ("PWD={a;b}"), "}}" standing for one '}'.
#ifndef ODBC_CONNECT_KEYS_H
#define ODBC_CONNECT_KEYS_H

#include <map>
#include <string>
#include <vector>

namespace odbc {

// Keywords in upper case, their values as written.
using Keywords = std::map<std::string, std::string>;

// The keyword pairs of a connection string; throws OdbcError 08001 when a
// pair has no '=' or a brace is left open.
Keywords ParseConnectionString(const std::string &text);

// The keywords of `dsn` in odbc.ini, read through the installer library
// (SQLGetPrivateProfileString), so ODBCINI and ODBCSYSINI apply as for any
// driver; those the DSN does not set are absent.
Keywords ReadDsn(const std::string &dsn);

enum class SourceKind { Postgres, Sqlite };

struct ConnectSettings {
    SourceKind source = SourceKind::Postgres;
    std::string database; // a database name, or a SQLite file's path
    std::string server;
    std::string port;
    std::string user;
    std::string password;
    std::string sslmode;
    long loginTimeout = 0; // seconds; 0 waits as long as libpq does
};

// The settings of a DSN's keywords overridden by the string's; throws
// OdbcError 08001 for an unknown Source.
ConnectSettings SettingsOf(const Keywords &dsn, const Keywords &given);

// libpq's keyword and value pairs for the settings, for PQconnectdbParams:
// the values go as values, never spliced into a string libpq parses.
// connect_timeout comes from the login timeout when one is set;
// client_encoding is always UTF8.
std::vector<std::pair<std::string, std::string>> PgParameters(const ConnectSettings &settings);

// The connection string SQLDriverConnect hands back: the keywords given,
// but for the password, which an application may show with the rest.
std::string CompletedString(const Keywords &given);

} // namespace odbc

#endif // ODBC_CONNECT_KEYS_H
