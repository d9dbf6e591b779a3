// The load, pulled a batch at a time from a scripted stream: the first
// batch handed out first, batches as asked, waits with and without
// blocking, failures of the query and refusals of the budget and the store
// raised only once the rows packed before them are out, and a restarted
// run.  The rows go into a real cache and are read back through
// StoredRows.  The module and the stand-in are linked, so refusals are the
// stand-in's.
#include "record_load.h"

#include <gtest/gtest.h>
#if !defined(_WIN32)
#include <fcntl.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "cache.h"
#include "errors.h"
#include "linked_module.h"
#include "standin_control.h"
#include "stored_rows.h"

namespace hostside {
namespace {

constexpr uint32_t kNoMemory = 12;
constexpr uint64_t kPlenty = 1ULL << 30;

const RowCacheExports &Exports() {
    return LinkedExports();
}

// Row n's text: short for most rows, long (out of line) for every 5th.
std::string TextOf(int64_t n) {
    return n % 5 == 0 ? std::string(3000 + n, static_cast<char>('a' + n % 26))
                      : "row " + std::to_string(n);
}

// A stream of rows (id, text) numbered from 1, with a script of what comes
// where: a Wait before each row numbered in `waits`, a DatabaseError in
// place of row `failAt` (0: none).  The descriptor is a pipe: Arrive()
// writes a byte to it, and a Receive that takes a byte lets the waiting
// row come.
class ScriptedStream : public RowStream {
public:
    ScriptedStream(int64_t rows, std::deque<int64_t> waits = {}, int64_t failAt = 0)
        : rows_(rows), waits_(std::move(waits)), failAt_(failAt) {
#if !defined(_WIN32)
        EXPECT_EQ(pipe(pipe_), 0);
        EXPECT_EQ(fcntl(pipe_[0], F_SETFL, O_NONBLOCK), 0);
#endif
    }
    ~ScriptedStream() override {
#if !defined(_WIN32)
        close(pipe_[0]);
        close(pipe_[1]);
#endif
    }
    std::vector<ColumnShape> Shapes() const override {
        std::vector<ColumnShape> shapes(2);
        shapes[0].kind = ColumnKind::Integer;
        return shapes;
    }
    int WaitDescriptor() const override {
        return pipe_[0];
    }
#if !defined(_WIN32)
    void Receive() override {
        char byte = 0;
        if (read(pipe_[0], &byte, 1) == 1) {
            ++receives;
            waiting_ = false;
        }
    }
    void Arrive() {
        EXPECT_EQ(write(pipe_[1], "x", 1), 1);
    }
#endif
    Arrival NextRow(std::vector<Value> &row) override {
        if (next_ > rows_) {
            return Arrival::End;
        }
        if (!waits_.empty() && waits_.front() == next_ && !waiting_) {
            waits_.pop_front();
            waiting_ = true;
        }
        if (waiting_) {
            return Arrival::Wait;
        }
        if (next_ == failAt_) {
            throw DatabaseError("the query failed at row " + std::to_string(next_));
        }
        text_ = TextOf(next_);
        row.assign(2, Value());
        row[0].storage = Storage::Integer;
        row[0].integer = next_++;
        row[1].storage = Storage::Text;
        row[1].bytes = reinterpret_cast<const unsigned char *>(text_.data());
        row[1].size = static_cast<uint32_t>(text_.size());
        return Arrival::Row;
    }
    // Starts the run again from row 1.
    void Rewind() {
        next_ = 1;
    }

