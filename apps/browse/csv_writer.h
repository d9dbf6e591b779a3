// csv_writer.h - the loaded result, or some of its rows, saved as a CSV
// file a slice at a time, so that the event loop shows the progress.
//
// The file is RFC 4180: a header row of the column names, then one line a
// row, every line ended by CRLF; a field is quoted when it holds a comma, a
// double quote, a CR or an LF, or is exactly \. (which PostgreSQL's COPY
// FROM takes, unquoted on a line of its own, for the end of the data), and
// its quotes are doubled (spaces at either end are kept as they are,
// unquoted).  NULL is an empty field and an empty
// text a quoted one (""), as PostgreSQL's CSV tells them apart; texts are
// their bytes, unescaped; blobs are \x and lowercase hex (\x0a0b,
// PostgreSQL's bytea form, which its COPY ... CSV reads back); numbers are
// written as the screen shows them (the result's Rendering, cells.h), which
// is as their database prints them: t and f, 7.8 for a real, NaN, Infinity,
// SQLite's 100.0.
//
// An existing file is never replaced unless asked: without `overwrite` the
// file is created with O_EXCL and an existing one reported as Exists.  With
// `overwrite` the rows go to a new file beside it that is renamed over the
// old one when the last row is written, so a failure leaves the old file
// as it was.  The new file keeps the old one's mode (a 0600 file stays
// 0600) and its owner and group where the process may set them.  A
// symbolic link at the name is written through: the file it points at is
// replaced, the link stays; a link to nothing, and a name that is not a
// regular file, are refused.  A failed or cancelled save removes its partial file, and
// error() says so.
#ifndef BROWSE_CSV_WRITER_H
#define BROWSE_CSV_WRITER_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "cells.h"
#include "memory_budget.h"
#include "order.h"
#include "result_rows.h"

namespace browse {

enum class CsvOpen { Opened, Exists, Failed };

// One field as the file holds it, quoted when it must be: appended to
// `out`, or as a string of its own.
void AppendCsvField(std::string &out, const hostside::Value &value, ShowKind kind);
std::string CsvField(const hostside::Value &value, ShowKind kind);
std::string CsvQuoted(const char *bytes, size_t size);

class CsvWriter {
public:
    // The rows shown at positions first..first+count-1 of `order` (which
    // must stay unchanged until the save ends), with the result's column
    // names.  What a long value costs the save (its bytes read, its field
    // in the buffer) is claimed from `budget` when one is given: a value
    // that does not fit ends the save with CacheFull.
    CsvWriter(ResultRows &rows, std::vector<std::string> names, const RowOrder &order,
              uint32_t first, uint32_t count, Rendering rendering,
              hostside::MemoryBudget *budget = nullptr);
    // Removes an unfinished file.
    ~CsvWriter();
    CsvWriter(const CsvWriter &) = delete;
    CsvWriter &operator=(const CsvWriter &) = delete;

    // Creates the file and writes the header row into the buffer.  Exists
    // when the file is there and `overwrite` is false; Failed with error()
    // for any other refusal (a missing folder, no permission).
    CsvOpen Open(const std::string &path, bool overwrite);

    // Writes up to `budget` more rows; returns the rows written so far.
    // When the last one is written the file is closed (and renamed into
    // place); check done() and failed().
    uint32_t Step(uint32_t budget);
    // Stops the save and removes the partial file.
    void Cancel();

    uint32_t written() const {
        return written_;
    }
    uint32_t total() const {
        return count_;
    }
    bool done() const {
        return done_;
    }
    bool failed() const {
        return !error_.empty();
    }
    // What went wrong and what became of the file.
    const std::string &error() const {
        return error_;
    }

private:
    void Row(uint32_t row);
    hostside::Value Whole(const ResultRows::Row &row, size_t column);
    void HoldFor(uint32_t length);
    bool OpenBeside();
    bool Flush();
    bool Finish();
    void Fail(const std::string &what, int error);
    void Discard();

    ResultRows &rows_;
    std::vector<std::string> names_;
    const RowOrder &order_;
    uint32_t first_;
    uint32_t count_;
    Rendering rendering_;
    std::string path_;    // the file asked for
    std::string target_;  // the file replaced: path_, or the file its link points at
    std::string writing_; // the file written: path_, or the new file beside target_
    int fd_ = -1;
    std::string buffer_;                 // the file's next bytes
    std::vector<unsigned char> scratch_; // a long value, or a form's bytes, read whole
    std::string print_;                  // a printed kind's text
    hostside::HeldBytes held_;           // claimed for the longest value read so far
    uint32_t written_ = 0;
    bool done_ = false;
    std::string error_;
};

} // namespace browse

#endif // BROWSE_CSV_WRITER_H
