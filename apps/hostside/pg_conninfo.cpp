// pg_conninfo.cpp - reading and masking libpq connection strings.
#include "pg_conninfo.h"

#include <libpq-fe.h>

#include <algorithm>
#include <cctype>
#include <cstring>

#include "pg_handles.h"
#include "result_source.h"

namespace hostside {

const char *const kMask = "********";

namespace {

// libpq's messages about a connection string it cannot read, as its
// parser words them.  %s and %c stand for pieces of the string, %d for a
// number libpq counted (a position, a size limit), %% for a percent sign.
const char *const kParseMessages[] = {
    "missing \"=\" after \"%s\" in connection info string",
    "unterminated quoted string in connection info string",
    "invalid connection option \"%s\"",
    "connection info string size exceeds the maximum allowed (%d)",
    "invalid percent-encoded token: \"%s\"",
    "forbidden value %%00 in percent-encoded value: \"%s\"",
    "invalid URI propagated to internal parser routine: \"%s\"",
    "end of string reached when looking for matching \"]\" in IPv6 host address in URI: \"%s\"",
    "IPv6 host address may not be empty in URI: \"%s\"",
    "unexpected character \"%c\" at position %d in URI (expected \":\" or \"/\"): \"%s\"",
    "extra key/value separator \"=\" in URI query parameter: \"%s\"",
    "missing key/value separator \"=\" in URI query parameter: \"%s\"",
    "invalid URI query parameter: \"%s\"",
    "out of memory",
};

// Whether message[at..] is what `pattern` describes.  On success `shown`
// has gained the pattern's own text, each piece of the string as "..." and
// each number as written; on failure it is as it was.  A piece of the
// string may hold anything, quotes and the pattern's words included, so
// every length is tried.
bool Match(const std::string &message, size_t at, const char *pattern, std::string &shown) {
    const size_t mark = shown.size();
    if (*pattern == '\0') {
        return at == message.size();
    }
    const char placeholder = pattern[0] == '%' ? pattern[1] : '\0';
    if (placeholder == 's' || placeholder == 'c' || placeholder == 'd') {
        const size_t left = message.size() - at;
        const size_t least = placeholder == 's' ? 0 : 1;
        const size_t most = placeholder == 'c' ? 1 : left;
        for (size_t length = least; length <= most && length <= left; ++length) {
            if (placeholder == 'd' &&
                std::isdigit(static_cast<unsigned char>(message[at + length - 1])) == 0) {
                break;
            }
            shown += placeholder == 'd' ? message.substr(at, length) : "...";
            if (Match(message, at + length, pattern + 2, shown)) {
                return true;
            }
            shown.resize(mark);
        }
        return false;
    }
    const char literal = placeholder == '%' ? '%' : pattern[0];
    const char *rest = pattern + (placeholder == '%' ? 2 : 1);
    if (at < message.size() && message[at] == literal) {
        shown += literal;
        if (Match(message, at + 1, rest, shown)) {
            return true;
        }
        shown.resize(mark);
    }
    return false;
}

// libpq flags an option whose value must never be shown with "*".
bool IsSecretOption(const PQconninfoOption &option) {
    return option.dispchar != nullptr && std::strcmp(option.dispchar, "*") == 0;
}

// Whether a value of an option that is not secret might still hold a
// password: one that names "password", or a URI whose user part has a colon
// (a connection string or URI given as dbname, which the server then quotes
// back in its error).
bool MayHoldPassword(const std::string &value) {
    std::string lower = value;
    for (char &c : lower) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    if (lower.find("password") != std::string::npos) {
        return true;
    }
    const size_t scheme = lower.find("://");
    const size_t at = lower.find('@');
    return scheme != std::string::npos && at != std::string::npos &&
           lower.find(':', scheme + 3) < at;
}

// What to mask of a value that may hold a password: the password of a URI
// in it, from the colon after its user name to its last '@' (taking in any
// '@' the password holds), so that the rest of the URI stays readable in
// the server's messages; else the whole value.
std::string SecretPart(const std::string &value) {
    const size_t scheme = value.find("://");
    const size_t colon = scheme == std::string::npos ? scheme : value.find(':', scheme + 3);
    const size_t at = value.rfind('@');
    if (colon == std::string::npos || at == std::string::npos || at <= colon + 1) {
        return value;
    }
    return value.substr(colon + 1, at - colon - 1);
}

// A value as a connection string writes it: quoted when it must be.
std::string Quoted(const std::string &value) {
    if (!value.empty() && value.find_first_of(" '\\") == std::string::npos) {
        return value;
    }
    std::string quoted = "'";
    for (char c : value) {
        quoted += (c == '\'' || c == '\\') ? std::string("\\") + c : std::string(1, c);
    }
    return quoted + "'";
}

// The secrets libpq would take from outside the string: the environment
// (PGPASSWORD) and the service file, as its defaults.
void AddDefaultSecrets(std::vector<std::string> &secrets) {
    const pg::Options defaults(PQconndefaults());
    if (defaults == nullptr) {
        return;
    }
    for (const PQconninfoOption *o = defaults.get(); o->keyword != nullptr; ++o) {
        if (IsSecretOption(*o) && o->val != nullptr && o->val[0] != '\0') {
            secrets.emplace_back(o->val);
        }
    }
}

// The shortest piece of a secret that is masked on its own: shorter ones
// are too common in plain words to mask, and tell little.  A secret
// shorter than this is masked whole.
constexpr size_t kLeastPiece = 4;

// The length of the longest piece of a secret that `text` holds from `at`
// on, a piece of kLeastPiece or more bytes or a whole shorter secret; 0 for
// none.  A message may hold a secret cut short (the server cuts names to 63
// bytes) or any part of it, so every part is looked for, not only the whole.
size_t PieceAt(const std::string &text, size_t at, const std::vector<std::string> &secrets) {
    size_t longest = 0;
    for (const std::string &secret : secrets) {
        for (size_t from = 0; from < secret.size(); ++from) {
            size_t length = 0;
            while (at + length < text.size() && from + length < secret.size() &&
                   text[at + length] == secret[from + length]) {
                ++length;
            }
            if (length >= kLeastPiece || (length > 0 && length == secret.size())) {
                longest = std::max(longest, length);
            }
        }
    }
    return longest;
}

// libpq reads a URI's user part up to its first '@', and only when no '/'
// comes before it.  Any other '@' lands in the host, port, database or a
// parameter, taking with it what came before it of the password the user
// meant; libpq would then show those pieces and send the rest as the
// password, so such a URI is refused before libpq reads it.
void RefuseStrayAt(const std::string &conninfo) {
    size_t start = 0;
    for (const char *prefix : {"postgresql://", "postgres://"}) {
        if (conninfo.rfind(prefix, 0) == 0) {
            start = std::strlen(prefix);
        }
    }
    const size_t at = start == 0 ? std::string::npos : conninfo.find('@', start);
    if (at == std::string::npos) {
        return;
    }
    const bool endsUser = at < conninfo.find('/', start);
    const size_t stray = endsUser ? conninfo.find('@', at + 1) : at;
    if (stray != std::string::npos) {
        throw DatabaseError("the connection string cannot be read: its URI has an '@' that "
                            "does not end the user part; write an '@' of a password or a "
                            "value as %40");
    }
}

// Overwrites text[from, to) so that it shows nothing of what it held.
void Blank(char *text, size_t from, size_t to) {
    std::fill(text + from, text + to, '*');
}

bool Named(const std::vector<std::string> &names, const std::string &name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// `text` with its %XX escapes decoded, as libpq decodes a URI's parts.
std::string PercentDecoded(const std::string &text) {
    std::string decoded;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() &&
            std::isxdigit(static_cast<unsigned char>(text[i + 1])) != 0 &&
            std::isxdigit(static_cast<unsigned char>(text[i + 2])) != 0) {
            decoded += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            decoded += text[i];
        }
    }
    return decoded;
}

// The values of `secret` options in keyword=value pairs, overwritten where
// libpq's parser finds them: a bare value runs to the next blank, a quoted
// one to its closing quote, a backslash taking the byte after it.
void BlankPairs(char *conninfo, const std::vector<std::string> &secret) {
    const size_t size = std::strlen(conninfo);
    auto blank = [&](size_t i) { return std::isspace(static_cast<unsigned char>(conninfo[i])); };
    size_t i = 0;
    while (i < size) {
        while (i < size && blank(i) != 0) {
            ++i;
        }
        const size_t keyword = i;
        while (i < size && conninfo[i] != '=' && blank(i) == 0) {
            ++i;
        }
        const std::string name(conninfo + keyword, i - keyword);
        while (i < size && conninfo[i] != '=') {
            ++i;
        }
        ++i; // the '='
        while (i < size && blank(i) != 0) {
            ++i;
        }
        const size_t value = i;
        const bool quoted = i < size && conninfo[i] == '\'';
        i += quoted ? 1 : 0;
        while (i < size && (quoted ? conninfo[i] != '\'' : blank(i) == 0)) {
            i += conninfo[i] == '\\' && i + 1 < size ? 2 : 1;
        }
        i += quoted && i < size ? 1 : 0;
        if (Named(secret, name)) {
            Blank(conninfo, value, std::min(i, size));
        }
    }
}

// The secret parts of a URI, overwritten: the password of its user part,
// the database when it is secret, and each secret parameter's value.
// RefuseStrayAt has made sure that its only '@' ends the user part.
void BlankUri(char *conninfo, size_t start, const std::vector<std::string> &secret) {
    const std::string uri = conninfo;
    const size_t at = uri.find('@', start);
    size_t hosts = start;
    if (at != std::string::npos) {
        const size_t colon = uri.find(':', start);
        if (colon < at) {
            Blank(conninfo, colon + 1, at);
        }
        hosts = at + 1;
    }
    const size_t hostsEnd = std::min(uri.find_first_of("/?", hosts), uri.size());
    const size_t query = std::min(uri.find('?', hosts), uri.size());
    if (hostsEnd < query && Named(secret, "dbname")) {
        Blank(conninfo, hostsEnd + 1, query);
    }
    for (size_t param = query + 1; param < uri.size();) {
        const size_t end = std::min(uri.find('&', param), uri.size());
        const size_t equals = std::min(uri.find('=', param), end);
        if (Named(secret, PercentDecoded(uri.substr(param, equals - param)))) {
            Blank(conninfo, std::min(equals + 1, end), end);
        }
        param = end + 1;
    }
}

} // namespace

