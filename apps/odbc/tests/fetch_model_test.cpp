// fetch_model_test.cpp - every fetch orientation and rowset size against a
// model of the rows, through the driver manager, on both sources: over a
// result still loading (the first fetch goes straight to a scroll) and a
// complete one (FETCH LAST first), bound column-wise and row-wise (with a
// bind offset), with the row status array and the rows-fetched count.
//
// The model is the rows' numbers, 1 to kRows; each rowset the driver hands
// back is checked against the one ODBC's rules for SQLFetchScroll give.
#include <ostream>
#include <random>

#include "odbc_test_support.h"

namespace {

using odbctest::Connection;
using odbctest::Statement;

constexpr long kRows = 2600; // past the first batch and the next two
// Longest name is 20 characters, such as "row 1000" followed by twelve x's, so it fits here with
// its terminator. This is also the distance between names in the column-wise buffer.
constexpr size_t kNameBytes = 40;

// Must build the same text as the SQL for both sources: row 14 gives "row 14x", while row 13 has
// no padding as 13 % 13 is 0. The varying length shows up a name or length taken from a
// neighbouring row.
std::string NameOf(long id) {
    return "row " + std::to_string(id) + std::string(static_cast<size_t>(id % 13), 'x');
}

std::string SqliteRows() {
    // The recursive query counts from 1 to kRows. substr takes 0 to 12 of the 13 x's, and a length
    // of 0 gives an empty string, so the name is never NULL.
    return "CREATE TABLE t(id INTEGER, name TEXT);"
           "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
           std::to_string(kRows) +
           ") INSERT INTO t SELECT i, 'row ' || i || substr('xxxxxxxxxxxxx', 1, i % 13) FROM n;";
}

const char *const kQuerySqlite = "SELECT id, name FROM t ORDER BY id";
std::string PgQuery() {
    // Needs no table on the server: generate_series makes the rows, in ascending order, as the
    // query is read.
    return "SELECT i, 'row ' || i || repeat('x', i % 13) FROM generate_series(1, " +
           std::to_string(kRows) + ") AS i";
}

// Where ODBC's rules put the cursor: its rowset's first row, 0 before the
// start, kRows + 1 after the end; `overlap` for 01S06.
struct Expected {
    long start;
    bool overlap;
};

class Model {
public:
    explicit Model(long size) : size_(size) {}

    // Call once for each fetch, also for one that returns no data, or the model and the cursor
    // part ways. The target is worked out before last_ is updated, because NEXT needs the size of
    // the rowset being left.
    Expected Move(SQLSMALLINT orientation, long offset, long bookmark) {
        const Expected to = Target(orientation, offset, bookmark);
        start_ = to.start;
        last_ = size_;
        return to;
    }
    long rows() const {
        // A rowset at the end is short: size 250 at row 2501 holds min(250, 100) = 100 rows. Off
        // either end there are none.
        return start_ >= 1 && start_ <= kRows ? std::min(size_, kRows - start_ + 1) : 0;
    }
    void Resize(long size) {
        size_ = size;
    }

private:
    // Folds every position outside the result into the two end marks: 0 and below become 0, and
    // anything above 2600 becomes 2601.
    static Expected On(long start) {
        return Expected{start < 1 ? 0 : start > kRows ? kRows + 1 : start, false};
    }
    // Takes a positive distance from the end: 1 is row 2600 and 2600 is row 1.
    Expected FromEnd(long back) const {
        if (back <= kRows) {
            return On(kRows - back + 1);
        }
        // The distance reaches back past row 1. With 2601 and a rowset of 3000 the rowset still
        // touches the data, so it is moved to row 1 and reported as an overlap; with a rowset of
        // 250 the cursor ends up before the start.
        return back <= size_ ? Expected{1, true} : Expected{0, false};
    }
    Expected Target(SQLSMALLINT orientation, long offset, long bookmark) const {
        const bool before = start_ == 0;
        const bool after = start_ == kRows + 1;
        switch (orientation) {
        case SQL_FETCH_NEXT:
            // Moves by last_, not size_: from row 1 fetched with size 4, the next rowset starts at
            // row 5 whatever the size is now.
            return after ? On(kRows + 1) : On(before ? 1 : start_ + last_);
        case SQL_FETCH_PRIOR:
            // Row 1 is taken out here, since the comparison below would otherwise count it as an
            // overlap instead of a move before the start.
            if (before || start_ == 1) {
                return On(0);
            }
            if (after) {
                // Coming back from past the end gives the last full rowset: size 250 starts at
                // 2600 - 250 + 1 = 2351. A rowset larger than the result starts at row 1.
                return On(kRows < size_ ? 1 : kRows - size_ + 1);
            }
            // Steps back by the current size. With size 3, row 4 goes to row 1 exactly, while row
            // 3 would go to row 0 and so becomes row 1 with the overlap warning.
            return start_ <= size_ ? Expected{1, true} : On(start_ - size_);
        case SQL_FETCH_FIRST:
            return On(1);
        case SQL_FETCH_LAST:
            return On(kRows <= size_ ? 1 : kRows - size_ + 1);
        case SQL_FETCH_ABSOLUTE:
            // Offset 0 goes through On and lands before the start.
            return offset < 0 ? FromEnd(-offset) : On(offset);
        case SQL_FETCH_RELATIVE:
            if (before) {
                // From before the start a positive offset counts like an absolute row number; zero
                // or a negative one stays put.
                return offset > 0 ? On(offset) : On(0);
            }
            if (after) {
                return offset < 0 ? FromEnd(-offset) : On(kRows + 1);
            }
            if (start_ + offset < 1) {
                return -offset <= size_ ? Expected{1, true} : On(0);
            }
            return On(start_ + offset);
        default: // SQL_FETCH_BOOKMARK
            // The bookmark is a row number here, so the offset is simply added: bookmark 1 with
            // offset -2 is before the start.
            return On(bookmark + offset);
        }
    }

