// rowcache_demo - a data-access host that caches a SQLite result set in the
// row cache module and serves it as a scrollable cursor.
//
// It loads the module by file name from its own folder, runs one query,
// packs every result row into a fixed-size record (row_format.h), stores the
// records with AppendRow in batches and InsertRow one by one, and then reads
// them back the way a cursor does: forward, backward, by jumps to row
// numbers, with a few rows updated in place.  Every row it reads is checked
// against the database's own answer.  It makes one deliberate bad call and
// shows the error record the host library filled, empties the cache and
// fills it again, releases it, and checks with the stand-in host library's
// counts that nothing is left outstanding.  The summary goes to standard
// output; mismatches and failures go to standard error.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#if defined(_WIN32)
#include <io.h>
// The Windows runtime spells both functions with a leading underscore; the macro pair keeps the
// platform branch out of ProgressBar.
#define DEMO_ISATTY(fd) _isatty(fd)
#define DEMO_FILENO(f) _fileno(f)
#else
#include <unistd.h>
#define DEMO_ISATTY(fd) isatty(fd)
#define DEMO_FILENO(f) fileno(f)
#endif

#include "module_loader.h"
#include "result_source.h"
#include "row_format.h"

namespace demo {
namespace {

constexpr int kExitOk = 0;
constexpr int kExitMismatch = 1; // a row, a count or a call did not match
constexpr int kExitSetup = 2;    // bad arguments, no module, no database, bad query

// The help text states this default and the next one in words, so a change here needs the same
// change in kHelp.
constexpr uint64_t kDefaultRows = 300000;
constexpr uint32_t kDefaultBatch = 1000;
// 64 MiB is 67,108,864, well inside 32 bits, so a row size that passes this limit can be narrowed
// to uint32_t without loss.
constexpr uint64_t kMaxRowBytes = 64ULL << 20;   // widest record this host caches
// Load divides this by the row size to cap a batch. A single row wider than the limit still
// travels as a batch of one.
constexpr uint64_t kMaxBatchBytes = 16ULL << 20; // largest AppendRow block it builds
constexpr uint32_t kJumps = 10000;
constexpr size_t kMismatchesShown = 5;

const char *const kHelp = R"(usage: rowcache_demo [options]

A data-access host for the row cache module.  It loads the module
(libQuenlithrmc10.so, Quenlithrmc10.dll on Windows) by file name from its own
folder and finds its ten exports by name; the module finds the host utility
library beside itself.  Then it:

  1. runs a query on SQLite: by default on an in-memory database with a
     generated table `items` (id, name, category, price, stock, code) of
     300,000 rows, or on your own database file, opened read-only;
  2. measures the result and packs each row into a fixed-size record;
  3. stores the records in one cache: AppendRow in batches, with runs of
     InsertRow one row at a time in between;
  4. serves them as a scrollable cursor: a forward scan checked value by
     value against a fresh run of the query, in-place updates (UpdateRow),
     a backward scan, jumps to row numbers (the first and last rows of every
     chunk and random ones), each row checked against the database's answer;
  5. makes one bad call, GetRow one row past the end, and shows the error
     record the host library filled, message text included;
  6. resets the cache, fills it again (the kept chunks must be reused) and
     scans it once more; terminates it;
  7. checks with the stand-in host library's counts that no record or block
     is left outstanding and that the bad call was the only report.

It prints a summary: rows, row size, chunks, bytes held, and the time and
throughput of each phase.  While loading it draws a progress bar on standard
error when that is a terminal.

Options:
  --db FILE       run the query on this SQLite database, opened read-only
                  (needs --query)
  --query SQL     the query to run, as given: one statement that returns
                  rows; without --db it runs on the generated table.  It must
                  give the same answer each time it runs (it runs four times).
  --rows N        rows in the generated table (default 300,000)
  --batch N       rows per AppendRow call (default 1,000); a run of N/8
                  InsertRow calls follows each batch
  --chunk BYTES   the chunk size hint passed to Init (default 0: the module's
                  smallest chunk)
  --module FILE   load this module file instead of the one beside the program
  -h, --help      show this text

Records.  A record holds the result's columns in order, each a field of one
byte of storage class (0 NULL, 1 INTEGER, 2 REAL, 3 TEXT, 4 BLOB) and W bytes
of value: INTEGER a 64-bit integer, REAL a double, TEXT and BLOB a 4-byte
length and the bytes, NULL nothing; the rest of the field is zero.  W is the
widest value the column holds in the result: 8 for numbers, 4 + the longest
text or blob, 0 for a column of NULLs.  Row size = sum of 1 + W, at most
64 MiB.

Exit status: 0 when every row and count matched, 1 when anything did not
match or a cache call failed, 2 for bad arguments, a module that cannot be
loaded, or a database or query that cannot be used.
)";

// ---------------------------------------------------------------------------
// Options

struct Options {
    std::string db;
    std::string query;
    std::string module;
    uint64_t rows = kDefaultRows;
    uint32_t batch = kDefaultBatch;
    uint32_t chunkHint = 0;
    // Tells an explicit --rows from the default, because --rows together with --db is refused even
    // when it repeats the default number.
    bool rowsGiven = false;
    bool help = false;
};

class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Accepts digits alone, so signs, blanks and separators are refused; strtoull by itself would take
// "-1" and wrap it to a huge number. Both ends of the range are allowed.
uint64_t ParseCount(const std::string &option, const std::string &text, uint64_t low,
                    uint64_t high) {
    const bool digits = !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
    // Nineteen digits reach at most 9,999,999,999,999,999,999, below the 64-bit limit of
    // 18,446,744,073,709,551,615, so the conversion cannot overflow.
    if (digits && text.size() <= 19) {
        const uint64_t value = std::strtoull(text.c_str(), nullptr, 10);
        if (value >= low && value <= high) {
            return value;
        }
    }
    throw UsageError(option + " wants a whole number from " + std::to_string(low) + " to " +
                     std::to_string(high) + ", not '" + text + "'");
}

// Reads the arguments left to right, so a repeated option takes its last value. --help merely sets
// a flag: a wrong argument after it still ends in UsageError. The rules that join two options are
// checked after the loop, which lets them come in either order.
Options ParseOptions(int argc, char **argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        std::string option = argv[i];
        std::string value;
        bool inlineValue = false;
        const size_t equals = option.find('=');
        // Splits at the first equals sign, so "--query=SELECT 1 WHERE 2=2" keeps the later one in
        // its value. A query given as a separate argument is consumed by takeValue and does not
        // pass through here.
        if (option.rfind("--", 0) == 0 && equals != std::string::npos) {
            value = option.substr(equals + 1);
            option.resize(equals);
            inlineValue = true;
        }
        // Gives the inline value if there was one, else consumes the next argument by advancing
        // the loop's own index. Call it once for an option, as a second call would swallow another
        // argument.
        auto takeValue = [&]() {
            if (inlineValue) {
                return value;
            }
            if (i + 1 >= argc) {
                throw UsageError(option + " needs a value");
            }
            return std::string(argv[++i]);
        };
        if (option == "-h" || option == "--help") {
            options.help = true;
        } else if (option == "--db") {
            options.db = takeValue();
        } else if (option == "--query") {
            options.query = takeValue();
        } else if (option == "--module") {
            options.module = takeValue();
        } else if (option == "--rows") {
            options.rows = ParseCount(option, takeValue(), 0, std::numeric_limits<uint32_t>::max());
            options.rowsGiven = true;
        } else if (option == "--batch") {
            options.batch = static_cast<uint32_t>(ParseCount(option, takeValue(), 1, 1000000));
        } else if (option == "--chunk") {
            options.chunkHint = static_cast<uint32_t>(
                ParseCount(option, takeValue(), 0, std::numeric_limits<uint32_t>::max()));
        } else {
            throw UsageError("unknown option '" + option + "'");
        }
    }
    if (!options.db.empty() && options.query.empty()) {
        throw UsageError("--db needs --query: the query to run on that database");
    }
    if (!options.db.empty() && options.rowsGiven) {
        throw UsageError("--rows sizes the generated table; it does not go with --db");
    }
    return options;
}