std::string SafeParseMessage(const std::string &message) {
    std::string text = message;
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())) != 0) {
        text.pop_back();
    }
    for (const char *pattern : kParseMessages) {
        std::string shown;
        if (Match(text, 0, pattern, shown)) {
            return shown;
        }
    }
    return "libpq's message is left out, as it may quote part of the string";
}

ConnInfo ReadConnInfo(const std::string &conninfo) {
    RefuseStrayAt(conninfo);
    char *error = nullptr;
    const pg::Options options(PQconninfoParse(conninfo.c_str(), &error));
    if (options == nullptr) {
        const pg::Memory message(error);
        throw DatabaseError("the connection string cannot be read: " +
                            SafeParseMessage(error != nullptr ? error : "out of memory"));
    }
    ConnInfo info;
    auto isSet = [](const PQconninfoOption &o) { return o.val != nullptr && o.val[0] != '\0'; };
    auto isSecret = [](const PQconninfoOption &o) {
        return IsSecretOption(o) || MayHoldPassword(o.val);
    };
    for (const PQconninfoOption *o = options.get(); o->keyword != nullptr; ++o) {
        if (isSet(*o) && isSecret(*o)) {
            info.secrets.push_back(IsSecretOption(*o) ? o->val : SecretPart(o->val));
            info.secretOptions.emplace_back(o->keyword);
        }
    }
    AddDefaultSecrets(info.secrets);
    // Every secret is known before anything is shown: another option's
    // value may hold a secret or a piece of one, and is masked as a
    // message is.
    for (const PQconninfoOption *o = options.get(); o->keyword != nullptr; ++o) {
        if (isSet(*o)) {
            info.shown += (info.shown.empty() ? "" : " ") + std::string(o->keyword) + "=" +
                          (isSecret(*o) ? kMask : Quoted(Masked(o->val, info.secrets)));
        }
    }
    if (info.shown.empty()) {
        info.shown = "libpq's defaults";
    }
    return info;
}

void HideSecrets(char *conninfo) {
    std::vector<std::string> secret;
    try {
        secret = ReadConnInfo(conninfo).secretOptions;
    } catch (const DatabaseError &) {
        Blank(conninfo, 0, std::strlen(conninfo)); // no telling which part is secret
        return;
    }
    size_t start = 0;
    for (const char *prefix : {"postgresql://", "postgres://"}) {
        if (std::strncmp(conninfo, prefix, std::strlen(prefix)) == 0) {
            start = std::strlen(prefix);
        }
    }
    if (start > 0) {
        BlankUri(conninfo, start, secret);
    } else {
        BlankPairs(conninfo, secret);
    }
}

std::string Masked(const std::string &text, const std::vector<std::string> &secrets) {
    std::string shown;
    size_t at = 0;
    while (at < text.size()) {
        const size_t piece = PieceAt(text, at, secrets);
        if (piece > 0) {
            shown += kMask;
            at += piece;
        } else {
            shown += text[at++];
        }
    }
    return shown;
}

} // namespace hostside
