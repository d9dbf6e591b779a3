// browse_units_test.cpp - the browser's pieces that need no terminal: key
// bindings, what each request does to the view, cells, its command line.
#include <curses.h> // the key codes only: no window is made

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "browse_options.h"
#include "cells.h"
#include "format.h"
#include "keys.h"
#include "view.h"

namespace browse {
namespace {

TEST(InputOf, BindsEachKeyInItsKeymap) {
    const struct {
        int key;
        Keymap keymap;
        Request request;
        char typed;
    } cases[] = {
        {'q', Keymap::Rows, Request::Quit, 0},
        {'Q', Keymap::Rows, Request::Quit, 0},
        {KEY_UP, Keymap::Rows, Request::LineUp, 0},
        {KEY_DOWN, Keymap::Rows, Request::LineDown, 0},
        {KEY_PPAGE, Keymap::Rows, Request::PageUp, 0},
        {KEY_NPAGE, Keymap::Rows, Request::PageDown, 0},
        {KEY_HOME, Keymap::Rows, Request::FirstRow, 0},
        {KEY_END, Keymap::Rows, Request::LastRow, 0},
        {KEY_LEFT, Keymap::Rows, Request::ColumnLeft, 0},
        {KEY_RIGHT, Keymap::Rows, Request::ColumnRight, 0},
        {'g', Keymap::Rows, Request::OpenRowPrompt, 0},
        {':', Keymap::Rows, Request::OpenRowPrompt, 0},
        {'5', Keymap::Rows, Request::None, 0},
        {'\n', Keymap::Rows, Request::None, 0},
        {KEY_RESIZE, Keymap::Rows, Request::None, 0},
        {'5', Keymap::Prompt, Request::Type, '5'},
        {'q', Keymap::Prompt, Request::Type, 'q'},
        {' ', Keymap::Prompt, Request::Type, ' '},
        {KEY_BACKSPACE, Keymap::Prompt, Request::Erase, 0},
        {127, Keymap::Prompt, Request::Erase, 0},
        {8, Keymap::Prompt, Request::Erase, 0},
        {'\n', Keymap::Prompt, Request::Submit, 0},
        {'\r', Keymap::Prompt, Request::Submit, 0},
        {KEY_ENTER, Keymap::Prompt, Request::Submit, 0},
        {27, Keymap::Prompt, Request::Cancel, 0},
        {KEY_UP, Keymap::Prompt, Request::None, 0},
        {1, Keymap::Prompt, Request::None, 0},
    };
    for (const auto &c : cases) {
        const Input input = InputOf(c.key, c.keymap);
        EXPECT_EQ(input.request, c.request) << "key " << c.key;
        EXPECT_EQ(input.typed, c.typed) << "key " << c.key;
    }
}

Input Ask(Request request) {
    return {request, 0};
}

// A request of each character, as a prompt is typed into.
std::vector<Input> Typed(const std::string &text) {
    std::vector<Input> inputs;
    for (char c : text) {
        inputs.push_back({Request::Type, c});
    }
    return inputs;
}

std::vector<Input> Then(std::vector<Input> a, const std::vector<Input> &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::vector<Input> Times(int n, Request request) {
    return std::vector<Input>(static_cast<size_t>(n), Ask(request));
}

// The view's state that the requests move, all of it.
struct State {
    uint32_t top;
    uint32_t cursor;
    size_t firstColumn;
    bool follow;
    bool prompting;
    std::string typed;
    bool quit;
    std::string notice;
};

State StateOf(const View &v) {
    return {v.top, v.cursor, v.firstColumn, v.follow, v.prompting, v.typed, v.quit, v.notice};
}

bool operator==(const State &a, const State &b) {
    return std::tie(a.top, a.cursor, a.firstColumn, a.follow, a.prompting, a.typed, a.quit,
                    a.notice) == std::tie(b.top, b.cursor, b.firstColumn, b.follow, b.prompting,
                                          b.typed, b.quit, b.notice);
}

std::ostream &operator<<(std::ostream &out, const State &s) {
    return out << "{top " << s.top << ", cursor " << s.cursor << ", column " << s.firstColumn
               << (s.follow ? ", follow" : "")
               << (s.prompting ? ", prompting '" + s.typed + "'" : "") << (s.quit ? ", quit" : "")
               << (s.notice.empty() ? "" : ", notice " + s.notice) << "}";
}

struct Walk {
    const char *what;
    std::vector<Input> inputs;
    State want;
};

constexpr Extent kHundred{100, 10, 3}; // 100 rows loaded, 10 on screen, 3 columns

class Requests : public ::testing::TestWithParam<Walk> {};

TEST_P(Requests, MoveTheViewAsTheTableSays) {
    View view;
    for (const Input &input : GetParam().inputs) {
        HandleKey(view, input, kHundred);
    }
    EXPECT_EQ(StateOf(view), GetParam().want) << GetParam().what;
}

const State kStart{1, 1, 0, false, false, "", false, ""};

State At(uint32_t top, uint32_t cursor) {
    State s = kStart;
    s.top = top;
    s.cursor = cursor;
    return s;
}

State With(State s, bool follow, size_t column = 0) {
    s.follow = follow;
    s.firstColumn = column;
    return s;
}

State Prompting(const std::string &typed) {
    State s = kStart;
    s.prompting = true;
    s.typed = typed;
    return s;
}

State Quit(State s) {
    s.quit = true;
    return s;
}

INSTANTIATE_TEST_SUITE_P(
    View, Requests,
    ::testing::
        Values(
            Walk{"nothing", {}, kStart},
            Walk{"up at the first row", {Ask(Request::LineUp)}, kStart},
            Walk{"down three", Times(3, Request::LineDown), At(1, 4)},
            Walk{"down past the page scrolls", Times(12, Request::LineDown), At(4, 13)},
            Walk{"page down", {Ask(Request::PageDown)}, At(11, 11)},
            Walk{"page down stops at the last page", Times(20, Request::PageDown), At(91, 100)},
            Walk{"page down twice, up once",
                 Then(Times(2, Request::PageDown), {Ask(Request::PageUp)}), At(11, 11)},
            Walk{"page up at the top", {Ask(Request::PageUp)}, kStart},
            Walk{"end follows", {Ask(Request::LastRow)}, With(At(91, 100), true)},
            Walk{"up after end stops following",
                 {Ask(Request::LastRow), Ask(Request::LineUp)},
                 At(91, 99)},
            Walk{"home after end", {Ask(Request::LastRow), Ask(Request::FirstRow)}, kStart},
            Walk{"right stops at the last column", Times(5, Request::ColumnRight),
                 With(kStart, false, 2)},
            Walk{"left at the first column", {Ask(Request::ColumnLeft)}, kStart},
            Walk{"right, right, left",
                 Then(Times(2, Request::ColumnRight), {Ask(Request::ColumnLeft)}),
                 With(kStart, false, 1)},
            Walk{"quit", {Ask(Request::Quit)}, Quit(kStart)},
            Walk{"open the prompt", {Ask(Request::OpenRowPrompt)}, Prompting("")},
            Walk{"digits only, and no more than ten",
                 Then({Ask(Request::OpenRowPrompt)}, Typed("1x2 q34567890123")),
                 Prompting("1234567890")},
            Walk{"q in the prompt is a character, not quit",
                 Then({Ask(Request::OpenRowPrompt)}, Typed("q")), Prompting("")},
            Walk{"the prompt ignores the moves",
                 Then({Ask(Request::OpenRowPrompt)}, {Ask(Request::PageDown), Ask(Request::Quit)}),
                 Prompting("")},
            Walk{"erase",
                 Then(Then({Ask(Request::OpenRowPrompt)}, Typed("12")), {Ask(Request::Erase)}),
                 Prompting("1")},
            Walk{"erase with nothing typed",
                 {Ask(Request::OpenRowPrompt), Ask(Request::Erase)},
                 Prompting("")},
            Walk{"cancel",
                 Then(Then({Ask(Request::OpenRowPrompt)}, Typed("50")), {Ask(Request::Cancel)}),
                 kStart},
            Walk{"go to row 50: it goes to the top",
                 Then(Then({Ask(Request::OpenRowPrompt)}, Typed("50")), {Ask(Request::Submit)}),
                 At(50, 50)},
            Walk{"go to row 99: the last page stays full",
                 Then(Then({Ask(Request::OpenRowPrompt)}, Typed("99")), {Ask(Request::Submit)}),
                 At(91, 99)},
            Walk{"go to row 0: the first",
                 Then(Then({Ask(Request::OpenRowPrompt)}, Typed("0")), {Ask(Request::Submit)}),
                 kStart},
            Walk{"submit nothing", {Ask(Request::OpenRowPrompt), Ask(Request::Submit)}, kStart},
            Walk{"go to a row not loaded: the last, and a notice",
                 Then(Then({Ask(Request::OpenRowPrompt)}, Typed("5000")), {Ask(Request::Submit)}),
                 [] {
                     State s = At(91, 100);
                     s.notice = "row 5,000 is not loaded: 100 rows so far";
                     return s;
                 }()},
            Walk{"the notice lasts one request",
                 Then(Then({Ask(Request::OpenRowPrompt)}, Typed("5000")),
                      {Ask(Request::Submit), Ask(Request::None)}),
                 At(91, 100)},
            Walk{"g while following ends it",
                 {Ask(Request::LastRow), Ask(Request::OpenRowPrompt), Ask(Request::Cancel)},
                 At(91, 100)}));

TEST(Requests, WithNoRowsNothingMoves) {
    View view;
    for (Request r : {Request::LineDown, Request::PageDown, Request::LastRow, Request::PageUp}) {
        HandleKey(view, Ask(r), {0, 10, 0});
        EXPECT_EQ(view.top, 1U);
        EXPECT_EQ(view.cursor, 1U);
    }
    HandleKey(view, Ask(Request::ColumnRight), {0, 10, 0});
    EXPECT_EQ(view.firstColumn, 0U);
}

TEST(KeymapOf, FollowsThePrompt) {
    View view;
    EXPECT_EQ(KeymapOf(view), Keymap::Rows);
    HandleKey(view, Ask(Request::OpenRowPrompt), kHundred);
    EXPECT_EQ(KeymapOf(view), Keymap::Prompt);
    HandleKey(view, Ask(Request::Cancel), kHundred);
    EXPECT_EQ(KeymapOf(view), Keymap::Rows);
}

TEST(Settle, KeepsTheInvariantsAsRowsAndPageChange) {
    const struct {
        const char *what;
        View view;
        uint32_t rows;
        uint32_t page;
        uint32_t top;
        uint32_t cursor;
    } cases[] = {
        {"following moves to the new last row",
         [] {
             View v;
             v.follow = true;
             return v;
         }(),
         250, 10, 241, 250},
        {"a cursor past the rows comes back",
         [] {
             View v;
             v.top = 40;
             v.cursor = 45;
             return v;
         }(),
         30, 10, 30, 30},
        {"a smaller page brings the top down to the cursor",
         [] {
             View v;
             v.cursor = 20;
             return v;
         }(),
         100, 5, 16, 20},
        {"a page of 0 is taken as 1",
         [] {
             View v;
             v.cursor = 7;
             return v;
         }(),
         100, 0, 7, 7},
        {"no rows", View{}, 0, 10, 1, 1},
    };
    for (auto c : cases) {
        Settle(c.view, c.rows, c.page);
        EXPECT_EQ(c.view.top, c.top) << c.what;
        EXPECT_EQ(c.view.cursor, c.cursor) << c.what;
    }
}

TEST(Fit, CutsToTheCellsAndMarksTheCut) {
    const struct {
        std::string text;
        size_t cells;
        std::string fitted;
    } cases[] = {
        {"abc", 3, "abc"},
        {"abcd", 3, "ab~"},
        {"abcd", 1, "~"},
        {"abcd", 0, ""},
        {"", 0, ""},
        {"h\xc3\xa9llo", 5, "h\xc3\xa9llo"},
        {"h\xc3\xa9llo", 3, "h\xc3\xa9~"},
        {"\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac", 2, "\xe2\x82\xac~"},
        {"a\\x1b", 4, "a\\x~"}, // an escape is cut like any text: no byte of it is a control
    };
    for (const auto &c : cases) {
        EXPECT_EQ(Fit(c.text, c.cells), c.fitted) << c.text << " in " << c.cells;
        EXPECT_LE(CellsOf(Fit(c.text, c.cells)), c.cells) << c.text;
    }
}

TEST(CellsOf, CountsCharactersNotBytes) {
    EXPECT_EQ(CellsOf(""), 0U);
    EXPECT_EQ(CellsOf("abc"), 3U);
    EXPECT_EQ(CellsOf("gr\xc3\xbc\xc3\x9f"
                      "e"),
              5U);
    EXPECT_EQ(CellsOf("\xf0\x9f\x98\x80"), 1U);
}

hostside::Value TextValue(const std::string &bytes) {
    hostside::Value value;
    value.storage = hostside::Storage::Text;
    value.bytes = reinterpret_cast<const unsigned char *>(bytes.data());
    value.size = static_cast<uint32_t>(bytes.size());
    return value;
}

// What the screen draws of a text: one line, no control, the escapes as
// cells.h documents them.
TEST(Shown, EscapesControlsC1AndBytesThatAreNotUtf8) {
    const std::string hostile = "a\nb\tc\x1b]0;t\x07\r\xc2\x9b\xc2\x85\xff\x7f";
    EXPECT_EQ(Shown(TextValue(hostile)), "a\\nb\\tc\\x1b]0;t\\x07\\x0d\\u009b\\u0085\\xff\\x7f");
    EXPECT_EQ(Shown(TextValue("\xc3\xa9")), "\xc3\xa9");
    EXPECT_EQ(Fit(Shown(TextValue(std::string(40, 'x'))), 32), std::string(31, 'x') + kCutMark);
}

BrowseOptions Parse(std::vector<std::string> args) {
    args.insert(args.begin(), "rowcache_browse");
    std::vector<char *> argv;
    for (std::string &arg : args) {
        argv.push_back(&arg[0]);
    }
    return ParseBrowseOptions(static_cast<int>(argv.size()), argv.data());
}

TEST(ParseBrowseOptions, TakesItsOwnAndHandsTheRestOn) {
    const BrowseOptions o =
        Parse({"--pause", "20", "--rows", "10", "--measure", "--refuse-block=5"});
    EXPECT_EQ(o.pauseMs, 20U);
    EXPECT_EQ(o.refuseBlock, 5U);
    EXPECT_TRUE(o.measure);
    EXPECT_EQ(o.shared.rows, 10U);
    EXPECT_EQ(o.chunkHint(), kBrowseChunkHint) << "large results: the browser's own default";

    const BrowseOptions chunk = Parse({"--chunk", "70000"});
    EXPECT_EQ(chunk.chunkHint(), 70000U);
    // No widths are measured ahead any more: the option that chose how is gone.
    EXPECT_THROW(Parse({"--measure-text"}), hostside::UsageError);
    EXPECT_EQ(Parse({"--chunk=0"}).chunkHint(), 0U) << "a chunk hint given as 0 is kept";

    // A value of the shared options is never taken for the browser's own.
    const BrowseOptions query = Parse({"--query", "--measure", "--db", "--pause", "--pause", "3"});
    EXPECT_EQ(query.shared.query, "--measure");
    EXPECT_EQ(query.shared.db, "--pause");
    EXPECT_FALSE(query.measure);
    EXPECT_EQ(query.pauseMs, 3U);
    EXPECT_TRUE(Parse({"-h"}).help);
}

TEST(ParseBrowseOptions, RefusesBadInput) {
    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"--pause"}, "--pause needs a value"},
        {{"--pause", "10001"}, "--pause wants a number from 0 to 10000, not '10001'"},
        {{"--pause", "abc"}, "not 'abc'"},
        {{"--pause", "-1"}, "not '-1'"},
        {{"--pause", ""}, "not ''"},
        {{"--refuse-block", "100000"}, "--refuse-block wants a number from 0 to 99999"},
        {{"--refuse-block"}, "--refuse-block needs a value"},
        {{"--bogus"}, "unknown option '--bogus'"},
        {{"--db", "x"}, "--db needs --query"},
        {{"--query"}, "--query needs a value"},
    };
    for (const auto &c : cases) {
        try {
            Parse(c.args);
            ADD_FAILURE() << "accepted " << c.args.front() << "; wanted " << c.message;
        } catch (const hostside::UsageError &e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos)
                << e.what() << "; wanted " << c.message;
        }
    }
}

TEST(BrowseHelp, StatesTheDefaultsOfTheConstants) {
    const std::string help = BrowseHelp();
    EXPECT_NE(help.find("(default " + hostside::Thousands(hostside::kDefaultRows) + ")"),
              std::string::npos);
    EXPECT_NE(help.find("(default " + hostside::Thousands(hostside::kDefaultBatch) + ")"),
              std::string::npos);
    EXPECT_NE(help.find("(default " + hostside::Thousands(kBrowseChunkHint) + ")"),
              std::string::npos);
    EXPECT_EQ(help.find('%'), std::string::npos) << "a mark left unfilled";
}

} // namespace
} // namespace browse
