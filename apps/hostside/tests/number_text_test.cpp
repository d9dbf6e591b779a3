// Numbers as each database writes them: a table of hard values with the
// text the database gives, and random values against the linked SQLite's
// own CAST(x AS TEXT).  number_text_pg_test sets the PostgreSQL texts
// against a live server.
#include "number_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include <sqlite3.h>

namespace hostside {
namespace {

const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

struct RealCase {
    double value;
    const char *text;
};

TEST(NumberText, Integers) {
    EXPECT_EQ(IntegerText(0), "0");
    EXPECT_EQ(IntegerText(-42), "-42");
    EXPECT_EQ(IntegerText(std::numeric_limits<int64_t>::min()), "-9223372036854775808");
    EXPECT_EQ(IntegerText(std::numeric_limits<int64_t>::max()), "9223372036854775807");
}

// Values whose 15-digit rounding is far from a tie, so that every SQLite
// release gives these texts (sqlite3 3.40 gave each of them).
TEST(NumberText, SqliteRealsHardValues) {
    const RealCase cases[] = {
        {100.0, "100.0"},
        {-1461210.0, "-1461210.0"},
        {1.25e20, "1.25e+20"},
        {1e15, "1.0e+15"},
        {1e14, "100000000000000.0"},
        {123456789012345.0, "123456789012345.0"},
        {1234567890123456.0, "1.23456789012346e+15"},
        {0.1, "0.1"},
        {1.0 / 3, "0.333333333333333"},
        {0.30000000000000004, "0.3"},
        {0.0, "0.0"},
        {1e-4, "0.0001"},
        {1e-5, "1.0e-05"},
        {1.5e-7, "1.5e-07"},
        {1e100, "1.0e+100"},
        {5e-324, "4.94065645841247e-324"},
        {std::numeric_limits<double>::max(), "1.79769313486232e+308"},
        {kInf, "Inf"},
        {-kInf, "-Inf"},
    };
    for (const RealCase &c : cases) {
        EXPECT_EQ(SqliteRealText(c.value), c.text) << c.text;
    }
}

// The linked library's text of a value, through SQL as a client sees it.
class SqliteCast {
public:
    SqliteCast() {
        EXPECT_EQ(sqlite3_open(":memory:", &db_), SQLITE_OK);
        EXPECT_EQ(sqlite3_prepare_v2(db_, "SELECT CAST(?1 AS TEXT)", -1, &statement_, nullptr),
                  SQLITE_OK);
    }
    ~SqliteCast() {
        sqlite3_finalize(statement_);
        sqlite3_close(db_);
    }
    SqliteCast(const SqliteCast &) = delete;
    SqliteCast &operator=(const SqliteCast &) = delete;