    int receives = 0;

private:
    int64_t rows_;
    std::deque<int64_t> waits_;
    int64_t failAt_;
    int64_t next_ = 1;
    bool waiting_ = false;
    std::string text_;
    int pipe_[2] = {-1, -1};
};

// The same rows packed as a SQLite statement packs them: each value handed
// to RowPacker::PackFrom as it is asked for, with no row passed in.
class DirectStream : public ScriptedStream {
public:
    using ScriptedStream::ScriptedStream;
    Arrival PackRows(RowPacker &packer, uint32_t most, std::vector<Value> & /*scratch*/) override {
        while (packer.aimed() < most) {
            const Arrival arrival = NextRow(row_);
            if (arrival != Arrival::Row) {
                return arrival;
            }
            packer.PackFrom([this](size_t c) { return row_[c]; });
        }
        return Arrival::Row;
    }

private:
    std::vector<Value> row_;
};

// A load and the cache its batches are appended to.
struct Loaded {
    Loaded(RowStream &stream, uint32_t batchRows, uint64_t budget = kPlenty, uint64_t unit = 1)
        : load(stream, Exports(), MemoryBudget(budget, "the test's budget", unit), batchRows),
          cache(Exports(), load.recordSize(), 0),
          rows(*cache.handle(), load.layout(), load.longs()) {}

    // Appends the batch; returns its row count.
    uint32_t Store(const Batch &batch) {
        if (batch.rows > 0) {
            cache.Append(batch.records, batch.rows);
        }
        return batch.rows;
    }
    // Pulls until the end, appending each batch.
    void StoreAll(uint32_t most, Pull how) {
        for (;;) {
            const Batch batch = load.Next(most, how);
            Store(batch);
            if (batch.ended) {
                return;
            }
        }
    }
    // Every stored row read back against the stream's rows.
    void ExpectRows(uint32_t count) {
        ASSERT_EQ(rows.count(), count);
        for (uint32_t n = 1; n <= count; ++n) {
            EXPECT_EQ(rows.Get(n, 0).integer, n);
            const Value text = rows.Get(n, 1);
            EXPECT_EQ(std::string(reinterpret_cast<const char *>(text.bytes), text.size), TextOf(n))
                << "row " << n;
        }
    }

    RecordLoad load;
    Cache cache;
    StoredRows rows;
};

TEST(RecordLoad, BatchesComeAsAskedTheFirstBatchFirst) {
    const struct {
        const char *name;
        int64_t rows;
        uint32_t batchRows;
        uint32_t most;
    } cases[] = {
        {"no rows", 0, 10, 10},
        {"fewer rows than the first batch", 7, 10, 10},
        {"batches of the first batch's size", 95, 10, 10},
        {"batches smaller than the first", 95, 10, 3},
        {"batches asked larger than the buffer", 95, 10, 1000},
        {"one row a batch", 12, 1, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedStream stream(c.rows);
        Loaded loaded(stream, c.batchRows);
        EXPECT_EQ(loaded.load.batchRows(), c.batchRows);
        uint64_t pulled = 0;
        for (;;) {
            const Batch batch = loaded.load.Next(c.most, Pull::Block);
            EXPECT_LE(batch.rows, std::min(c.most, c.batchRows));
            pulled += loaded.Store(batch);
            if (batch.ended) {
                break;
            }
            EXPECT_GT(batch.rows, 0U) << "a blocking pull gave nothing before the end";
        }
        EXPECT_EQ(pulled, static_cast<uint64_t>(c.rows));
        EXPECT_EQ(loaded.load.handed(), pulled);
        loaded.ExpectRows(static_cast<uint32_t>(c.rows));
    }
}

// The first batch's NULLs count in its sample: one long value among them
// goes out of line rather than size every slot, and the same value in a
// batch of its own row alone keeps its slot.
TEST(FirstRows, ALoneLongValueAmongNullsDoesNotSizeTheSlots) {
    const std::string note(500, 'n');
    for (const size_t rows : {size_t{1000}, size_t{1}}) {
        FirstRows first;
        for (size_t n = 1; n <= rows; ++n) {
            std::vector<Value> row(2);
            row[0].storage = Storage::Integer;
            row[0].integer = static_cast<int64_t>(n);
            if (n == 1) {
                row[1].storage = Storage::Text;
                row[1].bytes = reinterpret_cast<const unsigned char *>(note.data());
                row[1].size = static_cast<uint32_t>(note.size());
            }
            first.Add(row);
        }
        std::vector<ColumnShape> shapes(2);
        shapes[0].kind = ColumnKind::Integer;
        const SlotLayout layout = first.LayOut(shapes);
        EXPECT_EQ(layout.inlineBytes(1), rows == 1 ? note.size() : SlotLayout::kMinInline)
            << rows << " rows";
    }
}

TEST(RecordLoad, HeadsOfLongValuesAreReadWithoutTheRest) {
    ScriptedStream stream(10);
    Loaded loaded(stream, 10);
    loaded.StoreAll(10, Pull::Block);
    std::vector<unsigned char> scratch;
    bool cut = false;
    const Value head = loaded.rows.At(5).Head(1, 4, scratch, cut);
    EXPECT_TRUE(cut);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(head.bytes), head.size), "ffff");
    const FieldView field = loaded.rows.Field(5, 1);
    ASSERT_FALSE(field.inlineWhole());
    unsigned char tail[3];
    ASSERT_TRUE(loaded.rows.ReadBytes(field, field.length - 3, 3, tail));
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(tail), 3), "fff");
    EXPECT_FALSE(loaded.rows.ReadBytes(field, field.length - 2, 3, tail));
}

