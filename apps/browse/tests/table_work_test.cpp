// The table's geometry (widths that grow with the load, the row numbers'
// width, the status line's fit), the record view's lines, and the tasks
// the keys start (search, sort, save) over a cache of known rows.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "built_cache.h"
#include "cells.h"
#include "columns.h"
#include "csv_writer.h"
#include "record_text.h"
#include "search.h"
#include "tasks.h"

namespace browse {
namespace {

using namespace browse_test;

// Every view writes a value of a column as the one rendering of its kind
// says: the grid's cell, the record view's line, the CSV's field, and the
// text a search finds it by.
TEST(Rendering, EveryViewWritesTheOneRendering) {
    const double nan = 0.0 / 0.0;
    const double inf = 1.0 / 0.0;
    const struct {
        ShowKind kind;
        Value value;
        const char *shown;
    } cases[] = {
        {ShowKind::PgBool, Int(1), "t"},
        {ShowKind::PgBool, Int(0), "f"},
        {ShowKind::PgFloat4, Real(static_cast<double>(7.8F)), "7.8"},
        {ShowKind::PgFloat4, Real(static_cast<double>(3.4028235e38F)), "3.4028235e+38"},
        {ShowKind::PgFloat4, Real(nan), "NaN"},
        {ShowKind::PgFloat4, Real(inf), "Infinity"},
        {ShowKind::PgFloat8, Real(-inf), "-Infinity"},
        {ShowKind::PgFloat8, Real(10.0), "10"},
        {ShowKind::PgFloat8, Real(0.1), "0.1"},
        {ShowKind::SqliteValue, Real(100.0), "100.0"},
        {ShowKind::SqliteValue, Real(10.0), "10.0"},
        {ShowKind::SqliteValue, Real(1e15), "1.0e+15"},
        {ShowKind::PgInteger, Int(-42), "-42"},
    };
    for (const auto &c : cases) {
        const Rendering rendering({ShowKind::Plain, c.kind}); // the kind's column is the second
        EXPECT_EQ(rendering.Text(c.value, 1), c.shown);
        EXPECT_EQ(ShownIn(c.value, rendering.Of(1), kMostCells), c.shown) << "grid";
        RecordText record({{"n", "", Int(1)}, {"v", "", c.value, rendering.Of(1)}}, 40);
        const std::vector<RecordLine> lines = record.Lines({1, 1}, 1);
        ASSERT_EQ(lines.size(), 1U);
        EXPECT_EQ(lines[0].text, c.shown) << "record view";
        EXPECT_EQ(CsvField(c.value, rendering.Of(1)), c.shown) << "CSV";
        Search search(Needle(c.shown), 1, Direction::Forward, 0, rendering);
        size_t offset = 99;
        EXPECT_TRUE(search.Matches(c.value, 1, offset)) << "search " << c.shown;
        EXPECT_EQ(offset, 0U) << c.shown;
    }
}

TEST(DrawnCells, CapsAtAThirdThenWidens) {
    const struct {
        size_t value, name;
        int widen;
        size_t screen, numbers, want;
    } cases[] = {
        {5, 2, 0, 120, 3, 5},       // as wide as the values
        {2, 6, 0, 120, 3, 6},       // or the name
        {500, 4, 0, 120, 3, 40},    // a third of the screen at most
        {500, 4, 10, 120, 3, 50},   // > widens past the cap
        {500, 4, 500, 120, 3, 115}, // but never past the room right of the numbers
        {5, 2, -10, 120, 3, 1},     // < narrows to one cell at least
        {500, 4, 0, 12, 3, 7},      // a narrow screen: the room is the cap
    };
    for (const auto &c : cases) {
        EXPECT_EQ(DrawnCells(c.value, c.name, c.widen, c.screen, c.numbers), c.want)
            << c.value << " " << c.widen << " " << c.screen;
    }
}

TEST(NumberCells, WidensOnlyAtEachGroupOfThousands) {
    const std::pair<uint64_t, size_t> cases[] = {
        {0, 3}, {999, 3}, {1000, 7}, {654321, 7}, {999999, 7}, {1000000, 11}, {4294967295, 15},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(NumberCells(c.first), c.second) << c.first;
    }
}

// The status line at widths from wide to narrow: the lowest-priority part
// shortens or goes first, the highest stays.
TEST(FitStatus, ShortensThenDropsByPriority) {
    const std::vector<StatusPart> parts = {
        {"rows 1,000 loading", "", 10},
        {"cache 1.0 MB, libpq's whole result 2.0 MB", "cache 1.0 MB", 3},
        {"row 5", "", 8},
        {"column name, 2 of 5", "col 2 of 5", 7},
        {"? keys", "", 1},
    };
    const struct {
        size_t width;
        std::string want;
    } cases[] = {
        {101, "rows 1,000 loading | cache 1.0 MB, libpq's whole result 2.0 MB | row 5 | column "
              "name, 2 of 5 | ? keys"},
        {100, "rows 1,000 loading | cache 1.0 MB, libpq's whole result 2.0 MB | row 5 | column "
              "name, 2 of 5"},
        {71, "rows 1,000 loading | cache 1.0 MB | row 5 | column name, 2 of 5"},
        {60, "rows 1,000 loading | row 5 | column name, 2 of 5"},
        {45, "rows 1,000 loading | row 5 | col 2 of 5"},
        {26, "rows 1,000 loading | row 5"},
        {10, "rows 1,00~"},
    };
    for (const auto &c : cases) {
        const std::string fitted = FitStatus(parts, c.width);
        EXPECT_EQ(fitted, c.want) << c.width;
        EXPECT_LE(CellsOf(fitted), c.width);
    }
}

// Rows (id, text): row 500 has the widest text, far past the first batch.
BuiltCache WidthRows(uint32_t rows) {
    return BuiltCache(2, 64, rows, [](uint32_t n, std::vector<Value> &row) {
        static const std::string wide(30, 'w');
        row = {Int(n), n == 500 ? Text(wide) : Text(n % 2 == 0 ? "ab" : "abcd")};
    });
}

TEST(ColumnWidths, GrowWithTheLoadAndNeverShrink) {
    BuiltCache built = WidthRows(6000);
    built.Store(10);
    ResultRows rows(built.cache(), built.layout(), built.longs());
    ColumnWidths widths({ShowKind::Plain, ShowKind::Plain});
    widths.Grow(rows);
    EXPECT_EQ(widths.cells(), (std::vector<size_t>{2, 4}));
    built.Store(600); // row 500 holds the widest text
    widths.Grow(rows);
    EXPECT_EQ(widths.cells(), (std::vector<size_t>{3, 30}));
    built.StoreAll(); // every later row is measured too
    widths.Grow(rows);
    EXPECT_EQ(widths.cells(), (std::vector<size_t>{4, 30}));
    EXPECT_EQ(widths.seen(), 6000u);
}

// A column is measured as the screen writes it, by its kind (SQLite's
// 1.0e+15 is wider than the plain 1e+15), and a long text no further than
// a column can ever be drawn.
TEST(ColumnWidths, MeasureAsTheColumnIsWritten) {
    static const std::string longText(100000, 'x');
    BuiltCache built(2, 64, 3, [](uint32_t, std::vector<Value> &row) {
        row = {Real(1e15), Text(longText)};
    });
    built.StoreAll();
    ResultRows rows(built.cache(), built.layout(), built.longs());
    const size_t sqliteCells = CellsOf(Shown(Real(1e15), ShowKind::SqliteValue));
    const size_t plainCells = CellsOf(Shown(Real(1e15), ShowKind::Plain));
    ASSERT_NE(sqliteCells, plainCells);
    ColumnWidths sqlite({ShowKind::SqliteValue, ShowKind::SqliteValue});
    sqlite.Grow(rows);
    EXPECT_EQ(sqlite.cells(), (std::vector<size_t>{sqliteCells, kMeasuredCells}));
    ColumnWidths plain({ShowKind::Plain});
    plain.Grow(rows);
    EXPECT_EQ(plain.cells(), (std::vector<size_t>{plainCells, kMeasuredCells}));
}

// A date in its binary form: days since 2000-01-01.
Value Date(int64_t days) {
    Value value = Int(days);
    value.storage = Storage::Text;
    value.form = hostside::Form::Date;
    return value;
}

// Every branch of the measure against the values rendered one by one, at
// loads that end inside a chunk: integers by their extremes (INT64_MIN the
// widest), reals by their digits, texts by their bytes unless they hold
// escapes (wider than their bytes) or wide characters (narrower), a long
// text out of line, blobs from the empty one up, booleans as t and f,
// dates by their print (one of year 10213, one BC the widest).
// char(n) values that keep their blanks as a count are measured blanks
// and all, as they are written: ASCII from the record, the rest rendered.
TEST(ColumnWidths, CharValuesAreAsWideAsTheyAreWritten) {
    static const std::string kValues[] = {"ab" + std::string(12, ' '),
                                          "\xe4\xb8\xad" + std::string(16, ' '),
                                          "\x01" + std::string(10, ' '), std::string(14, ' ')};
    hostside::ColumnShape padded;
    padded.padded = true;
    for (size_t shown = 1; shown <= 4; ++shown) { // the first `shown` values only
        BuiltCache built(
            1, 4, 40,
            [shown](uint32_t n, std::vector<Value> &row) { row = {Text(kValues[n % shown])}; },
            {padded});
        built.StoreAll();
        ResultRows rows(built.cache(), built.layout(), built.longs());
        ASSERT_GT(rows.Field(1, 0).blanks, 0U) << shown;
        ColumnWidths widths({ShowKind::Plain});
        widths.Grow(rows);
        size_t rendered = 0;
        for (uint32_t n = 1; n <= rows.count(); ++n) {
            rendered = std::max(rendered,
                                CellsOf(ShownIn(rows.Get(n, 0), ShowKind::Plain, kMeasuredCells)));
        }
        EXPECT_EQ(widths.cells(), std::vector<size_t>{rendered}) << shown << " values";
    }
}

TEST(ColumnWidths, AreTheWidestRenderingOfTheRowsLoaded) {
    static const std::string escapes("\x01\x1b", 2); // 8 cells in 2 bytes
    static const std::string tab = "tab\there!";     // \t inside a word of 8 bytes: 10 cells
    static const std::string del = "0123456\x7f"
                                   "9"; // DEL as a word's last byte: 12 cells
    static const std::string wide = "\xe4\xb8\xad\xe6\x96\x87\xe5\xad\x97"; // 6 cells in 9 bytes
    static const std::string longText(5000, 'y');
    const auto rowOf = [](uint32_t n, std::vector<Value> &row) {
        const Value integer = n == 2900 ? Int(INT64_MIN) : n % 3 == 0 ? Null() : Int(n * 7 - 50);
        const Value real = n == 1700 ? Real(-0.000123456789012345) : Real(n * 0.37 - 1000.0);
        const Value text = n == 900     ? Text(escapes)
                           : n == 1500  ? Text(wide)
                           : n == 2500  ? Text(longText)
                           : n % 5 == 0 ? Text("")
                                        : Text(n % 2 == 0 ? "Oslo" : "Lisbon");
        const Value blob = n == 1      ? Blob("")
                           : n == 1200 ? Blob(std::string_view(longText).substr(0, 9))
                                       : Blob("z");
        row = {integer,
               real,
               text,
               blob,
               n % 4 == 0 ? Null() : Int(n % 2),
               Real(n / 3.0),
               Text(n % 2 == 0 ? std::string_view(tab) : "ab"),
               Text(n % 2 == 0 ? std::string_view(del) : "ab"),
               Date(n == 2000   ? 3000000
                    : n == 2200 ? -800000
                                : static_cast<int64_t>(n) * 50 - 100000)};
    };
    BuiltCache built(9, 64, 3000, rowOf);
    const std::vector<ShowKind> kinds = {
        ShowKind::SqliteValue, ShowKind::SqliteValue, ShowKind::SqliteValue,
        ShowKind::Plain,       ShowKind::PgBool,      ShowKind::PgFloat8,
        ShowKind::Plain,       ShowKind::Plain,       ShowKind::Plain};
    ResultRows rows(built.cache(), built.layout(), built.longs());
    ColumnWidths widths(kinds);
    std::vector<size_t> rendered(kinds.size(), 0);
    uint32_t checked = 0;
    for (const uint32_t loaded : {1U, 40U, 64U, 1000U, 1601U, 3000U}) {
        built.Store(loaded);
        widths.Grow(rows);
        for (; checked < loaded; ++checked) {
            const ResultRows::Row row = rows.At(checked + 1);
            for (size_t c = 0; c < kinds.size(); ++c) {
                const size_t cells = CellsOf(ShownIn(row[c], kinds[c], kMeasuredCells));
                rendered[c] = std::max(rendered[c], cells);
            }
        }
        EXPECT_EQ(widths.cells(), rendered) << loaded << " rows";
    }
    EXPECT_EQ(rendered, (std::vector<size_t>{20, 21, kMeasuredCells, 21, 4, 18, 10, 12, 13}));
}

hostside::Value TextOf(const std::string &text, hostside::Storage storage) {
    hostside::Value value;
    value.storage = storage;
    value.bytes = reinterpret_cast<const unsigned char *>(text.data());
    value.size = static_cast<uint32_t>(text.size());
    return value;
}

std::vector<std::string> Texts(const std::vector<RecordLine> &lines) {
    std::vector<std::string> texts;
    for (const RecordLine &line : lines) {
        texts.push_back(line.text);
    }
    return texts;
}

TEST(RecordText, WrapsTextsAtTheWidthAndAfterNewlines) {
    const std::string note = "abcdefghijklmnopqrstuvwxyz0123\nend \x1b"
                             "\xc3\xa9";
    const std::string blob("\x00\x01"
                           "AB",
                           4);
    RecordText record({{"id", "integer", Int(7)},
                       {"note", "text", TextOf(note, hostside::Storage::Text)},
                       {"none", "", Null()},
                       {"raw", "bytea", TextOf(blob, hostside::Storage::Blob)}},
                      16);
    EXPECT_EQ(Texts(record.Lines({}, 100)),
              (std::vector<std::string>{"id  integer", "7", "note  text", "abcdefghijklmnop",
                                        "qrstuvwxyz0123\\n", "end \\x1b\xc3\xa9", "none", "NULL",
                                        "raw  bytea", "00000000  00 01 41 42  |..AB|"}));
    // Moves stop at both ends; back over a text goes to its last line.
    EXPECT_EQ(Texts(record.Lines(record.Move({}, 5), 1)),
              (std::vector<std::string>{"end \\x1b\xc3\xa9"}));
    const RecordSpot last = record.Move({}, 1000);
    EXPECT_EQ(Texts(record.Lines(last, 5)),
              (std::vector<std::string>{"00000000  00 01 41 42  |..AB|"}));
    EXPECT_EQ(Texts(record.Lines(record.Move(last, -4), 1)),
              (std::vector<std::string>{"end \\x1b\xc3\xa9"}));
    EXPECT_EQ(Texts(record.Lines(record.Move(last, -1000), 1)),
              (std::vector<std::string>{"id  integer"}));
}

// A 10 MB value: a page anywhere is that page's characters; a line cut at
// the width keeps a multibyte character whole.
TEST(RecordText, PagesThroughALongValue) {
    std::string big;
    for (int i = 0; big.size() < 10'000'000; ++i) {
        big += "\xc3\xa9" + std::to_string(i % 10);
    }
    RecordText record({{"big", "", TextOf(big, hostside::Storage::Text)}}, 20);
    const std::vector<std::string> page = Texts(record.Lines(record.Move({}, 1001), 2));
    // 20 cells a line: ten "é<digit>" pairs, each line the same.
    std::string line;
    for (int i = 0; i < 10; ++i) {
        line += "\xc3\xa9" + std::to_string(i % 10);
    }
    EXPECT_EQ(page, (std::vector<std::string>{line, line}));
}

TEST(RecordText, DumpsABlobInHex) {
    std::string bytes;
    for (int i = 0; i < 40; ++i) {
        bytes += static_cast<char>(i + 60);
    }
    RecordText record({{"b", "", TextOf(bytes, hostside::Storage::Blob)}}, 80);
    EXPECT_EQ(record.bytesPerHexLine(), 16U);
    const std::vector<std::string> lines = Texts(record.Lines({0, 3}, 5));
    ASSERT_EQ(lines.size(), 1U);
    EXPECT_EQ(lines[0], "00000020  5c 5d 5e 5f 60 61 62 63                          |\\]^_`abc|");
}

// Rows (id, name, score): score NULL on every fourth row.
BuiltCache TaskRows(uint32_t rows) {
    return BuiltCache(3, 16, rows, [](uint32_t n, std::vector<Value> &row) {
        static std::vector<std::string> names;
        names.resize(1000);
        names[n] = n == 77 ? "Needle" : "name " + std::to_string(n);
        row = {Int(n), Text(names[n]), n % 4 == 0 ? Null() : Int((n * 37) % 101)};
    });
}

constexpr uint32_t kPage = 10;

void Finish(Tasks &tasks, View &view, bool loading) {
    for (int i = 0; i < 1000 && tasks.busy(); ++i) {
        tasks.Step(view, kPage, loading, 1.0);
    }
}

TEST(Tasks, SearchFindsGoesOnOverRowsArrivingAndSaysNotFound) {
    BuiltCache built = TaskRows(200);
    built.Store(50);
    ResultRows rows(built.cache(), built.layout(), built.longs());
    Tasks tasks(rows, {"id", "name", "score"}, Rendering());
    View view;
    view.needle = "Needle"; // a capital: case is kept
    view.searchColumn = kAllColumns;
    view.action = Action::Search;
    tasks.Take(view, kPage);
    tasks.Step(view, kPage, true, 1.0);
    EXPECT_TRUE(tasks.busy()) << "row 77 is not loaded yet: the search waits for it";
    EXPECT_NE(tasks.Activity(true).full.find("searching"), std::string::npos);
    built.Store(100);
    Finish(tasks, view, true);
    EXPECT_EQ(view.cursor, 77U);
    EXPECT_EQ(view.notice, "found in name of row 77");
    view.action = Action::NextMatch;
    tasks.Take(view, kPage);
    built.StoreAll();
    Finish(tasks, view, false);
    EXPECT_EQ(view.notice, "not found: Needle");
    EXPECT_EQ(view.cursor, 77U);
    view.needle = "needle";
    view.cursor = 200;
    view.action = Action::PreviousMatch;
    tasks.Take(view, kPage);
    Finish(tasks, view, false);
    EXPECT_EQ(view.cursor, 77U) << "no capital: case ignored";
}

TEST(Tasks, SearchInOneColumnAndStopped) {
    BuiltCache built = TaskRows(200);
    built.StoreAll();
    ResultRows rows(built.cache(), built.layout(), built.longs());
    Tasks tasks(rows, {"id", "name", "score"}, Rendering());
    View view;
    view.needle = "12";
    view.searchColumn = 0; // ids: 12 comes before any name or score holding it
    view.action = Action::Search;
    tasks.Take(view, kPage);
    Finish(tasks, view, false);
    EXPECT_EQ(view.cursor, 12U);
    view.notice.clear();
    view.action = Action::Search; // a new search looks at the cursor's own row first
    tasks.Take(view, kPage);
    Finish(tasks, view, false);
    EXPECT_EQ(view.notice, "found in id of row 12");
    view.action = Action::NextMatch; // n goes on past it
    tasks.Take(view, kPage);
    view.action = Action::Stop;
    tasks.Take(view, kPage);
    EXPECT_FALSE(tasks.busy());
    EXPECT_EQ(view.notice, "search stopped before row 13");
}

TEST(Tasks, SortShowsTheFirstRowsAndStoredOrderKeepsTheRow) {
    BuiltCache built = TaskRows(40);
    built.Store(20);
    ResultRows rows(built.cache(), built.layout(), built.longs());
    Tasks tasks(rows, {"id", "name", "score"}, Rendering());
    View view;
    view.column = 2;
    view.action = Action::SortDescending;
    tasks.Take(view, kPage);
    EXPECT_EQ(view.cursor, 1U);
    // Scores of rows 1..20, descending, NULLs (rows 4, 8, ...) last.
    int last = 1000;
    for (uint32_t p = 1; p <= 15; ++p) {
        const hostside::Value score = rows.Get(tasks.order().RowAt(p), 2);
        ASSERT_EQ(score.storage, hostside::Storage::Integer) << p;
        EXPECT_LE(score.integer, last);
        last = static_cast<int>(score.integer);
    }
    EXPECT_EQ(rows.Get(tasks.order().RowAt(16), 2).storage, hostside::Storage::Null);
    built.Store(40);
    EXPECT_EQ(tasks.order().RowAt(30), 30U) << "rows loaded after the sort follow, stored order";
    EXPECT_EQ(tasks.Activity(true).full, "sorted by score \u2193, 20 of 40 rows loaded");
    EXPECT_EQ(tasks.Activity(true).brief, "sorted \u2193, 20 of 40");
    view.cursor = 3;
    const uint32_t row = tasks.order().RowAt(3);
    view.action = Action::StoredOrder;
    tasks.Take(view, kPage);
    EXPECT_EQ(view.cursor, row);
    EXPECT_EQ(tasks.Activity(false).full, "");
}

std::string Slurp(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(Tasks, SaveWritesTheShownOrderAndAsksBeforeOverwriting) {
    BuiltCache built = TaskRows(30);
    built.StoreAll();
    ResultRows rows(built.cache(), built.layout(), built.longs());
    Tasks tasks(rows, {"id", "name", "score"}, Rendering());
    const std::string path =
        ::testing::TempDir() + "table_work_save_" + std::to_string(::getpid()) + ".csv";
    ASSERT_TRUE(std::remove(path.c_str()) == 0 || errno == ENOENT) << path;
    View view;
    view.cursor = 5;
    view.saveCount = 2;
    view.saveName = path;
    view.action = Action::Save;
    tasks.Take(view, kPage);
    Finish(tasks, view, false);
    EXPECT_EQ(view.notice, "saved 2 rows to " + path);
    EXPECT_EQ(Slurp(path), "id,name,score\r\n5,name 5,84\r\n6,name 6,20\r\n");
    // Again over it: the loop is asked to put the question, and y overwrites.
    view.saveCount = 0;
    view.action = Action::Save;
    tasks.Take(view, kPage);
    EXPECT_EQ(view.prompt, Prompt::Overwrite);
    EXPECT_EQ(Slurp(path).size(), 41U) << "the file is untouched before the yes";
    view.prompt = Prompt::None;
    view.action = Action::Overwrite;
    tasks.Take(view, kPage);
    Finish(tasks, view, false);
    EXPECT_EQ(view.notice, "saved 30 rows to " + path);
    EXPECT_EQ(Slurp(path).rfind("30,name 30,100\r\n"), Slurp(path).size() - 16);
    EXPECT_EQ(std::remove(path.c_str()), 0) << path;
}

} // namespace
} // namespace browse
