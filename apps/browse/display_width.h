// display_width.h - the terminal cells a character takes, from a table of
// Unicode's data (scripts/gen-display-width writes display_width_table.inc)
// rather than the C library's wcwidth: the widths do not depend on the
// user's locale or on which locale tables the system has installed.
//
//   East Asian Wide and Fullwidth (CJK, Hangul syllables, emoji)   2
//   combining marks (Mn, Me), format characters (Cf),               0
//   Hangul medial vowels and final consonants
//   everything else                                                 1
//
// Control characters never reach it: the escape policy
// (terminal_text.h) renders them as printable escapes first.
#ifndef BROWSE_DISPLAY_WIDTH_H
#define BROWSE_DISPLAY_WIDTH_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace browse {

// The cells of one code point: 0, 1 or 2.
int CodePointCells(uint32_t codePoint);

// Reads the UTF-8 character at text[0] (`left` bytes from there): sets
// `cells` to its width and returns its length in bytes.  A byte that
// starts no well-formed character counts as a character of one byte and
// one cell, as the escape policy would have shown it in cells of its own.
size_t NextCharacter(const char *text, size_t left, int &cells);

// What DecodeCharacter gives for a byte that starts no well-formed
// character: no code point is this large.
constexpr uint32_t kNotACharacter = 0xFFFFFFFFU;

// Reads the UTF-8 character at text[0] into `codePoint` and returns its
// length in bytes: 1 with kNotACharacter for a malformed byte.
size_t DecodeCharacter(const char *text, size_t left, uint32_t &codePoint);

// Appends a code point (at most U+10FFFF) as UTF-8.
void AppendCharacter(std::string &text, uint32_t codePoint);

} // namespace browse

#endif // BROWSE_DISPLAY_WIDTH_H
