// csv_writer.cpp - CSV fields, the file's creation, writes and renames.
#include "csv_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "errors.h"
#include "number_text.h"
#include "printed_forms.h"

namespace browse {

namespace {

// The buffer is written out when it passes this: few write calls for a
// file of hundreds of megabytes, little memory held.
constexpr size_t kFlushBytes = 1 << 20;

bool NeedsQuotes(const char *bytes, size_t size) {
    if (size == 2 && bytes[0] == '\\' && bytes[1] == '.') {
        return true; // unquoted, PostgreSQL's end-of-data mark
    }
    for (size_t i = 0; i < size; ++i) {
        const char c = bytes[i];
        if (c == ',' || c == '"' || c == '\r' || c == '\n') {
            return true;
        }
    }
    return false;
}

void AppendQuoted(std::string &out, const char *bytes, size_t size) {
    if (size == 0) {
        out += "\"\"";
        return;
    }
    if (!NeedsQuotes(bytes, size)) {
        out.append(bytes, size);
        return;
    }
    out += '"';
    for (const char *quote; (quote = static_cast<const char *>(std::memchr(bytes, '"', size)));) {
        const auto through = static_cast<size_t>(quote - bytes) + 1;
        out.append(bytes, through);
        out += '"'; // doubled
        bytes += through;
        size -= through;
    }
    out.append(bytes, size);
    out += '"';
}

void AppendHex(std::string &out, const unsigned char *bytes, uint32_t size) {
    static const char kHex[] = "0123456789abcdef";
    const size_t at = out.size();
    out.resize(at + 2 + 2 * size_t{size});
    char *to = &out[at];
    *to++ = '\\';
    *to++ = 'x';
    for (uint32_t i = 0; i < size; ++i) {
        *to++ = kHex[bytes[i] >> 4];
        *to++ = kHex[bytes[i] & 0x0F];
    }
}

// A number as the screen shows it (cells.h), written in place where its
// database's text has a writer, else through Shown.  No number's text
// needs quotes; AppendQuoted checks all the same.
void AppendNumber(std::string &out, const hostside::Value &value, ShowKind kind) {
    char text[hostside::kNumberTextSize];
    size_t size = 0;
    if (value.storage == hostside::Storage::Integer && kind == ShowKind::PgBool) {
        out += hostside::PgBoolText(value.integer != 0);
        return;
    }
    if (value.storage == hostside::Storage::Integer) {
        size = hostside::WriteInteger(value.integer, text);
    } else if (kind == ShowKind::SqliteValue) {
        size = hostside::WriteSqliteReal(value.real, text);
    } else if (kind == ShowKind::PgFloat8) {
        size = hostside::WritePgFloat8(value.real, text);
    } else if (kind == ShowKind::PgFloat4) {
        size = hostside::WritePgFloat4(static_cast<float>(value.real), text);
    } else {
        const std::string shown = Shown(value, kind);
        AppendQuoted(out, shown.data(), shown.size());
        return;
    }
    AppendQuoted(out, text, size);
}

[[noreturn]] void Unreadable(uint32_t row, const char *what) {
    throw hostside::RunFailed("row " + std::to_string(row) + " " + what);
}

} // namespace

void AppendCsvField(std::string &out, const hostside::Value &value, ShowKind kind) {
    switch (value.storage) {
    case hostside::Storage::Null:
        return;
    case hostside::Storage::Text:
        AppendQuoted(out, reinterpret_cast<const char *>(value.bytes), value.size);
        return;
    case hostside::Storage::Blob:
        AppendHex(out, value.bytes, value.size);
        return;
    case hostside::Storage::Integer:
    case hostside::Storage::Real:
        break;
    }
    AppendNumber(out, value, kind);
}

std::string CsvQuoted(const char *bytes, size_t size) {
    std::string field;
    AppendQuoted(field, bytes, size);
    return field;
}

std::string CsvField(const hostside::Value &value, ShowKind kind) {
    std::string field;
    AppendCsvField(field, value, kind);
    return field;
}

CsvWriter::CsvWriter(ResultRows &rows, std::vector<std::string> names, const RowOrder &order,
                     uint32_t first, uint32_t count, Rendering rendering,
                     hostside::MemoryBudget *budget)
    : rows_(rows), names_(std::move(names)), order_(order), first_(first), count_(count),
      rendering_(std::move(rendering)), held_(budget) {}

// Claims what a long value of `length` bytes costs: its bytes in scratch_,
// and its field in the buffer, quoted with every byte a doubled quote at
// worst.  The claim grows to the longest value met and stays until the
// save ends, as the buffers keep their room.
void CsvWriter::HoldFor(uint32_t length) {
    const uint64_t need = uint64_t{length} * 3 + kFlushBytes;
    if (need > held_.bytes()) {
        held_.Hold(need, "the save's copy of a long value");
    }
}

CsvWriter::~CsvWriter() {
    // After a finished save writing_ still names a file, so Discard would unlink the result when
    // writing_ is path_. After a failure it finds nothing left to do.
    if (!done_) {
        Discard();
    }
}

CsvOpen CsvWriter::Open(const std::string &path, bool overwrite) {
    path_ = path;
    target_ = path;
    if (overwrite) {
        if (!OpenBeside()) {
            return CsvOpen::Failed;
        }
    } else {
        fd_ = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd_ < 0 && errno == EEXIST) {
            return CsvOpen::Exists; // not ours: never removed
        }
        writing_ = fd_ >= 0 ? path : std::string();
    }
    if (fd_ < 0) {
        const int error = errno;
        writing_.clear(); // nothing was made: nothing to remove
        Fail("cannot create", error);
        return CsvOpen::Failed;
    }
    buffer_.reserve(kFlushBytes + (kFlushBytes >> 2));
    for (size_t c = 0; c < names_.size(); ++c) {
        buffer_ += c == 0 ? "" : ",";
        AppendQuoted(buffer_, names_[c].data(), names_[c].size());
    }
    buffer_ += "\r\n";
    return CsvOpen::Opened;
}

