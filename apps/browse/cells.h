// cells.h - a value as the screen shows it.
//
// Numbers in the text the value's database writes for them (number_text.h),
// as the column's source says (ShowKind): SQLite's reals as CAST(x AS TEXT)
// gives them (100.0, -1461210.0, 1.0e+15), PostgreSQL's in the fewest
// digits that read back at the column's own precision (real 0.1 is 0.1),
// with NaN, Infinity and -Infinity, its booleans as t and f.  Texts as
// terminal_text.h renders every text both programs show (control
// characters, bidirectional controls and bytes that are not UTF-8 escaped:
// \n, \x01, \u009b, \u202e, \xff), so that a row stays on its line, reads in
// its order, and the terminal takes nothing for a command; blobs as
// x'0a0b', NULL as NULL (drawn dimmed, so that it stands apart from a text
// 'NULL').
//
// Widths are display cells (display_width.h): a CJK character takes two, a
// combining mark none.  A value wider than its cell is cut for display
// only, and the cut is marked with a final ~ in the cell's last column; the
// cache always holds the whole value.  A cut value is read only as far as
// the cells it shows (ShownIn), so a screen of 10 MB values draws as fast
// as a screen of short ones.
#ifndef BROWSE_CELLS_H
#define BROWSE_CELLS_H

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "value.h"

namespace browse {

constexpr char kCutMark = '~';
// The widest column the screen draws, in cells; longer values are cut.
constexpr size_t kMostCells = 32;

// How a column's values are written: by the database its rows come from
// and, for PostgreSQL, by the column's type.
enum class ShowKind {
    Plain,       // no source to follow: reals in the fewest digits that read back
    SqliteValue, // any value of a SQLite column, as SQLite writes it
    PgInteger,   // smallint, integer, bigint
    PgBool,      // boolean: t, f
    PgFloat4,    // real
    PgFloat8,    // double precision
};

// Whether a column of the kind holds only numbers, drawn flush right.
bool AlignsRight(ShowKind kind);
// Whether a value of the storage class in a column of the kind is a number
// drawn flush right: SQLite's columns may mix numbers and texts.
bool AlignsRight(ShowKind kind, hostside::Storage storage);

// A real as the kind's database writes it (number_text.h), into `out`
// (hostside::kNumberTextSize bytes, ASCII, so one cell a byte); its length,
// or 0 for a kind that follows no database, which Shown writes instead.
size_t WriteDatabaseReal(double real, ShowKind kind, char *out);

// The cells of a real as Shown writes it in a column of the kind, without
// writing it where the digits can be counted: SQLite's fixed form from one
// exact scaling to its 15 digits (a value near a rounding's midpoint, and
// the exponent form, are written).
size_t RealCells(double real, ShowKind kind);

std::string Shown(const hostside::Value &value, ShowKind kind);
// As Shown with ShowKind::Plain: the renderer the search takes (search.h).
std::string Shown(const hostside::Value &value);
// Fit(Shown(value, kind), cells), rendering only the start of a long text
// or blob: about as many bytes as the cells need, whatever the value's size.
std::string ShownIn(const hostside::Value &value, ShowKind kind, size_t cells);

// How each column of a result is shown: the one rendering that the grid,
// the record view, the search and the save share, so that a value reads the
// same in each (a real 10 as 10.0 from SQLite everywhere, a boolean as t).
// A column past the kinds given is shown as Plain.
class Rendering {
public:
    Rendering() = default;
    explicit Rendering(std::vector<ShowKind> kinds) : kinds_(std::move(kinds)) {}

    ShowKind Of(size_t column) const {
        return column < kinds_.size() ? kinds_[column] : ShowKind::Plain;
    }
    std::string Text(const hostside::Value &value, size_t column) const {
        return Shown(value, Of(column));
    }

private:
    std::vector<ShowKind> kinds_;
};

// Display cells the text takes.
size_t CellsOf(const std::string &text);
// The text in at most `cells` cells: whole when it fits, else cut to the
// characters that fit in cells - 1 and marked, padded with blanks so that
// the mark takes the last cell (a wide character may leave one free).
std::string Fit(const std::string &text, size_t cells);

} // namespace browse

#endif // BROWSE_CELLS_H