// One char(n) column's values, a NULL where `nulls` says, in one run.
class PaddedStream : public RowStream {
public:
    PaddedStream(std::vector<std::string> values, std::vector<bool> nulls)
        : values_(std::move(values)), nulls_(std::move(nulls)) {}
    std::vector<ColumnShape> Shapes() const override {
        std::vector<ColumnShape> shapes(1);
        shapes[0].boundBytes = uint64_t{4} * 84;
        shapes[0].padded = true;
        return shapes;
    }
    Arrival NextRow(std::vector<Value> &row) override {
        if (next_ == values_.size()) {
            return Arrival::End;
        }
        row.assign(1, Value());
        if (!nulls_[next_]) {
            row[0].storage = Storage::Text;
            row[0].bytes = reinterpret_cast<const unsigned char *>(values_[next_].data());
            row[0].size = static_cast<uint32_t>(values_[next_].size());
        }
        ++next_;
        return Arrival::Row;
    }

private:
    std::vector<std::string> values_;
    std::vector<bool> nulls_;
    size_t next_ = 0;
};

// char(n) values kept without their blanks read back as they came through
// every reader of stored rows: whole, in slices, by their heads, unpacked.
TEST(RecordLoad, PaddedTextsReadBackAsSentThroughStoredRows) {
    std::vector<std::string> values(100, std::string(84, ' ')); // most as pgbench's filler
    std::vector<bool> nulls(values.size(), false);
    values[1] = "\xc3\xa9" + std::string(83, ' ');
    values[2] = "a b  c" + std::string(78, ' ');
    values[3] = std::string(84, 'x');
    nulls[4] = true;
    values[5] = "";
    PaddedStream stream(values, nulls);
    Loaded loaded(stream, 1000);
    loaded.StoreAll(1000, Pull::Block);
    ASSERT_EQ(loaded.rows.count(), values.size());
    EXPECT_EQ(loaded.load.recordSize(), 1 + kLengthBytes + SlotLayout::kMinInline);
    EXPECT_EQ(loaded.rows.Field(1, 0).blanks, 84U);
    std::vector<unsigned char> scratch;
    std::vector<Value> unpacked;
    for (uint32_t n = 1; n <= values.size(); ++n) {
        const std::string &want = values[n - 1];
        const auto text = [](const Value &value) {
            return std::string(reinterpret_cast<const char *>(value.bytes), value.size);
        };
        const Value whole = loaded.rows.Get(n, 0);
        ASSERT_EQ(whole.storage, nulls[n - 1] ? Storage::Null : Storage::Text) << "row " << n;
        if (nulls[n - 1]) {
            continue;
        }
        EXPECT_EQ(text(whole), want) << "row " << n;
        uint32_t total = 0;
        const Value slice = loaded.rows.At(n).Slice(0, 80, 10, scratch, total);
        EXPECT_EQ(total, want.size()) << "row " << n;
        EXPECT_EQ(text(slice), want.substr(std::min<size_t>(80, want.size()))) << "row " << n;
        bool cut = false;
        const Value head = loaded.rows.At(n).Head(0, 3, scratch, cut);
        EXPECT_EQ(text(head), want.substr(0, cut ? 3 : want.size())) << "row " << n;
        ASSERT_TRUE(loaded.rows.Unpack(loaded.rows.Record(n), unpacked)) << "row " << n;
        EXPECT_EQ(text(unpacked[0]), want) << "row " << n;
    }
}

