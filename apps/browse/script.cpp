// script.cpp - a key script pressed on an offscreen terminal.
#include "script.h"

#include <clocale>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "cancel.h"
#include "display_width.h"
#include "errors.h"
#include "keys.h"
#include "loader.h"
#include "notice.h"
#include "offscreen.h"
#include "open_feed.h"
#include "session.h"
#include "terminal_text.h"

namespace browse {

namespace {

constexpr int kLines = 24; // a script's terminal until it says `size`
constexpr int kColumns = 80;
// `await complete`: more rows than any cache holds.
constexpr uint32_t kEveryRow = std::numeric_limits<uint32_t>::max();

enum class Verb { Keys, Size, Screen, Await };

// One line of the script, read and checked before anything runs.
struct Step {
    Verb verb = Verb::Keys;
    std::vector<int> keys; // Keys: pressed in turn
    int columns = 0;       // Size
    int lines = 0;
    std::string label; // Screen
    uint32_t rows = 0; // Await: the stored rows to wait for
};

class ScriptReader {
public:
    explicit ScriptReader(std::string path) : path_(std::move(path)) {}

    std::vector<Step> Read() {
        std::ifstream in(path_);
        if (!in) {
            throw hostside::UsageError("--script: cannot read " + path_);
        }
        std::vector<Step> steps;
        std::string text;
        for (line_ = 1; std::getline(in, text); ++line_) {
            if (!text.empty() && text[0] != '#') {
                steps.push_back(StepOf(text));
            }
        }
        return steps;
    }

private:
    hostside::UsageError Bad(const std::string &why) const {
        return hostside::UsageError("--script " + path_ + ", line " + std::to_string(line_) + ": " +
                                    why);
    }

    Step StepOf(const std::string &text) const {
        const size_t space = text.find(' ');
        const std::string verb = text.substr(0, space);
        const std::string rest = space == std::string::npos ? "" : text.substr(space + 1);
        Step step;
        if (verb == "screen") {
            step.verb = Verb::Screen;
            step.label = rest;
        } else if (verb == "size") {
            step.verb = Verb::Size;
            SizeOf(rest, step);
        } else if (verb == "await") {
            step.verb = Verb::Await;
            step.rows = AwaitedRows(rest);
        } else if (verb == "type") {
            step.keys = Typed(rest);
        } else {
            step.keys = Named(text);
        }
        return step;
    }

    void SizeOf(const std::string &rest, Step &step) const {
        std::istringstream numbers(rest);
        if (!(numbers >> step.columns >> step.lines) || step.columns < 20 || step.lines < 5) {
            throw Bad("size wants COLUMNS (20 or more) and LINES (5 or more)");
        }
    }

    uint32_t AwaitedRows(const std::string &rest) const {
        if (rest == "complete") {
            return kEveryRow;
        }
        std::istringstream words(rest);
        std::string rows;
        uint64_t count = 0;
        std::string extra;
        if (!(words >> rows >> count) || rows != "rows" || count == 0 || count >= kEveryRow ||
            (words >> extra)) {
            throw Bad("await wants 'rows N' (N from 1) or 'complete'");
        }
        return static_cast<uint32_t>(count);
    }

    // Each character of the text (UTF-8), a key each.
    std::vector<int> Typed(const std::string &text) const {
        std::vector<int> keys;
        for (size_t at = 0; at < text.size();) {
            uint32_t codePoint = 0;
            at += DecodeCharacter(text.data() + at, text.size() - at, codePoint);
            if (codePoint == kNotACharacter) {
                throw Bad("not UTF-8");
            }
            keys.push_back(static_cast<int>(codePoint));
        }
        return keys;
    }

    // Keys by the names help gives them, or one character each.
    std::vector<int> Named(const std::string &text) const {
        std::vector<int> keys;
        std::istringstream names(text);
        for (std::string name; names >> name;) {
            const int key = KeyNamed(name);
            if (key < 0) {
                throw Bad("no key is named '" + name + "'");
            }
            keys.push_back(key);
        }
        return keys;
    }

