// report.cpp - formatting, the progress bar and the summary.
#include "report.h"

#include <cstdio>

#if defined(_WIN32)
#include <io.h>
// Formats numbers and text for the host's output, draws the progress bar, reports mismatches and
// prints the closing summary. The summary goes to standard output, while the bar and the mismatch
// lines go to standard error, so redirecting one leaves the other alone. These two macros cover
// the platforms' different names for the terminal test that decides whether a bar is drawn at all.
// PrintSummary only lays out a filled Summary, passing its parts through the small formatters
// above it.
#define DEMO_ISATTY(fd) _isatty(fd)
#define DEMO_FILENO(f) _fileno(f)
#else
#include <unistd.h>
#define DEMO_ISATTY(fd) isatty(fd)
#define DEMO_FILENO(f) fileno(f)
#endif

namespace demo {

namespace {

constexpr size_t kMismatchesShown = 5;
// A wide result lists this many columns and counts the rest: a 500-column
// query would otherwise fill a screen with its column list.
constexpr size_t kColumnsShown = 16;
constexpr size_t kQueryShown = 100; // the default query fits whole

} // namespace

// Works from the right, so an inserted comma never shifts a position still to be used: 1234567
// becomes 1234,567 and then 1,234,567.
std::string Thousands(uint64_t n) {
    std::string digits = std::to_string(n);
    for (size_t at = digits.size(); at > 3; at -= 3) {
        digits.insert(at - 3, ",");
    }
    return digits;
}

// The format must consume exactly one double; a result longer than 63 characters is cut short.
std::string Format(const char *format, double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

// Joins the items with commas, breaking lines at 78 columns and indenting the later ones to the
// label's width. An item too long for a line is still printed whole, on a line of its own.
std::string Wrap(const std::string &label, const std::vector<std::string> &items) {
    constexpr size_t kLine = 78;
    const std::string indent(label.size(), ' ');
    std::string out = label;
    size_t column = label.size();
    for (size_t i = 0; i < items.size(); ++i) {
        // The comma is joined on first so that it counts towards the width and cannot spill past
        // the limit.
        const std::string item = items[i] + (i + 1 < items.size() ? "," : "");
        // True once the line holds an item; the first on a line takes neither a space nor a break
        // before it.
        if (column > label.size()) {
            if (column + 1 + item.size() > kLine) {
                out += "\n" + indent;
                column = indent.size();
            } else {
                out += " ";
                ++column;
            }
        }
        out += item;
        column += item.size();
    }
    return out;
}

// Runs of blanks become one space and both ends are trimmed before the length is tested, so a
// query laid out over many lines may still fit. The cut comes at `most` bytes, with the note added
// beyond that, and the count in the note is that of the text as given, blanks included.
std::string OneLine(const std::string &text, size_t most) {
    std::string line;
    for (char c : text) {
        const bool blank = c == ' ' || c == '\t' || c == '\n' || c == '\r';
        if (!blank) {
            line += c;
        } else if (!line.empty() && line.back() != ' ') {
            line += ' ';
        }
    }
    while (!line.empty() && line.back() == ' ') {
        line.pop_back();
    }
    if (line.size() > most) {
        line = line.substr(0, most) + "... (" + Thousands(text.size()) + " characters)";
    }
    return line;
}

// A total of 0 hides the bar, which also keeps Update from dividing by zero.
ProgressBar::ProgressBar(const char *label, uint64_t total)
    : label_(label), total_(total), shown_(total > 0 && DEMO_ISATTY(DEMO_FILENO(stderr))) {}

void ProgressBar::Update(uint64_t done) {
    if (!shown_) {
        return;
    }
    const auto percent = static_cast<int>(done * 100 / total_);
    // Redraws only when the whole percentage changes, so calling this for every row costs little
    // output.
    if (percent == percent_) {
        return;
    }
    percent_ = percent;
    constexpr int kWidth = 40;
    // Rounds down: 37 percent gives 14 marks and 26 spaces. The carriage return then lets each
    // drawing overwrite the last.
    const int filled = percent * kWidth / 100;
    std::fprintf(stderr, "\r%s [%.*s%*s] %3d%% %s rows", label_, filled,
                 "########################################", kWidth - filled, "", percent,
                 Thousands(done).c_str());
    std::fflush(stderr);
}

void ProgressBar::Done() {
    // A percentage below 0 means nothing was drawn, so there is nothing to wipe. Clearing shown_
    // afterwards makes later calls to Update or Done do nothing.
    if (shown_ && percent_ >= 0) {
        std::fprintf(stderr, "\r%*s\r", 80, "");
        std::fflush(stderr);
    }
    shown_ = false;
}

void Checker::Mismatch(const std::string &what) {
    // The count goes on past the limit, since the summary needs the full number: five are printed,
    // the sixth prints the notice, and the rest are silent.
    if (++count_ <= kMismatchesShown) {
        std::fprintf(stderr, "mismatch: %s\n", what.c_str());
    } else if (count_ == kMismatchesShown + 1) {
        std::fprintf(stderr, "mismatch: (further mismatches counted, not shown)\n");
    }
}

namespace {

void PrintColumns(const std::vector<std::string> &columns) {
    std::vector<std::string> shown = columns;
    if (shown.size() > kColumnsShown) {
        shown.resize(kColumnsShown);
        // The remainder is taken from the full list, not the shortened copy: 500 columns show 16
        // names and "and 484 more".
        shown.push_back("and " + Thousands(columns.size() - kColumnsShown) + " more");
    }
    std::printf("%s\n", Wrap("  columns     ", shown).c_str());
}

void PrintPhases(const std::vector<Phase> &phases) {
    std::printf("\n  %-13s %11s %9s %11s %7s\n", "phase", "rows", "time", "rows/s", "MB/s");
    for (const Phase &p : phases) {
        // Without both rows and time a rate means nothing, or would divide by zero, so a dash is
        // printed instead. MB here is a million bytes.
        const bool timed = p.seconds > 0 && p.rows > 0;
        const std::string rate =
            timed ? Thousands(static_cast<uint64_t>(static_cast<double>(p.rows) / p.seconds))
                  : "-";
        const std::string speed =
            timed && p.bytes > 0 ? Format("%.1f", static_cast<double>(p.bytes) / p.seconds / 1e6)
                                 : "-";
        std::printf("  %-13s %11s %7.3f s %11s %7s  %s\n", p.name.c_str(),
                    Thousands(p.rows).c_str(), p.seconds, rate.c_str(), speed.c_str(),
                    p.note.c_str());
    }
}

// A first line after a label, the rest indented under it.
void PrintLines(const char *label, const std::vector<std::string> &lines) {
    for (size_t i = 0; i < lines.size(); ++i) {
        std::printf("  %-11s %s\n", i == 0 ? label : "", lines[i].c_str());
    }
}

} // namespace

void PrintSummary(const Summary &s) {
    std::printf("row cache host: %s\n", s.title.c_str());
    std::printf("  module      %s, 10 exports found by name\n", s.module.c_str());
    std::printf("  host lib    %s, %s\n", s.hostLibrary.c_str(),
                s.counted ? "loaded by the module, test controls found"
                          : "no test controls: memory not counted");
    std::printf("  database    %s\n", s.source.c_str());
    std::printf("  query       %s\n", OneLine(s.query, kQueryShown).c_str());
    PrintColumns(s.columns);
    std::printf("  rows        %s\n", Thousands(s.rows).c_str());
    std::printf("  row size    %s bytes\n", Thousands(s.rowSize).c_str());
    if (s.counted) {
        const HostsvcCounts &h = s.held;
        // An average, exact when all blocks are the same size: 8 blocks holding 524,288 bytes give
        // 65,536 each, and rows of 100 bytes then make 655 rows a chunk. The row size must not be
        // 0 when counts are present.
        const uint64_t chunkBytes = h.blocks == 0 ? 0 : h.blockBytes / h.blocks;
        std::printf("  chunks      %s of %s bytes, %s rows each\n", Thousands(h.blocks).c_str(),
                    Thousands(chunkBytes).c_str(), Thousands(chunkBytes / s.rowSize).c_str());
        std::printf("  bytes held  %s in chunks (%s mapped), %s in %s records\n",
                    Thousands(h.blockBytes).c_str(), Thousands(h.mappedBytes).c_str(),
                    Thousands(h.recordBytes).c_str(), Thousands(h.records).c_str());
    } else {
        std::printf("  chunks      not counted\n");
    }
    PrintPhases(s.phases);
    std::printf("\n");
    PrintLines("bad call", s.badCall);
    if (!s.sideBySide.empty()) {
        PrintLines("compared", s.sideBySide);
    }
    // These figures come from the second set of counts, `after`, not the `held` set used above,
    // and are likewise printed only when counting was possible.
    if (s.counted) {
        std::printf("  outstanding %s records, %s blocks, %s misuses after Terminate; "
                    "%s error report\n",
                    Thousands(s.after.records).c_str(), Thousands(s.after.blocks).c_str(),
                    Thousands(s.after.misuses).c_str(), Thousands(s.after.reports).c_str());
    }
    if (s.mismatches == 0) {
        std::printf("  result      every row matched: %s row reads checked\n",
                    Thousands(s.checked).c_str());
    } else {
        std::printf("  result      %s MISMATCHES (shown on standard error); %s row reads checked\n",
                    Thousands(s.mismatches).c_str(), Thousands(s.checked).c_str());
    }
}

} // namespace demo
