// record_load.h - one result loaded into records (record_format.h), a
// batch at a time: the load every host-side program makes.
//
// The steps, in one place: read the run's first batch and keep it (its
// values copied); lay out the record from the result's column types and
// that batch; then for each batch pack each row into the batch buffer as
// the stream reads it (a SQLite statement's columns where they are read:
// row_packer.h), each row's bytes counted against the memory budget before
// it is packed (its long values into the store of long values), and hand
// the batch over, its records claimed once.  The caller stores it
// (AppendRow, or InsertRow a record at a time) in its own cache, made with
// recordSize(): so a host mixes its own calls in, and a cursor that keeps
// only the rows in view Resets its cache between batches.  The first
// batch's rows are handed over first, so the result is read once.
//
// A batch is pulled, never pushed: Next packs what the caller asks for when
// it asks, blocking on the stream's descriptor or not.  A host that shows
// rows while they load pulls without blocking between screens; a driver
// pulls as its application fetches.
#ifndef HOSTSIDE_RECORD_LOAD_H
#define HOSTSIDE_RECORD_LOAD_H

#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "long_values.h"
#include "memory_budget.h"
#include "module_loader.h"
#include "record_format.h"
#include "result_source.h"
#include "row_packer.h"
#include "value.h"

namespace hostside {

// Where a load's rows come from: one run of a query, its rows pulled one at
// a time.  A source that runs in process (SQLite, a ResultSource) never
// gives Wait; a server's stream read without blocking gives Wait when no
// whole row has arrived.
class RowStream {
public:
    virtual ~RowStream() = default;

    // The columns' kinds and declared bounds, from the result's types alone.
    virtual std::vector<ColumnShape> Shapes() const = 0;
    // The descriptor to wait on after Wait (readable once more input has
    // come), or -1 for a stream that never gives Wait.
    virtual int WaitDescriptor() const {
        return -1;
    }
    // Takes what has arrived: called before the first row is asked for, and
    // after each wait on the descriptor.  A stream takes input only when no
    // whole row is left, as libpq moves its unread input on every take.
    virtual void Receive() {}
    // The next row into `row` (its bytes valid until the next call), or
    // Wait, or End after the last.  Throws DatabaseError when the query
    // fails on the way.
    virtual Arrival NextRow(std::vector<Value> &row) = 0;
    // The next rows packed by `packer` until it has packed `most` since it
    // was aimed (RowPacker::aimed), then Row; or Wait or End, as NextRow
    // gave them, before that: how the load reads every row after the first
    // batch.  A stream that reads its values one at a time packs them from
    // where it reads them; by default each row is read into `scratch` and
    // packed from there.  Throws what NextRow and Pack throw, the rows
    // packed before it staying packed.
    virtual Arrival PackRows(RowPacker &packer, uint32_t most, std::vector<Value> &scratch) {
        while (packer.aimed() < most) {
            const Arrival arrival = NextRow(scratch);
            if (arrival != Arrival::Row) {
                return arrival;
            }
            packer.Pack(scratch);
        }
        return Arrival::Row;
    }
};

// A ResultSource's current run as a stream: its rows never wait.
class SourceStream : public RowStream {
public:
    explicit SourceStream(ResultSource &source) : source_(source) {}
    std::vector<ColumnShape> Shapes() const override {
        return source_.Shapes();
    }
    Arrival NextRow(std::vector<Value> &row) override {
        return source_.Next(row) ? Arrival::Row : Arrival::End;
    }
    Arrival PackRows(RowPacker &packer, uint32_t most, std::vector<Value> &scratch) override {
        return source_.PackRows(packer, most, scratch) ? Arrival::Row : Arrival::End;
    }

private:
    ResultSource &source_;
};

// The largest batch of records a load hands over at once (one AppendRow),
// and the most bytes of values its first batch copies.
constexpr uint64_t kMaxBatchBytes = 16ULL << 20;

// Rows per batch: `wanted`, but at least 1 and no batch of records of
// `recordSize` bytes larger than kMaxBatchBytes.
uint32_t BatchRows(uint32_t wanted, uint64_t recordSize);

// The bytes a copy of a row's values holds besides the values themselves:
// its texts' and blobs' bytes.
uint64_t CopiedBytes(const std::vector<Value> &row);

// The first rows of a run, kept whole while the record layout is made from
// them: a stream's values are only valid until its next row, so their
// bytes are copied.  The load then packs these rows first, and the rest as
// they come, so the result is read once.  The copies are claimed from a
// budget, when given one, before they are made, and given back by Clear.
class FirstRows {
public:
    explicit FirstRows(MemoryBudget *budget = nullptr) : held_(budget) {}

