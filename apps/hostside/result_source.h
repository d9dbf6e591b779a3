// result_source.h - where the host's result set comes from.  A source runs
// one query as often as the host asks and hands its rows over one at a
// time; SQLite (sqlite_source.h) and a PostgreSQL server (pg_source.h) are
// sources of the same shape.
#ifndef HOSTSIDE_RESULT_SOURCE_H
#define HOSTSIDE_RESULT_SOURCE_H

#include <atomic>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "errors.h"
#include "record_format.h"
#include "value.h"

namespace hostside {

class RowPacker; // row_packer.h

// What a stream's next row is: come, not come yet (wait for more input),
// or none, the result having ended.  Every reader of rows that may wait
// (PgSource, a load's RowStream) answers with it.
enum class Arrival { Row, Wait, End };

// How the summary names a held result's client library and its calls.
struct HeldNames {
    std::string library;   // the client library, as in "<library>'s result"
    std::string wholeCall; // how the whole result was had, after "<library>, "
    std::string fieldCall; // what reads one field of it
};

// A whole result as the database's client library holds it, for a host that
// keeps that instead of a cache.
class HeldResult {
public:
    virtual ~HeldResult() = default;
    // The names the summary gives the result.
    virtual HeldNames names() const = 0;
    virtual uint64_t rows() const = 0;
    // Bytes the client library holds for the result.
    virtual uint64_t bytes() const = 0;
    // A field's raw bytes as the library hands them out; null for NULL.
    virtual const char *Field(uint32_t row, size_t column, uint32_t &length) const = 0;
    // A field read as the source reads it for the cache.
    virtual Value Read(uint32_t row, size_t column) = 0;
};

class ResultSource {
public:
    virtual ~ResultSource() = default;

    // The summary's first line and its database line.
    virtual std::string Title() const = 0;
    virtual std::string Describe() const = 0;

    virtual size_t columns() const = 0;
    virtual std::string ColumnName(size_t column) const = 0;
    // The column's type as the database names it (a declared type, a
    // server's type name); empty when it has none.
    virtual std::string ColumnType(size_t /*column*/) const {
        return std::string();
    }

    // Rows per fetch from a server; the host stores each fetched batch with
    // one AppendRow.  0 for a source that hands rows over one by one.
    virtual uint32_t FetchRows() const {
        return 0;
    }
    virtual void SetFetchRows(uint32_t /*rows*/) {}

    // From now on a run gives up soon after `*flag` turns true (it may be
    // set on another thread or in a signal handler): the step in progress
    // fails with DatabaseError, as every later one does.  A source that
    // runs its queries in process checks the flag as it works; a server's
    // query is cancelled by the server instead, so the default ignores it.
    virtual void StopWhen(const std::atomic<bool> * /*flag*/) {}

    // Starts the query again from its first row.
    virtual void Restart() = 0;
    // The columns' kinds and declared bounds, from the result's types
    // alone (no sample): what the record's slots are sized from, with the
    // first rows' lengths.  Every column text, unbounded, by default.
    virtual std::vector<ColumnShape> Shapes() const {
        return std::vector<ColumnShape>(columns());
    }
    // How the last run moved its rows, for the load's note; empty for a
    // source with nothing to say.
    virtual std::string Transfer() const {
        return std::string();
    }
    // Seconds of a bare run: the query stepped to its end and every column
    // read, nothing kept; negative for a source without one.
    virtual double BareRun() {
        return -1;
    }
    // Reads the next row into `row`; false after the last.  Text and blob
    // bytes stay valid until the next call.  Throws DatabaseError when the
    // query fails on the way.
    virtual bool Next(std::vector<Value> &row) = 0;
    // The next rows packed by `packer` until it has packed `most` since it
    // was aimed (RowPacker::aimed); false when the result ended before.  A
    // source that reads its values one at a time packs them from where it
    // reads them; by default Next reads each row into `scratch` and it is
    // packed from there.  Throws what Next and Pack throw, the rows packed
    // before it staying packed.
    virtual bool PackRows(RowPacker &packer, uint32_t most, std::vector<Value> &scratch);

    // Runs the whole query at once and keeps its result as the client
    // library gives it; null when the source has no such result to compare.
    virtual std::unique_ptr<HeldResult> HoldWhole() {
        return nullptr;
    }
};

} // namespace hostside

#endif // HOSTSIDE_RESULT_SOURCE_H