    long size_;
    long start_ = 0; // before the start
    long last_ = 1;  // the size the last rowset was fetched with
};

// One array per column, sized by Bind. The statement keeps the arrays' addresses, so they must not
// be resized while bound.
struct ColumnWise {
    std::vector<SQLINTEGER> ids;
    std::vector<SQLLEN> idLengths;
    std::vector<char> names;
    std::vector<SQLLEN> nameLengths;
    std::vector<uint64_t> bookmarks;
};

// One row of row-wise binding.
struct BoundRow {
    uint64_t bookmark;
    SQLLEN bookmarkLength;
    SQLINTEGER id;
    SQLLEN idLength;
    char name[kNameBytes];
    SQLLEN nameLength;
};

struct Config {
    const char *source;
    long rowset;
    bool rowWise;
    bool complete; // FETCH LAST before the scrolls
};

// How a case is named in failures (its padding bytes are not printed).
void PrintTo(const Config &config, std::ostream *out) {
    *out << config.source << ", rowset " << config.rowset
         << (config.rowWise ? ", row-wise" : ", column-wise")
         << (config.complete ? ", complete" : ", loading");
}

// Holds the connection and the bound buffers. The test's statement is a local, so it is gone
// before the memory and the connection it uses.
class FetchModel : public ::testing::TestWithParam<Config> {
protected:
    void SetUp() override {
        const Config config = GetParam();
        if (std::string(config.source) == "sqlite") {
            const std::string file = odbctest::MakeSqlite("fetch_model.db", SqliteRows());
            ASSERT_OK(conn_.Connect("Driver=Rowcache;Source=sqlite;Database=" + file),
                      SQL_HANDLE_DBC, conn_.dbc());
            query_ = kQuerySqlite;
        } else {
            const std::string pg = odbctest::PgConnectionString();
            if (pg.empty()) {
                // Skipping in SetUp also keeps the test body from running, so a machine without
                // the cluster reports skipped cases, not failures.
                GTEST_SKIP() << "no PostgreSQL cluster (ROWCACHE_PG_STATE)";
            }
            ASSERT_OK(conn_.Connect(pg), SQL_HANDLE_DBC, conn_.dbc());
            query_ = PgQuery();
        }
    }

