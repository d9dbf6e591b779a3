// script.cpp - a key script pressed on an offscreen terminal.
#include "script.h"

#include <poll.h>

#include <clocale>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "cancel.h"
#include "display_width.h"
#include "errors.h"
#include "keys.h"
#include "loader.h"
#include "offscreen.h"
#include "open_feed.h"
#include "session.h"
#include "terminal_text.h"

namespace browse {

namespace {

constexpr int kLines = 24; // a script's terminal until it says `size`
constexpr int kColumns = 80;

// One line of the script, taken apart.
struct Step {
    size_t line = 0;
    std::string verb; // "keys", "type", "size" or "screen"
    std::string rest; // what follows the verb (all of the line for keys)
};

std::vector<Step> ReadScript(const std::string &path) {
    std::ifstream in(path);
    if (!in) {
        throw hostside::UsageError("--script: cannot read " + path);
    }
    std::vector<Step> steps;
    std::string text;
    for (size_t line = 1; std::getline(in, text); ++line) {
        if (text.empty() || text[0] == '#') {
            continue;
        }
        const size_t space = text.find(' ');
        const std::string first = text.substr(0, space);
        const std::string after = space == std::string::npos ? "" : text.substr(space + 1);
        if (first == "type" || first == "size" || first == "screen") {
            steps.push_back({line, first, after});
        } else {
            steps.push_back({line, "keys", text});
        }
    }
    return steps;
}

hostside::UsageError BadLine(const std::string &path, const Step &step, const std::string &why) {
    return hostside::UsageError("--script " + path + ", line " + std::to_string(step.line) + ": " +
                                why);
}

// The keys a step presses, in order.
std::vector<int> KeysOf(const std::string &path, const Step &step) {
    std::vector<int> keys;
    if (step.verb == "type") {
        for (size_t at = 0; at < step.rest.size();) {
            uint32_t codePoint = 0;
            at += DecodeCharacter(step.rest.data() + at, step.rest.size() - at, codePoint);
            if (codePoint == kNotACharacter) {
                throw BadLine(path, step, "not UTF-8");
            }
            keys.push_back(static_cast<int>(codePoint));
        }
        return keys;
    }
    std::istringstream names(step.rest);
    for (std::string name; names >> name;) {
        const int key = KeyNamed(name);
        if (key < 0) {
            throw BadLine(path, step, "no key is named '" + name + "'");
        }
        keys.push_back(key);
    }
    return keys;
}

void LoadAll(Loader &loader, const Feed &feed) {
    while (loader.loading()) {
        loader.Slice(kSliceSeconds);
        if (loader.waiting() && feed.WaitDescriptor() >= 0) {
            pollfd fd{feed.WaitDescriptor(), POLLIN, 0};
            poll(&fd, 1, -1);
        }
    }
}

// A key pressed, then what it started run to its end and the screen drawn.
void Press(Session &session, int key) {
    session.Key(key);
    do {
        session.Frame(false);
    } while (session.busy());
}

// Runs the script's steps, until a key quits.
void Run(const std::string &path, const std::vector<Step> &steps, Session &session,
         OffscreenTerminal &terminal) {
    session.Frame(false);
    for (const Step &step : steps) {
        if (step.verb == "screen") {
            // A screen cut short by a failed write differs from the saved one.
            (void)std::fputs(("--- " + step.rest + "\n" + terminal.Dump()).c_str(), stdout);
            continue;
        }
        if (step.verb == "size") {
            int columns = 0;
            int lines = 0;
            std::istringstream numbers(step.rest);
            if (!(numbers >> columns >> lines) || columns < 20 || lines < 5) {
                throw BadLine(path, step, "size wants COLUMNS (20 or more) and LINES (5 or more)");
            }
            terminal.Resize(lines, columns);
            Press(session, FunctionKey(KEY_RESIZE));
            continue;
        }
        for (const int key : KeysOf(path, step)) {
            Press(session, key);
            if (session.view().quit) {
                return;
            }
        }
    }
}

} // namespace

int RunScripted(const hostside::LoadedModule &module, const BrowseOptions &options) {
    const std::vector<Step> steps = ReadScript(options.script);
    // The screens are UTF-8 whatever the caller's locale, so that they read
    // the same everywhere.
    if (std::setlocale(LC_ALL, "C.UTF-8") == nullptr) {
        (void)std::setlocale(LC_ALL, ""); // the C locale stays if the user's is not there
    }
    OffscreenTerminal terminal(kLines, kColumns);
    if (!terminal.ok()) {
        throw hostside::RunFailed("--script needs the terminal type xterm");
    }
    double generating = 0.0;
    Cancel never; // no Ctrl-C without a terminal
    std::unique_ptr<Feed> feed = OpenFeed(options, generating, never);
    Loader loader(module, LoadOf(module, *feed, options.shared.batch), options.chunkHint());
    LoadAll(loader, *feed);
    {
        Session session(loader, *feed);
        Run(options.script, steps, session, terminal);
    }
    if (loader.cut()) {
        hostside::PrintLine(stdout, "load stopped  " + loader.message());
    }
    bool clean = false;
    hostside::PrintLine(stdout, loader.Terminate(clean));
    return !clean ? hostside::kExitFault : loader.exitStatus();
}

} // namespace browse