// A new file beside the one replaced (same folder, so the rename stays on
// one file system).  A symbolic link is written through: the file it
// points at is replaced and the link kept.  The new file takes the old
// one's mode, and its owner and group where this process may give them
// (else the group alone, else its own), so that a private file stays
// private; a file that is not a regular one (a folder, a FIFO, a device)
// is never replaced.
bool CsvWriter::OpenBeside() {
    struct stat link {};
    if (lstat(path_.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        char *resolved = realpath(path_.c_str(), nullptr);
        if (resolved == nullptr) {
            Fail("cannot replace", errno); // a link to nothing, or a loop
            return false;
        }
        target_ = resolved;
        std::free(resolved);
    }
    struct stat old {};
    const bool exists = stat(target_.c_str(), &old) == 0;
    if (exists && !S_ISREG(old.st_mode)) {
        error_ = "cannot replace " + path_ + ": not a regular file; nothing was written";
        return false;
    }
    writing_ = target_ + ".XXXXXX";
    fd_ = mkstemp(&writing_[0]);
    if (fd_ < 0) {
        return true; // reported by Open
    }
    if (exists) {
        // The owner first: a change of owner may clear the set-id bits.
        const bool owned = fchown(fd_, old.st_uid, old.st_gid) == 0 ||
                           fchown(fd_, static_cast<uid_t>(-1), old.st_gid) == 0;
        (void)owned; // else the process's own, as a file it creates
        fchmod(fd_, old.st_mode & 07777);
    } else {
        const mode_t mask = umask(0);
        umask(mask);
        fchmod(fd_, 0666 & ~mask);
    }
    return true;
}

void CsvWriter::Row(uint32_t row) {
    const ResultRows::Row values = rows_.At(row);
    for (size_t c = 0; c < values.columns(); ++c) {
        if (c != 0) {
            buffer_ += ',';
        }
        AppendCsvField(buffer_, Whole(values, c), rendering_.Of(c));
    }
    buffer_ += "\r\n";
}

// A column's value whole, as the screen shows it: in place when it is in
// its slot, else read (a long value) or printed (a printed kind's binary
// form) into this writer's scratch, valid until the next call.  Nothing is
// kept past the field, so a save of every row holds no copy of the rows.
hostside::Value CsvWriter::Whole(const ResultRows::Row &row, size_t column) {
    const hostside::FieldView field = row.field(column);
    hostside::Value value = ResultRows::FieldValue(field, row.number());
    value.bytes = field.head;
    if (!field.inlineWhole()) {
        HoldFor(field.length);
        scratch_.resize(field.length);
        if (!rows_.ReadBytes(field, 0, field.length, scratch_.data())) {
            Unreadable(row.number(), "has a long value not in the store");
        }
        value.bytes = scratch_.data();
    }
    if (value.form == hostside::Form::None) {
        return value;
    }
    print_.clear();
    if (!hostside::PrintForm(value, print_)) {
        Unreadable(row.number(), "has a value not of its kind's binary form");
    }
    hostside::Value text;
    text.storage = hostside::Storage::Text;
    text.bytes = reinterpret_cast<const unsigned char *>(print_.data());
    text.size = static_cast<uint32_t>(print_.size());
    return text;
}

uint32_t CsvWriter::Step(uint32_t budget) {
    if (fd_ < 0 || done_ || failed()) {
        return written_;
    }
    // written_ is both the count and the place to resume: the next call starts at position first_
    // + written_. If Flush fails, the row just buffered is not counted.
    for (uint32_t i = 0; i < budget && written_ < count_; ++i, ++written_) {
        Row(order_.RowAt(first_ + written_));
        if (buffer_.size() >= kFlushBytes && !Flush()) {
            return written_;
        }
    }
    // With count_ 0 this holds on the first call, which leaves a file of the header alone.
    if (written_ == count_) {
        done_ = Finish();
    }
    return written_;
}

bool CsvWriter::Flush() {
    size_t at = 0;
    while (at < buffer_.size()) {
        // write may take fewer bytes than asked, so the loop goes on from where it stopped.
        const ssize_t wrote = write(fd_, buffer_.data() + at, buffer_.size() - at);
        if (wrote < 0 && errno == EINTR) {
            continue;
        }
        if (wrote < 0) {
            Fail("cannot write", errno);
            return false;
        }
        at += static_cast<size_t>(wrote);
    }
    buffer_.clear();
    return true;
}

// The last bytes, the close (whose error may be the first a write gave on
// some file systems), and the rename over the old file.
bool CsvWriter::Finish() {
    if (!Flush()) {
        return false;
    }
    const int closed = close(fd_);
    fd_ = -1;
    if (closed != 0) {
        Fail("cannot write", errno);
        return false;
    }
    if (writing_ != path_ && std::rename(writing_.c_str(), target_.c_str()) != 0) {
        Fail("cannot replace", errno);
        return false;
    }
    return true;
}

void CsvWriter::Cancel() {
    if (!done_ && !failed()) {
        Discard();
        error_ = "cancelled; the partial file was removed";
    }
}

void CsvWriter::Fail(const std::string &what, int error) {
    error_ = what + " " + path_ + ": " + std::strerror(error);
    // Read before Discard, which empties writing_. When creation failed it is already empty, and
    // the message speaks of no removed file.
    if (!writing_.empty()) {
        error_ += writing_ == path_ ? "; the partial file was removed"
                                    : "; nothing was replaced, the partial file was removed";
    }
    Discard();
}

// Closes and removes the file this save made, if any.
void CsvWriter::Discard() {
    if (fd_ >= 0) {
        close(fd_);
        fd_ = -1;
    }
    if (!writing_.empty()) {
        unlink(writing_.c_str());
        writing_.clear();
    }
}

} // namespace browse
