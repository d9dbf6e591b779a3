// summary.cpp - the progress bar, the mismatches and the summary.
#include "summary.h"

#include <cstdio>

#if !defined(_WIN32)
#include <unistd.h>
#endif

#include "terminal_text.h"
#include "win32.h"

namespace demo {

namespace {

constexpr size_t kMismatchesShown = 5;
// A wide result lists this many columns and counts the rest: a 500-column
// query would otherwise fill a screen with its column list.
constexpr size_t kColumnsShown = 16;
constexpr size_t kQueryShown = 100; // the default query fits whole

// Standard error is a terminal that shows the bar's carriage returns: a
// console on Windows.  (_isatty is no test there: it also says yes for the
// NUL device.)
bool ErrorIsTerminal() {
#if defined(_WIN32)
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
#else
    return isatty(STDERR_FILENO) != 0;
#endif
}

// printf to standard output, rendered for a terminal (the names, the query
// and the database line come from the user and the database), written out
// at once: a pipe or a file gets each line as it is printed, not all at
// exit.  Flushing each call is the one way that works on both systems, as
// the Windows C runtime has no line buffering (it takes _IOLBF for full
// buffering).
// A failed write of the report has no one left to tell: it is not checked.
template <typename... Args> void Print(const char *format, Args... args) {
    const std::string text = TerminalLines(Printf(format, args...));
    (void)std::fwrite(text.data(), 1, text.size(), stdout);
    (void)std::fflush(stdout);
}

} // namespace

ProgressBar::ProgressBar(const char *label, uint64_t total)
    : label_(label), total_(total), shown_(total > 0 && ErrorIsTerminal()) {}

void ProgressBar::Update(uint64_t done) {
    if (!shown_) {
        return;
    }
    const auto percent = static_cast<int>(done * 100 / total_);
    if (percent == percent_) {
        return;
    }
    percent_ = percent;
    constexpr int kWidth = 40;
    const int filled = percent * kWidth / 100;
    // The bar is a courtesy: a failed write of it is not checked.
    (void)std::fprintf(stderr, "\r%s [%.*s%*s] %3d%% %s rows", label_, filled,
                       "########################################", kWidth - filled, "", percent,
                       Thousands(done).c_str());
    (void)std::fflush(stderr);
}

void ProgressBar::Done() {
    if (shown_ && percent_ >= 0) {
        (void)std::fprintf(stderr, "\r%*s\r", 80, "");
        (void)std::fflush(stderr);
    }
    shown_ = false;
}

void Checker::Mismatch(const std::string &what) {
    if (++count_ <= kMismatchesShown) {
        PrintLine(stderr, "mismatch: " + what);
    } else if (count_ == kMismatchesShown + 1) {
        PrintLine(stderr, "mismatch: (further mismatches counted, not shown)");
    }
}

namespace {

// The names rendered before they are wrapped, so that the lines' lengths
// are those shown.
void PrintColumns(const std::vector<std::string> &columns) {
    std::vector<std::string> shown;
    for (size_t c = 0; c < columns.size() && c < kColumnsShown; ++c) {
        shown.push_back(TerminalText(columns[c]));
    }
    if (columns.size() > kColumnsShown) {
        shown.push_back("and " + Thousands(columns.size() - kColumnsShown) + " more");
    }
    Print("%s\n", Wrap("  columns     ", shown).c_str());
}

void PrintPhases(const std::vector<Phase> &phases) {
    Print("\n  %-13s %11s %9s %11s %7s\n", "phase", "rows", "time", "rows/s", "MB/s");
    for (const Phase &p : phases) {
        const bool timed = p.seconds > 0 && p.rows > 0;
        const std::string rate =
            timed ? Thousands(static_cast<uint64_t>(static_cast<double>(p.rows) / p.seconds)) : "-";
        const std::string speed =
            timed && p.bytes > 0 ? Format("%.1f", static_cast<double>(p.bytes) / p.seconds / 1e6)
                                 : "-";
        Print("  %-13s %11s %7.3f s %11s %7s  %s\n", p.name.c_str(), Thousands(p.rows).c_str(),
              p.seconds, rate.c_str(), speed.c_str(), p.note.c_str());
    }
}

// A first line after a label, the rest indented under it.
void PrintLines(const char *label, const std::vector<std::string> &lines) {
    for (size_t i = 0; i < lines.size(); ++i) {
        Print("  %-11s %s\n", i == 0 ? label : "", lines[i].c_str());
    }
}

} // namespace

void PrintSummary(const Summary &s) {
    Print("row cache host: %s\n", s.title.c_str());
    Print("  module      %s, 10 exports found by name\n", s.module.c_str());
    Print("  host lib    %s, %s\n", s.hostLibrary.c_str(),
          s.counted ? "loaded by the module, test controls found"
                    : "no test controls: memory not counted");
    Print("  database    %s\n", s.source.c_str());
    Print("  query       %s\n", OneLine(s.query, kQueryShown).c_str());
    PrintColumns(s.columns);
    Print("  rows        %s\n", Thousands(s.rows).c_str());
    Print("  row size    %s bytes\n", Thousands(s.rowSize).c_str());
    const ChunkShape &c = s.held.shape;
    Print("  chunks      %s of %s bytes, %s each\n", Thousands(c.chunks).c_str(),
          Thousands(c.chunkBytes).c_str(), Count(c.rowsPerChunk, "row", "rows").c_str());
    if (s.held.longValues != 0) {
        const ChunkShape &l = s.held.longShape;
        Print("  long values %s out of line in %s of %s bytes, %s each\n",
              Thousands(s.held.longValues).c_str(), Count(l.chunks, "chunk", "chunks").c_str(),
              Thousands(l.chunkBytes).c_str(), Count(l.rowsPerChunk, "row", "rows").c_str());
    }
    // Both caches' chunks, then the part of each when there are long
    // values; pages mapped are the host library's own affair: only its
    // counters know, and they count every block of both.
    const ChunkShape &l = s.held.longShape;
    const uint64_t rowBytes = c.chunks * c.chunkBytes;
    const uint64_t longBytes = l.chunks * l.chunkBytes;
    std::string parts;
    if (longBytes != 0) {
        parts = "rows " + Thousands(rowBytes) + ", long values " + Thousands(longBytes);
    }
    if (s.counted) {
        parts += (parts.empty() ? "" : "; ") + Thousands(s.held.counts.mappedBytes) + " mapped";
    }
    const std::string detail = parts.empty() ? std::string() : " (" + parts + ")";
    Print("  bytes held  %s in chunks%s, %s in %s\n", Thousands(rowBytes + longBytes).c_str(),
          detail.c_str(), Thousands(c.recordBytes + l.recordBytes).c_str(),
          Count(c.records + l.records, "record", "records").c_str());
    PrintPhases(s.phases);
    Print("\n");
    PrintLines("bad call", s.badCall);
    if (!s.sideBySide.empty()) {
        PrintLines("compared", s.sideBySide);
    }
    if (s.counted) {
        Print("  outstanding %s records, %s blocks, %s misuses after Terminate; %s\n",
              Thousands(s.after.records).c_str(), Thousands(s.after.blocks).c_str(),
              Thousands(s.after.misuses).c_str(),
              Count(s.after.reports, "error report", "error reports").c_str());
    } else {
        Print("  outstanding not available: the host library has no test controls\n");
    }
    if (s.mismatches == 0) {
        Print("  result      every row matched: %s row reads checked\n",
              Thousands(s.checked).c_str());
    } else {
        Print("  result      %s MISMATCHES (shown on standard error); %s row reads checked\n",
              Thousands(s.mismatches).c_str(), Thousands(s.checked).c_str());
    }
}

} // namespace demo
