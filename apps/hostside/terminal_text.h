// terminal_text.h - every text either program shows, made safe for a
// terminal: values, column and type names, database and server messages,
// connection descriptions, error lines, on the screen, stdout and stderr.
//
// One escape policy, whatever the text's source:
//
//   newline, tab            \n, \t
//   other bytes below 0x20  \xNN (ESC is \x1b, BEL \x07, CR \x0d)
//   DEL (0x7F)              \x7f
//   C1 controls             \uNNNN (U+0080..U+009F, UTF-8 C2 80..C2 9F):
//                           a terminal may take U+009B for ESC [
//   bidirectional controls  \uNNNN (U+061C, U+200E, U+200F, U+202A..U+202E,
//                           U+2066..U+2069): they would reorder what follows
//                           them on the line, a name or a value shown in an
//                           order it does not have
//   bytes that are not      \xNN, one a byte
//   well-formed UTF-8
//   everything else         as it is
//
// So the rendered text holds no control character, and it is well-formed
// UTF-8: a terminal draws it as characters, in their order, and never takes
// it for a command (a title, a clipboard write, a cursor move).  A backslash stays as it is:
// rendering rendered text changes nothing.
#ifndef HOSTSIDE_TERMINAL_TEXT_H
#define HOSTSIDE_TERMINAL_TEXT_H

#include <cstddef>
#include <cstdio>
#include <string>

#include "value.h"

namespace hostside {

// The bytes as a terminal may show them, on one line.
std::string TerminalText(const unsigned char *bytes, size_t size);
std::string TerminalText(const std::string &text);
// The same with each newline kept as a line break: a message of several
// lines (a server's error with its detail) prints as lines.
std::string TerminalLines(const std::string &text);

// The length of the character at bytes[0] (of `left` bytes) when the
// renderer writes it as its own bytes, 0 when it writes an escape for it
// (a control, a C1 or bidirectional control, a byte that is not UTF-8).
size_t ShownAsItself(const unsigned char *bytes, size_t left);

// Where a text of `size` bytes is cut to at most `most`: backed off the
// continuation bytes of a character cut in two, so that the rendering of
// the bytes before the cut is the start of the whole text's.
size_t TextCut(const unsigned char *bytes, size_t size, size_t most);

// A value as both programs show it: integers in decimal, reals in the
// fewest digits that read back as the same double (nan, inf, -inf), texts
// as their bytes rendered as above, blobs as x'0a0b', NULL as NULL.
std::string ValueText(const Value &value);
// The same cut after the first `most` bytes of a text or blob, the cut
// marked with "..." (inside a blob's quotes): a short form for messages.
// A text is cut where a character starts.
std::string ValueText(const Value &value, size_t most);

// Writes the text rendered by TerminalLines and a newline, then flushes: a
// pipe or a file gets each line as it is printed.
void PrintLine(std::FILE *stream, const std::string &text);

} // namespace hostside

#endif // HOSTSIDE_TERMINAL_TEXT_H
