// cells_test.cpp - display widths, cuts at wide characters, values as their
// database writes them, and long values read only as far as they are shown.
#include <sys/mman.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "cells.h"
#include "display_width.h"

namespace browse {
namespace {

// Each entry gives a code point, the display cells it must take and a label that the expectation
// prints on failure. Adjacent entries pin the edges of a range: 0x36F takes no cell and 0x370
// takes one, so a bound off by one fails here. Jamo follow the same idea of cells on screen: an
// initial consonant takes two and a medial vowel none, so the pair still fills two.
TEST(CodePointCells, FollowsUnicodesWidths) {
    const struct {
        uint32_t codePoint;
        int cells;
        const char *what;
    } cases[] = {
        {'a', 1, "ASCII"},
        {0xE9, 1, "Latin-1 letter"},
        {0x300, 0, "combining grave, the first zero-width"},
        {0x36F, 0, "last of the combining diacritics"},
        {0x370, 1, "Greek after them"},
        {0x200B, 0, "zero-width space"},
        {0x00AD, 1, "soft hyphen shows"},
        {0x1100, 2, "Hangul initial consonant"},
        {0x1160, 0, "Hangul medial vowel"},
        {0x3042, 2, "hiragana"},
        {0x4E00, 2, "first CJK ideograph"},
        {0x9FFF, 2, "CJK ideograph block's end"},
        {0xAC00, 2, "Hangul syllable"},
        {0xFF21, 2, "fullwidth A"},
        {0xFF61, 1, "halfwidth katakana stop"},
        {0x1F600, 2, "emoji"},
        {0x20000, 2, "CJK extension B"},
        {0xE0001, 0, "language tag"},
        {0x10FFFF, 1, "last code point"},
        {0x3FFFD, 2, "unassigned, reserved for ideographs"},
        {0x1FBFA, 1, "unassigned elsewhere"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(CodePointCells(c.codePoint), c.cells) << c.what;
    }
}

// Widths are summed over decoded code points, not bytes: the last string is five bytes but three
// characters, 1 + 2 + 1 = 4 cells.
TEST(CellsOf, CountsDisplayCells) {
    EXPECT_EQ(CellsOf("\xe6\xbc\xa2\xe5\xad\x97"), 4U); // two ideographs
    EXPECT_EQ(CellsOf("e\xcc\x81"), 1U);                // e and a combining acute
    EXPECT_EQ(CellsOf("\xcc\x81"), 0U);                 // a mark with nothing before it
    EXPECT_EQ(CellsOf("a\xe3\x81\x82z"), 4U);
}

// Text that fits comes back unchanged; otherwise the last cell goes to the mark and the rest must
// fit before it. Cutting the four ideographs to 7 cells leaves 6, exactly three of them; cutting
// to 2 leaves one cell, too narrow for any, so a blank stands there.
TEST(Fit, CutsWideCharactersAtTheEdgeAndKeepsTheMark) {
    const std::string kanji = "\xe6\xbc\xa2\xe5\xad\x97\xe6\xbc\xa2\xe5\xad\x97"; // 8 cells
    const std::string han = "\xe6\xbc\xa2";
    const std::string zi = "\xe5\xad\x97";
    const struct {
        std::string text;
        size_t cells;
        std::string fitted;
    } cases[] = {
        {kanji, 8, kanji},
        {kanji, 7, han + zi + han + "~"},
        {kanji, 6, han + zi + " ~"}, // the third would take cells 5 and 6: a blank, the mark
        {kanji, 2, " ~"},
        {kanji, 1, "~"},
        {"a" + han, 2, "a~"},
        {"a" + han, 3, "a" + han},
        {"e\xcc\x81"
         "e\xcc\x81"
         "x",
         3,
         "e\xcc\x81"
         "e\xcc\x81"
         "x"}, // marks take no cell
        {"e\xcc\x81"
         "e\xcc\x81"
         "xy",
         3,
         "e\xcc\x81"
         "e\xcc\x81"
         "~"},
    };
    for (const auto &c : cases) {
        const std::string fitted = Fit(c.text, c.cells);
        EXPECT_EQ(fitted, c.fitted) << c.text << " in " << c.cells;
        // Only a cut result must fill its cells exactly. Text returned whole may be narrower than
        // the limit, so its width is not checked.
        if (fitted != c.text) {
            EXPECT_EQ(CellsOf(fitted), c.cells) << "a cut fills its cells, the mark last";
        }
    }
}

// Stores the double unchanged, so a case for a PgFloat4 column has to narrow its number to float
// before calling this.
hostside::Value Real(double real) {
    hostside::Value value;
    value.storage = hostside::Storage::Real;
    value.real = real;
    return value;
}

// Also serves for booleans: the PgBool cases pass 1 and 0 as integers, and the kind alone turns
// them into t and f.
hostside::Value Integer(int64_t integer) {
    hostside::Value value;
    value.storage = hostside::Storage::Integer;
    value.integer = integer;
    return value;
}

// The same number is written differently by kind: 100.0 keeps its ".0" as SqliteValue and loses it
// as PgFloat8. A NaN's sign is dropped, while negative zero keeps its own.
TEST(Shown, WritesNumbersAsTheColumnsDatabaseDoes) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        hostside::Value value;
        ShowKind kind;
        const char *shown;
    } cases[] = {
        {Real(100.0), ShowKind::SqliteValue, "100.0"},
        {Real(125000.0), ShowKind::SqliteValue, "125000.0"},
        {Real(-1461210.0), ShowKind::SqliteValue, "-1461210.0"},
        {Real(0.1), ShowKind::SqliteValue, "0.1"},
        {Real(1e15), ShowKind::SqliteValue, "1.0e+15"},
        {Integer(42), ShowKind::SqliteValue, "42"},
        {Real(static_cast<float>(0.1)), ShowKind::PgFloat4, "0.1"},
        {Real(1234567.0), ShowKind::PgFloat4, "1.234567e+06"},
        {Real(nan), ShowKind::PgFloat4, "NaN"},
        {Real(-nan), ShowKind::PgFloat8, "NaN"},
        {Real(inf), ShowKind::PgFloat8, "Infinity"},
        {Real(-inf), ShowKind::PgFloat8, "-Infinity"},
        {Real(100.0), ShowKind::PgFloat8, "100"},
        {Real(-0.0), ShowKind::PgFloat8, "-0"},
        {Integer(1), ShowKind::PgBool, "t"},
        {Integer(0), ShowKind::PgBool, "f"},
        {Integer(-7), ShowKind::PgInteger, "-7"},
        {Real(0.1), ShowKind::Plain, "0.1"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(Shown(c.value, c.kind), c.shown) << static_cast<int>(c.kind);
    }
}

// A real's cells, counted without writing it where the digits allow, are
// those of its text in every kind: at the fixed form's edges (1e-4, 1e15,
// a rounding that carries into a new place), near the 15-digit grid's
// midpoints, and over values of few digits, many and random bits.
TEST(RealCells, AreTheCellsOfTheWrittenReal) {
    std::vector<double> reals = {0.0,
                                 -0.0,
                                 1.0,
                                 -1.5,
                                 100.0,
                                 0.1,
                                 1e-4,
                                 -1e-4,
                                 9.9999999999999991e-5,
                                 0.00099999999999999995,
                                 9.999999999999995,
                                 99999999999999.95,
                                 999999999999999.4,
                                 999999999999999.9,
                                 1e15,
                                 123456789012345.6,
                                 1.000000000000005,
                                 2.0000000000000049,
                                 0.30000000000000004,
                                 std::numeric_limits<double>::min(),
                                 std::numeric_limits<double>::denorm_min(),
                                 std::numeric_limits<double>::max(),
                                 std::numeric_limits<double>::quiet_NaN(),
                                 std::numeric_limits<double>::infinity(),
                                 -std::numeric_limits<double>::infinity()};
    // The neighbours matter because rounding can change the length: the double just below 100,
    // written to 15 significant digits, carries to 100 and gains an integer place.
    for (int power = -6; power <= 16; ++power) { // each power of ten and its neighbours
        const double ten = std::pow(10.0, power);
        reals.insert(reals.end(), {ten, std::nextafter(ten, 0.0), std::nextafter(ten, 1e300)});
    }
    // Runs from -999.63 up to 6400, so both signs and lengths of one to four integer digits occur.
    for (int n = 1; n <= 20000; n += 7) {
        reals.push_back(n * 0.37 - 1000.0); // few digits, with the product's noise
    }
    // A fixed seed makes the sequence the same on each run, so a failing value can be reproduced.
    std::mt19937_64 random(36);
    for (int i = 0; i < 6000; ++i) {
        // The exponent runs from -6 to 17, which takes the scaled values past both ends of the
        // fixed form.
        const double scale = std::pow(10.0, static_cast<int>(random() % 24) - 6);
        // Shifting by 11 leaves 53 random bits, as many as a double's significand holds, and ldexp
        // maps them exactly into [0, 1) before scaling.
        reals.push_back(std::ldexp(static_cast<double>(random() >> 11), -53) * scale);
        // Adds the value just pushed again, rounded to three decimals: 12.34567 gives 12.346.
        reals.push_back(std::round(reals.back() * 1000.0) / 1000.0);
        // Raw bit patterns reach what scaling cannot: negative numbers, subnormals, NaNs with odd
        // payloads and extreme exponents.
        uint64_t bits = random();
        double any = 0.0;
        std::memcpy(&any, &bits, sizeof any);
        reals.push_back(any);
    }
    for (const ShowKind kind :
         {ShowKind::SqliteValue, ShowKind::PgFloat8, ShowKind::PgFloat4, ShowKind::Plain}) {
        for (const double real : reals) {
            // A PgFloat4 value is a float widened to double, so the extra digits of a double must
            // be gone before both sides measure it.
            const double value = kind == ShowKind::PgFloat4 ? static_cast<float>(real) : real;
            // The written text is the reference for the count. ASSERT stops at the first mismatch
            // instead of reporting thousands.
            ASSERT_EQ(RealCells(value, kind), CellsOf(Shown(Real(value), kind)))
                << Shown(Real(value), kind) << " as kind " << static_cast<int>(kind);
        }
    }
}

TEST(AlignsRight, NumbersButBooleans) {
    EXPECT_TRUE(AlignsRight(ShowKind::PgFloat8));
    EXPECT_TRUE(AlignsRight(ShowKind::PgInteger));
    EXPECT_FALSE(AlignsRight(ShowKind::PgBool));
    // A SqliteValue column may hold a different storage in each row, so the kind alone does not
    // align right; the value's storage decides. PgBool stays left even when its value is stored as
    // an integer.
    EXPECT_FALSE(AlignsRight(ShowKind::SqliteValue));
    EXPECT_TRUE(AlignsRight(ShowKind::SqliteValue, hostside::Storage::Real));
    EXPECT_FALSE(AlignsRight(ShowKind::SqliteValue, hostside::Storage::Text));
    EXPECT_FALSE(AlignsRight(ShowKind::PgBool, hostside::Storage::Integer));
}

// The value borrows the string's bytes, so the string must outlive it; a temporary passed here
// would leave a dangling pointer.
hostside::Value Bytes(const std::string &bytes, hostside::Storage storage) {
    hostside::Value value;
    value.storage = storage;
    value.bytes = reinterpret_cast<const unsigned char *>(bytes.data());
    value.size = static_cast<uint32_t>(bytes.size());
    return value;
}

// The cells of a long value are those of its whole rendering, cut.
TEST(ShownIn, IsTheWholeRenderingFitted) {
    const std::string marks(3000, '\0');
    // One base letter with 500 two-byte marks fills 1001 bytes yet shows as a single cell. The 35
    // characters after it bring the width to 36, so a 32-cell cut falls beyond the marks and a
    // prefix sized from the cells alone would end too early.
    std::string combining = "a";
    for (int i = 0; i < 500; ++i) {
        combining += "\xcc\x81"; // more marks than any prefix guessed from the cells
    }
    combining += "bcdefghijklmnopqrstuvwxyz0123456789";
    const std::string texts[] = {
        "short",
        std::string(100, 'x'),
        std::string(200, '\x01'), // every byte four cells once escaped
        std::string(50, '\xff'),
        combining,
        "\xe6\xbc\xa2" + std::string(100, 'y'),
        "txt\xe2\x80\xae"
        "cod.exe" +
            std::string(40, 'z'),
    };
    for (const std::string &text : texts) {
        for (const auto storage : {hostside::Storage::Text, hostside::Storage::Blob}) {
            const hostside::Value value = Bytes(text, storage);
            // Zero and one leave no room for text beside the mark, 2 splits a leading ideograph,
            // and 5 is exactly the width of "short" as text.
            for (size_t cells : {0, 1, 2, 5, 32}) {
                EXPECT_EQ(ShownIn(value, ShowKind::Plain, cells),
                          Fit(Shown(value, ShowKind::Plain), cells))
                    << text.substr(0, 20) << " in " << cells;
            }
        }
    }
    EXPECT_EQ(ShownIn(Real(100.0), ShowKind::SqliteValue, 32), "100.0");
}

// A 10 MB value whose bytes past the first page cannot be read: showing
// 32 cells of it must read only its start.
TEST(ShownIn, ReadsOnlyTheStartOfALongValue) {
    // mprotect works on whole pages and needs an aligned address, so the readable part is exactly
    // one page.
    const auto page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    const size_t size = size_t{10} * 1000 * 1000;
    void *mapped = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(mapped, MAP_FAILED);
    auto *bytes = static_cast<unsigned char *>(mapped);
    std::memset(bytes, 'q', page);
    // The fill has to come first, since the later pages lose all access here. A read beyond the
    // first page then kills the process rather than failing an expectation.
    ASSERT_EQ(mprotect(bytes + page, size - page, PROT_NONE), 0);
    hostside::Value value;
    value.bytes = bytes;
    value.size = static_cast<uint32_t>(size);
    value.storage = hostside::Storage::Text;
    // 31 letters and the mark make 32 cells; that more text follows has to be known from the size,
    // not by reading on.
    EXPECT_EQ(ShownIn(value, ShowKind::Plain, 32), std::string(31, 'q') + kCutMark);
    value.storage = hostside::Storage::Blob;
    // Each 'q' is byte 0x71, so 20 bytes give 2 + 40 = 42 cells, enough to be cut at 32 as the
    // full rendering would be. The closing quote is left out because the cut falls well before it.
    std::string hex = "x'";
    for (int i = 0; i < 20; ++i) {
        hex += "71";
    }
    EXPECT_EQ(ShownIn(value, ShowKind::Plain, 32), Fit(hex, 32));
    // The value points into the mapping, so it is released only after the last ShownIn.
    munmap(mapped, size);
}

} // namespace
} // namespace browse