    std::string Text(double value) {
        sqlite3_reset(statement_);
        sqlite3_bind_double(statement_, 1, value);
        EXPECT_EQ(sqlite3_step(statement_), SQLITE_ROW);
        const unsigned char *text = sqlite3_column_text(statement_, 0);
        return text == nullptr ? "NULL" : reinterpret_cast<const char *>(text);
    }

private:
    sqlite3 *db_ = nullptr;
    sqlite3_stmt *statement_ = nullptr;
};

// Random bit patterns (every exponent), short decimals and values around
// the 15th digit's ties, where SQLite's rounding is its own.
TEST(NumberText, SqliteRealsMatchTheLibrarysCast) {
    SqliteCast cast;
    for (double value : {-0.0, 0.0, 1e15 - 0.5, 942604316173434.5, 8.500176979416405e+197}) {
        EXPECT_EQ(SqliteRealText(value), cast.Text(value)) << value;
    }
    std::mt19937_64 random(7);
    for (int i = 0; i < 100000; ++i) {
        double value = 0;
        const uint64_t bits = random();
        if (i % 3 == 0) {
            std::memcpy(&value, &bits, sizeof value);
        } else if (i % 3 == 1) {
            value = static_cast<double>(static_cast<int64_t>(bits % 2000000001) - 1000000000) /
                    std::pow(10.0, static_cast<double>(bits >> 40) / 1e6);
        } else {
            value = (static_cast<double>(bits % 10000000000000000ULL) + 0.5) *
                    std::pow(10.0, static_cast<double>(static_cast<int>(bits >> 58) - 24));
        }
        if (std::isnan(value)) {
            continue; // SQLite binds NaN as NULL
        }
        ASSERT_EQ(SqliteRealText(value), cast.Text(value)) << "bits " << bits;
    }
}

// The linked library's printf, which WriteSqliteReal leaves for values of
// 16 or 17 shortest digits and writes itself otherwise.
std::string SqlitePrintf(double value) {
    char out[kNumberTextSize];
    sqlite3_snprintf(static_cast<int>(sizeof out), out, "%!.15g", value);
    return out;
}

// Edge values of the digits the text is written from: each side of the
// exponent form's bounds (1e-5 and 1e15), of a power of ten where the
// shortest digits gain a place, 15 digits against 16, subnormals and the
// ends of the range, each with its neighbours one unit in the last place
// away.
TEST(NumberText, SqliteRealsWrittenAsThePrintfWritesThem) {
    const double edges[] = {1e15,
                            1e14,
                            1e-4,
                            1e-5,
                            999999999999999.0,
                            99999999999999.9,
                            9.99999999999999e-5,
                            0.000123456789012345,
                            123456789012345e-20,
                            1e16,
                            9007199254740992.0,
                            0.5,
                            1.0,
                            2.5,
                            1e22,
                            1e23,
                            4.35,
                            5e-324,
                            2.2250738585072014e-308,
                            std::numeric_limits<double>::max(),
                            1.7976931348623e308,
                            942604316173434.5,
                            0.1 + 0.2};
    for (double edge : edges) {
        for (double value : {edge, std::nextafter(edge, 0.0), std::nextafter(edge, kInf)}) {
            for (double signed_value : {value, -value}) {
                EXPECT_EQ(SqliteRealText(signed_value), SqlitePrintf(signed_value)) << signed_value;
            }
        }
    }
    for (double value : {0.0, -0.0, kInf, -kInf, kNaN}) {
        EXPECT_EQ(SqliteRealText(value), SqlitePrintf(value)) << value;
    }
}

// Decimals of 1 to 17 digits at every exponent, as a table's reals mostly
// are, and random bit patterns.
TEST(NumberText, SqliteRealsMatchThePrintfOverASweep) {
    std::mt19937_64 random(36);
    for (int i = 0; i < 200000; ++i) {
        const uint64_t bits = random();
        double value = 0;
        if (i % 4 == 0) {
            std::memcpy(&value, &bits, sizeof value);
        } else {
            const int digits = 1 + static_cast<int>(bits % 17);
            const std::string mantissa = std::to_string((bits >> 8) % 100000000000000000ULL);
            const std::string text = mantissa.substr(0, static_cast<size_t>(digits)) + "e" +
                                     std::to_string(static_cast<int>((bits >> 50) % 640) - 330);
            value = std::strtod(text.c_str(), nullptr);
        }
        ASSERT_EQ(SqliteRealText(value), SqlitePrintf(value)) << "bits " << bits;
    }
}

// What the server printed for each (SELECT x::text, x::float4::text on
// PostgreSQL 15); number_text_pg_test asks the server again.
TEST(NumberText, PgFloat8HardValues) {
    const RealCase cases[] = {
        {100.0, "100"},
        {-1461210.0, "-1461210"},
        {1.25e20, "1.25e+20"},
        {1e15, "1e+15"},
        {1e14, "100000000000000"},
        {123456789012345.0, "123456789012345"},
        {0.1, "0.1"},
        {1.0 / 3, "0.3333333333333333"},
        {0.0, "0"},
        {-0.0, "-0"},
        {1e-4, "0.0001"},
        {0.00012345, "0.00012345"},
        {1e-5, "1e-05"},
        {1.5e-7, "1.5e-07"},
        {1e300, "1e+300"},
        {5e-324, "5e-324"},
        {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
        // 7.38248e+21 and 3.366358447307717e+16 read back, but lie halfway
        // to a neighbour: the server writes the next length.
        {7.38248e+21, "7.382479999999999e+21"},
        {3.366358447307717e+16, "3.3663584473077168e+16"},
        {kNaN, "NaN"},
        {kInf, "Infinity"},
        {-kInf, "-Infinity"},
    };
    for (const RealCase &c : cases) {
        EXPECT_EQ(PgFloat8Text(c.value), c.text) << c.text;
    }
}

TEST(NumberText, PgFloat4HardValues) {
    const RealCase cases[] = {
        {100.0, "100"},
        {-1461210.0, "-1.46121e+06"},
        {1.25e20, "1.25e+20"},
        {1e14, "1e+14"},
        {123456789012345.0, "1.2345679e+14"},
        {0.1, "0.1"},
        {1.0 / 3, "0.33333334"},
        {-0.0, "-0"},
        {1.5e-7, "1.5e-07"},
        {123456.0, "123456"},
        {1234567.0, "1.234567e+06"},
        {1000000.0, "1e+06"},
        {57681408.0, "5.7681408e+07"}, // 5.768141e+07 is halfway to 57681412
        {-925495168.0, "-9.2549517e+08"},
        {kNaN, "NaN"},
        {-kInf, "-Infinity"},
    };
    for (const RealCase &c : cases) {
        EXPECT_EQ(PgFloat4Text(static_cast<float>(c.value)), c.text) << c.text;
    }
    EXPECT_STREQ(PgBoolText(true), "t");
    EXPECT_STREQ(PgBoolText(false), "f");
}

// The shortest texts read back as the value at their own precision.
TEST(NumberText, PgTextsReadBack) {
    std::mt19937_64 random(11);
    for (int i = 0; i < 100000; ++i) {
        const uint64_t bits = random();
        double wide = 0;
        std::memcpy(&wide, &bits, sizeof wide);
        float narrow = 0;
        const auto low = static_cast<uint32_t>(bits);
        std::memcpy(&narrow, &low, sizeof narrow);
        if (std::isfinite(wide)) {
            ASSERT_EQ(std::strtod(PgFloat8Text(wide).c_str(), nullptr), wide) << bits;
        }
        if (std::isfinite(narrow)) {
            ASSERT_EQ(std::strtof(PgFloat4Text(narrow).c_str(), nullptr), narrow) << low;
        }
    }
}

} // namespace
} // namespace hostside