    // Binds the bookmark and both columns for `size` rows.
    void Bind(SQLHSTMT stmt, long size) {
        const auto rows = static_cast<size_t>(size);
        if (GetParam().rowWise) {
            // Sized before any address is taken from it, since assign may move the storage. The
            // extra element is the one the offset skips.
            rowWise_.assign(rows + 1, BoundRow{});
            offset_ = sizeof(BoundRow); // the rows start one row into the buffer
            SQLSetStmtAttr(stmt, SQL_ATTR_ROW_BIND_TYPE,
                           reinterpret_cast<SQLPOINTER>(sizeof(BoundRow)), 0);
            // The driver reads the offset through this pointer at each fetch, so it has to be a
            // member and not a local of Bind.
            SQLSetStmtAttr(stmt, SQL_ATTR_ROW_BIND_OFFSET_PTR, &offset_, 0);
            // Bound addresses name element 0; the offset shifts them, so row i of a rowset lands
            // in element i + 1. A driver that ignored the offset would fill the wrong elements and
            // fail the checks.
            BoundRow &first = rowWise_[0];
            SQLBindCol(stmt, 0, SQL_C_VARBOOKMARK, &first.bookmark, sizeof first.bookmark,
                       &first.bookmarkLength);
            SQLBindCol(stmt, 1, SQL_C_SLONG, &first.id, 0, &first.idLength);
            SQLBindCol(stmt, 2, SQL_C_CHAR, first.name, kNameBytes, &first.nameLength);
            return;
        }
        columns_.ids.assign(rows, 0);
        columns_.idLengths.assign(rows, 0);
        columns_.names.assign(rows * kNameBytes, '\0');
        columns_.nameLengths.assign(rows, 0);
        columns_.bookmarks.assign(rows, 0);
        // Column-wise binding is ODBC's default, so no bind type is set. Each column's stride is
        // its element or buffer size.
        SQLBindCol(stmt, 0, SQL_C_VARBOOKMARK, columns_.bookmarks.data(), sizeof(uint64_t),
                   nullptr);
        SQLBindCol(stmt, 1, SQL_C_SLONG, columns_.ids.data(), 0, columns_.idLengths.data());
        SQLBindCol(stmt, 2, SQL_C_CHAR, columns_.names.data(), kNameBytes,
                   columns_.nameLengths.data());
    }

    long IdAt(long i) const {
        return GetParam().rowWise ? rowWise_[static_cast<size_t>(i) + 1].id
                                  : columns_.ids[static_cast<size_t>(i)];
    }
    std::string NameAt(long i) const {
        // Both branches give a pointer to terminated text, which is copied into the string, so a
        // later fetch can't change it.
        return GetParam().rowWise ? rowWise_[static_cast<size_t>(i) + 1].name
                                  : &columns_.names[static_cast<size_t>(i) * kNameBytes];
    }
    uint64_t BookmarkAt(long i) const {
        return GetParam().rowWise ? rowWise_[static_cast<size_t>(i) + 1].bookmark
                                  : columns_.bookmarks[static_cast<size_t>(i)];
    }