// Streams wait on descriptors on POSIX builds only.
#if !defined(_WIN32)
TEST(RecordLoad, NotWaitingGivesWhatHasArrivedAndBlockingWaits) {
    ScriptedStream stream(20, {12, 14});
    Loaded loaded(stream, 10); // rows 1..10 read, blocking, when made
    Batch batch = loaded.load.Next(10, Pull::NoWait);
    EXPECT_EQ(loaded.Store(batch), 10U); // the first batch
    batch = loaded.load.Next(10, Pull::NoWait);
    EXPECT_EQ(loaded.Store(batch), 1U); // row 11, then row 12 has not come
    EXPECT_FALSE(batch.ended);
    batch = loaded.load.Next(10, Pull::NoWait);
    EXPECT_EQ(loaded.Store(batch), 0U);
    EXPECT_FALSE(batch.ended) << "no rows and not ended: wait on the descriptor";
    stream.Arrive();
    batch = loaded.load.Next(10, Pull::Block); // rows 12 and 13, then row 14 has not come
    EXPECT_EQ(loaded.Store(batch), 2U);
    EXPECT_FALSE(batch.ended);
    stream.Arrive();
    loaded.StoreAll(10, Pull::Block);
    EXPECT_EQ(stream.receives, 2);
    loaded.ExpectRows(20);

    // A blocking pull that finds no row waits on the descriptor and takes
    // what came: here the first byte is taken before row 11 waits.
    ScriptedStream later(12, {11});
    Loaded waited(later, 10);
    EXPECT_EQ(waited.Store(waited.load.Next(10, Pull::NoWait)), 10U);
    later.Arrive();
    later.Arrive();
    batch = waited.load.Next(10, Pull::Block);
    EXPECT_EQ(waited.Store(batch), 2U);
    EXPECT_TRUE(batch.ended);
    waited.ExpectRows(12);
}
#endif

TEST(RecordLoad, AQueryFailingEndsTheResultAfterItsRows) {
    const struct {
        const char *name;
        int64_t failAt;
        uint64_t before;
    } cases[] = {
        {"inside the first batch", 4, 3},
        {"inside a later batch", 16, 15},
        {"at a batch's edge", 21, 20},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedStream stream(40, {}, c.failAt);
        Loaded loaded(stream, 10);
        uint64_t stored = 0;
        try {
            for (;;) {
                stored += loaded.Store(loaded.load.Next(10, Pull::Block));
            }
        } catch (const DatabaseError &e) {
            EXPECT_NE(std::string(e.what()).find("failed at row"), std::string::npos);
        }
        EXPECT_EQ(stored, c.before);
        EXPECT_TRUE(loaded.load.ended());
        loaded.ExpectRows(static_cast<uint32_t>(c.before));
    }
    ScriptedStream failsFirst(40, {}, 1);
    EXPECT_THROW(RecordLoad(failsFirst, Exports(), MemoryBudget(kPlenty, "b"), 10), DatabaseError);
}

// The bytes of rows 1..n's texts: what the first batch copies of them.
uint64_t CopiesOf(int64_t n) {
    uint64_t bytes = 0;
    for (int64_t row = 1; row <= n; ++row) {
        bytes += TextOf(row).size();
    }
    return bytes;
}

