// The search: smart case, the shown text of every storage class, matches
// where a chunk ends, rows stored between steps, resumption in both
// directions, and the match's place in the shown text.
#include "search.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "built_cache.h"
#include "cells.h"
#include "errors.h"

namespace browse {
namespace {

using namespace browse_test;

struct MatchCase {
    const char *needle;
    Value value;
    bool matches;
    size_t offset;
};

TEST(Search, ValuesMatchAsShown) {
    static const std::string kTexts[] = {
        "Hello World",   "tab\there", "a\001b", "back\\slash", std::string("\x0a\x0b", 2),
        "caf\xc3\xa9 ok"};
    const MatchCase cases[] = {
        {"world", Text(kTexts[0]), true, 6}, // no capital: case ignored
        {"World", Text(kTexts[0]), true, 6}, // a capital: case kept
        {"WORLD", Text(kTexts[0]), false, 0},
        {"\\t", Text(kTexts[1]), true, 3}, // the escape as shown
        {"b\\th", Text(kTexts[1]), true, 2},
        {"x01b", Text(kTexts[2]), true, 2}, // the escape's tail, no backslash typed
        {"ab", Text(kTexts[2]), false, 0},  // the raw bytes are not shown together
        {"k\\s", Text(kTexts[3]), true, 3},
        {"x'0a0b'", Blob(kTexts[4]), true, 0},
        {"0A0B", Blob(kTexts[4]), false, 0}, // shown in lower case
        {"0a0b", Text(kTexts[4]), false, 0}, // a text shows \n\x0b
        {"\xc3\xa9 o", Text(kTexts[5]), true, 3},
        // Characters shown as escapes are found as shown, no backslash typed.
        {"xff", Text("a\xff"), true, 2},
        {"u0085", Text("ab\xc2\x85"), true, 3},
        {"u202e",
         Text("txt\xe2\x80\xae"
              "exe"),
         true, 4},
        {"\xc3\xa9", Text("\xff\xc3\xa9"), true, 4}, // after an escape: the shown place

        {"-42", Int(-42), true, 0},
        {"1.5", Real(-1.5), true, 1},
        {"e+20", Real(1e20), true, 1},
        {"inf", Real(-1.0 / 0.0), true, 1},
        {"null", Null(), false, 0},
        {"nul", Text("NULL"), true, 0},
        {"", Text(kTexts[0]), false, 0},
    };
    for (const MatchCase &c : cases) {
        Search search(Needle(c.needle), kAllColumns, Direction::Forward, 0, Rendering());
        size_t offset = 99;
        EXPECT_EQ(search.Matches(c.value, 0, offset), c.matches) << c.needle;
        if (c.matches) {
            EXPECT_EQ(offset, c.offset) << c.needle;
        }
    }
}

// The fast path on raw bytes gives what a search of the rendering gives,
// and the renderer keeps the alphabets the search relies on.
TEST(Search, RawBytesAgreeWithTheRendering) {
    std::mt19937 random(5);
    const std::string pieces[] = {"a", "B", "x", "0", "\\", "\n", "\x01", "\x7f", "\xc3\xa9", " "};
    for (int i = 0; i < 20000; ++i) {
        std::string text, needle;
        for (int k = static_cast<int>(random() % 24); k > 0; --k) {
            text += pieces[random() % 10];
        }
        for (int k = 1 + static_cast<int>(random() % 3); k > 0; --k) {
            needle += pieces[random() % 10];
        }
        const Needle n(needle);
        Search search(Needle(needle), kAllColumns, Direction::Forward, 0, Rendering());
        size_t offset = 0;
        const size_t expected = n.Find(Shown(Text(text)));
        ASSERT_EQ(search.Matches(Text(text), 0, offset), expected != std::string::npos)
            << "text " << Shown(Text(text)) << " needle " << needle;
        if (expected != std::string::npos) {
            ASSERT_EQ(offset, expected) << Shown(Text(text));
        }
    }
    const std::string numberAlphabet = kNumberAlphabet;
    for (double real : {1e300, -1.5e-7, 0.1, -0.0, 1.0 / 0.0, -1.0 / 0.0, 0.0 / 0.0}) {
        for (const char c : Shown(Real(real))) {
            EXPECT_NE(numberAlphabet.find(c), std::string::npos) << Shown(Real(real));
        }
    }
}

// Numbers are found as their column shows them, not in a plain form.
TEST(Search, NumbersMatchAsTheirColumnShowsThem) {
    struct Case {
        ShowKind kind;
        Value value;
        const char *needle;
        bool matches;
    };
    const Case cases[] = {
        {ShowKind::SqliteValue, Real(100.0), "100.0", true},
        {ShowKind::SqliteValue, Real(1e15), "1.0e+15", true},
        {ShowKind::SqliteValue, Real(1e15), "1e+15", false},
        {ShowKind::PgFloat4, Real(static_cast<double>(3.4028235e38F)), "3.4028235e+38", true},
        {ShowKind::PgFloat4, Real(static_cast<double>(7.8F)), "7.8", true},
        {ShowKind::PgFloat4, Real(static_cast<double>(7.8F)), "7.800000", false},
        {ShowKind::PgFloat8, Real(1.0 / 0.0), "Infinity", true},
        {ShowKind::PgFloat8, Real(-1.0 / 0.0), "-Infinity", true},
        {ShowKind::PgFloat8, Real(0.0 / 0.0), "NaN", true},
        {ShowKind::PgBool, Int(1), "t", true},
        {ShowKind::PgBool, Int(1), "1", false},
    };
    for (const Case &c : cases) {
        // The column of the kind is the second: the rendering is per column.
        Search search(Needle(c.needle), kAllColumns, Direction::Forward, 0,
                      Rendering({ShowKind::Plain, c.kind}));
        size_t offset = 99;
        EXPECT_EQ(search.Matches(c.value, 1, offset), c.matches) << c.needle;
    }
}

// The needle is tested at each place by its own bytes: a long value of
// near misses costs its length, not its length squared.
TEST(Search, ALongValueOfNearMissesCostsItsLength) {
    std::string value;
    for (int i = 0; i < 50000; ++i) {
        value += "ab";
    }
    for (const std::string &text : {value, "\x01" + value}) { // raw, then as rendered
        Search search(Needle("ac"), kAllColumns, Direction::Forward, 0, Rendering());
        size_t offset = 0;
        EXPECT_FALSE(search.Matches(Text(text), 0, offset));
        EXPECT_LE(search.needle().examined(), 4 * text.size()) << text.size();
    }
}

// A value of many steps' bytes is searched a piece a step, each step
// reading about its bytes, and the match is found where the screen shows
// it: raw, after an escape (every piece rendered), and as a blob's hex.
TEST(Search, ALongValueIsSearchedAPieceAStep) {
    const size_t size = 5 * kSearchStepBytes + 12345;
    static std::string plain, escaped, blob;
    plain.assign(size, 'a');
    plain.replace(size - 9, 6, "needle"); // across no piece edge in particular
    escaped = "\x01" + plain.substr(1);   // the byte 0x01, shown as 4 bytes
    blob.assign(size, '\x11');
    blob[size - 2] = '\xab';
    const struct {
        Value value;
        const char *needle;
        size_t offset;
    } cases[] = {
        {Text(plain), "needle", size - 9},
        {Text(escaped), "needle", size - 9 + 3},
        {Text(plain), "a\\", 0}, // a backslash: rendered, not found
        {Blob(blob), "ab11'", 2 + 2 * (size - 2)},
    };
    for (const auto &c : cases) {
        BuiltCache built(2, 4, 3, [&c](uint32_t n, std::vector<Value> &row) {
            row = {Int(n), n == 2 ? c.value : Text("short")};
        });
        built.StoreAll();
        ResultRows rows(built.cache(), built.layout(), built.longs());
        Search search(Needle(c.needle), kAllColumns, Direction::Forward, 0, Rendering());
        int steps = 0;
        SearchStatus status = SearchStatus::NotYet;
        uint64_t before = 0;
        while (status == SearchStatus::NotYet && steps < 100) {
            status = search.Step(rows, 100, false);
            ++steps;
            const uint64_t examined = search.needle().examined();
            EXPECT_LE(examined - before, 4 * kSearchStepBytes + 64)
                << c.needle << " step " << steps;
            before = examined;
        }
        EXPECT_GE(steps, 5) << c.needle;
        if (c.offset == 0) {
            EXPECT_EQ(status, SearchStatus::Exhausted) << c.needle;
            continue;
        }
        ASSERT_EQ(status, SearchStatus::Found) << c.needle;
        EXPECT_EQ(search.hit().row, 2U);
        EXPECT_EQ(search.hit().column, 1U);
        EXPECT_EQ(search.hit().offset, c.offset) << c.needle;
        EXPECT_EQ(search.Step(rows, 100, false), SearchStatus::Exhausted) << c.needle;
    }
}

// Rows of (id, word): word "needle" on the rows in `hits`.
BuiltCache Words(uint32_t rows, uint32_t rowsPerChunk, const std::vector<uint32_t> &hits) {
    return BuiltCache(2, rowsPerChunk, rows, [hits](uint32_t n, std::vector<Value> &row) {
        bool hit = false;
        for (uint32_t h : hits) {
            hit = hit || h == n;
        }
        row = {Int(n), hit ? Text("a needle") : Text("hay")};
    });
}

// Every match of a search, stepping with `budget`.
std::vector<uint32_t> AllMatches(ResultRows &rows, Search search, uint32_t budget) {
    std::vector<uint32_t> found;
    for (int steps = 0; steps < 100000; ++steps) {
        const SearchStatus status = search.Step(rows, budget, false);
        if (status == SearchStatus::Exhausted) {
            break;
        }
        if (status == SearchStatus::Found) {
            found.push_back(search.hit().row);
        }
    }
    return found;
}

TEST(Search, FindsEveryMatchAcrossChunkEdgesInBothDirections) {
    // Chunks of 4 rows: rows 4, 5 and 8 stand at the edges, 1 and 13 at the ends.
    const std::vector<uint32_t> hits = {1, 4, 5, 8, 13};
    BuiltCache built = Words(13, 4, hits);
    built.StoreAll();
    ResultRows rows(built.cache(), built.layout(), built.longs());
    for (uint32_t budget : {1U, 3U, 4U, 100U}) {
        EXPECT_EQ(AllMatches(rows, Search(Needle("needle"), 1, Direction::Forward, 0, Rendering()),
                             budget),
                  hits)
            << budget;
        EXPECT_EQ(AllMatches(rows, Search(Needle("NEEDLE"), 1, Direction::Forward, 0, Rendering()),
                             budget),
                  std::vector<uint32_t>{})
            << budget;
        EXPECT_EQ(
            AllMatches(rows,
                       Search(Needle("needle"), kAllColumns, Direction::Backward, 14, Rendering()),
                       budget),
            (std::vector<uint32_t>{13, 8, 5, 4, 1}))
            << budget;
    }
    // A search from a row starts past it; the column scope is kept.
    EXPECT_EQ(AllMatches(rows, Search(Needle("needle"), 1, Direction::Forward, 5, Rendering()), 2),
              (std::vector<uint32_t>{8, 13}));
    EXPECT_EQ(AllMatches(rows, Search(Needle("needle"), 0, Direction::Forward, 0, Rendering()), 2),
              std::vector<uint32_t>{});
    EXPECT_EQ(AllMatches(rows, Search(Needle("13"), 0, Direction::Backward, 14, Rendering()), 5),
              std::vector<uint32_t>{13});
}

// A word is looked for in the records' bytes first (no number, blob or
// escape can show it): the rows it finds are the rows a test of every
// value finds, at chunk edges, and not a number whose bytes spell it.
TEST(Search, AWordFoundInTheRecordsIsFoundInTheirValues) {
    const Needle word("zq");
    ASSERT_TRUE(word.matchesRawOnly());
    EXPECT_FALSE(Needle("x01").matchesRawOnly()); // an escape's tail
    EXPECT_FALSE(Needle("-01").matchesRawOnly()); // a date's text
    EXPECT_FALSE(Needle("a\\q").matchesRawOnly());
    const std::vector<uint32_t> hits = {1, 4, 5, 8, 13};
    const int64_t spelt = 0x717a717a717a717a; // "zqzqzqzq" in memory
    BuiltCache built(3, 4, 13, [&hits](uint32_t n, std::vector<Value> &row) {
        bool hit = false;
        for (uint32_t h : hits) {
            hit = hit || h == n;
        }
        row = {Int(spelt), n == 6 ? Text("z\x01q") : Text("short"),
               hit ? Text(n % 2 ? "ZQ" : "a zq") : Text("hay")};
    });
    built.StoreAll();
    ResultRows rows(built.cache(), built.layout(), built.longs());
    ASSERT_TRUE(rows.AllInline());
    for (uint32_t budget : {1U, 3U, 100U}) {
        EXPECT_EQ(AllMatches(rows,
                             Search(Needle("zq"), kAllColumns, Direction::Forward, 0, Rendering()),
                             budget),
                  hits)
            << budget;
        EXPECT_EQ(AllMatches(
                      rows, Search(Needle("zq"), kAllColumns, Direction::Backward, 14, Rendering()),
                      budget),
                  (std::vector<uint32_t>{13, 8, 5, 4, 1}))
            << budget;
    }
}

// char(n) values keep their blanks as a count: a needle with a blank is
// found where it runs into them, which the records' bytes do not show,
// and one without is still found in the records.
TEST(Search, ANeedleRunningIntoACharValuesBlanksIsFound) {
    static const std::string kPadded[] = {
        "zq" + std::string(8, ' '), "\xc3\xa9" + std::string(9, ' '), "z q" + std::string(7, ' ')};
    hostside::ColumnShape padded;
    padded.padded = true;
    BuiltCache built(1, 2, 9,
                     [](uint32_t n, std::vector<Value> &row) { row = {Text(kPadded[n % 3])}; },
                     {padded});
    built.StoreAll();
    ResultRows rows(built.cache(), built.layout(), built.longs());
    ASSERT_TRUE(rows.AllInline());
    ASSERT_GT(rows.Field(1, 0).blanks, 0U);
    const struct {
        std::string needle;
        std::vector<uint32_t> rows;
    } cases[] = {
        {"zq   ", {3, 6, 9}},      {"\xc3\xa9 ", {1, 4, 7}},         {"q   ", {2, 3, 5, 6, 8, 9}},
        {"q", {2, 3, 5, 6, 8, 9}}, {"zq" + std::string(9, ' '), {}}, // a blank past the value
    };
    for (const auto &c : cases) {
        ASSERT_TRUE(Needle(c.needle).matchesRawOnly()) << c.needle;
        for (uint32_t budget : {1U, 100U}) {
            EXPECT_EQ(AllMatches(rows,
                                 Search(Needle(c.needle), 0, Direction::Forward, 0, Rendering()),
                                 budget),
                      c.rows)
                << "'" << c.needle << "', budget " << budget;
        }
    }
}

// A printed kind's text is made only for a needle its characters can
// spell.  The rows hold a uuid form of 3 bytes, which cannot be printed:
// a word passes it by (a long value out of line makes every row tested),
// digits must print it, and the reader reports the broken value.
TEST(Search, APrintedKindIsPrintedOnlyForANeedleItCouldShow) {
    static const std::string kLong(3000, 'w');
    Value broken = Text("abc");
    broken.form = hostside::Form::Uuid;
    BuiltCache built(2, 4, 10, [&](uint32_t n, std::vector<Value> &row) {
        row = {broken, n == 10 ? Text(kLong) : Text(n == 7 ? "a zq" : "hay")};
    });
    built.StoreAll();
    ResultRows rows(built.cache(), built.layout(), built.longs());
    ASSERT_FALSE(rows.AllInline());
    EXPECT_FALSE(Needle("zq").canMatchForm());
    EXPECT_TRUE(Needle("1-0").canMatchForm());
    EXPECT_EQ(AllMatches(
                  rows, Search(Needle("zq"), kAllColumns, Direction::Forward, 0, Rendering()), 100),
              (std::vector<uint32_t>{7}));
    Search digits(Needle("1-0"), kAllColumns, Direction::Forward, 0, Rendering());
    EXPECT_THROW(digits.Step(rows, 100, false), hostside::RunFailed);
}

TEST(Search, GoesOnOverRowsStoredBetweenSteps) {
    BuiltCache built = Words(20, 4, {3, 18});
    built.Store(2);
    ResultRows rows(built.cache(), built.layout(), built.longs());
    Search search(Needle("needle"), kAllColumns, Direction::Forward, 0, Rendering());
    EXPECT_EQ(search.Step(rows, 100, true), SearchStatus::NotYet); // rows 1..2, more coming
    EXPECT_EQ(search.Step(rows, 100, true), SearchStatus::NotYet); // nothing new yet
    built.Store(10);
    ASSERT_EQ(search.Step(rows, 100, true), SearchStatus::Found);
    EXPECT_EQ(search.hit().row, 3U);
    EXPECT_EQ(search.hit().column, 1U);
    EXPECT_EQ(search.hit().offset, 2U);
    EXPECT_EQ(search.hit().length, 6U);
    EXPECT_EQ(search.Step(rows, 100, true), SearchStatus::NotYet); // 4..10 looked at
    EXPECT_EQ(search.next(), 11U);
    built.StoreAll();
    ASSERT_EQ(search.Step(rows, 100, false), SearchStatus::Found);
    EXPECT_EQ(search.hit().row, 18U);
    EXPECT_EQ(search.Step(rows, 100, false), SearchStatus::Exhausted);
}

TEST(Search, ABudgetBoundsTheRowsLookedAt) {
    BuiltCache built = Words(100, 8, {90});
    built.StoreAll();
    ResultRows rows(built.cache(), built.layout(), built.longs());
    Search search(Needle("needle"), kAllColumns, Direction::Forward, 0, Rendering());
    for (uint32_t step = 1; step <= 8; ++step) {
        ASSERT_EQ(search.Step(rows, 11, false), SearchStatus::NotYet);
        EXPECT_EQ(search.next(), 1 + 11 * step);
    }
    EXPECT_EQ(search.Step(rows, 11, false), SearchStatus::Found);
    EXPECT_EQ(search.hit().row, 90U);
}

} // namespace
} // namespace browse