    Connection conn_;
    std::string query_;
    ColumnWise columns_;
    std::vector<BoundRow> rowWise_;
    SQLLEN offset_ = 0;
};

// The scrolls: every orientation, the edges first (before the start, the
// last row, past the end, overlaps of row 1), then random ones.
std::vector<std::pair<SQLSMALLINT, long>> Scrolls(long rowset) {
    // Each entry starts from where the one before left the cursor, so the order matters. LAST then
    // NEXT twice goes past the end and stays there, and PRIOR comes back to the last rowset.
    std::vector<std::pair<SQLSMALLINT, long>> scrolls = {
        {SQL_FETCH_ABSOLUTE, kRows / 2},
        {SQL_FETCH_PRIOR, 0},
        {SQL_FETCH_FIRST, 0},
        {SQL_FETCH_PRIOR, 0},
        {SQL_FETCH_NEXT, 0},
        {SQL_FETCH_RELATIVE, -1},
        {SQL_FETCH_RELATIVE, 2},
        {SQL_FETCH_LAST, 0},
        {SQL_FETCH_NEXT, 0},
        {SQL_FETCH_NEXT, 0},
        {SQL_FETCH_PRIOR, 0},
        {SQL_FETCH_ABSOLUTE, 0},
        {SQL_FETCH_ABSOLUTE, -1},
        {SQL_FETCH_ABSOLUTE, -kRows},
        {SQL_FETCH_ABSOLUTE, -kRows - 1},
        {SQL_FETCH_ABSOLUTE, kRows},
        {SQL_FETCH_ABSOLUTE, kRows + 1},
        {SQL_FETCH_RELATIVE, -3},
        {SQL_FETCH_ABSOLUTE, 2},
        {SQL_FETCH_RELATIVE, -rowset},
        {SQL_FETCH_BOOKMARK, 5},
        {SQL_FETCH_BOOKMARK, -2},
    };
    // A fixed seed repeats the same scrolls on each run, and both sources and both ways of binding
    // get the same list for a given size.
    std::mt19937 random(static_cast<unsigned>(rowset));
    const SQLSMALLINT kinds[] = {SQL_FETCH_NEXT,    SQL_FETCH_PRIOR,    SQL_FETCH_FIRST,
                                 SQL_FETCH_LAST,    SQL_FETCH_ABSOLUTE, SQL_FETCH_RELATIVE,
                                 SQL_FETCH_BOOKMARK};
    std::uniform_int_distribution<long> offsets(-kRows - 20, kRows + 20);
    for (int n = 0; n < 60; ++n) {
        // One scroll in three uses the full range, up to 20 rows beyond either end; the others are
        // divided by 50, giving short moves of at most 52 rows. Orientations that take no offset
        // ignore it.
        scrolls.emplace_back(kinds[random() % 7], offsets(random) / (n % 3 == 0 ? 1 : 50));
    }
    return scrolls;
}

TEST_P(FetchModel, EveryOrientationGivesTheModelsRowset) {
    const Config config = GetParam();
    Statement stmt(conn_.dbc());
    // Cursor type and bookmarks are set before the query runs, as ODBC does not let them change on
    // an open cursor; a forward-only cursor could not scroll.
    ASSERT_OK(SQLSetStmtAttr(stmt.get(), SQL_ATTR_CURSOR_TYPE,
                             reinterpret_cast<SQLPOINTER>(SQL_CURSOR_STATIC), 0),
              SQL_HANDLE_STMT, stmt.get());
    SQLSetStmtAttr(stmt.get(), SQL_ATTR_USE_BOOKMARKS,
                   reinterpret_cast<SQLPOINTER>(SQL_UB_VARIABLE), 0);
    SQLSetStmtAttr(stmt.get(), SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(config.rowset),
                   0);
    std::vector<SQLUSMALLINT> status(static_cast<size_t>(config.rowset));
    SQLULEN fetched = 0;
    SQLSetStmtAttr(stmt.get(), SQL_ATTR_ROW_STATUS_PTR, status.data(), 0);
    SQLSetStmtAttr(stmt.get(), SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0);
    Bind(stmt.get(), config.rowset);
    uint64_t bookmark = 0;
    // Read by the driver only for SQL_FETCH_BOOKMARK, which is why the loop stores the value
    // before each fetch.
    SQLSetStmtAttr(stmt.get(), SQL_ATTR_FETCH_BOOKMARK_PTR, &bookmark, 0);
    ASSERT_OK(stmt.Exec(query_), SQL_HANDLE_STMT, stmt.get());

    Model model(config.rowset);
    auto scrolls = Scrolls(config.rowset);
    if (config.complete) {
        scrolls.insert(scrolls.begin(), {SQL_FETCH_LAST, 0});
    }
    // Row 1 exists, so this is a usable bookmark before any rowset has been fetched.
    long lastBookmark = 1;
    for (const auto &scroll : scrolls) {
        bookmark = static_cast<uint64_t>(lastBookmark);
        const Expected want = model.Move(scroll.first, scroll.second, lastBookmark);
        const SQLRETURN code = SQLFetchScroll(stmt.get(), scroll.first, scroll.second);
        const std::string where = "orientation " + std::to_string(scroll.first) + " offset " +
                                  std::to_string(scroll.second) + ": " + stmt.Diag();
        if (want.start == 0 || want.start == kRows + 1) {
            ASSERT_EQ(code, SQL_NO_DATA) << where;
            // The cursor did move, and the model with it, but there are no rows to compare and the
            // previous bookmark stays in use.
            continue;
        }
        ASSERT_EQ(code, want.overlap ? SQL_SUCCESS_WITH_INFO : SQL_SUCCESS) << where;
        if (want.overlap) {
            EXPECT_EQ(stmt.State(), "01S06") << where;
        }
        ASSERT_EQ(static_cast<long>(fetched), model.rows()) << where;
        // Runs over the whole rowset, not just the rows fetched: ABSOLUTE 2600 with size 250 must
        // give one success and 249 SQL_ROW_NOROW entries. Buffers are compared only for rows that
        // exist.
        for (long i = 0; i < config.rowset; ++i) {
            const SQLUSMALLINT expect = i < model.rows() ? SQL_ROW_SUCCESS : SQL_ROW_NOROW;
            ASSERT_EQ(status[static_cast<size_t>(i)], expect) << where << " row " << i;
            if (i < model.rows()) {
                ASSERT_EQ(IdAt(i), want.start + i) << where;
                ASSERT_EQ(NameAt(i), NameOf(want.start + i)) << where;
                ASSERT_EQ(BookmarkAt(i), static_cast<uint64_t>(want.start + i)) << where;
            }
        }
        // A row in the middle of this rowset, so a bookmark fetch usually starts somewhere other
        // than the current rowset: start 1300 with 3 rows gives 1301. It is always a row of the
        // result, since half the count is less than the count.
        lastBookmark = want.start + model.rows() / 2;
    }
}

std::vector<Config> Configs() {
    std::vector<Config> configs;
    for (const char *source : {"sqlite", "pg"}) {
        // 3000 is more than kRows, so one rowset holds the whole result; this is the size that
        // reaches the overlap when counting back from the end.
        for (long rowset : {1L, 3L, 250L, 1001L, 3000L}) {
            for (bool rowWise : {false, true}) {
                for (bool complete : {false, true}) {
                    configs.push_back(Config{source, rowset, rowWise, complete});
                }
            }
        }
    }
    return configs;
}

INSTANTIATE_TEST_SUITE_P(Rowsets, FetchModel, ::testing::ValuesIn(Configs()),
                         [](const ::testing::TestParamInfo<Config> &info) {
                             // Test names must be unique and can't hold the spaces and commas
                             // PrintTo writes, so a case is named like sqlite_250_rows_loading.
                             const Config &c = info.param;
                             return std::string(c.source) + "_" + std::to_string(c.rowset) +
                                    (c.rowWise ? "_rows" : "_columns") +
                                    (c.complete ? "_complete" : "_loading");
                         });

// A rowset size changed between fetches: NEXT moves by the size the last
// rowset was fetched with, the new size applies to the rows fetched.
TEST(FetchModelResize, NextMovesByTheLastRowsetsSize) {
    const std::string file = odbctest::MakeSqlite("resize.db", SqliteRows());
    Connection conn;
    ASSERT_OK(conn.Connect("Driver=Rowcache;Source=sqlite;Database=" + file), SQL_HANDLE_DBC,
              conn.dbc());
    Statement stmt(conn.dbc());
    SQLSetStmtAttr(stmt.get(), SQL_ATTR_CURSOR_TYPE,
                   reinterpret_cast<SQLPOINTER>(SQL_CURSOR_STATIC), 0);
    // Room for the larger of the two sizes used below.
    SQLINTEGER ids[10] = {};
    SQLBindCol(stmt.get(), 1, SQL_C_SLONG, ids, 0, nullptr);
    ASSERT_OK(stmt.Exec(kQuerySqlite), SQL_HANDLE_STMT, stmt.get());
    // Set after the query has run: the rowset size may change while the cursor is open, and this
    // first fetch takes rows 1 to 4.
    SQLSetStmtAttr(stmt.get(), SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(4), 0);
    ASSERT_OK(SQLFetchScroll(stmt.get(), SQL_FETCH_NEXT, 0), SQL_HANDLE_STMT, stmt.get());
    SQLSetStmtAttr(stmt.get(), SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(10), 0);
    ASSERT_OK(SQLFetchScroll(stmt.get(), SQL_FETCH_NEXT, 0), SQL_HANDLE_STMT, stmt.get());
    // 1 + 4 = 5, and ten rows from there end at 14. Moving by the new size would give 11 here.
    EXPECT_EQ(ids[0], 5);
    EXPECT_EQ(ids[9], 14);
}

} // namespace