// A refusal of the budget or of the store is raised after the rows packed
// before it; the refused row is never handed out.  The first batch's copies
// of its values count in the budget while they are held.
TEST(RecordLoad, RefusalsComeAfterTheRowsBeforeThemAndNameThem) {
    {
        SCOPED_TRACE("the budget, before any row is read");
        ScriptedStream stream(40);
        try {
            RecordLoad load(stream, Exports(), MemoryBudget(0, "the test's budget"), 10);
            ADD_FAILURE() << "the budget did not refuse row 1's copy";
        } catch (const CacheFull &e) {
            EXPECT_NE(std::string(e.what()).find("0 rows stored"), std::string::npos) << e.what();
        }
    }
    {
        SCOPED_TRACE("the budget, part-way");
        ScriptedStream probe(40);
        Loaded sized(probe, 10);
        const uint64_t perShortRow = sized.load.layout().recordSize();
        ScriptedStream stream(40);
        // rows 1..3 are short, row 4 does not fit beside the copies of 1..10
        Loaded loaded(stream, 10, CopiesOf(10) + 3 * perShortRow);
        EXPECT_EQ(loaded.Store(loaded.load.Next(10, Pull::Block)), 3U);
        try {
            loaded.load.Next(10, Pull::Block);
            ADD_FAILURE() << "the budget did not refuse";
        } catch (const CacheFull &e) {
            EXPECT_NE(std::string(e.what()).find("3 rows stored"), std::string::npos) << e.what();
        }
        loaded.ExpectRows(3);
    }
    {
        SCOPED_TRACE("a copy, part-way through the first batch");
        // Rows 1..4 are copied and row 5's long text is not: the first batch
        // is rows 1..4, handed out before the refusal.
        ScriptedStream probe(4);
        Loaded sized(probe, 10);
        const uint64_t rows = uint64_t{4} * sized.load.layout().recordSize();
        ASSERT_LT(rows, TextOf(5).size());
        ScriptedStream stream(40);
        Loaded loaded(stream, 10, CopiesOf(4) + rows);
        EXPECT_EQ(loaded.load.recordSize(), sized.load.recordSize());
        EXPECT_EQ(loaded.Store(loaded.load.Next(10, Pull::Block)), 4U);
        EXPECT_EQ(loaded.load.budget().kept(), 0U) << "the copies were not given back";
        try {
            loaded.load.Next(10, Pull::Block);
            ADD_FAILURE() << "the budget did not refuse row 5's copy";
        } catch (const CacheFull &e) {
            EXPECT_NE(std::string(e.what()).find("copied values"), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find("4 rows stored"), std::string::npos) << e.what();
        }
        EXPECT_TRUE(loaded.load.ended());
        loaded.ExpectRows(4);
    }
    {
        SCOPED_TRACE("the store of long values");
        ScriptedStream stream(40);
        Loaded loaded(stream, 10);
        hostsvc_refuse(HOSTSVC_BLOCK, 1, kNoMemory); // the store's first chunk, for row 5
        uint64_t stored = 0;
        try {
            for (;;) {
                stored += loaded.Store(loaded.load.Next(10, Pull::Block));
            }
        } catch (const CacheFull &e) {
            EXPECT_NE(std::string(e.what()).find("4 rows stored"), std::string::npos) << e.what();
        }
        hostsvc_refuse_none();
        EXPECT_EQ(stored, 4U);
        loaded.ExpectRows(4);
    }
}

// The bytes rows 1..n take once stored, as the layout counts each row.
uint64_t StoredOf(const SlotLayout &layout, int64_t n) {
    uint64_t bytes = 0;
    for (int64_t row = 1; row <= n; ++row) {
        const std::string text = TextOf(row);
        std::vector<Value> values(2);
        values[0].storage = Storage::Integer;
        values[1].storage = Storage::Text;
        values[1].bytes = reinterpret_cast<const unsigned char *>(text.data());
        values[1].size = static_cast<uint32_t>(text.size());
        bytes += layout.StoredBytes(values);
    }
    return bytes;
}