    std::string path_;
    size_t line_ = 0;
};

// What a script's keys act on: the browser over a result, or the screen of
// a query that could not be used.
class Pressed {
public:
    virtual ~Pressed() = default;
    virtual void Press(int key) = 0;
    // The load goes on until `rows` are stored or it ends.
    virtual void Await(uint32_t rows) = 0;
    virtual bool quit() const = 0;
};

// The browser over a load that goes on only when the script awaits it, so
// that every screen shows the same rows on every run.
class Browsing : public Pressed {
public:
    Browsing(Loader &loader, const Feed &feed) : loader_(loader), session_(loader, feed) {
        Settle();
    }
    void Press(int key) override {
        session_.Key(key);
        Settle();
    }
    void Await(uint32_t rows) override {
        while (loader_.loading() && loader_.rows() < rows) {
            loader_.Fill(rows - loader_.rows());
        }
        Settle();
    }
    bool quit() const override {
        return session_.view().quit;
    }

private:
    // The screen drawn, after what the key or the rows started has run as
    // far as the stored rows let it.
    void Settle() {
        do {
            session_.Frame(false);
        } while (session_.canStep());
    }

    Loader &loader_;
    Session session_;
};

// The notice of a query that could not be used, until q.
class FailureScreen : public Pressed {
public:
    explicit FailureScreen(Notice notice) : notice_(std::move(notice)) {
        DrawNotice(notice_);
    }
    void Press(int key) override {
        if (QuitsNotice(key)) {
            quit_ = true;
        } else if (key == FunctionKey(KEY_RESIZE)) {
            DrawNotice(notice_);
        }
    }
    void Await(uint32_t /*rows*/) override {} // nothing loads
    bool quit() const override {
        return quit_;
    }

private:
    Notice notice_;
    bool quit_ = false;
};

// Runs the script's steps, until a key quits.
void Run(const std::vector<Step> &steps, Pressed &pressed, OffscreenTerminal &terminal) {
    for (const Step &step : steps) {
        switch (step.verb) {
        case Verb::Screen:
            // A screen cut short by a failed write differs from the saved one.
            (void)std::fputs(("--- " + step.label + "\n" + terminal.Dump()).c_str(), stdout);
            break;
        case Verb::Size:
            terminal.Resize(step.lines, step.columns);
            pressed.Press(FunctionKey(KEY_RESIZE));
            break;
        case Verb::Await:
            pressed.Await(step.rows);
            break;
        case Verb::Keys:
            for (const int key : step.keys) {
                pressed.Press(key);
                if (pressed.quit()) {
                    return;
                }
            }
            break;
        }
    }
}

// The browser over the loaded result; the final lines.
int Browse(const std::vector<Step> &steps, Loader &loader, const Feed &feed,
           OffscreenTerminal &terminal) {
    {
        Browsing browsing(loader, feed);
        Run(steps, browsing, terminal);
    }
    SayLoadEnd(loader, feed, std::string());
    bool clean = false;
    hostside::PrintLine(stdout, loader.Terminate(clean));
    return !clean ? hostside::kExitFault : loader.exitStatus();
}

// A query or cache that cannot be used, as the event loop shows it.
int ShowFailure(const std::vector<Step> &steps, const std::exception &failure,
                OffscreenTerminal &terminal) {
    FailureScreen screen(FailureNotice(failure.what(), false));
    Run(steps, screen, terminal);
    SayNothingCached(failure.what());
    return hostside::ExitStatusOf(failure);
}

} // namespace

int RunScripted(const hostside::LoadedModule &module, const BrowseOptions &options) {
    const std::vector<Step> steps = ScriptReader(options.script).Read();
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
    std::unique_ptr<Feed> feed;
    std::unique_ptr<Loader> loader;
    try {
        feed = OpenFeed(options, generating, never);
        loader = std::make_unique<Loader>(module, LoadOf(module, *feed, options.shared.batch),
                                          options.chunkHint());
    } catch (const std::exception &e) {
        return ShowFailure(steps, e, terminal);
    }
    return Browse(steps, *loader, *feed, terminal);
}

} // namespace browse
