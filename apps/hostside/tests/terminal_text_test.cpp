// terminal_text_test.cpp - the escape policy, byte by byte, and values
// rendered with it.
#include "terminal_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

namespace hostside {
namespace {

struct TextCase {
    const char *what;
    std::string text;
    std::string shown;
};

class Escapes : public ::testing::TestWithParam<TextCase> {};

TEST_P(Escapes, RendersAsTheTableSays) {
    EXPECT_EQ(TerminalText(GetParam().text), GetParam().shown) << GetParam().what;
}

// Every rendering is itself safe: rendering it again changes nothing.
TEST_P(Escapes, RenderedTextRendersToItself) {
    // This holds because a backslash is left as it is: were it doubled, the \x1b made from an
    // escape byte would change on the second pass. The price is that a newline and a typed
    // backslash with an n look the same.
    const std::string shown = TerminalText(GetParam().text);
    EXPECT_EQ(TerminalText(shown), shown) << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(
    Policy, Escapes,
    ::testing::Values(TextCase{"plain", "plain text", "plain text"},
                      TextCase{"backslash kept", "a\\b", "a\\b"}, TextCase{"empty", "", ""},
                      TextCase{"newline and tab", "a\nb\tc", "a\\nb\\tc"},
                      TextCase{"carriage return and backspace", "ab\r\bc", "ab\\x0d\\x08c"},
                      TextCase{"NUL", std::string("a\0b", 3), "a\\x00b"},
                      TextCase{"clipboard write", "\x1b]52;c;SGVsbG8=\x07",
                               "\\x1b]52;c;SGVsbG8=\\x07"},
                      TextCase{"unit separator", "\x1f", "\\x1f"}, TextCase{"DEL", "\x7f", "\\x7f"},
                      TextCase{"C1 next line", "\xc2\x85", "\\u0085"},
                      TextCase{"C1 control sequence introducer",
                               "a\xc2\x9b"
                               "31m",
                               "a\\u009b31m"},
                      TextCase{"C1 first", "\xc2\x80", "\\u0080"},
                      TextCase{"no-break space is no control", "\xc2\xa0", "\xc2\xa0"},
                      TextCase{"two bytes",
                               "gr\xc3\xbc\xc3\x9f"
                               "e",
                               "gr\xc3\xbc\xc3\x9f"
                               "e"},
                      TextCase{"three bytes", "\xe2\x82\xac", "\xe2\x82\xac"},
                      TextCase{"four bytes", "\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80"},
                      TextCase{"highest code point", "\xf4\x8f\xbf\xbf", "\xf4\x8f\xbf\xbf"},
                      TextCase{"lone continuation byte", "\x85", "\\x85"},
                      TextCase{"byte that is never UTF-8", "\xff", "\\xff"},
                      TextCase{"lead at the end", "a\xc3", "a\\xc3"},
                      TextCase{"lead before ASCII",
                               "\xc3"
                               "A",
                               "\\xc3A"},
                      TextCase{"three-byte sequence cut short", "\xe2\x82", "\\xe2\\x82"},
                      TextCase{"overlong slash", "\xc0\xaf", "\\xc0\\xaf"},
                      TextCase{"overlong three bytes", "\xe0\x80\x80", "\\xe0\\x80\\x80"},
                      TextCase{"surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80"},
                      TextCase{"past U+10FFFF", "\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
                      TextCase{"overlong C1", "\xc1\x85", "\\xc1\\x85"},
                      TextCase{"right-to-left override",
                               "txt\xe2\x80\xae"
                               "exe.doc",
                               "txt\\u202eexe.doc"},
                      TextCase{"first embedding", "\xe2\x80\xaa", "\\u202a"},
                      TextCase{"pop directional formatting", "\xe2\x80\xac", "\\u202c"},
                      TextCase{"left-to-right and right-to-left marks", "\xe2\x80\x8e\xe2\x80\x8f",
                               "\\u200e\\u200f"},
                      TextCase{"isolates", "\xe2\x81\xa6\xe2\x81\xa9", "\\u2066\\u2069"},
                      TextCase{"Arabic letter mark", "\xd8\x9c", "\\u061c"},
                      TextCase{"neighbours are no controls",
                               "\xe2\x80\x8d\xe2\x80\xaf\xe2\x81\xa5\xe2\x81\xaa\xd8\x9b",
                               "\xe2\x80\x8d\xe2\x80\xaf\xe2\x81\xa5\xe2\x81\xaa\xd8\x9b"}));

TEST(TerminalLines, KeepsNewlinesAndEscapesTheRest) {
    EXPECT_EQ(TerminalLines("ERROR: bad\nDETAIL: \x1b[2J\xc2\x9b"),
              "ERROR: bad\nDETAIL: \\x1b[2J\\u009b");
    // Only the newline passes raw; the carriage return before it, which would send the cursor back
    // to the start of the line, is escaped.
    EXPECT_EQ(TerminalLines("a\r\n"), "a\\x0d\n");
}

// The value borrows the bytes: the string must outlive it.
Value Text(const std::string &bytes, Storage storage = Storage::Text) {
    Value value;
    value.storage = storage;
    value.bytes = reinterpret_cast<const unsigned char *>(bytes.data());
    value.size = static_cast<uint32_t>(bytes.size());
    return value;
}

Value Integer(int64_t n) {
    Value value;
    value.storage = Storage::Integer;
    value.integer = n;
    return value;
}

Value Real(double x) {
    Value value;
    value.storage = Storage::Real;
    value.real = x;
    return value;
}

TEST(ValueText, EachStorageClass) {
    const std::string controls = "a\x1b\r\x07\xc2\x85z";
    // The length is needed for the leading NUL, which would otherwise end the string at once.
    const std::string blob("\x00\xff\x0a", 3);
    const std::string empty;
    // A text that spells NULL renders just like a real NULL here; the quotes that tell them apart
    // come from Describe.
    const std::string null = "NULL";
    // The values point into the strings above, so those must outlive the loop. A real shows no
    // more digits than it needs: 0.1 rather than 0.10000000000000001, and 1/3 with 16 digits that
    // read back to the same double. The minus of -0.0 stays, as SameValue tells it from 0.0.
    const struct {
        Value value;
        std::string shown;
    } cases[] = {
        {Value{}, "NULL"},
        {Integer(-42), "-42"},
        {Integer(std::numeric_limits<int64_t>::min()), "-9223372036854775808"},
        {Real(0.1), "0.1"},
        {Real(1.0 / 3), "0.3333333333333333"},
        {Real(-0.0), "-0"},
        {Real(1e300), "1e+300"},
        {Real(std::numeric_limits<double>::infinity()), "inf"},
        {Text(empty), ""},
        {Text(null), "NULL"},
        {Text(controls), "a\\x1b\\x0d\\x07\\u0085z"},
        {Text(empty, Storage::Blob), "x''"},
        {Text(blob, Storage::Blob), "x'00ff0a'"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(ValueText(c.value), c.shown);
    }
    // The spelling of a NaN varies between C libraries, which may add a sign or a suffix, so only
    // the word inside is checked.
    EXPECT_NE(ValueText(Real(std::nan(""))).find("nan"), std::string::npos);
}

TEST(ValueText, CutsAfterTheFirstBytesWhereACharacterStarts) {
    // Six bytes, é taking two. The literal is split because c and d are hex digits and would join
    // the escape before them.
    const std::string text = "ab\xc3\xa9"
                             "cd";
    const std::string blob = "\x01\x02\x03";
    // The limit counts bytes of the value, not of its rendering, and a value of exactly that
    // length is shown whole, without dots.
    EXPECT_EQ(ValueText(Text(text), 6), text);
    EXPECT_EQ(ValueText(Text(text), 4), "ab\xc3\xa9...");
    // The byte at offset 3 is a9, the second of é, so the cut backs off to offset 2.
    EXPECT_EQ(ValueText(Text(text), 3), "ab...") << "é is not cut in two";
    EXPECT_EQ(ValueText(Text(text), 0), "...");
    // A blob has no characters to keep whole, so it is cut at exactly the limit; the dots go
    // inside the quotes.
    EXPECT_EQ(ValueText(Text(blob, Storage::Blob), 2), "x'0102...'");
    EXPECT_EQ(ValueText(Text(blob, Storage::Blob), 3), "x'010203'");
    // A run of continuation bytes has no character start to back off to.
    EXPECT_EQ(ValueText(Text("\x80\x80\x80\x80\x80\x80"), 5), "\\x80\\x80\\x80\\x80\\x80...");
}

TEST(Describe, QuotesTextsAndCutsAfter24Bytes) {
    // The temporary string lives until the whole statement ends, by which time Describe has
    // returned a string of its own.
    EXPECT_EQ(Describe(Text("it\x1b")), "'it\\x1b'");
    EXPECT_EQ(Describe(Text(std::string(30, 'x'))), "'" + std::string(24, 'x') + "...'");
    std::string hex;
    // 24 bytes at two digits each: 48 digits stay, since the cut counts the blob's bytes.
    for (int i = 0; i < 24; ++i) {
        hex += "01";
    }
    EXPECT_EQ(Describe(Text(std::string(30, '\x01'), Storage::Blob)), "x'" + hex + "...'");
    EXPECT_EQ(Describe(Integer(7)), "7");
    EXPECT_EQ(Describe(Value{}), "NULL");
}

} // namespace
} // namespace hostside