// A batch's records are claimed together, yet exactly the rows that fit are
// handed out, with the same claims as one row at a time: at a budget of
// rows 1..k's bytes (plus `extra`, short of the next row), row k + 1 is
// refused whether its record or its long value's rest is what does not
// fit, wherever it falls in its batch, and the budget holds rows 1..k's
// bytes.  Rows 5, 10, 15, ... hold long values.  Past row 20 the first
// batch's copies, given back once it is out, no longer bind.
TEST(RecordLoad, ExactlyTheRowsThatFitAreHandedOut) {
    ScriptedStream probe(40);
    Loaded sized(probe, 10);
    const SlotLayout &layout = sized.load.layout();
    const uint64_t record = layout.recordSize();
    const struct {
        const char *name;
        int64_t fit;
        uint64_t extra;
    } cases[] = {
        {"a short row refused mid-batch", 22, 0},
        {"a long row's record refused", 24, 0},
        {"a long row's rest refused, its record fitting", 24, record},
        {"a short row after a long one", 25, 0},
        {"the first row of a batch", 30, record - 1},
        {"every row fits", 40, 0},
    };
    for (const bool direct : {false, true}) {
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(c.name) + (direct ? ", packed from the values" : ", rows"));
            ScriptedStream rows(40);
            DirectStream values(40);
            ScriptedStream &stream = direct ? values : rows;
            Loaded loaded(stream, 10, StoredOf(layout, c.fit) + c.extra);
            ASSERT_EQ(loaded.load.recordSize(), record);
            std::string refusal;
            try {
                loaded.StoreAll(10, Pull::Block);
            } catch (const CacheFull &e) {
                refusal = e.what();
            }
            EXPECT_EQ(loaded.load.handed(), static_cast<uint64_t>(c.fit));
            EXPECT_EQ(loaded.load.budget().claimed(), StoredOf(layout, c.fit));
            if (c.fit < 40) {
                EXPECT_NE(refusal.find(std::to_string(c.fit) + " rows stored"), std::string::npos)
                    << refusal;
            } else {
                EXPECT_EQ(refusal, "");
            }
            loaded.ExpectRows(static_cast<uint32_t>(c.fit));
        }
    }
}

// A first batch that its rows' bytes alone fit, and that does not fit with
// the copies of its values held beside them, is refused: the budget holds
// both at once, and the copies only until the batch is handed out.
TEST(RecordLoad, TheFirstBatchsCopiesCountUntilItIsHandedOut) {
    ScriptedStream probe(10);
    Loaded sized(probe, 10);
    sized.StoreAll(10, Pull::Block);
    const uint64_t stored = sized.load.budget().claimed();
    // Rows 5 and 10 hold the long texts, nearly all of the copies' bytes:
    // at a budget of `stored` row 5's text does not fit beside them.
    const struct {
        const char *name;
        uint64_t budget;
        uint64_t handed;
    } cases[] = {
        {"the rows' bytes alone", stored, 4},
        {"one byte short of the rows and the copies", stored + CopiesOf(10) - 1, 9},
        {"the rows and the copies", stored + CopiesOf(10), 10},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedStream stream(10);
        Loaded loaded(stream, 10, c.budget);
        EXPECT_EQ(loaded.load.budget().kept(), CopiesOf(10));
        bool refused = false;
        try {
            loaded.StoreAll(10, Pull::Block);
        } catch (const CacheFull &) {
            refused = true;
        }
        EXPECT_EQ(refused, c.handed < 10);
        EXPECT_EQ(loaded.load.handed(), c.handed);
        EXPECT_EQ(loaded.load.budget().kept(), 0U) << "the copies were not given back";
        loaded.ExpectRows(static_cast<uint32_t>(c.handed));
    }
}

