// record_text.cpp - a record's lines, found as far as they are read.
#include "record_text.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "cells.h"
#include "terminal_text.h"

namespace browse {

namespace {

// Lays one row out as lines made when they are asked for: a heading for each field, then its value
// as wrapped text, as a hex dump or as one fitted line. Lines and Move step from spot to spot and
// ask Exists whether the next line is there. For a text, that question is what makes ExtendText
// find and keep further line starts. Line does no checking of its own, so a spot must have passed
// Exists before Line gets it.
constexpr size_t kLeastWidth = 16;
constexpr size_t kMostHexBytes = 16;
constexpr size_t kHexOffsetCells = 10; // "00000000  "

bool IsText(const hostside::Value &value) {
    return value.storage == hostside::Storage::Text;
}

bool IsBlob(const hostside::Value &value) {
    return value.storage == hostside::Storage::Blob;
}

// Bytes of the UTF-8 character at `at`, 1 for a byte that starts none: the
// renderer then shows that byte alone, escaped, as it does in a whole text.
size_t CharacterBytes(const unsigned char *bytes, size_t size, size_t at) {
    const unsigned char lead = bytes[at];
    // C0, C1 and F5 upwards can start no valid UTF-8 character, so such a lead counts as a single
    // byte.
    const size_t want = lead < 0xC2 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : lead < 0xF5 ? 4 : 1;
    if (want == 1 || at + want > size) {
        return 1;
    }
    for (size_t i = 1; i < want; ++i) {
        if ((bytes[at + i] & 0xC0U) != 0x80U) {
            return 1;
        }
    }
    return want;
}

// Bytes a hex line shows at `width`: what fits "offset  hex  |ascii|" in
// fours, at most 16.
size_t HexBytesFor(size_t width) {
    // At width 50 this is (50 - 12) / 4 = 9, rounded down to 8 bytes. Width 16 gives 1, which
    // rounds to 0 and is raised to 4, so a hex line is never without bytes.
    const size_t fit = width > kHexOffsetCells + 2 ? (width - kHexOffsetCells - 2) / 4 : 4;
    return std::clamp<size_t>(fit / 4 * 4, 4, kMostHexBytes);
}

} // namespace

// hexBytes_ is worked out from width_, and the two vectors from fields_, so the members must stay
// declared in this order. Fields other than texts start complete, as their lines are counted
// without reading.
RecordText::RecordText(std::vector<RecordField> fields, size_t width)
    : fields_(std::move(fields)), width_(std::max(width, kLeastWidth)),
      hexBytes_(HexBytesFor(width_)), starts_(fields_.size()), complete_(fields_.size(), true) {
    for (size_t f = 0; f < fields_.size(); ++f) {
        if (IsText(fields_[f].value)) {
            starts_[f] = {0};
            complete_[f] = false;
        }
    }
}

// The text's line from byte `start`: whole characters while they fit the
// width (at least one), ending after a newline.  `end` is where the next
// line starts.
std::string RecordText::TextLine(size_t field, size_t start, size_t &end) const {
    const hostside::Value &value = fields_[field].value;
    std::string line;
    size_t cells = 0;
    end = start;
    while (end < value.size) {
        const size_t bytes = CharacterBytes(value.bytes, value.size, end);
        const std::string shown = hostside::TerminalText(value.bytes + end, bytes);
        const size_t width = CellsOf(shown);
        // The test of `cells` lets a first character wider than the whole line through. Without it
        // `end` would stay at `start`, and LastLine would go round for ever on the same place.
        if (cells > 0 && cells + width > width_) {
            break;
        }
        line += shown;
        cells += width;
        end += bytes;
        if (value.bytes[end - bytes] == '\n') {
            break;
        }
    }
    return line;
}

// Finds the text's next line start; false when its last line is known.
bool RecordText::ExtendText(size_t field) {
    if (complete_[field]) {
        return false;
    }
    std::vector<size_t> &starts = starts_[field];
    size_t end = 0;
    TextLine(field, starts.back(), end);
    // "ab\ncd" ends its first line at 3, which is kept as a start; the line from 3 ends at 5, the
    // size, so it is the last. A text ending in a newline gets no empty line after it, and an
    // empty text still has one line.
    if (end >= fields_[field].value.size) {
        complete_[field] = true;
        return false;
    }
    starts.push_back(end);
    return true;
}

std::string RecordText::HexLine(const hostside::Value &value, size_t line) const {
    const size_t offset = line * hexBytes_;
    char head[24];
    std::snprintf(head, sizeof head, "%08zx ", offset);
    std::string hex = head;
    std::string ascii;
    for (size_t i = 0; i < hexBytes_; ++i) {
        if (offset + i < value.size) {
            const unsigned char byte = value.bytes[offset + i];
            char pair[4];
            std::snprintf(pair, sizeof pair, " %02x", byte);
            hex += pair;
            ascii += byte >= 0x20 && byte < 0x7F ? static_cast<char>(byte) : '.';
        } else {
            // Three blanks stand for each byte missing from a last, short line, so its ascii part
            // lines up with the lines above.
            hex += "   ";
        }
    }
    return hex + "  |" + ascii + "|";
}

bool RecordText::Exists(RecordSpot spot) {
    if (spot.field >= fields_.size()) {
        return false;
    }
    if (spot.line == 0) {
        return true;
    }
    const hostside::Value &value = fields_[spot.field].value;
    if (IsText(value)) {
        while (spot.line > starts_[spot.field].size() && ExtendText(spot.field)) {
        }
        return spot.line <= starts_[spot.field].size();
    }
    if (IsBlob(value)) {
        // Rounded up: 33 bytes at 16 a line make 3 lines. An empty blob still has one, which says
        // that it is empty.
        return spot.line <= std::max<size_t>(1, (value.size + hexBytes_ - 1) / hexBytes_);
    }
    return spot.line == 1;
}

// Stepping through a text this way finds and keeps its remaining line starts, so the first move
// back into a long text reads it to its end.
size_t RecordText::LastLine(size_t field) {
    size_t line = 1;
    while (Exists({field, line + 1})) {
        ++line;
    }
    return line;
}

RecordLine RecordText::Line(RecordSpot spot) {
    const RecordField &field = fields_[spot.field];
    const hostside::Value &value = field.value;
    if (spot.line == 0) {
        return {field.name + (field.type.empty() ? "" : "  " + field.type), true, false};
    }
    if (IsText(value)) {
        size_t end = 0;
        return {TextLine(spot.field, starts_[spot.field][spot.line - 1], end), false, false};
    }
    if (IsBlob(value)) {
        return {value.size == 0 ? "(an empty blob)" : HexLine(value, spot.line - 1), false, false};
    }
    return {Fit(Shown(value, field.kind), width_), false, value.storage == hostside::Storage::Null};
}

std::vector<RecordLine> RecordText::Lines(RecordSpot from, size_t count) {
    std::vector<RecordLine> lines;
    RecordSpot spot = from;
    while (lines.size() < count && Exists(spot)) {
        lines.push_back(Line(spot));
        const RecordSpot next{spot.field, spot.line + 1};
        // After the last field the new spot names a field that is not there; Exists refuses it and
        // the loop ends.
        spot = Exists(next) ? next : RecordSpot{spot.field + 1, 0};
    }
    return lines;
}

RecordSpot RecordText::Move(RecordSpot from, long lines) {
    RecordSpot spot = from;
    for (; lines > 0; --lines) {
        const RecordSpot next{spot.field, spot.line + 1};
        if (Exists(next)) {
            spot = next;
        } else if (spot.field + 1 < fields_.size()) {
            spot = {spot.field + 1, 0};
        } else {
            break;
        }
    }
    // Going back from a heading lands on the last line of the field before, not on that field's
    // heading.
    for (; lines < 0; ++lines) {
        if (spot.line > 0) {
            --spot.line;
        } else if (spot.field > 0) {
            spot = {spot.field - 1, LastLine(spot.field - 1)};
        } else {
            break;
        }
    }
    return spot;
}

} // namespace browse
