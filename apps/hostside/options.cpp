// options.cpp - parsing the command line.
#include "options.h"

#include <cstdlib>
#include <limits>

namespace hostside {

namespace {

// Accepts decimal digits alone, so a sign, a blank or an empty value is refused; strtoull by
// itself would take "-1" and wrap it to a huge number. Both bounds are inclusive.
uint64_t ParseCount(const std::string &option, const std::string &text, uint64_t low,
                    uint64_t high) {
    const bool digits = !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
    // Nineteen digits reach at most 9999999999999999999, below the 64-bit limit of
    // 18446744073709551615, so strtoull cannot overflow. Leading zeros count towards the nineteen.
    if (digits && text.size() <= 19) {
        const uint64_t value = std::strtoull(text.c_str(), nullptr, 10);
        if (value >= low && value <= high) {
            return value;
        }
    }
    throw UsageError(option + " wants a whole number from " + std::to_string(low) + " to " +
                     std::to_string(high) + ", not '" + text + "'");
}

// Empty text counts as blank too, as the search then finds nothing.
bool Blank(const std::string &text) {
    return text.find_first_not_of(" \t\r\n") == std::string::npos;
}

// The options that must or must not go together.
void CheckTogether(const Options &options, bool queryGiven, bool rowsGiven) {
    if (queryGiven && Blank(options.query)) {
        throw UsageError("--query is empty: give the SQL to run");
    }
    // --pg is tested by its flag because its string may be empty; an empty --db value counts as no
    // --db.
    if (!options.db.empty() && options.server) {
        throw UsageError("--db and --pg each name a database; give one");
    }
    const char *named = !options.db.empty() ? "--db" : options.server ? "--pg" : nullptr;
    if (named != nullptr && !queryGiven) {
        throw UsageError(std::string(named) + " needs --query: the query to run on that database");
    }
    if (named != nullptr && rowsGiven) {
        throw UsageError(std::string("--rows sizes the generated table; it does not go with ") +
                         named);
    }
}

} // namespace

// Must agree with the branches of ParseOptions: an option left out of this list would, without
// "=value", reach its branch with an empty value and null valueBytes.
bool TakesValue(const std::string &option) {
    for (const char *name : {"--db", "--pg", "--query", "--module", "--rows", "--batch", "--chunk",
                             "--refuse-block"}) {
        if (option == name) {
            return true;
        }
    }
    return false;
}

Options ParseOptions(int argc, char **argv) {
    Options options;
    bool queryGiven = false;
    bool rowsGiven = false;
    for (int i = 1; i < argc; ++i) {
        std::string option = argv[i];
        std::string value;
        bool inlineValue = false;
        const size_t equals = option.find('=');
        // Only the first '=' splits, so "--pg=host=a" gives the option "--pg" and the value
        // "host=a".
        if (option.rfind("--", 0) == 0 && equals != std::string::npos) {
            value = option.substr(equals + 1);
            option.resize(equals);
            inlineValue = true;
        }
        // Where the value's bytes lie in argv, so that a secret in them can
        // be overwritten once it is read.
        char *valueBytes = inlineValue ? argv[i] + equals + 1 : nullptr;
        // The next argument is taken whatever it looks like: "--db --help" names a database
        // "--help". Advancing i keeps it from being read as an option as well.
        if (TakesValue(option) && !inlineValue) {
            if (i + 1 >= argc) {
                throw UsageError(option + " needs a value");
            }
            valueBytes = argv[++i];
            value = valueBytes;
        }
        if (option == "-h" || option == "--help") {
            // Parsing goes on after this, so a bad option or combination still throws even when
            // help was asked for.
            options.help = true;
        } else if (option == "--db") {
            options.db = value;
        } else if (option == "--pg") {
            options.pg = value;
            options.pgArguments.push_back(valueBytes);
            options.server = true;
        } else if (option == "--query") {
            options.query = value;
            queryGiven = true;
        } else if (option == "--module") {
            options.module = value;
        } else if (option == "--rows") {
            options.rows = ParseCount(option, value, 0, std::numeric_limits<uint32_t>::max());
            rowsGiven = true;
        } else if (option == "--batch") {
            // The range check comes before the cast, so narrowing to 32 bits loses nothing.
            options.batch = static_cast<uint32_t>(ParseCount(option, value, 1, 1000000));
        } else if (option == "--chunk") {
            options.chunkHint = static_cast<uint32_t>(
                ParseCount(option, value, 0, std::numeric_limits<uint32_t>::max()));
        } else if (option == "--refuse-block") {
            options.refuseBlock = static_cast<uint32_t>(
                ParseCount(option, value, 1, std::numeric_limits<uint32_t>::max()));
        } else {
            throw UsageError("unknown option '" + option + "'");
        }
    }
    // Checked after the loop, so the order of the options does not matter.
    CheckTogether(options, queryGiven, rowsGiven);
    return options;
}

} // namespace hostside