// The chunks of a chain, head first.
uint64_t ChunksOf(const RowCache *cache) {
    uint64_t chunks = 0;
    for (const RowChunk *chunk = cache != nullptr ? cache->head : nullptr; chunk != nullptr;
         chunk = chunk->next) {
        ++chunks;
    }
    return chunks;
}

// With the chunks counted, the rows claim the blocks the module holds for
// both caches, each rounded to the budget's unit, and a row that needs a
// chunk past the budget is the one refused, where by their bytes alone
// thousands more seemed to fit.
TEST(RecordLoad, CountedChunksAreClaimedAsTheModuleAsksThem) {
    constexpr uint64_t kUnit = 65536;
    ScriptedStream stream(20000);
    Loaded loaded(stream, 10, kPlenty, kUnit);
    loaded.load.CountChunks(*loaded.cache.handle());
    const RowCache &cache = *loaded.cache.handle();
    const uint64_t block = loaded.load.budget().BlockBytes(cache.chunkBytes);
    ASSERT_EQ(block, 2 * kUnit) << "a chunk just past 64 KiB takes two granules";
    const uint64_t twoChunks = 2 * uint64_t{cache.rowsPerChunk};
    while (loaded.rows.count() < twoChunks) {
        loaded.Store(
            loaded.load.Next(static_cast<uint32_t>(twoChunks - loaded.rows.count()), Pull::Block));
    }
    const MemoryBudget &budget = loaded.load.budget();
    const uint64_t longBlocks = ChunksOf(loaded.load.longs().handle()) * LongValueStore::kChunkHint;
    EXPECT_EQ(budget.claimed() - budget.kept(), ChunksOf(&cache) * block + longBlocks);
    EXPECT_EQ(ChunksOf(&cache), 2U);

    // A budget of just those blocks: the row after them starts a chunk.
    const uint64_t fits = budget.claimed();
    ScriptedStream again(20000);
    Loaded tight(again, 10, fits, kUnit);
    tight.load.CountChunks(*tight.cache.handle());
    try {
        tight.StoreAll(10, Pull::Block);
        ADD_FAILURE() << "the third chunk's block was not refused";
    } catch (const CacheFull &full) {
        EXPECT_NE(std::string(full.what()).find("the next 1 row needs 131,072 bytes more"),
                  std::string::npos)
            << full.what();
    }
    EXPECT_EQ(tight.load.handed(), twoChunks);
    tight.ExpectRows(static_cast<uint32_t>(twoChunks));
}

// A load stored, its cache Reset and its run restarted: the claims are
// given back, and the same rows claim the same again.
void RestartsWithTheClaimsGivenBack(ScriptedStream &stream, Loaded &loaded) {
    loaded.StoreAll(10, Pull::Block);
    const uint64_t claimed = loaded.load.budget().claimed();
    EXPECT_GT(claimed, 0U);
    loaded.cache.Reset();
    loaded.load.Restart();
    loaded.rows.Forget();
    EXPECT_EQ(loaded.load.budget().claimed(), 0U);
    EXPECT_EQ(loaded.load.longs().values(), 0U);
    stream.Rewind();
    loaded.StoreAll(7, Pull::Block);
    EXPECT_EQ(loaded.load.budget().claimed(), claimed);
    loaded.ExpectRows(30);
}

TEST(RecordLoad, ARestartedRunLoadsAgainWithTheClaimsGivenBack) {
    for (const bool chunksCounted : {false, true}) {
        SCOPED_TRACE(chunksCounted ? "chunks counted" : "rows' bytes");
        ScriptedStream stream(30);
        Loaded loaded(stream, 10);
        if (chunksCounted) {
            loaded.load.CountChunks(*loaded.cache.handle());
        }
        RestartsWithTheClaimsGivenBack(stream, loaded);
    }
}

} // namespace
} // namespace hostside