// ---------------------------------------------------------------------------
// Reporting

std::string Thousands(uint64_t n) {
    std::string digits = std::to_string(n);
    // Works from the right, so the positions still to be visited do not shift. For 1234567 it
    // inserts at 4 and then at 1, giving 1,234,567. The test for more than 3 keeps "123" free of a
    // leading comma and the unsigned index from wrapping.
    for (size_t at = digits.size(); at > 3; at -= 3) {
        digits.insert(at - 3, ",");
    }
    return digits;
}

// The format must consume exactly one double. Output longer than 63 characters is cut, not
// overrun.
std::string Format(const char *format, double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

// Runs from construction and has no stop: the time is whatever has passed when Seconds is called.
// The steady clock keeps a change of the system time out of the figures.
class Stopwatch {
public:
    double Seconds() const {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    }

private:
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

// Host::Record fills this by position, so the order of the fields matters there.
struct Phase {
    std::string name;
    uint64_t rows;
    uint64_t bytes; // bytes moved into or out of the cache; 0 for none
    double seconds;
    std::string note;
};

// A bar on standard error, only when that is a terminal: tests and pipes see
// nothing of it.
class ProgressBar {
public:
    // The label is kept as a pointer and must outlive the bar. A total of zero hides the bar,
    // which also keeps Update from dividing by zero.
    ProgressBar(const char *label, uint64_t total)
        : label_(label), total_(total), shown_(total > 0 && DEMO_ISATTY(DEMO_FILENO(stderr))) {}
    ~ProgressBar() {
        Done();
    }
    ProgressBar(const ProgressBar &) = delete;
    ProgressBar &operator=(const ProgressBar &) = delete;

    void Update(uint64_t done) {
        if (!shown_) {
            return;
        }
        // Redrawing on a change of percentage bounds the output however often Update is called.
        // percent_ starts at -1, so the first call draws even at 0 percent.
        const auto percent = static_cast<int>(done * 100 / total_);
        if (percent == percent_) {
            return;
        }
        percent_ = percent;
        constexpr int kWidth = 40;
        const int filled = percent * kWidth / 100;
        // The precision takes the first `filled` marks of the string and the padded empty string
        // supplies the blanks. At 50 percent that is 20 of each. The string must hold at least
        // kWidth marks.
        std::fprintf(stderr, "\r%s [%.*s%*s] %3d%% %s rows", label_, filled,
                     "########################################", kWidth - filled, "", percent,
                     Thousands(done).c_str());
        std::fflush(stderr);
    }
    // Blanks the line if something was drawn and then switches the bar off. A second call, such as
    // the destructor's after an explicit one, therefore prints nothing.
    void Done() {
        if (shown_ && percent_ >= 0) {
            std::fprintf(stderr, "\r%*s\r", 80, "");
            std::fflush(stderr);
        }
        shown_ = false;
    }

private:
    const char *label_;
    uint64_t total_;
    bool shown_;
    int percent_ = -1;
};

// Counts what did not match; shows the first few.
class Checker {
public:
    // The first five texts are printed, the sixth call prints the notice instead, and later ones
    // just count. The total decides the exit status, so it goes on rising after printing stops.
    void Mismatch(const std::string &what) {
        if (++count_ <= kMismatchesShown) {
            std::fprintf(stderr, "mismatch: %s\n", what.c_str());
        } else if (count_ == kMismatchesShown + 1) {
            std::fprintf(stderr, "mismatch: (further mismatches counted, not shown)\n");
        }
    }
    void Checked(uint64_t rows = 1) {
        checked_ += rows;
    }
    uint64_t mismatches() const {
        return count_;
    }
    uint64_t checked() const {
        return checked_;
    }

private:
    uint64_t count_ = 0;
    uint64_t checked_ = 0;
};

// ---------------------------------------------------------------------------
// The cache, through the loaded exports

// A cache call that failed where it should have succeeded, or an answer
// that changed so much that the run cannot go on.
class RunFailed : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The host library's message, read no further than the record's field.
std::string MessageOf(const ErrorRecord &record) {
    const auto *end =
        static_cast<const char *>(std::memchr(record.message, '\0', sizeof record.message));
    return std::string(record.message,
                       end != nullptr ? end : record.message + sizeof record.message);
}

// One cache and the host's error record for it.  The record is preset with a
// pattern, so a call that succeeds must leave it exactly so.
class Cache {
public:
    // Keeps a reference to the exports, which must outlive this object. If Init fails the
    // constructor throws, the destructor does not run, and no handle is terminated.
    Cache(const RowCacheExports &x, uint32_t rowSize, uint32_t chunkHint)
        : x_(x), rowSize_(rowSize) {
        ClearRecord();
        void *handle = nullptr;
        if (x_.init(&handle, &record_, rowSize, chunkHint) != 1) {
            throw RunFailed("Init failed: " + MessageOf(record_));
        }
        cache_ = static_cast<RowCache *>(handle);
    }
    // Does nothing after Terminate, which sets cache_ to null. The result is ignored because
    // throwing here, while another exception unwinds, would end the program.
    ~Cache() {
        if (cache_ != nullptr) {
            x_.terminate(cache_, &record_); // on the way out after a failure
        }
    }
    Cache(const Cache &) = delete;
    Cache &operator=(const Cache &) = delete;

    uint32_t rowSize() const {
        return rowSize_;
    }
    const ErrorRecord &record() const {
        return record_;
    }

    void Insert(const unsigned char *row) {
        Check(x_.insertRow(cache_, &record_, row, rowSize_), "InsertRow");
    }
    void Append(const unsigned char *rows, uint32_t count) {
        // The module takes a length in bytes. The 32-bit product fits because Load limits a block
        // to 16 MiB or, for wider rows, to one row of at most 64 MiB.
        Check(x_.appendRow(cache_, &record_, rows, count * rowSize_), "AppendRow");
    }
    // Row numbers start at 1. A failed call throws, so the caller receives an address only when
    // the module answered 1.
    const unsigned char *Get(uint32_t row) {
        void *address = nullptr;
        Check(x_.getRow(cache_, &record_, &address, row), "GetRow");
        return static_cast<const unsigned char *>(address);
    }
    void Update(uint32_t row, const unsigned char *source) {
        Check(x_.updateRow(cache_, &record_, row, source, rowSize_), "UpdateRow");
    }
    // This call and Reset pass no error record, so their answers are returned for the caller to
    // judge instead of going through Check.
    uint32_t LastRow() {
        return x_.lastRow(cache_);
    }
    int32_t Reset() {
        return x_.reset(cache_);
    }
    // The raw call, for the deliberate failure.
    int32_t TryGet(void **slot, uint32_t row) {
        return x_.getRow(cache_, &record_, slot, row);
    }
    void Terminate() {
        // The member is cleared before the call: if Check throws, the destructor finds null and
        // does not terminate the same cache twice.
        RowCache *cache = cache_;
        cache_ = nullptr;
        Check(x_.terminate(cache, &record_), "Terminate");
    }

    void ClearRecord() {
        std::memset(&record_, kPattern, sizeof record_);
    }
    // Both records are filled bytewise, padding included, so memcmp over the whole struct is
    // meaningful. A single changed byte counts as a write.
    bool RecordUntouched() const {
        ErrorRecord pattern;
        std::memset(&pattern, kPattern, sizeof pattern);
        return std::memcmp(&pattern, &record_, sizeof record_) == 0;
    }

private:
    // The value is not zero, so a callee that clears the record or part of it is noticed too.
    static constexpr int kPattern = 0x5A;

    // Turns an answer other than 1 into RunFailed, which ends the run with exit status 1. The text
    // comes from record_, so it has to be read before ClearRecord.
    void Check(int32_t result, const char *call) const {
        if (result != 1) {
            throw RunFailed(std::string(call) + " failed: " + MessageOf(record_));
        }
    }

    const RowCacheExports &x_;
    uint32_t rowSize_;
    RowCache *cache_ = nullptr;
    ErrorRecord record_;
};

// ---------------------------------------------------------------------------
// The host

// Edits a row as a user of the cursor might: numbers change, texts are
// reversed, blobs inverted, NULLs stay.  `owned` keeps the edited bytes.
std::vector<Value> Edited(const std::vector<Value> &row, std::vector<std::string> &owned) {
    std::vector<Value> edited = row;
    // The strings are all created before pointers into them are taken; growing the vector later
    // could move short strings and leave those pointers dangling. The returned row is valid until
    // `owned` is next changed.
    owned.assign(row.size(), std::string());
    for (size_t c = 0; c < row.size(); ++c) {
        Value &value = edited[c];
        switch (value.storage) {
        case Storage::Null:
            break;
        case Storage::Integer:
            // The addition is done unsigned, where overflow is defined: the largest 64-bit integer
            // becomes the smallest instead of causing undefined behaviour.
            value.integer = static_cast<int64_t>(static_cast<uint64_t>(value.integer) + 1);
            break;
        case Storage::Real:
            value.real = -value.real;
            break;
        case Storage::Text:
        case Storage::Blob:
            owned[c].assign(reinterpret_cast<const char *>(value.bytes), value.size);
            // Reversal keeps the length, so the edited value still fits the width measured for its
            // column. It works on bytes, not characters, so a text with multi-byte characters may
            // stop being valid UTF-8.
            std::reverse(owned[c].begin(), owned[c].end());
            if (value.storage == Storage::Blob) {
                for (char &byte : owned[c]) {
                    // Together with the reversal, the blob 01 02 becomes FD FE.
                    byte = static_cast<char>(~static_cast<unsigned char>(byte));
                }
            }
            value.bytes = reinterpret_cast<const unsigned char *>(owned[c].data());
            break;
        }
    }
    return edited;
}

// Deterministic row numbers for the jumps.
class Jumper {
public:
    // Gives a number from 1 to `rows`, which must not be zero because it is the divisor. With 10
    // rows, a remainder of 0 gives row 1 and a remainder of 9 gives row 10.
    uint32_t Next(uint32_t rows) {
        state_ += 0x9e3779b97f4a7c15ULL; // splitmix64
        uint64_t z = state_;
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        z ^= z >> 31;
        return static_cast<uint32_t>(z % rows) + 1;
    }

private:
    // The fixed start makes each new Jumper repeat the same sequence. For the same row count, the
    // first two random rows in Jumps are thus the two picked in Updates.
    uint64_t state_ = 4242;
};

// Breaks lines between items and indents the new ones to the label's width. An item is not split,
// so one that is too long by itself runs past the limit.
std::string Wrap(const std::string &label, const std::vector<std::string> &items) {
    constexpr size_t kLine = 78;
    const std::string indent(label.size(), ' ');
    std::string out = label;
    size_t column = label.size();
    for (size_t i = 0; i < items.size(); ++i) {
        const std::string item = items[i] + (i + 1 < items.size() ? "," : "");
        // True once an item stands on the current line, so the first one follows the label without
        // an extra blank or break.
        if (column > label.size()) {
            // The 1 is the blank between items. At column 70, an item of 7 characters with its
            // comma ends at 78 and stays, while one of 8 would reach 79 and moves down.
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

// Runs the query and the cache side by side and collects what the summary prints. Measure comes
// first, as it creates layout_, rows_ and the digests the later phases rely on. Load then fills
// the cache, and the scans judge it against expected_, which Updates alters and Run restores after
// the refill. Options and module are held by reference and must outlive the object. Wrong data is
// counted in checker_ and the run goes on, whereas a failed call throws.
class Host {
public:
    Host(const Options &options, const LoadedModule &module, std::string moduleShown)
        : options_(options), x_(module.exports()), controls_(module.controls()),
          moduleShown_(std::move(moduleShown)) {}

    int Run();

private:
    // Without the test controls this returns zeros, so comparisons between two snapshots hold
    // trivially and the derived chunk figures become 0.
    HostsvcCounts Counts() const {
        HostsvcCounts counts{};
        if (controls_.present()) {
            controls_.counts(&counts);
        }
        return counts;
    }
    // The watch is read here, so call this as the last step of a phase, after its checks.
    void Record(const char *name, uint64_t rows, uint64_t bytes, const Stopwatch &watch,
                std::string note = std::string()) {
        phases_.push_back(Phase{name, rows, bytes, watch.Seconds(), std::move(note)});
    }
    void CheckRecordUntouched(Cache &cache, const char *phase) {
        if (!cache.RecordUntouched()) {
            checker_.Mismatch(std::string("a successful call wrote the error record during ") +
                              phase);
            // Restoring the pattern keeps one stray write from being blamed on the following
            // phases as well.
            cache.ClearRecord();
        }
    }
    // Reads row n from the cache and checks it against the expected digest.
    void CheckRow(Cache &cache, uint32_t n, const char *phase) {
        const unsigned char *record = cache.Get(n);
        if (!layout_->Unpack(record, values_)) {
            checker_.Mismatch(std::string(phase) + ": row " + Thousands(n) +
                              " is not a record this host packed");
        } else if (Digest(values_) != expected_[n - 1]) {
            checker_.Mismatch(std::string(phase) + ": row " + Thousands(n) +
                              " differs from the database's answer");
        }
        checker_.Checked();
    }

    void Measure(Query &query);
    void Load(Cache &cache, Query &query, bool mixed, const char *phase);
    void ForwardScan(Cache &cache, Query &query);
    void Updates(Cache &cache);
    void BackwardScan(Cache &cache);
    void Jumps(Cache &cache, uint32_t rowsPerChunk);
    void BadCall(Cache &cache);
    void PrintSummary(const std::string &source, const Query &query, uint32_t rowSize,
                      const HostsvcCounts &held, const HostsvcCounts &after) const;

    const Options &options_;
    const RowCacheExports &x_;
    const HostControls &controls_;
    std::string moduleShown_;

    // Created in Measure, because the number of columns is known only from the prepared query.
    std::unique_ptr<RowLayout> layout_;
    std::vector<uint64_t> database_; // digest of each row as the database gave it
    std::vector<uint64_t> expected_; // digest of each row as the cache should hold it
    std::vector<Value> values_;
    std::vector<unsigned char> buffer_;
    uint32_t rows_ = 0;
    uint64_t appendCalls_ = 0;
    uint64_t appendedRows_ = 0;
    uint64_t insertedRows_ = 0;
    uint32_t updates_ = 0;
    std::vector<std::string> badCall_;
    std::vector<Phase> phases_;
    Checker checker_;
};

// Reads the complete result once before anything is cached, since a column's width is that of its
// widest value and the record size must be fixed before Init. Only a digest is kept of each row,
// so the result itself need not fit in memory.
void Host::Measure(Query &query) {
    Stopwatch watch;
    query.Restart();
    layout_ = std::make_unique<RowLayout>(query.columns());
    uint64_t rows = 0;
    while (query.Next(values_)) {
        // Row numbers are 32 bits wide, so row 4,294,967,296 ends the run before the count is
        // narrowed below.
        if (++rows > std::numeric_limits<uint32_t>::max()) {
            throw DatabaseError("the result has more rows than a cache counts (4,294,967,295)");
        }
        layout_->Measure(values_);
        database_.push_back(Digest(values_));
    }
    layout_->Finish();
    rows_ = static_cast<uint32_t>(rows);
    // Two copies are kept because Updates changes the expected digests, while the refill compares
    // with the database's originals.
    expected_ = database_;
    Record("measure", rows_, 0, watch, "query run 1: widths, digests");
}

// Stores every row of a fresh run of the query.  Mixed: batches by AppendRow
// with runs of InsertRow between them; else batches only.
void Host::Load(Cache &cache, Query &query, bool mixed, const char *phase) {
    Stopwatch watch;
    ProgressBar progress(phase, rows_);
    const uint32_t rowSize = cache.rowSize();
    // With rows of 20,000 bytes, 16,777,216 / 20,000 allows 838 rows, so a batch of 1,000 shrinks
    // to that. A row wider than 16 MiB would give 0, which the outer max lifts to 1.
    const auto batchRows = static_cast<uint32_t>(
        std::max<uint64_t>(1, std::min<uint64_t>(options_.batch, kMaxBatchBytes / rowSize)));
    // A batch of 1,000 is followed by 125 single inserts. For 300,000 rows that makes 266 full
    // rounds of 1,125 and a last batch of 750: 266,750 rows appended in 267 calls and 33,250
    // inserted. The minimum of 1 keeps inserts in the mix for batches under 8.
    const uint32_t insertRun = std::max<uint32_t>(1, batchRows / 8);
    buffer_.assign(static_cast<size_t>(batchRows) * rowSize, 0);
    std::vector<unsigned char> single(rowSize);

    uint64_t stored = 0;
    uint32_t inBatch = 0;
    uint32_t inRun = 0;
    bool appending = true;
    uint64_t calls = 0;
    uint64_t appended = 0;
    uint64_t inserted = 0;
    // Does nothing for an empty batch, which lets the final call after the loop be unconditional
    // even when the last row was inserted singly.
    auto flush = [&]() {
        if (inBatch > 0) {
            cache.Append(buffer_.data(), inBatch);
            ++calls;
            appended += inBatch;
            inBatch = 0;
        }
    };

    query.Restart();
    while (query.Next(values_)) {
        if (stored >= rows_) {
            ++stored; // counted, not stored: the mismatch below says so
            continue;
        }
        // A changed row is reported but still stored, so a later difference in the scans can be
        // traced to the query and not the cache.
        if (Digest(values_) != database_[stored]) {
            checker_.Mismatch(std::string(phase) + ": row " + Thousands(stored + 1) +
                              " of this run of the query differs from its first run");
        }
        unsigned char *slot =
            appending ? buffer_.data() + size_t{inBatch} * rowSize : single.data();
        // Zero means the row fitted; another result is the column number for the message. Going on
        // would store an incomplete record, so the run ends here.
        if (const size_t column = layout_->Pack(values_, slot); column != 0) {
            throw RunFailed("row " + Thousands(stored + 1) + " column " + std::to_string(column) +
                            " is wider than measured: the query answers differently each run");
        }
        ++stored;
        if (appending) {
            // The batch is flushed before switching to inserts; otherwise the inserted rows would
            // overtake the waiting ones and the row numbers would no longer match the query's
            // order. A refill has mixed false and stays with batches.
            if (++inBatch == batchRows) {
                flush();
                appending = !mixed;
            }
        } else {
            cache.Insert(slot);
            ++inserted;
            if (++inRun == insertRun) {
                inRun = 0;
                appending = true;
            }
        }
        // Offers progress once in 1,024 rows, which keeps the division in Update out of most
        // passes.
        if ((stored & 1023) == 0) {
            progress.Update(stored);
        }
    }
    // Stores the partly filled last batch, which the loop leaves in the buffer.
    flush();
    progress.Done();
    // Catches both directions: fewer rows, and surplus rows that were counted but not stored. The
    // row numbers would no longer correspond, so this ends the run instead of counting a mismatch.
    if (stored != rows_) {
        throw RunFailed(std::string(phase) + ": this run of the query gave " + Thousands(stored) +
                        " rows, the first gave " + Thousands(rows_) +
                        ": its answer changes from run to run");
    }
    if (cache.LastRow() != std::min<uint64_t>(stored, rows_)) {
        checker_.Mismatch(std::string(phase) + ": LastRow says " + Thousands(cache.LastRow()) +
                          " after storing " + Thousands(std::min<uint64_t>(stored, rows_)));
    }
    CheckRecordUntouched(cache, phase);
    appendCalls_ = calls;
    appendedRows_ = appended;
    insertedRows_ = inserted;
    std::string note = mixed ? "query run 2: " : "Reset, query run 4: ";
    note += Thousands(appended) + " appended in " + Thousands(calls) +
            (calls == 1 ? " call" : " calls");
    if (mixed) {
        note += ", " + Thousands(inserted) + " inserted";
    }
    Record(phase, stored, stored * rowSize, watch, note);
}

// Reads every row in order and compares it value by value with a fresh run
// of the query.
void Host::ForwardScan(Cache &cache, Query &query) {
    Stopwatch watch;
    std::vector<Value> cached;
    query.Restart();
    uint32_t n = 0;
    // The count is tested first, so the query is not stepped beyond the last cached row.
    while (n < rows_ && query.Next(values_)) {
        ++n;
        const unsigned char *record = cache.Get(n);
        checker_.Checked();
        if (!layout_->Unpack(record, cached)) {
            checker_.Mismatch("forward scan: row " + Thousands(n) +
                              " is not a record this host packed");
            // Skipping is harmless to the pairing, as both the row number and the query have
            // already moved on.
            continue;
        }
        for (size_t c = 0; c < cached.size(); ++c) {
            if (!SameValue(cached[c], values_[c])) {
                checker_.Mismatch("forward scan: row " + Thousands(n) + " column " +
                                  query.ColumnName(c) + ": the cache holds " + Describe(cached[c]) +
                                  ", the database gave " + Describe(values_[c]));
                // One report for a row is enough; otherwise a single shifted record could use up
                // all the messages shown.
                break;
            }
        }
    }
    if (n < rows_) {
        checker_.Mismatch("forward scan: the query ended after " + Thousands(n) + " rows");
    }
    CheckRecordUntouched(cache, "the forward scan");
    Record("forward scan", n, uint64_t{n} * cache.rowSize(), watch, "values vs query run 3");
}

// Overwrites a few rows in place and reads each back.
void Host::Updates(Cache &cache) {
    Stopwatch watch;
    std::vector<uint32_t> rows;
    if (rows_ > 0) {
        Jumper pick;
        // With 10 rows this starts from rows 1, 6 and 10 and adds two picks. The guard above keeps
        // Jumper from dividing by zero on an empty result.
        rows = {1, rows_ / 2 + 1, rows_, pick.Next(rows_), pick.Next(rows_)};
        std::sort(rows.begin(), rows.end());
        // unique removes neighbours alone, hence the sort before it. A one-row result yields row 1
        // five times, and a second edit of the same row would turn its texts back to the original.
        rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    }
    std::vector<unsigned char> packed(cache.rowSize());
    std::vector<std::string> owned;
    std::vector<Value> readBack;
    for (uint32_t n : rows) {
        if (!layout_->Unpack(cache.Get(n), values_)) {
            checker_.Mismatch("updates: row " + Thousands(n) + " is not a record this host packed");
            continue;
        }
        // Edited copies text and blob bytes into `owned`, so the new row does not depend on the
        // cached record that is about to be overwritten.
        const std::vector<Value> edited = Edited(values_, owned);
        if (layout_->Pack(edited, packed.data()) != 0) {
            checker_.Mismatch("updates: the edited row " + Thousands(n) + " does not fit");
            continue;
        }
        cache.Update(n, packed.data());
        const unsigned char *record = cache.Get(n);
        checker_.Checked();
        // The byte comparison covers the whole record, including unused parts of the fields.
        // Unpacking it again then shows that the bytes still decode to the edited values.
        if (std::memcmp(record, packed.data(), packed.size()) != 0 ||
            !layout_->Unpack(record, readBack) || Digest(readBack) != Digest(edited)) {
            checker_.Mismatch("updates: row " + Thousands(n) + " does not read back as written");
        }
        // From here the backward scan and the jumps expect the new values. database_ keeps the old
        // ones for the refill.
        expected_[n - 1] = Digest(edited);
        ++updates_;
    }
    CheckRecordUntouched(cache, "the updates");
    Record("updates", updates_, uint64_t{updates_} * cache.rowSize(), watch,
           "UpdateRow, read back");
}

// Reads every row from the last to the first; the updated rows must show
// their new values and no other row may have changed.
void Host::BackwardScan(Cache &cache) {
    Stopwatch watch;
    // The unsigned counter stops at 0 without wrapping, and an empty result skips the loop.
    for (uint32_t n = rows_; n >= 1; --n) {
        CheckRow(cache, n, "backward scan");
    }
    CheckRecordUntouched(cache, "the backward scan");
    Record("backward scan", rows_, uint64_t{rows_} * cache.rowSize(), watch,
           "digests vs query run 1");
}

// Jumps to the rows on both sides of every chunk boundary, then to random rows.
void Host::Jumps(Cache &cache, uint32_t rowsPerChunk) {
    Stopwatch watch;
    uint64_t jumps = 0;
    // Zero means the chunk size is unknown or a block is smaller than a row. The loop below would
    // then not advance, so the edges are left out and the random jumps remain.
    if (rowsPerChunk > 0) {
        // With 10 rows and 4 to a chunk this visits rows 4, 5, 8 and 9. The strict comparison
        // guarantees that row last + 1 exists, and the 64-bit counter cannot wrap for large
        // results.
        for (uint64_t last = rowsPerChunk; last < rows_; last += rowsPerChunk) {
            CheckRow(cache, static_cast<uint32_t>(last), "jumps");
            CheckRow(cache, static_cast<uint32_t>(last + 1), "jumps");
            jumps += 2;
        }
    }
    Jumper jumper;
    for (uint32_t i = 0; rows_ > 0 && i < kJumps; ++i) {
        CheckRow(cache, jumper.Next(rows_), "jumps");
        ++jumps;
    }
    CheckRecordUntouched(cache, "the jumps");
    Record("jumps", jumps, jumps * cache.rowSize(), watch, "chunk edges, random rows");
}

// GetRow one row past the end must fail with the module's code and tag,
// leave the address slot alone, and have the host library fill the record.
void Host::BadCall(Cache &cache) {
    const uint32_t past = rows_ + 1;
    // The address of a local serves as a recognizable value: if the slot still holds it
    // afterwards, the failed call did not store anything there.
    int marker = 0;
    void *slot = &marker;
    const int32_t result = cache.TryGet(&slot, past);
    const ErrorRecord &r = cache.record();
    char line[256];
    std::snprintf(line, sizeof line, "GetRow(row %s of %s) returned %d", Thousands(past).c_str(),
                  Thousands(rows_).c_str(), static_cast<int>(result));
    badCall_.emplace_back(line);
    // The precision limits the read to the field's size, so a location without a terminator does
    // not run into the next field.
    std::snprintf(line, sizeof line, "errorCode %d, location \"%.*s\", systemError %u",
                  static_cast<int>(r.errorCode), HOSTSVC_LOCATION_BYTES, r.location,
                  static_cast<unsigned>(r.systemError));
    badCall_.emplace_back(line);
    std::snprintf(line, sizeof line, "message \"%.*s\"", HOSTSVC_MESSAGE_BYTES, r.message);
    badCall_.emplace_back(line);
    // sizeof includes the terminator, so 10 bytes are compared and a longer location such as
    // "mgetrow,12" does not pass.
    if (result != 0 || r.errorCode != 60 ||
        std::memcmp(r.location, "mgetrow,1", sizeof "mgetrow,1") != 0 || r.messageNumber != 1000) {
        checker_.Mismatch("the bad call was not reported as error 60 at mgetrow,1");
    }
    if (r.message[0] == '\0' || std::memchr(r.message, '\0', sizeof r.message) == nullptr) {
        checker_.Mismatch("the host library left no readable message for the bad call");
    }
    if (slot != &marker) {
        checker_.Mismatch("the failed GetRow wrote the caller's address slot");
    }
    // The failed call was meant to write the record. The pattern is put back so that the check at
    // the end tests DeleteRow and Hint alone.
    cache.ClearRecord();

    // The two exports that do no work answer without a report.
    if (x_.deleteRow() != 0 || x_.hint() != 1) {
        checker_.Mismatch("DeleteRow must answer 0 and Hint 1");
    }
    CheckRecordUntouched(cache, "DeleteRow and Hint");
}

// Query runs 1 to 4 are the measurement, the load, the forward scan and the refill. Mismatches let
// the run continue to the summary, while an exception leaves without printing one.
int Host::Run() {
    std::string source;
    // Declared before `query`, so it is destroyed after it; the connection can close only once the
    // statement is finalized.
    std::unique_ptr<Database> db;
    if (options_.db.empty()) {
        Stopwatch watch;
        db = std::make_unique<Database>(Database::Generated(options_.rows));
        source = "in memory, table items of " + Thousands(options_.rows) + " generated rows";
        Record("generate", options_.rows, 0, watch, "SQLite fills the table");
    } else {
        db = std::make_unique<Database>(Database::OpenReadOnly(options_.db));
        source = options_.db + ", read-only";
    }
    Query query(*db, options_.query.empty() ? kDefaultQuery : options_.query);

    Measure(query);
    // Checked while the size is still in its wide type, before it is narrowed for the module.
    if (layout_->recordSize() > kMaxRowBytes) {
        throw DatabaseError("the result's rows pack into " + Thousands(layout_->recordSize()) +
                            " bytes, more than this host caches in one row (" +
                            Thousands(kMaxRowBytes) + ")");
    }
    const auto rowSize = static_cast<uint32_t>(layout_->recordSize());

    if (controls_.present()) {
        // Clearing the totals here lets the end of the run expect exactly one error report, that
        // of the bad call.
        controls_.clearTotals();
    }
    const HostsvcCounts before = Counts();
    HostsvcCounts held{};
    {
        // The inner scope ends the cache's life before the final counts are taken.
        Cache cache(x_, rowSize, options_.chunkHint);
        Load(cache, query, true, "load");
        held = Counts();
        // The average block size stands for the chunk size. Blocks of 65,536 bytes with 100-byte
        // rows would give 655 rows to a chunk. Without counts both figures are 0, and Jumps skips
        // the chunk edges.
        const uint64_t chunkBytes = held.blocks == 0 ? 0 : held.blockBytes / held.blocks;
        const auto rowsPerChunk = static_cast<uint32_t>(chunkBytes / rowSize);

        ForwardScan(cache, query);
        Updates(cache);
        BackwardScan(cache);
        Jumps(cache, rowsPerChunk);
        BadCall(cache);

        Stopwatch watch;
        if (cache.Reset() != 1 || cache.LastRow() != 0) {
            checker_.Mismatch("Reset must answer 1 and leave LastRow at 0");
        }
        // Taken after Reset and before the first append, so a request for a block or record during
        // the refill shows up as a difference.
        const HostsvcCounts beforeRefill = Counts();
        Load(cache, query, false, "refill");
        // Load has just added its phase as the last entry, timed from its own start. This replaces
        // the time so that it includes the Reset.
        phases_.back().seconds = watch.Seconds();
        const HostsvcCounts afterRefill = Counts();
        if (afterRefill.blockRequests != beforeRefill.blockRequests ||
            afterRefill.recordRequests != beforeRefill.recordRequests) {
            checker_.Mismatch("the refill obtained new memory instead of reusing the chunks");
        }
        phases_.back().note += controls_.present() ? ", no new memory" : ", memory not counted";

        Stopwatch rescan;
        expected_ = database_; // the refill brought back the database's values
        for (uint32_t n = 1; n <= rows_; ++n) {
            CheckRow(cache, n, "rescan");
        }
        CheckRecordUntouched(cache, "the rescan");
        Record("rescan", rows_, uint64_t{rows_} * rowSize, rescan, "digests vs query run 1");

        Stopwatch end;
        // Called explicitly so that a failure is thrown and the time recorded; the destructor
        // would ignore the result.
        cache.Terminate();
        Record("terminate", 0, 0, end, "all chunks given back");
    }
    const HostsvcCounts after = Counts();
    if (controls_.present()) {
        // Compared with the counts from before Init rather than with zero, so whatever the library
        // already held is not charged to this cache.
        if (after.records != before.records || after.blocks != before.blocks ||
            after.misuses != 0) {
            checker_.Mismatch("memory is still outstanding after Terminate: " +
                              Thousands(after.records) + " records, " + Thousands(after.blocks) +
                              " blocks, " + Thousands(after.misuses) + " misuses");
        }
        if (after.reports != 1) {
            checker_.Mismatch("the host library filled " + Thousands(after.reports) +
                              " error records; only the bad call should have");
        }
    }
    PrintSummary(source, query, rowSize, held, after);
    return checker_.mismatches() == 0 ? kExitOk : kExitMismatch;
}

void Host::PrintSummary(const std::string &source, const Query &query, uint32_t rowSize,
                        const HostsvcCounts &held, const HostsvcCounts &after) const {
    std::vector<std::string> columns;
    for (size_t c = 0; c < layout_->columns(); ++c) {
        columns.push_back(query.ColumnName(c) + " (" + layout_->Describe(c) + ")");
    }
    std::printf("row cache host: a SQLite result set served as a scrollable cursor\n");
    std::printf("  module      %s, 10 exports found by name\n", moduleShown_.c_str());
    std::printf("  host lib    %s, %s\n", kHostLibraryFile,
                controls_.present() ? "loaded by the module, test controls found"
                                    : "no test controls: memory not counted");
    std::printf("  database    %s\n", source.c_str());
    std::printf("  query       %s\n",
                options_.query.empty() ? kDefaultQuery : options_.query.c_str());
    std::printf("%s\n", Wrap("  columns     ", columns).c_str());
    std::printf("  rows        %s\n", Thousands(rows_).c_str());
    std::printf("  row size    %s bytes\n", Thousands(rowSize).c_str());
    if (controls_.present()) {
        const uint64_t chunkBytes = held.blocks == 0 ? 0 : held.blockBytes / held.blocks;
        std::printf("  chunks      %s of %s bytes, %s rows each\n", Thousands(held.blocks).c_str(),
                    Thousands(chunkBytes).c_str(), Thousands(chunkBytes / rowSize).c_str());
        std::printf("  bytes held  %s in chunks (%s mapped), %s in %s records\n",
                    Thousands(held.blockBytes).c_str(), Thousands(held.mappedBytes).c_str(),
                    Thousands(held.recordBytes).c_str(), Thousands(held.records).c_str());
    } else {
        std::printf("  chunks      not counted\n");
    }

    std::printf("\n  %-13s %11s %9s %11s %7s\n", "phase", "rows", "time", "rows/s", "MB/s");
    for (const Phase &p : phases_) {
        // Guards the division: a phase without rows, such as terminate, or one too short for the
        // clock shows a dash instead of a rate.
        const bool timed = p.seconds > 0 && p.rows > 0;
        // The temporary strings live until the printf call ends, so their c_str pointers are valid
        // throughout. Here MB means 1,000,000 bytes.
        std::printf(
            "  %-13s %11s %7.3f s %11s %7s  %s\n", p.name.c_str(), Thousands(p.rows).c_str(),
            p.seconds,
            timed
                ? Thousands(static_cast<uint64_t>(static_cast<double>(p.rows) / p.seconds)).c_str()
                : "-",
            timed && p.bytes > 0
                ? Format("%.1f", static_cast<double>(p.bytes) / p.seconds / 1e6).c_str()
                : "-",
            p.note.c_str());
    }
    std::printf("\n  bad call    %s\n", badCall_.empty() ? "" : badCall_[0].c_str());
    for (size_t i = 1; i < badCall_.size(); ++i) {
        std::printf("              %s\n", badCall_[i].c_str());
    }
    if (controls_.present()) {
        std::printf("  outstanding %s records, %s blocks, %s misuses after Terminate; "
                    "%s error report\n",
                    Thousands(after.records).c_str(), Thousands(after.blocks).c_str(),
                    Thousands(after.misuses).c_str(), Thousands(after.reports).c_str());
    }
    if (checker_.mismatches() == 0) {
        std::printf("  result      every row matched: %s row reads checked\n",
                    Thousands(checker_.checked()).c_str());
    } else {
        std::printf("  result      %s MISMATCHES (shown on standard error); %s row reads checked\n",
                    Thousands(checker_.mismatches()).c_str(),
                    Thousands(checker_.checked()).c_str());
    }
}

// Maps failures to exit statuses. Bad arguments, a module that does not load and database errors
// give 2, even when a later run of the query fails; other exceptions give 1.
int Main(int argc, char **argv) {
    Options options;
    try {
        options = ParseOptions(argc, argv);
    } catch (const UsageError &e) {
        std::fprintf(stderr, "rowcache_demo: %s (see --help)\n", e.what());
        return kExitSetup;
    }
    if (options.help) {
        std::fputs(kHelp, stdout);
        return kExitOk;
    }
    try {
        std::string path = options.module;
        std::string shown = options.module;
        if (path.empty()) {
            const std::string folder = ProgramFolder();
            if (folder.empty()) {
                throw LoadError("cannot tell which folder this program runs from; "
                                "name the module with --module FILE");
            }
            // The two parts are joined as they are, so ProgramFolder has to return the folder with
            // its trailing separator.
            path = folder + kModuleFile;
            shown = std::string(kModuleFile) + " from the program's folder";
        }
        // Created before the host, which refers to its exports and controls, and therefore
        // destroyed after it.
        const LoadedModule module(path);
        Host host(options, module, shown);
        return host.Run();
    } catch (const LoadError &e) {
        std::fprintf(stderr, "rowcache_demo: %s\n", e.what());
        return kExitSetup;
    } catch (const DatabaseError &e) {
        std::fprintf(stderr, "rowcache_demo: %s\n", e.what());
        return kExitSetup;
    } catch (const RunFailed &e) {
        std::fprintf(stderr, "rowcache_demo: %s\n", e.what());
        // The specific types are caught before std::exception, their common base, which would
        // otherwise take them all and lose the distinction between 1 and 2.
        return kExitMismatch;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "rowcache_demo: %s\n", e.what());
        return kExitMismatch;
    }
}

} // namespace
} // namespace demo

int main(int argc, char **argv) {
    return demo::Main(argc, argv);
}
