// connect_keys.cpp - connection strings read, DSNs looked up.
#include "connect_keys.h"

#include <odbcinst.h>

#include <cctype>

#include "diagnostics.h"

namespace odbc {
namespace {

std::string Upper(std::string text) {
    for (char &c : text) {
        // toupper is undefined for a negative char, so a byte above 0x7F goes through unsigned
        // char first.
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return text;
}

std::string Trimmed(const std::string &text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) {
        return std::string();
    }
    // The early return guarantees a character to keep, so find_last_not_of cannot miss here. For "
    // a b " first is 2 and the last is 4, which keeps 3 characters, "a b".
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// A braced value from text[at] = '{'; `at` ends past the closing brace.
std::string BracedValue(const std::string &text, size_t &at) {
    std::string value;
    // For "{a}}b}" the doubled brace adds one '}' and is stepped over as a pair, the last one ends
    // the value "a}b", and `at` is left at 6.
    for (++at; at < text.size(); ++at) {
        if (text[at] != '}') {
            value += text[at];
        } else if (at + 1 < text.size() && text[at + 1] == '}') {
            value += '}';
            ++at;
        } else {
            ++at;
            return value;
        }
    }
    throw OdbcError("08001", "the connection string leaves a brace open");
}

// The keywords read from odbc.ini, in the spelling the DSN writes them.
const char *const kDsnKeywords[] = {"Source",   "Server",   "Port",    "Database",
                                    "UID",      "PWD",      "SSLmode", "Servername",
                                    "Username", "Password", "Trace",   "TraceFile"};

// Another spelling of a keyword, as odbc.ini files written for other
// PostgreSQL drivers have it.
std::string Canonical(const std::string &keyword) {
    // The comparisons are exact, so the keyword must already have been through Upper.
    if (keyword == "SERVERNAME") {
        return "SERVER";
    }
    if (keyword == "USERNAME" || keyword == "USER") {
        return "UID";
    }
    if (keyword == "PASSWORD") {
        return "PWD";
    }
    return keyword;
}

std::string Lookup(const Keywords &dsn, const Keywords &given, const char *keyword) {
    // Presence decides, not content: "UID=;" in the string yields an empty user even when the DSN
    // names one.
    auto found = given.find(keyword);
    if (found != given.end()) {
        return found->second;
    }
    found = dsn.find(keyword);
    return found != dsn.end() ? found->second : std::string();
}

} // namespace

// Scans left to right with `at` on the start of the next pair. Keywords are stored in canonical
// spelling, which Lookup and CompletedString rely on.
Keywords ParseConnectionString(const std::string &text) {
    Keywords keywords;
    size_t at = 0;
    while (at < text.size()) {
        const size_t equals = text.find('=', at);
        const size_t semicolon = text.find(';', at);
        // An '=' past the next ';' belongs to a later pair. In ";;UID=x" the first two rounds each
        // find an empty pair and move on by one.
        if (equals == std::string::npos || (semicolon != std::string::npos && semicolon < equals)) {
            if (Trimmed(text.substr(at, semicolon - at)).empty()) { // an empty pair: ";;"
                at = semicolon == std::string::npos ? text.size() : semicolon + 1;
                continue;
            }
            throw OdbcError("08001", "the connection string has a keyword without '='");
        }
        const std::string keyword = Canonical(Upper(Trimmed(text.substr(at, equals - at))));
        // Only the first '=' separates, so "PWD=a=b" gives the value "a=b" without braces.
        at = equals + 1;
        while (at < text.size() && text[at] == ' ') {
            ++at;
        }
        std::string value;
        if (at < text.size() && text[at] == '{') {
            // A braced value is not trimmed, so braces also preserve spaces at its ends.
            value = BracedValue(text, at);
            at = text.find(';', at);
        } else {
            const size_t end = text.find(';', at);
            value = Trimmed(text.substr(at, end - at));
            at = end;
        }
        // The test for npos must come before the addition: npos + 1 wraps to 0, and the scan would
        // start over without end.
        at = at == std::string::npos ? text.size() : at + 1;
        keywords[keyword] = value;
    }
    return keywords;
}

Keywords ReadDsn(const std::string &dsn) {
    Keywords keywords;
    for (const char *keyword : kDsnKeywords) {
        char value[4096] = "";
        const int length =
            SQLGetPrivateProfileString(dsn.c_str(), keyword, "", value, sizeof value, "odbc.ini");
        if (length > 0) {
            // Two spellings of one keyword share a key, and the later entry in kDsnKeywords wins:
            // Username replaces UID when the DSN sets both.
            keywords[Canonical(Upper(keyword))] = value;
        }
    }
    return keywords;
}

ConnectSettings SettingsOf(const Keywords &dsn, const Keywords &given) {
    ConnectSettings settings;
    // An empty or absent Source keeps the PostgreSQL default of ConnectSettings. loginTimeout is
    // not a keyword and stays 0 here.
    const std::string source = Upper(Lookup(dsn, given, "SOURCE"));
    if (source == "SQLITE") {
        settings.source = SourceKind::Sqlite;
    } else if (!source.empty() && source != "POSTGRESQL" && source != "POSTGRES") {
        throw OdbcError("08001", "Source must be postgresql or sqlite");
    }
    settings.database = Lookup(dsn, given, "DATABASE");
    settings.server = Lookup(dsn, given, "SERVER");
    settings.port = Lookup(dsn, given, "PORT");
    settings.user = Lookup(dsn, given, "UID");
    settings.password = Lookup(dsn, given, "PWD");
    settings.sslmode = Lookup(dsn, given, "SSLMODE");
    return settings;
}

std::vector<std::pair<std::string, std::string>> PgParameters(const ConnectSettings &settings) {
    std::vector<std::pair<std::string, std::string>> pairs;
    // The table only points into `settings`; emplace_back below copies the texts, so the returned
    // pairs do not depend on it.
    const std::pair<const char *, const std::string *> mapped[] = {
        {"host", &settings.server},       {"port", &settings.port},
        {"dbname", &settings.database},   {"user", &settings.user},
        {"password", &settings.password}, {"sslmode", &settings.sslmode}};
    for (const auto &pair : mapped) {
        // A setting left out lets libpq fall back on its environment variables or built-in
        // default.
        if (!pair.second->empty()) {
            pairs.emplace_back(pair.first, *pair.second);
        }
    }
    // The driver's strings are UTF-8 both ways, whatever the database's
    // encoding or the environment's locale.
    pairs.emplace_back("client_encoding", "UTF8");
    if (settings.loginTimeout > 0) {
        pairs.emplace_back("connect_timeout", std::to_string(settings.loginTimeout));
    }
    return pairs;
}

std::string CompletedString(const Keywords &given) {
    std::string text;
    for (const auto &pair : given) {
        // Testing this one name is enough for parsed keywords, since Canonical has already turned
        // PASSWORD into PWD.
        if (pair.first == "PWD") {
            continue; // never handed back: an application may show the string
        }
        std::string value;
        for (char c : pair.second) {
            value += c == '}' ? std::string("}}") : std::string(1, c);
        }
        // Bracing each value lets ParseConnectionString read it back unchanged: "a;b}" is written
        // as "{a;b}}}". Pairs come out in the map's key order, not the order they were given.
        text += pair.first + "={" + value + "};";
    }
    return text;
}

} // namespace odbc
