// pg_conninfo.cpp - reading and masking libpq connection strings.
#include "pg_conninfo.h"

#include <libpq-fe.h>

#include <cctype>
#include <cstring>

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
    PQconninfoOption *defaults = PQconndefaults();
    if (defaults == nullptr) {
        return;
    }
    for (const PQconninfoOption *o = defaults; o->keyword != nullptr; ++o) {
        if (IsSecretOption(*o) && o->val != nullptr && o->val[0] != '\0') {
            secrets.emplace_back(o->val);
        }
    }
    PQconninfoFree(defaults);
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
    char *error = nullptr;
    PQconninfoOption *options = PQconninfoParse(conninfo.c_str(), &error);
    if (options == nullptr) {
        const std::string text = SafeParseMessage(error != nullptr ? error : "out of memory");
        PQfreemem(error);
        throw DatabaseError("the connection string cannot be read: " + text);
    }
    ConnInfo info;
    for (const PQconninfoOption *o = options; o->keyword != nullptr; ++o) {
        if (o->val == nullptr || o->val[0] == '\0') {
            continue;
        }
        const bool secret = IsSecretOption(*o) || MayHoldPassword(o->val);
        if (secret) {
            info.secrets.emplace_back(o->val);
        }
        info.shown += (info.shown.empty() ? "" : " ") + std::string(o->keyword) + "=" +
                      (secret ? kMask : Quoted(o->val));
    }
    PQconninfoFree(options);
    AddDefaultSecrets(info.secrets);
    if (info.shown.empty()) {
        info.shown = "libpq's defaults";
    }
    return info;
}

std::string Masked(std::string text, const std::vector<std::string> &secrets) {
    const size_t mask = std::strlen(kMask);
    for (const std::string &secret : secrets) {
        if (secret.empty()) {
            continue;
        }
        for (size_t at = text.find(secret); at != std::string::npos;
             at = text.find(secret, at + mask)) {
            text.replace(at, secret.size(), kMask);
        }
    }
    return text;
}

} // namespace hostside