    // Copies the row's values, their bytes included; throws CacheFull,
    // keeping nothing of the row, when the budget cannot hold the copy.
    void Add(const std::vector<Value> &row);
    size_t size() const {
        return rows_.size();
    }
    // Whether the sample is taken: `rows` rows, or kMaxBatchBytes of values
    // copied (a first batch of long values is not held whole twice).
    bool Full(uint32_t rows) const {
        return rows_.size() >= rows || copied_ >= kMaxBatchBytes;
    }
    const std::vector<Value> &operator[](size_t n) const {
        return rows_[n];
    }
    // The layout for `shapes` (the stream's) with these rows' text and blob
    // lengths as each column's sample.
    SlotLayout LayOut(std::vector<ColumnShape> shapes) const;
    void Clear();

private:
    std::vector<std::vector<Value>> rows_;
    std::deque<std::string> bytes_; // the values' bytes; a deque's elements never move
    uint64_t copied_ = 0;           // the bytes in bytes_
    HeldBytes held_;                // copied_, claimed
};

// How Next waits for rows that have not arrived.
enum class Pull {
    Block, // waits on the stream's descriptor until a row comes or the result ends
    NoWait // returns what has arrived; no rows and not ended: wait on the descriptor
};

// What one Next packed: `rows` records of recordSize() bytes, back to back,
// valid until the next call.
struct Batch {
    const unsigned char *records = nullptr;
    uint32_t rows = 0;
    bool ended = false; // the result has no rows after these
};

class RecordLoad {
public:
    // Reads the first batch of `stream` (of BatchRows(batchRows, ...) rows,
    // fewer when the values are long: FirstRows::Full), blocking on its
    // descriptor when it must, and lays out the record from its Shapes()
    // and that batch.  The long values go to a store on `exports`; each
    // row's bytes, and the first batch's copies of its values until the
    // batch is handed out, are claimed from `budget`.  A query failing, or a
    // copy the budget refuses, after some rows ends the result after them (a
    // later Next throws); either before any row throws DatabaseError or
    // CacheFull here.  `stream` must outlive this.
    RecordLoad(RowStream &stream, const RowCacheExports &exports, MemoryBudget budget,
               uint32_t batchRows);
    RecordLoad(const RecordLoad &) = delete;
    RecordLoad &operator=(const RecordLoad &) = delete;

    const SlotLayout &layout() const {
        return *layout_;
    }
    uint32_t recordSize() const {
        return layout_->recordSize();
    }
    // The most rows one Next packs: the batch buffer's size.
    uint32_t batchRows() const {
        return batchRows_;
    }
    // Rows handed out by Next since the load began (or since Restart).
    uint64_t handed() const {
        return packer_->packed();
    }
    bool ended() const {
        return ended_;
    }

    // Packs up to `most` rows (at most batchRows()) into the batch buffer,
    // the first batch's kept rows first.  Throws CacheFull, naming the rows
    // handed out, when the budget or the store of long values refuses a row,
    // and DatabaseError when the query fails; either only once the rows
    // packed before it have been handed out (a Batch of them first), so no
    // row read is lost.
    Batch Next(uint32_t most, Pull how);

    // The store the long values went to, for readers (stored_rows.h) and
    // for Terminate.
    LongValueStore &longs() {
        return longs_;
    }
    const LongValueStore &longs() const {
        return longs_;
    }
    const MemoryBudget &budget() const {
        return budget_;
    }
    // For what readers of the rows keep beside them (MemoryBudget::Keep),
    // and a host's own stores of long values.
    MemoryBudget &budget() {
        return budget_;
    }

    // The caller made its cache `cache` for these records: from now on the
    // rows claim the blocks of the chunks they reach, in the cache and in
    // the store of long values, at what each block takes from the budget's
    // limit (MemoryBudget::BlockBytes), where before they claimed their
    // bytes.  Called before the first Next, and only by a host whose cache
    // holds this load's rows alone, from its row 1.
    void CountChunks(const RowCache &cache);

    // The caller has Reset its cache: Resets the store of long values and
    // gives the budget's claims back.  The load goes on from the stream's
    // next row; the rows handed out before are no longer stored anywhere.
    void DropStored();
    // The caller has Reset its cache and restarted the stream's query from
    // its first row: DropStored, and load that run with the same layout
    // (no first batch is kept this time).
    void Restart();

private:
    void ReadFirst(uint32_t rows);
    void WaitForRows() const;
    Arrival Arrived(std::vector<Value> &row, Pull how);
    void Fill(uint32_t most, Pull how);
    void Defer(uint32_t packed);
    [[noreturn]] void RaisePending();

    RowStream &stream_;
    MemoryBudget budget_;
    LongValueStore longs_;
    std::unique_ptr<SlotLayout> layout_;
    std::unique_ptr<RowPacker> packer_; // into buffer_, with longs_ and budget_
    uint32_t batchRows_ = 0;
    std::vector<unsigned char> buffer_; // batchRows_ records
    FirstRows first_{&budget_};         // the first batch, until it is handed out
    size_t firstHanded_ = 0;            // of first_, the rows packed
    bool firstEnded_ = false;           // the result ended inside the first batch
    bool ended_ = false;                // no rows after those handed out
    std::exception_ptr pending_;        // the failure to raise once its batch is out
    std::vector<Value> values_;         // the stream's current row, read whole
};

} // namespace hostside

#endif // HOSTSIDE_RECORD_LOAD_H
