// browse_units_test.cpp - the browser's pieces that need no terminal: key
// bindings, what each request does to the view, cells, its command line.
#include <curses.h> // the key codes only: no window is made

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "browse_options.h"
#include "cells.h"
#include "columns.h"
#include "display_width.h"
#include "format.h"
#include "keys.h"
#include "record_text.h"
#include "view.h"

namespace browse {
namespace {

// The binding and help tests loop over this list, so a keymap added to the enum but not here would
// go untested.
constexpr Keymap kKeymaps[] = {Keymap::Rows, Keymap::Record, Keymap::Pager, Keymap::Prompt};

// The view's whole state that a request may change.
auto Everything(const View &v) {
    // make_tuple copies the fields, where std::tie would keep references. The caller needs copies,
    // since HandleKey changes the same view in place and a tuple of references would then be equal
    // to itself. A request that changes only a field left out here would look as if it did
    // nothing.
    return std::make_tuple(v.top, v.cursor, v.column, v.firstColumn, v.shift, v.widen, v.follow,
                           v.mode, v.prompt, v.typed, v.count, v.pagerTop, v.recordScroll,
                           v.recordHome, v.recordEnd, v.action, v.notice, v.quit);
}

// A view in the keymap's place, away from every edge, so that any move has
// room and every request has something to act on: mid-result on a middle
// column with a shift, a search done, a message kept, a pager mid-text.
View Amid(Keymap keymap) {
    // Fields not set here keep the defaults of a new View, so no count is pending and no action is
    // asked for.
    View view;
    // With the 10-row page of kRoomy, top 41 and cursor 45 put the cursor inside the rows 41 to
    // 50, so a step up or down changes the cursor and a page either way changes the top.
    view.top = 41;
    view.cursor = 45;
    view.column = 1;
    // One step of ShiftRight is 8 cells, so a shift of 8 leaves room for a step left as well as
    // right.
    view.shift = 8;
    view.needle = "a";
    view.lastMessage = "a message";
    // With 25 lines and a page of 10 the pager's last top is 15, so from 5 it can move both ways.
    view.pagerTop = 5;
    // The prompt keymap has no mode of its own: it falls through to Table here, and the open
    // prompt below is what makes KeymapOf answer Prompt.
    view.mode = keymap == Keymap::Record  ? Mode::Record
                : keymap == Keymap::Pager ? Mode::Help
                                          : Mode::Table;
    view.prompt = keymap == Keymap::Prompt ? Prompt::Search : Prompt::None;
    // Erase needs a character to take away. Left empty, the text would be the same before and
    // after, and the Backspace binding would seem dead.
    view.typed = keymap == Keymap::Prompt ? "ab" : "";
    return view;
}

// The values are in the order rows, page, columns, pager lines. The state set in Amid depends on
// them, so changing one means checking that Amid is still away from the edges.
constexpr Extent kRoomy{100, 10, 3, 25}; // 100 rows, 10 on screen, 3 columns, 25 pager lines

// The set starts empty for each keymap, because one key may well mean different things in two of
// them. insert returns false in `second` for a key already there, which is how a double binding
// shows.
TEST(Bindings, NoKeyIsBoundTwiceInAKeymap) {
    for (const Keymap keymap : kKeymaps) {
        std::set<int> keys;
        for (const auto &[key, request] : Bindings(keymap)) {
            EXPECT_TRUE(keys.insert(key).second)
                << "key " << key << " twice in keymap " << static_cast<int>(keymap);
            // Checks the reading side too: InputOf has to answer with the request in the table, so
            // a key that the code reads itself before looking there cannot hide a binding.
            EXPECT_EQ(InputOf(key, keymap).request, request) << "key " << key;
        }
    }
}

// A binding whose request the view ignores there would be a key that
// silently does nothing.
TEST(Bindings, EveryBoundRequestDoesSomething) {
    for (const Keymap keymap : kKeymaps) {
        for (const auto &[key, request] : Bindings(keymap)) {
            // Each key gets a new view, since an earlier request could have closed the prompt,
            // left the mode or used up the room to move.
            View view = Amid(keymap);
            // Asserted and not just expected: in the wrong keymap the request would be handled by
            // other rules, and the comparison below would prove nothing.
            ASSERT_EQ(KeymapOf(view), keymap);
            const auto before = Everything(view);
            HandleKey(view, InputOf(key, keymap), kRoomy);
            EXPECT_NE(Everything(view), before)
                << "key " << key << " (request " << static_cast<int>(request)
                << ") does nothing in keymap " << static_cast<int>(keymap);
        }
    }
}

// Help describes what is bound, and only that (a count's digits have no
// binding of their own: every digit is one).
TEST(Bindings, HelpDescribesEveryBoundRequest) {
    for (const Keymap keymap : kKeymaps) {
        // A set, because several keys may share one request, such as Up and k, while help
        // describes that request on one line.
        std::set<Request> bound{};
        for (const auto &binding : Bindings(keymap)) {
            bound.insert(binding.second);
        }
        const std::vector<Request> described = Described(keymap);
        std::set<Request> said(described.begin(), described.end());
        // Erasing a request that is not in the set does nothing, so the same line serves the
        // keymaps that take no counts.
        said.erase(Request::Count);
        // Equality fails both ways: for a bound request that help leaves out, and for a described
        // one that no key reaches.
        EXPECT_EQ(said, bound) << "keymap " << static_cast<int>(keymap);
    }
}

// What the tables cannot say: the keys the code reads itself, and the
// characters a prompt takes.
TEST(InputOf, ReadsWhatNoTableLists) {
    // `typed` carries the character only where it is still needed: for a count's digit, for prompt
    // text, and for an unknown key that the notice will name. A bound key such as G gives 0. A
    // digit is a count over the rows only; in the record view 5 is an unknown key. Resize and
    // mouse codes give None, so they raise no notice about an unknown key.
    const struct {
        int key;
        Keymap keymap;
        Request request;
        char32_t typed;
    } cases[] = {
        {'5', Keymap::Rows, Request::Count, '5'},
        {'5', Keymap::Record, Request::Unknown, '5'},
        {'Z', Keymap::Rows, Request::Unknown, 'Z'},
        {U'\u00e9', Keymap::Rows, Request::Unknown, U'\u00e9'},
        {FunctionKey(KEY_F(5)), Keymap::Rows, Request::Unknown, 0},
        {FunctionKey(KEY_RESIZE), Keymap::Rows, Request::None, 0},
        {FunctionKey(KEY_MOUSE), Keymap::Rows, Request::None, 0},
        {'G', Keymap::Rows, Request::LastRow, 0},
        {FunctionKey(KEY_END), Keymap::Record, Request::LastRow, 0},
        {'G', Keymap::Pager, Request::LastRow, 0},
        {'q', Keymap::Prompt, Request::Type, 'q'},
        {' ', Keymap::Prompt, Request::Type, ' '},
        {U'\u00e9', Keymap::Prompt, Request::Type, U'\u00e9'},         // é
        {U'\u4e2d', Keymap::Prompt, Request::Type, U'\u4e2d'},         // 中
        {U'\U0001F600', Keymap::Prompt, Request::Type, U'\U0001F600'}, // beyond 16 bits
        {0x101, Keymap::Prompt, Request::Type, 0x101}, // a code point that is a KEY_ code's number
        {FunctionKey(KEY_UP), Keymap::Prompt, Request::None, 0},
        {1, Keymap::Prompt, Request::None, 0},    // Ctrl-A
        {0x9B, Keymap::Prompt, Request::None, 0}, // a C1 control
        {0xD800, Keymap::Prompt, Request::None, 0},
    };
    // FunctionKey keeps curses codes apart from characters, as both are plain numbers in one int:
    // 0x101 is text in a prompt, while FunctionKey(KEY_UP) there is None. The last rows of the
    // table show what a prompt refuses: C0 and C1 controls, and 0xD800, a surrogate and so no
    // character by itself.
    for (const auto &c : cases) {
        const Input input = InputOf(c.key, c.keymap);
        EXPECT_EQ(input.request, c.request) << "key " << c.key;
        EXPECT_EQ(input.typed, c.typed) << "key " << c.key;
    }
}

// The reverse of the names that help prints. A name has to match whole: PgDn is a key, PgDown
// gives -1.
TEST(KeyNamed, TakesHelpsNamesAndCharacters) {
    EXPECT_EQ(KeyNamed("PgDn"), FunctionKey(KEY_NPAGE));
    // A control key is its letter's place in the alphabet, and F is the sixth.
    EXPECT_EQ(KeyNamed("Ctrl-F"), 6);
    EXPECT_EQ(KeyNamed("Esc"), 27);
    EXPECT_EQ(KeyNamed("Enter"), '\n');
    EXPECT_EQ(KeyNamed("Space"), ' ');
    EXPECT_EQ(KeyNamed("G"), 'G');
    // The two UTF-8 bytes are decoded to one code point: 0xC3 gives the bits 00011 and 0xA9 gives
    // 101001, together 0xE9.
    EXPECT_EQ(KeyNamed("\xc3\xa9"), 0xE9);
    EXPECT_EQ(KeyNamed("0-9"), -1) << "help's name for the digits is no key";
    EXPECT_EQ(KeyNamed("PgDown"), -1);
    EXPECT_EQ(KeyNamed(""), -1);
    // A byte that is not UTF-8 gives -1 and is not taken as the key with that number.
    EXPECT_EQ(KeyNamed("\xff"), -1);
}

// The help is written from the binding tables: every key bound in a keymap
// is on its help lines, once, with what it does.
TEST(KeyHelp, NamesEveryBoundKey) {
    const struct {
        Keymap keymap;
        // Each string is the start of a help line after its indent: the key names in order, with a
        // space that ends the last one so that a longer name does not match. Another key added
        // later on the same line still matches, since only the start is compared.
        std::vector<std::string> lines; // the keys, then a word of the meaning
    } cases[] = {
        {Keymap::Rows,
         {"Up k ",
          "Down j ",
          "PgUp b Ctrl-B ",
          "PgDn Space Ctrl-F ",
          "Enter x ",
          "/ ",
          "| ",
          "n ",
          "N ",
          "s ",
          "S ",
          "u ",
          "0-9 ",
          "w ",
          "? ",
          "m ",
          "h ",
          "l ",
          "< ",
          "> ",
          "q Q ",
          "End G "}},
        {Keymap::Record, {"Enter x q Esc ", "PgDn Space Ctrl-F ", "Up k ", "End G "}},
        {Keymap::Pager, {"q Esc Enter ? m ", "End G "}},
        {Keymap::Prompt, {"Backspace ", "Enter ", "Esc "}},
    };
    for (const auto &c : cases) {
        const std::vector<std::string> help = KeyHelp(c.keymap);
        for (const std::string &keys : c.lines) {
            size_t found = 0;
            for (const std::string &line : help) {
                // rfind with position 0 tries only the start of the line, so this is a test for a
                // prefix. Counting the hits, and not stopping at the first, is what catches a key
                // listed twice.
                found += line.rfind("  " + keys, 0) == 0 ? 1 : 0;
            }
            EXPECT_EQ(found, 1U) << "'" << keys << "' in keymap " << static_cast<int>(c.keymap);
        }
    }
    // AllKeyHelp puts a heading before each keymap's lines, and the rows' keymap comes first.
    const std::vector<std::string> all = AllKeyHelp();
    EXPECT_EQ(all.front(), "Over the rows:");
}

// For requests that carry no character: the typed field is 0, as InputOf gives it for a bound key.
Input Ask(Request request) {
    return {request, 0};
}

// A request of each character, as a prompt is typed into.
std::vector<Input> Typed(const std::string &text) {
    // Goes by characters and not bytes, because a prompt gets one request for each code point: "é"
    // is two bytes but becomes a single input of 0xE9. DecodeCharacter returns the number of bytes
    // it used, and the loop ends only because that number moves `at` forward.
    std::vector<Input> inputs;
    for (size_t at = 0; at < text.size();) {
        uint32_t codePoint = 0;
        at += DecodeCharacter(text.data() + at, text.size() - at, codePoint);
        inputs.push_back({Request::Type, codePoint});
    }
    return inputs;
}

// The same input that InputOf makes of a digit key over the rows, so 12 is Digit('1') followed by
// Digit('2').
Input Digit(char digit) {
    return {Request::Count, static_cast<char32_t>(digit)};
}

// Joins two runs of inputs. `a` is taken by value and returned, so calls nest to build longer
// walks, as in open, then type, then submit.
std::vector<Input> Then(std::vector<Input> a, const std::vector<Input> &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::vector<Input> Times(int n, Request request) {
    return std::vector<Input>(static_cast<size_t>(n), Ask(request));
}

// The view's state that the requests move.
struct State {
    // The walks compare only these fields. Shift, widths, the pending count, the pager's top and
    // the record's scroll are not among them, so a walk cannot notice a change there; the tests
    // after the table look at some of them directly.
    uint32_t top;
    uint32_t cursor;
    size_t column;
    size_t firstColumn;
    bool follow;
    Mode mode;
    Prompt prompt;
    std::string typed;
    bool quit;
    std::string notice;
    Action action;
};

State StateOf(const View &v) {
    // Filled by position, so the order has to follow the declaration of State. Two neighbours of
    // one type, such as top and cursor, could be swapped without the compiler objecting.
    return {v.top,    v.cursor, v.column, v.firstColumn, v.follow, v.mode,
            v.prompt, v.typed,  v.quit,   v.notice,      v.action};
}

auto Tied(const State &s) {
    // Holds references into `s`, so the result may only be used while that State lives, as in the
    // comparison below. A field added to State has to be added here as well, or the walks would
    // pass whatever its value.
    return std::tie(s.top, s.cursor, s.column, s.firstColumn, s.follow, s.mode, s.prompt, s.typed,
                    s.quit, s.notice, s.action);
}

bool operator==(const State &a, const State &b) {
    return Tied(a) == Tied(b);
}

// gtest prints both states through this when a walk fails. The parts that are mostly at rest,
// follow, quit and the notice, are written only when set, and mode, prompt and action appear as
// their enum numbers.
std::ostream &operator<<(std::ostream &out, const State &s) {
    return out << "{top " << s.top << ", cursor " << s.cursor << ", column " << s.column << "/"
               << s.firstColumn << (s.follow ? ", follow" : "") << ", mode "
               << static_cast<int>(s.mode) << ", prompt " << static_cast<int>(s.prompt) << " '"
               << s.typed << "'" << (s.quit ? ", quit" : "")
               << (s.notice.empty() ? "" : ", notice " + s.notice) << ", action "
               << static_cast<int>(s.action) << "}";
}

struct Walk {
    // Names the walk in failure messages and in gtest's listing of the parameters.
    const char *what;
    std::vector<Input> inputs;
    State want;
};

// The last page starts at row 91, which is 100 - 10 + 1, and most of the expected tops near the
// end come from that. The pager has 0 lines here, so a test that scrolls help needs an extent of
// its own.
constexpr Extent kHundred{100, 10, 3, 0}; // 100 rows loaded, 10 on screen, 3 columns

// gtest looks for this function by name to print a parameter; without it a Walk would be shown as
// raw bytes.
void PrintTo(const Walk &walk, std::ostream *out) {
    *out << walk.what;
}

// The table's cases are registered as View/Requests, so the plain TESTs further down can use the
// name Requests without clashing with this fixture.
class Requests : public ::testing::TestWithParam<Walk> {};

TEST_P(Requests, MoveTheViewAsTheTableSays) {
    // Every walk starts from a new view and is compared only after its last input, so a wrong step
    // that a later one undoes goes unseen.
    View view;
    for (const Input &input : GetParam().inputs) {
        HandleKey(view, input, kHundred);
    }
    EXPECT_EQ(StateOf(view), GetParam().want) << GetParam().what;
}

// The state of a new View, which the walk "nothing" checks by itself. Rows count from 1 and
// columns from 0; firstColumn is 1 because column 0 is frozen on screen and the columns that
// scroll begin after it.
const State kStart{1, 1, 0, 1, false, Mode::Table, Prompt::None, "", false, "", Action::None};

State At(uint32_t top, uint32_t cursor) {
    State s = kStart;
    s.top = top;
    s.cursor = cursor;
    return s;
}

// Sets the column as well, back to 0 unless one is given. firstColumn follows from it but never
// goes below 1, the first column after the frozen one: columns 0 and 1 give 1, and column 2 gives
// 2.
State With(State s, bool follow, size_t column = 0) {
    s.follow = follow;
    s.column = column;
    s.firstColumn = std::max<size_t>(1, column);
    return s;
}

// Built on kStart, so it also expects that typing into a prompt moves neither the cursor nor the
// page.
State Prompting(const std::string &typed, Prompt prompt = Prompt::Row) {
    State s = kStart;
    s.prompt = prompt;
    s.typed = typed;
    return s;
}

// This and the helpers after it take the state by value and return the changed copy, so kStart
// stays as it is and the calls can be nested, as in Quit(InMode(...)).
State Quit(State s) {
    s.quit = true;
    return s;
}

State InMode(State s, Mode mode) {
    s.mode = mode;
    return s;
}

State Asking(State s, Action action) {
    s.action = action;
    return s;
}

State Told(State s, const std::string &notice) {
    s.notice = notice;
    return s;
}

// Some numbers traced: twelve lines down put the cursor on 13, and the top becomes 13 - 10 + 1 =
// 4; three up from there leave the top at 4, as row 10 is still on screen. Row 99 would be the
// top, but the last full page starts at 91. A notice is gone after the next request, while an
// action stays until something takes it: in the walk where Esc drops a count, Stop is still set
// after the line down.
INSTANTIATE_TEST_SUITE_P(
    View, Requests,
    ::testing::Values(
        Walk{"nothing", {}, kStart}, Walk{"up at the first row", {Ask(Request::LineUp)}, kStart},
        Walk{"down three", Times(3, Request::LineDown), At(1, 4)},
        Walk{"down past the page scrolls", Times(12, Request::LineDown), At(4, 13)},
        Walk{"page down", {Ask(Request::PageDown)}, At(11, 11)},
        Walk{"page down stops at the last page", Times(20, Request::PageDown), At(91, 100)},
        Walk{"page down twice, up once", Then(Times(2, Request::PageDown), {Ask(Request::PageUp)}),
             At(11, 11)},
        Walk{"page up at the top", {Ask(Request::PageUp)}, kStart},
        Walk{"end follows", {Ask(Request::LastRow)}, With(At(91, 100), true)},
        Walk{"up after end stops following",
             {Ask(Request::LastRow), Ask(Request::LineUp)},
             At(91, 99)},
        Walk{"home after end", {Ask(Request::LastRow), Ask(Request::FirstRow)}, kStart},
        Walk{"right stops at the last column", Times(5, Request::ColumnRight),
             With(kStart, false, 2)},
        Walk{"left at the first column", {Ask(Request::ColumnLeft)}, kStart},
        Walk{"right, right, left", Then(Times(2, Request::ColumnRight), {Ask(Request::ColumnLeft)}),
             With(kStart, false, 1)},
        Walk{"back to the frozen first column keeps the columns after it from the second",
             {Ask(Request::ColumnRight), Ask(Request::ColumnLeft)},
             kStart},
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
        Walk{"erase", Then(Then({Ask(Request::OpenRowPrompt)}, Typed("12")), {Ask(Request::Erase)}),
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
             Then(Then({Ask(Request::OpenRowPrompt)}, Typed("0")), {Ask(Request::Submit)}), kStart},
        Walk{"submit nothing", {Ask(Request::OpenRowPrompt), Ask(Request::Submit)}, kStart},
        Walk{"go to a row not loaded: the last, and a notice",
             Then(Then({Ask(Request::OpenRowPrompt)}, Typed("5000")), {Ask(Request::Submit)}),
             Told(At(91, 100), "row 5,000 is not loaded: 100 rows so far")},
        Walk{"the notice lasts one request",
             Then(Then({Ask(Request::OpenRowPrompt)}, Typed("5000")),
                  {Ask(Request::Submit), Ask(Request::None)}),
             At(91, 100)},
        Walk{"g while following ends it",
             {Ask(Request::LastRow), Ask(Request::OpenRowPrompt), Ask(Request::Cancel)},
             At(91, 100)},
        // The record view: Up and Down go to the neighbouring records.
        Walk{"Enter opens the record view",
             {Ask(Request::OpenRecord)},
             InMode(kStart, Mode::Record)},
        Walk{"down in the record view is the next record",
             {Ask(Request::OpenRecord), Ask(Request::LineDown), Ask(Request::LineDown)},
             InMode(At(1, 3), Mode::Record)},
        Walk{"paging in a record scrolls it and leaves the row",
             {Ask(Request::OpenRecord), Ask(Request::PageDown)},
             InMode(kStart, Mode::Record)},
        Walk{"back from the record view",
             {Ask(Request::OpenRecord), Ask(Request::LineDown), Ask(Request::Back)},
             At(1, 2)},
        Walk{"help from the record view goes back to it",
             {Ask(Request::OpenRecord), Ask(Request::Help), Ask(Request::Back)},
             InMode(kStart, Mode::Record)},
        Walk{"help, and back", {Ask(Request::Help)}, InMode(kStart, Mode::Help)},
        Walk{"a pager quits on Q",
             {Ask(Request::Help), Ask(Request::Quit)},
             Quit(InMode(kStart, Mode::Help))},
        Walk{"m with no message says so",
             {Ask(Request::ShowMessage)},
             Told(kStart, "no message yet")},
        Walk{"m shows the last message",
             {Ask(Request::Unknown), Ask(Request::None), Ask(Request::ShowMessage)},
             InMode(kStart, Mode::Message)},
        Walk{"an unknown key says so and names ?",
             {Input{Request::Unknown, 'Z'}},
             Told(kStart, "the key Z does nothing here: ? shows every key")},
        // Search: the text is asked for, then the loop searches.
        Walk{"/ opens the search prompt, which takes any text",
             Then({Ask(Request::OpenSearch)}, Typed("q ?5")), Prompting("q ?5", Prompt::Search)},
        Walk{"/ text Enter asks for the search",
             Then(Then({Ask(Request::OpenSearch)}, Typed("Ab")), {Ask(Request::Submit)}),
             Asking(kStart, Action::Search)},
        Walk{"/ Enter with no text searches nothing",
             {Ask(Request::OpenSearch), Ask(Request::Submit)},
             kStart},
        Walk{"n before any search says so",
             {Ask(Request::NextMatch)},
             Told(kStart, "nothing searched for yet: / searches")},
        Walk{"n after a search asks for the next match",
             Then(Then({Ask(Request::OpenSearch)}, Typed("a")),
                  {Ask(Request::Submit), Ask(Request::NextMatch)}),
             Asking(kStart, Action::NextMatch)},
        Walk{"N asks for the match before",
             Then(Then({Ask(Request::OpenSearch)}, Typed("a")),
                  {Ask(Request::Submit), Ask(Request::PreviousMatch)}),
             Asking(kStart, Action::PreviousMatch)},
        Walk{"Esc asks the loop to stop what runs",
             {Ask(Request::Back)},
             Asking(kStart, Action::Stop)},
        // Sort, by the current column.
        Walk{"s",
             {Ask(Request::ColumnRight), Ask(Request::SortAscending)},
             Asking(With(kStart, false, 1), Action::SortAscending)},
        Walk{"S", {Ask(Request::SortDescending)}, Asking(kStart, Action::SortDescending)},
        Walk{"u", {Ask(Request::StoredOrder)}, Asking(kStart, Action::StoredOrder)},
        // Save, with or without a count.
        Walk{"w asks for a file name", Then({Ask(Request::Save)}, Typed("out.csv")),
             Prompting("out.csv", Prompt::SaveName)},
        Walk{"w name Enter asks for the save",
             Then(Then({Ask(Request::Save)}, Typed("o")), {Ask(Request::Submit)}),
             Asking(kStart, Action::Save)},
        Walk{"Esc at the name saves nothing",
             Then(Then({Ask(Request::Save)}, Typed("o")), {Ask(Request::Cancel)}), kStart},
        // Counts: the moves take them, End goes to that row.
        Walk{"5 down", {Digit('5'), Ask(Request::LineDown)}, At(1, 6)},
        Walk{"12 down, 3 up",
             {Digit('1'), Digit('2'), Ask(Request::LineDown), Digit('3'), Ask(Request::LineUp)},
             At(4, 10)},
        Walk{"a count is used once",
             {Digit('2'), Ask(Request::LineDown), Ask(Request::LineDown)},
             At(1, 4)},
        Walk{"3 pages down", {Digit('3'), Ask(Request::PageDown)}, At(31, 31)},
        Walk{"a count past the rows stops at the last",
             {Digit('9'), Digit('9'), Digit('9'), Ask(Request::PageDown)},
             At(91, 100)},
        Walk{"42 End goes to row 42", {Digit('4'), Digit('2'), Ask(Request::LastRow)}, At(42, 42)},
        Walk{"2 right", {Digit('2'), Ask(Request::ColumnRight)}, With(kStart, false, 2)},
        Walk{"a count before a key that takes none is said so, and dropped",
             {Digit('5'), Ask(Request::Help), Ask(Request::Back), Ask(Request::LineDown)},
             At(1, 2)},
        Walk{"Esc takes a count back silently",
             {Digit('5'), Ask(Request::Back), Ask(Request::LineDown)},
             Asking(At(1, 2), Action::Stop)},
        Walk{"a resize keeps the count",
             {Digit('5'), Ask(Request::None), Ask(Request::LineDown)},
             At(1, 6)},
        Walk{
            "5 s says the count does nothing there",
            {Digit('5'), Ask(Request::SortAscending)},
            Asking(Told(kStart, "a count applies to the moves and w only"), Action::SortAscending)},
        // Prompts take any character as UTF-8 and erase by characters.
        Walk{"/café", Then({Ask(Request::OpenSearch)}, Typed("café")),
             Prompting("café", Prompt::Search)},
        Walk{"/中文字符27", Then({Ask(Request::OpenSearch)}, Typed("中文字符27")),
             Prompting("中文字符27", Prompt::Search)},
        Walk{"erase takes the whole last character",
             Then(Then({Ask(Request::OpenSearch)}, Typed("中é")), {Ask(Request::Erase)}),
             Prompting("中", Prompt::Search)},
        Walk{"erase twice over wide characters",
             Then(Then({Ask(Request::Save)}, Typed("日本")),
                  {Ask(Request::Erase), Ask(Request::Erase), Ask(Request::Erase)}),
             Prompting("", Prompt::SaveName)},
        Walk{"a row number takes digits only, not other scripts' characters",
             Then({Ask(Request::OpenRowPrompt)}, Typed("1中٣2")), Prompting("12")}));

// The overwrite question is put by the loop when the file is there; only y
// overwrites.
TEST(Requests, OverwriteNeedsAYes) {
    // A single character answers the question, with no Submit after it. Whatever it is, the prompt
    // closes; anything but y or Y counts as a no and leaves a notice.
    for (const char answer : {'y', 'Y', 'n', 'x'}) {
        View view;
        // Set by hand, since no save was asked for through the view here. The notice after a no
        // has to name this file.
        view.saveName = "out.csv";
        view.prompt = Prompt::Overwrite;
        HandleKey(view, {Request::Type, static_cast<char32_t>(answer)}, kHundred);
        EXPECT_EQ(view.prompt, Prompt::None);
        const bool yes = answer == 'y' || answer == 'Y';
        EXPECT_EQ(view.action, yes ? Action::Overwrite : Action::None) << answer;
        EXPECT_EQ(view.notice, yes ? "" : "not saved: out.csv is left as it was") << answer;
    }
}

TEST(Requests, SearchAndSaveCarryTheirText) {
    View view;
    // Moves off column 0 first, so that the column search has to record the current column and
    // cannot pass with a 0.
    HandleKey(view, Ask(Request::ColumnRight), kHundred);
    for (const Input &input :
         Then(Then({Ask(Request::OpenColumnSearch)}, Typed("Ab")), {Ask(Request::Submit)})) {
        HandleKey(view, input, kHundred);
    }
    EXPECT_EQ(view.needle, "Ab");
    EXPECT_EQ(view.searchColumn, 1U);
    for (const Input &input :
         Then(Then({Ask(Request::OpenSearch)}, Typed("c")), {Ask(Request::Submit)})) {
        HandleKey(view, input, kHundred);
    }
    // The same view is used again on purpose: a search over all columns has to replace the 1 that
    // the column search left behind.
    EXPECT_EQ(view.searchColumn, kAllColumns);
    for (const Input &input :
         Then(Then({Digit('1'), Digit('2'), Ask(Request::Save)}, Typed("f.csv")),
              {Ask(Request::Submit)})) {
        HandleKey(view, input, kHundred);
    }
    // The count typed before w has to outlast the typing of the name. On Submit it becomes the
    // number of rows to save, and the pending count is empty again, so the next move does not use
    // it.
    EXPECT_EQ(view.saveCount, 12U);
    EXPECT_EQ(view.saveName, "f.csv");
    EXPECT_TRUE(view.count.empty());
}

TEST(Requests, ShiftAndWidenTheCurrentColumn) {
    View view;
    // A step to the left from 0 has to stop there: the shift is unsigned, and going below would
    // wrap to a huge number.
    HandleKey(view, Ask(Request::ShiftLeft), kHundred);
    EXPECT_EQ(view.shift, 0U) << "no shift below 0";
    HandleKey(view, Ask(Request::ShiftRight), kHundred);
    HandleKey(view, Ask(Request::ShiftRight), kHundred);
    EXPECT_EQ(view.shift, 16U);
    HandleKey(view, Ask(Request::ColumnRight), kHundred);
    EXPECT_EQ(view.shift, 0U) << "another column starts unshifted";
    HandleKey(view, Ask(Request::Widen), kHundred);
    HandleKey(view, Ask(Request::Widen), kHundred);
    HandleKey(view, Ask(Request::Narrow), kHundred);
    // One entry for each of the three columns. Two steps wider and one narrower leave one step, 2
    // cells, on the current column 1, and the others stay at 0.
    EXPECT_EQ(view.widen, (std::vector<int>{0, 2, 0}));
}

TEST(Requests, APagerStopsAtItsLastPage) {
    View view;
    // The pager's top counts from 0, so with 25 lines and a page of 10 the last page starts at 25
    // - 10 = 15. Five pages down would go well past that and have to stop there.
    const Extent extent{100, 10, 3, 25};
    HandleKey(view, Ask(Request::Help), extent);
    for (int i = 0; i < 5; ++i) {
        HandleKey(view, Ask(Request::PageDown), extent);
    }
    EXPECT_EQ(view.pagerTop, 15U);
    HandleKey(view, Ask(Request::LineUp), extent);
    EXPECT_EQ(view.pagerTop, 14U);
    HandleKey(view, Ask(Request::FirstRow), extent);
    EXPECT_EQ(view.pagerTop, 0U);
    HandleKey(view, Ask(Request::LastRow), extent);
    EXPECT_EQ(view.pagerTop, 15U) << "End shows the last page whole";
}

TEST(Requests, EndInTheRecordViewAsksForItsLastPage) {
    View view;
    HandleKey(view, Ask(Request::OpenRecord), kHundred);
    HandleKey(view, Ask(Request::LastRow), kHundred);
    // End only raises a flag here and sets no position, and the cursor's row has to stay: in this
    // mode LastRow does not mean the result's last row, as it does in the table.
    EXPECT_TRUE(view.recordEnd);
    EXPECT_EQ(view.cursor, 1U) << "the row stays: End moves within the record";
}

// A prompt's text is kept to 1,000 bytes, never cut inside a character.
TEST(Requests, APromptsLimitKeepsWholeCharacters) {
    View view;
    HandleKey(view, Ask(Request::OpenSearch), kHundred);
    // 400 characters of three bytes would make 1,200. After 333 of them the text has 999 bytes,
    // and the next would make 1,002, so it is refused whole.
    for (int i = 0; i < 400; ++i) {
        HandleKey(view, {Request::Type, U'\u4e2d'}, kHundred); // three bytes each
    }
    EXPECT_EQ(view.typed.size(), 999U);
    // One byte is still free, so a one-byte character fits after the longer one was refused: the
    // limit is on bytes and does not close the prompt to further text.
    HandleKey(view, {Request::Type, 'a'}, kHundred);
    EXPECT_EQ(view.typed.size(), 1000U);
    EXPECT_EQ(view.typed.back(), 'a');
}

// Only a tilde that is the whole name or stands before the first slash is replaced. ~user is left
// alone, as is a tilde further on. A home that ends in a slash does not double it, so "/" and
// "~/a" give "/a", and with HOME empty or unset the name stays as typed.
TEST(ExpandHome, ReplacesALeadingTildeAsAShellWould) {
    const struct {
        const char *name;
        const char *home;
        const char *want;
    } cases[] = {
        {"~/out.csv", "/home/u", "/home/u/out.csv"},
        {"~/out.csv", "/home/u/", "/home/u/out.csv"},
        {"~", "/home/u", "/home/u"},
        {"~/a", "/", "/a"},
        {"~user/out.csv", "/home/u", "~user/out.csv"},
        {"out~/x.csv", "/home/u", "out~/x.csv"},
        {"./~/x.csv", "/home/u", "./~/x.csv"},
        {"~/out.csv", "", "~/out.csv"},
        {"~/out.csv", nullptr, "~/out.csv"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(ExpandHome(c.name, c.home), c.want)
            << c.name << " with HOME " << (c.home ? c.home : "unset");
    }
}

TEST(ExpandHome, TheSavePromptExpandsIt) {
    View view;
    for (const Input &input :
         Then(Then({Ask(Request::Save)}, Typed("~/résumé_日本.csv")), {Ask(Request::Submit)})) {
        HandleKey(view, input, kHundred);
    }
    EXPECT_EQ(view.action, Action::Save);
    // The expected name comes from the same function, so this shows that the prompt calls it with
    // HOME, not that the expansion is right; the table above does that.
    EXPECT_EQ(view.saveName, ExpandHome("~/résumé_日本.csv", std::getenv("HOME")));
    // With HOME unset the comparison above would hold for a name that was never expanded, so this
    // makes such an environment fail.
    EXPECT_NE(view.saveName.rfind("~", 0), 0U) << "HOME is set in the test's environment";
}

// Top and cursor stay at 1 even though there is no row 1, so code that reads the cursor's row has
// to check the row count first. The extent has no columns either, and a move to the right has to
// leave the column at 0.
TEST(Requests, WithNoRowsNothingMoves) {
    View view;
    for (Request r : {Request::LineDown, Request::PageDown, Request::LastRow, Request::PageUp}) {
        HandleKey(view, Ask(r), {0, 10, 0, 0});
        EXPECT_EQ(view.top, 1U);
        EXPECT_EQ(view.cursor, 1U);
    }
    HandleKey(view, Ask(Request::ColumnRight), {0, 10, 0, 0});
    EXPECT_EQ(view.column, 0U);
    HandleKey(view, Ask(Request::OpenRecord), {0, 10, 0, 0});
    EXPECT_EQ(view.mode, Mode::Table);
    EXPECT_EQ(view.notice, "no rows yet");
}

// An open prompt decides before the mode does. The steps share one view and depend on their order:
// the prompt has to be cancelled before OpenRecord, because an open prompt ignores such requests.
TEST(KeymapOf, FollowsThePromptAndTheMode) {
    View view;
    EXPECT_EQ(KeymapOf(view), Keymap::Rows);
    HandleKey(view, Ask(Request::OpenRowPrompt), kHundred);
    EXPECT_EQ(KeymapOf(view), Keymap::Prompt);
    HandleKey(view, Ask(Request::Cancel), kHundred);
    EXPECT_EQ(KeymapOf(view), Keymap::Rows);
    HandleKey(view, Ask(Request::OpenRecord), kHundred);
    EXPECT_EQ(KeymapOf(view), Keymap::Record);
    HandleKey(view, Ask(Request::Help), kHundred);
    EXPECT_EQ(KeymapOf(view), Keymap::Pager);
}

TEST(Settle, KeepsTheInvariantsAsRowsAndPageChange) {
    // Settle is called when rows or page change without a key. Following 250 rows puts the top at
    // 250 - 10 + 1 = 241. A cursor on 45 of 30 rows comes back to 30, and the top comes down only
    // as far as the cursor, not to a full page. With a page of 5 and the cursor on 20 the top
    // rises to 16.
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
    // Copied and not bound by reference, since Settle changes the view and the table is const.
    for (auto c : cases) {
        Settle(c.view, c.rows, c.page);
        EXPECT_EQ(c.view.top, c.top) << c.what;
        EXPECT_EQ(c.view.cursor, c.cursor) << c.what;
    }
}

// The mark takes one of the cells: "abcd" in 3 keeps two characters and the mark, in 1 only the
// mark, and in 0 nothing. A text that fits exactly gets no mark. Widths are cells and not bytes,
// so "é" counts as one and is never split.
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
        // Checked apart from the expected text, so a wrong entry in the table that is too wide
        // fails as well.
        EXPECT_LE(CellsOf(Fit(c.text, c.cells)), c.cells) << c.text;
    }
}

TEST(CellsOf, CountsCharactersNotBytes) {
    EXPECT_EQ(CellsOf(""), 0U);
    EXPECT_EQ(CellsOf("abc"), 3U);
    // The literal is split before the e because a hex escape takes every hex digit that follows
    // it, and e is one. The seven bytes are five characters of one cell each.
    EXPECT_EQ(CellsOf("gr\xc3\xbc\xc3\x9f"
                      "e"),
              5U);
    EXPECT_EQ(CellsOf("\xf0\x9f\x98\x80"), 2U); // an emoji is wide
}

// The value only points into `bytes` and owns nothing, so the string has to outlive it. The calls
// below that pass a temporary work because it lives to the end of the full expression, in which
// Shown has already returned.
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
    // Escaping comes first and cutting second, the order for drawing a cell. 40 characters in 32
    // cells leave 31 and the mark.
    EXPECT_EQ(Fit(Shown(TextValue(std::string(40, 'x'))), 32), std::string(31, 'x') + kCutMark);
}

BrowseOptions Parse(std::vector<std::string> args) {
    // The program's name goes in before any pointer is taken, as inserting may move the strings
    // and leave earlier pointers dangling.
    args.insert(args.begin(), "rowcache_browse");
    std::vector<char *> argv;
    for (std::string &arg : args) {
        argv.push_back(&arg[0]);
    }
    // Unlike main's argv, this one has no null pointer after its last entry, so the parser has to
    // stop by the count.
    return ParseBrowseOptions(static_cast<int>(argv.size()), argv.data());
}

TEST(ParseBrowseOptions, TakesItsOwnAndHandsTheRestOn) {
    const BrowseOptions o =
        Parse({"--pause", "20", "--rows", "10", "--measure", "--refuse-block=5"});
    // The input mixes the browser's options with a shared one, --rows, and uses both ways to give
    // a value: the next argument, and after an equals sign.
    EXPECT_EQ(o.pauseMs, 20U);
    EXPECT_EQ(o.refuseBlock, 5U);
    EXPECT_TRUE(o.measure);
    EXPECT_EQ(o.shared.rows, 10U);
    EXPECT_EQ(o.chunkHint(), kBrowseChunkHint) << "large results: the browser's own default";

    const BrowseOptions chunk = Parse({"--chunk", "70000"});
    EXPECT_EQ(chunk.chunkHint(), 70000U);
    // No widths are measured ahead any more: the option that chose how is gone.
    EXPECT_THROW(Parse({"--measure-text"}), hostside::UsageError);
    // An explicit 0 has to stay distinct from an option not given, which falls back to
    // kBrowseChunkHint.
    EXPECT_EQ(Parse({"--chunk=0"}).chunkHint(), 0U) << "a chunk hint given as 0 is kept";

    // A value of the shared options is never taken for the browser's own.
    const BrowseOptions query = Parse({"--query", "--measure", "--db", "--pause", "--pause", "3"});
    // --query takes "--measure" as its value and --db takes the first "--pause". Only the second
    // --pause is read as an option, and it gets the 3, so measure stays off.
    EXPECT_EQ(query.shared.query, "--measure");
    EXPECT_EQ(query.shared.db, "--pause");
    EXPECT_FALSE(query.measure);
    EXPECT_EQ(query.pauseMs, 3U);
    EXPECT_TRUE(Parse({"-h"}).help);
    EXPECT_EQ(Parse({"--script", "walk.keys"}).script, "walk.keys");
    EXPECT_EQ(Parse({"--script=--rows"}).script, "--rows");
    EXPECT_THROW(Parse({"--script"}), hostside::UsageError);
}

TEST(ParseBrowseOptions, RefusesBadInput) {
    const struct {
        std::vector<std::string> args;
        // Part of the message and not the whole: it is searched for in what the exception says, so
        // short entries such as "not 'abc'" are enough.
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
        // Caught by hand and not with EXPECT_THROW, because the message is checked as well. Input
        // that is accepted reaches ADD_FAILURE; an exception of another type is not caught here
        // and fails the test.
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
    // The expected text is built from the constants with the same digit grouping, so a default
    // changed in the code but written out by hand in the help would fail here.
    EXPECT_NE(help.find("(default " + hostside::Thousands(hostside::kDefaultRows) + ")"),
              std::string::npos);
    EXPECT_NE(help.find("(default " + hostside::Thousands(hostside::kDefaultBatch) + ")"),
              std::string::npos);
    EXPECT_NE(help.find("(default " + hostside::Thousands(kBrowseChunkHint) + ")"),
              std::string::npos);
    // The help must hold no percent sign at all, so a literal one in its wording would fail here
    // just like an unfilled mark.
    EXPECT_EQ(help.find('%'), std::string::npos) << "a mark left unfilled";
    // Compares whole lines with what the browser's own help shows, so --help and the help on
    // screen cannot drift apart.
    for (const std::string &line : AllKeyHelp()) {
        EXPECT_NE(help.find(line), std::string::npos) << "--help lacks the key line " << line;
    }
}

} // namespace
} // namespace browse
