// Records sized from column types: slot widths, values of every storage
// class at their edges, values round-tripped at the inline edges and far
// past them through the second cache, reads of parts of a value, records
// that cannot be right, and the second cache refused part-way.  The module and the
// stand-in host library are linked, so the stand-in's controls and counts
// are those of the library the caches use.
#include "record_format.h"
#include "record_load.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "linked_module.h"
#include "result_source.h"
#include "standin_control.h"

namespace hostside {
namespace {

constexpr uint32_t kNoMemory = 12;

const RowCacheExports &Exports() {
    return LinkedExports();
}

// The counts belong to the linked library as a whole, so they reach zero only when every cache in
// the process has gone, not just the one a test is looking at.
HostsvcCounts Counts() {
    HostsvcCounts counts{};
    hostsvc_counts(&counts);
    return counts;
}

// Bytes that differ at every position, so a shifted or misplaced run shows.
std::string Pattern(size_t size, unsigned seed = 1) {
    // The bytes depend on `size` and `seed` alone, so a failure repeats, and a shorter pattern is
    // the start of a longer one with the same seed. Columns that must not be confused need
    // different seeds.
    std::string bytes(size, '\0');
    uint32_t state = seed * 2654435761U + 1;
    for (char &byte : bytes) {
        state = state * 1103515245U + 12345U;
        // Takes the top 8 bits, since the low bits of a generator modulo 2^32 repeat after short
        // periods.
        byte = static_cast<char>(state >> 24);
    }
    return bytes;
}

// The value points into `bytes` and copies nothing, so the string has to outlive the value and
// stay unchanged. A temporary lasts only to the end of its full expression.
Value Bytes(Storage storage, const std::string &bytes) {
    Value value;
    value.storage = storage;
    value.bytes = reinterpret_cast<const unsigned char *>(bytes.data());
    value.size = static_cast<uint32_t>(bytes.size());
    return value;
}
Value Text(const std::string &bytes) {
    return Bytes(Storage::Text, bytes);
}
constexpr uint32_t kStoreRow = LongValueStore::kRowBytes;

Value Integer(int64_t n) {
    Value value;
    value.storage = Storage::Integer;
    value.integer = n;
    return value;
}
Value Real(double x) {
    Value value;
    value.storage = Storage::Real;
    value.real = x;
    return value;
}

// `sample` holds the lengths of the values seen and `sampledRows` the rows they were seen in, so
// rows of NULL raise the second without adding to the first.
ColumnShape Column(ColumnKind kind, uint64_t bound = 0, std::vector<uint32_t> sample = {},
                   uint64_t sampledRows = 0) {
    ColumnShape shape;
    shape.kind = kind;
    shape.boundBytes = bound;
    shape.sample = std::move(sample);
    shape.sampledRows = sampledRows;
    return shape;
}

// Gives only the bytes that lie in the record: the whole of an inline value, but just the prefix
// of a long one.
std::string Held(const FieldView &field) {
    return std::string(reinterpret_cast<const char *>(field.head), field.headBytes);
}

TEST(SlotLayout, InlineWidthFollowsKindBoundAndSample) {
    // Nine values of 20 bytes and one of 1,000,000. The expected width is 20: the huge one goes
    // out of line and the others stay inline.
    std::vector<uint32_t> shortWithOneHuge(9, 20);
    shortWithOneHuge.push_back(1000000);
    // The width weighs bytes added to each row against values sent out of line. Widening a slot
    // from 4 to 40 bytes costs 36,000 bytes over 1,000 rows but 7,200 over 200, and for the same
    // 100 values only the second is expected to pay. Bounds are held between 4 and 1020: a bound
    // of 2 gives 4 and one of 100000 gives 1020.
    const struct {
        const char *name;
        ColumnShape column;
        uint32_t width;
    } cases[] = {
        {"integer", Column(ColumnKind::Integer), 4},
        {"boolean", Column(ColumnKind::Boolean), 4},
        {"real, with a bound that only texts use", Column(ColumnKind::Real, 100), 4},
        {"text, nothing known", Column(ColumnKind::Text), 12},
        {"blob, nothing known", Column(ColumnKind::Blob), 12},
        {"numeric, nothing known", Column(ColumnKind::Numeric), 12},
        {"varchar(10) in a 4-byte encoding", Column(ColumnKind::Text, 40), 40},
        {"a bound below the smallest slot", Column(ColumnKind::Text, 2), 4},
        {"a bound past the largest slot", Column(ColumnKind::Text, 100000), 1020},
        {"a date's form, a number", Column(ColumnKind::Date), 4},
        {"a timestamp's form, a number", Column(ColumnKind::Timestamp), 4},
        {"a uuid's form, 16 bytes", Column(ColumnKind::Uuid), 16},
        {"1..10: each out of line costs more than the widest slot",
         Column(ColumnKind::Text, 0, {10, 1, 9, 2, 8, 3, 7, 4, 6, 5}), 10},
        {"one huge value does not widen", Column(ColumnKind::Text, 0, shortWithOneHuge), 20},
        {"one long value among 1,000 rows of NULL", Column(ColumnKind::Text, 0, {2000}, 1000000),
         4},
        {"a value alone in its one-row sample", Column(ColumnKind::Text, 0, {500}, 1), 500},
        {"100 values of 40 bytes among 1,000 rows",
         Column(ColumnKind::Text, 0, std::vector<uint32_t>(100, 40), 1000), 4},
        {"the same in 200 rows", Column(ColumnKind::Text, 0, std::vector<uint32_t>(100, 40), 200),
         40},
        {"a sample of short values", Column(ColumnKind::Text, 0, {3, 0, 1}), 4},
        {"a sample of long values: out of line at any width, no prefix",
         Column(ColumnKind::Text, 0, {900000, 800000}), 4},
        {"a bound below every value: out of line, no prefix",
         Column(ColumnKind::Text, 10, {20, 20, 20}), 4},
        {"a sample under the bound", Column(ColumnKind::Text, 1000, {20, 20}), 20},
        {"texts in an integer column", Column(ColumnKind::Integer, 0, {30, 30}), 30},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(SlotLayout::ChooseInline(c.column), c.width) << c.name;
    }
}

TEST(SlotLayout, RecordIsTheSumOfItsFields) {
    // The header's example: 9 + 17 + 9 bytes.
    const SlotLayout layout({Column(ColumnKind::Integer), Column(ColumnKind::Text, 12),
                             Column(ColumnKind::Text, 0, {1})});
    // A text slot is a tag byte, a 4-byte length and the inline bytes, so 12 inline make 17, and
    // the last column's sample of 1 is raised to 4 and makes 9. An integer is a tag and 8 bytes,
    // also 9. The sum is 35, with no padding for alignment.
    EXPECT_EQ(layout.recordSize(), 35U);
    EXPECT_EQ(SlotLayout({}).recordSize(), 0U);
}

// The bound is in bytes, not characters: a char(84) in a 4-byte encoding passes 336.
ColumnShape Padded(uint64_t bound, std::vector<uint32_t> sample = {}) {
    ColumnShape shape = Column(ColumnKind::Text, bound, std::move(sample));
    shape.padded = true;
    return shape;
}

// A char(n) value enters its column's sample with what it needs inline:
// without its blanks, plus their count's 4 bytes, when that is less.
TEST(SlotLayout, PaddedValuesAreSampledWithoutTheirBlanks) {
    // The expected length is the smaller of the value's size and its size without trailing blanks
    // plus 4. "word" and 80 blanks need 4 + 4 = 8 and not 84, while "abc" and two blanks would
    // need 3 + 4 = 7 and so stay at 5.
    const struct {
        const char *name;
        bool padded;
        std::string value;
        uint32_t length;
    } cases[] = {
        {"84 blanks", true, std::string(84, ' '), 4},
        {"84 blanks, a column that is not padded", false, std::string(84, ' '), 84},
        {"a word and 80 blanks", true, "word" + std::string(80, ' '), 8},
        {"two blanks: their count would take more", true, "abc  ", 5},
        {"four blanks: the same bytes either way", true, "abcd    ", 8},
        {"no blanks", true, "abcdefgh", 8},
        {"inner blanks stay", true, "a b c" + std::string(20, ' '), 9},
        {"empty", true, "", 0},
    };
    for (const auto &c : cases) {
        // The bound of 400 lies above each value here, so it cannot be what shortens a length.
        ColumnShape column = Padded(400);
        column.padded = c.padded;
        EXPECT_EQ(SlotLayout::SampleLength(column, Text(c.value)), c.length) << c.name;
    }
    // pgbench's filler: a char(84) of blanks takes the least slot.
    EXPECT_EQ(SlotLayout::ChooseInline(Padded(uint64_t{4} * 84, std::vector<uint32_t>(1000, 4))),
              SlotLayout::kMinInline);
}

// A second cache, a reader on it made before anything is stored, and one
// layout: name TEXT with I = 12 (an 8-byte prefix when long), note BLOB with
// I = 4 (no prefix), n INTEGER.
class Records : public ::testing::Test {
protected:
    // The store is ended by hand because the fixture's members are destroyed only after TearDown,
    // too late for these counts. The check runs after each test of the fixture, so a test that
    // makes a cache of its own has to release it before it returns.
    void TearDown() override {
        store_.Terminate();
        EXPECT_EQ(Counts().records, 0U);
        EXPECT_EQ(Counts().blocks, 0U);
        EXPECT_EQ(Counts().misuses, 0U);
    }

    std::vector<unsigned char> Pack(const std::vector<Value> &row) {
        // The filler is not zero, so a byte that Pack leaves unwritten does not pass for an empty
        // length or a row of 0.
        std::vector<unsigned char> record(layout_.recordSize(), 0xEE);
        layout_.Pack(row, record.data(), store_);
        return record;
    }
    // Returns nothing because ASSERT_* needs that. A fatal failure leaves only this function, and
    // the calling test goes on to its next case.
    void ExpectRoundTrip(const std::vector<Value> &row, const std::string &what) {
        const std::vector<unsigned char> record = Pack(row);
        std::vector<Value> back;
        ASSERT_TRUE(layout_.Unpack(record.data(), back, reader_, scratch_)) << what;
        ASSERT_EQ(back.size(), row.size());
        for (size_t c = 0; c < row.size(); ++c) {
            // SameValue and not a comparison of numbers, since rows with NaN come through here and
            // NaN is not equal to itself.
            EXPECT_TRUE(SameValue(back[c], row[c]))
                << what << ", column " << c << ": " << Describe(back[c]);
        }
    }
    // Bytes [from, from + n) of a field, read through Read.
    std::string Part(const FieldView &field, uint64_t from, uint64_t n) {
        // A part of 0 bytes is allowed: &out[0] of an empty string is still a valid address, that
        // of its terminator.
        std::string out(static_cast<size_t>(n), '\0');
        EXPECT_TRUE(
            SlotLayout::Read(field, from, n, reader_, reinterpret_cast<unsigned char *>(&out[0])))
            << "bytes " << from << " + " << n << " of " << field.length;
        return out;
    }

    // The store has to be declared before the reader, which is constructed from it and destroyed
    // before it.
    LongValueStore store_{Exports()};
    LongValueReader reader_{store_};
    // The record takes 17 + 9 + 9 = 35 bytes. A long value gives the last 4 bytes of its inline
    // part to the number of its rest's first row, which leaves name a prefix of 12 - 4 = 8 and
    // note one of 4 - 4 = 0.
    SlotLayout layout_{{Column(ColumnKind::Text, 12), Column(ColumnKind::Blob, 0, {4}),
                        Column(ColumnKind::Integer)}};
    std::vector<unsigned char> scratch_;
};

TEST_F(Records, ValuesOfEveryLengthRoundTripWhole) {
    // The two sizes of a case sit at the same edge of their own columns. Name keeps 8 bytes as a
    // prefix and note none, so a rest of exactly one store row takes 8 + kStoreRow bytes of name
    // but kStoreRow of note.
    const struct {
        const char *name;
        size_t nameBytes;
        size_t noteBytes;
    } cases[] = {
        {"empty", 0, 0},
        {"one byte", 1, 1},
        {"inline, one short of full", 11, 3},
        {"inline, exactly full", 12, 4},
        {"one byte past inline", 13, 5},
        {"a rest of exactly one store row", 8 + kStoreRow, kStoreRow},
        {"a rest one byte past a store row", 8 + kStoreRow + 1, kStoreRow + 1},
        {"1 MB", 1 << 20, (1 << 20) + 3},
    };
    for (const auto &c : cases) {
        // Different seeds, so a note read back in place of a name would show. Both strings are
        // named because the row's values point into them.
        const std::string name = Pattern(c.nameBytes, 1);
        const std::string note = Pattern(c.noteBytes, 2);
        ExpectRoundTrip({Text(name), Bytes(Storage::Blob, note), Integer(-7)}, c.name);
    }
}

TEST_F(Records, AnyStorageClassFitsAnySlot) {
    const std::string tiny = "abc";
    const std::string longer = Pattern(300);
    // A column's kind sizes its slot but does not limit what the slot may hold: here the integer
    // column takes a text of 300 bytes and the text column an integer.
    const std::vector<std::vector<Value>> rows = {
        {Value{}, Value{}, Value{}},
        {Integer(std::numeric_limits<int64_t>::min()), Real(-0.0), Text(tiny)},
        {Real(std::nan("")), Integer(1), Text(longer)}, // a long text where integers are declared
        {Bytes(Storage::Blob, longer), Text(longer), Real(1.5)},
    };
    for (size_t r = 0; r < rows.size(); ++r) {
        ExpectRoundTrip(rows[r], "row " + std::to_string(r));
    }
}

TEST_F(Records, EveryValueLongKeepsOneRecordSize) {
    // With nothing known of its values each column gets 12 bytes inline, 17 with the tag and
    // length, so the record is 68 bytes whatever the values' sizes.
    const SlotLayout wide({Column(ColumnKind::Text), Column(ColumnKind::Text),
                           Column(ColumnKind::Blob), Column(ColumnKind::Text)});
    std::vector<std::string> values;
    for (unsigned i = 0; i < 4; ++i) {
        values.push_back(Pattern(1000 + 777 * i, i + 5));
    }
    // The values are made only after the last string is in place, because push_back may move the
    // strings and the values would be left pointing at the old ones.
    std::vector<Value> row;
    for (const std::string &value : values) {
        row.push_back(Text(value));
    }
    row[2].storage = Storage::Blob;
    std::vector<unsigned char> record(wide.recordSize());
    wide.Pack(row, record.data(), store_);
    EXPECT_EQ(wide.recordSize(), 4U * 17);
    // Each long value counts once here, however many store rows its rest fills.
    EXPECT_EQ(store_.values(), 4U);
    std::vector<Value> back;
    ASSERT_TRUE(wide.Unpack(record.data(), back, reader_, scratch_));
    for (size_t c = 0; c < row.size(); ++c) {
        EXPECT_TRUE(SameValue(back[c], row[c])) << "column " << c;
    }
}

TEST_F(Records, FieldGivesLengthAndPrefixWithoutTheStore) {
    const std::string name = Pattern(5000);
    const std::string note = Pattern(4);
    const std::vector<unsigned char> record =
        Pack({Text(name), Bytes(Storage::Blob, note), Integer(42)});

    // Field is given the record alone and no reader, so whatever it returns comes from the slot:
    // the storage class, the full length, the prefix and the row where the rest begins.
    const FieldView longName = layout_.Field(record.data(), 0);
    EXPECT_EQ(longName.storage, Storage::Text);
    EXPECT_EQ(longName.length, 5000U);
    EXPECT_FALSE(longName.inlineWhole());
    EXPECT_EQ(Held(longName), name.substr(0, 8));
    // Store rows are numbered from 1, which leaves 0 to mean that a field has no rest, as for the
    // note below.
    EXPECT_EQ(longName.restRow, 1U);

    const FieldView shortNote = layout_.Field(record.data(), 1);
    EXPECT_TRUE(shortNote.inlineWhole());
    EXPECT_EQ(Held(shortNote), note);
    EXPECT_EQ(shortNote.restRow, 0U);

    EXPECT_EQ(layout_.Field(record.data(), 2).integer, 42);
    // Only the 5000 - 8 = 4992 bytes past the prefix go to the store, and they are charged as
    // whole store rows, the unused end of the last one included.
    EXPECT_EQ(layout_.StoredBytes({Text(name), Bytes(Storage::Blob, note), Integer(42)}),
              layout_.recordSize() + LongValueStore::RowsFor(5000 - 8) * kStoreRow);
}

TEST_F(Records, PartsOfAValueReadFromPrefixAndRest) {
    const std::string name = Pattern(1000);
    const std::vector<unsigned char> record = Pack({Text(name), Value{}, Value{}});
    const FieldView field = layout_.Field(record.data(), 0);
    // The prefix ends at byte 8. {5, 10} takes 3 bytes from it and 7 from the rest, {0, 8} stops
    // at the edge and {8, 1} starts there. {1000, 0} asks for nothing at the very end, which is
    // still a good read.
    const struct {
        uint64_t from;
        uint64_t n;
    } parts[] = {{0, 0},  {0, 3},    {0, 8},   {5, 10},   {8, 1},
                 {8, 64}, {70, 200}, {999, 1}, {0, 1000}, {1000, 0}};
    for (const auto &p : parts) {
        EXPECT_EQ(Part(field, p.from, p.n), name.substr(p.from, p.n))
            << "bytes " << p.from << " + " << p.n;
    }
    unsigned char byte = 0;
    EXPECT_FALSE(SlotLayout::Read(field, 1000, 1, reader_, &byte));
    EXPECT_FALSE(SlotLayout::Read(field, 0, 1001, reader_, &byte));
    // UINT64_MAX + 2 wraps round to 1, so a check on the sum alone would let this read through.
    EXPECT_FALSE(SlotLayout::Read(field, UINT64_MAX, 2, reader_, &byte));
}

TEST_F(Records, AValueCrossingAChunkIsReadInTwoRuns) {
    // A filler that leaves one row in the first chunk, then a rest of 200
    // bytes from that row into the next chunk.
    std::string filler(kStoreRow, 'f');
    const uint32_t firstRow = store_.Put(reinterpret_cast<const unsigned char *>(filler.data()),
                                         static_cast<uint32_t>(filler.size()));
    ASSERT_EQ(firstRow, 1U);
    const uint32_t perChunk = store_.handle()->rowsPerChunk;
    // The first filler took row 1 and this one takes rows 2 to perChunk - 1, so the next rest
    // begins in row perChunk, the first chunk's last.
    filler.assign(uint64_t{perChunk - 2} * kStoreRow, 'g');
    store_.Put(reinterpret_cast<const unsigned char *>(filler.data()),
               static_cast<uint32_t>(filler.size()));

    const std::string name = Pattern(8 + 200);
    const std::vector<unsigned char> record = Pack({Text(name), Value{}, Value{}});
    const FieldView field = layout_.Field(record.data(), 0);
    ASSERT_EQ(field.restRow, perChunk);

    std::vector<size_t> runs;
    std::string read;
    ASSERT_TRUE(SlotLayout::Visit(field, 0, field.length, reader_,
                                  [&](const unsigned char *bytes, size_t count) {
                                      runs.push_back(count);
                                      read.append(reinterpret_cast<const char *>(bytes), count);
                                  }));
    // the prefix, the first chunk's row, the rest
    EXPECT_EQ(runs, (std::vector<size_t>{8, kStoreRow, 200 - kStoreRow}));
    EXPECT_EQ(read, name);
    EXPECT_EQ(Part(field, 60, 20), name.substr(60, 20)); // across the chunks' edge only
    ExpectRoundTrip({Text(name), Value{}, Value{}}, "crossing");
}

TEST_F(Records, UnpackRefusesWhatCannotBeARecord) {
    const std::string name = Pattern(100);
    std::vector<unsigned char> record = Pack({Text(name), Value{}, Value{}});
    std::vector<Value> back;
    ASSERT_TRUE(layout_.Unpack(record.data(), back, reader_, scratch_));

    std::vector<unsigned char> badTag = record;
    badTag[0] = 5;
    EXPECT_FALSE(layout_.Unpack(badTag.data(), back, reader_, scratch_));

    // The rest's row, the slot's last 4 bytes, past the stored rows or 0.
    for (uint32_t row : {uint32_t{0}, store_.handle()->rowCount + 1, UINT32_MAX}) {
        std::vector<unsigned char> badRow = record;
        // The offset passes over the tag (1), the length (4) and the prefix (8) of the first
        // column.
        std::memcpy(&badRow[1 + 4 + 8], &row, sizeof row);
        EXPECT_FALSE(layout_.Unpack(badRow.data(), back, reader_, scratch_)) << "row " << row;
    }
}

TEST_F(Records, PackWantsOneValueAColumn) {
    std::vector<unsigned char> record(layout_.recordSize());
    // One value for a layout of three columns. The row's size is checked, so a short row throws
    // instead of being read past its end.
    EXPECT_THROW(layout_.Pack({Value{}}, record.data(), store_), std::invalid_argument);
}

// Every storage class at its edges, in a layout sized from the rows
// themselves as a load sizes it from its first batch: each row reads back
// value for value and digest for digest, whatever went out of line.
TEST_F(Records, EdgeValuesOfEveryClassReadBackWithTheirDigest) {
    const double inf = std::numeric_limits<double>::infinity();
    const std::string empty;
    // The octal escape \0 ends at the x, which is no octal digit, so these are five bytes with a
    // NUL as the fourth. The length is given because of that NUL.
    const std::string controls("\x1b\r\x07\0x", 5);
    const std::string blob("\x00\xff\x00\xfe", 4);
    const std::string wide(1 << 20, 'w');
    // The cases share the fixture's store, so later rests start at higher rows. The 1 MiB text is
    // in a column of short ones, where it should not set the width for the rest.
    const struct {
        const char *what;
        std::vector<std::vector<Value>> rows;
    } cases[] = {
        {"integers at their limits, NULL",
         {{Integer(std::numeric_limits<int64_t>::min())},
          {Integer(std::numeric_limits<int64_t>::max())},
          {Value{}}}},
        {"reals: -0, infinity, NaN, NULL",
         {{Real(-0.0)}, {Real(-inf)}, {Real(std::nan(""))}, {Value{}}}},
        {"texts: empty, control bytes and a NUL", {{Text(empty)}, {Text(controls)}, {Value{}}}},
        {"blobs: empty, zeros and 0xff",
         {{Bytes(Storage::Blob, empty)}, {Bytes(Storage::Blob, blob)}}},
        {"a column of NULLs", {{Value{}, Value{}}, {Value{}, Value{}}}},
        {"a text where numbers came first", {{Integer(1)}, {Text(empty)}, {Real(2.5)}}},
        {"a 1 MiB text among short ones", {{Text(controls)}, {Text(wide)}, {Text(empty)}}},
        {"NULL in every column kind",
         {{Integer(1), Real(1), Text(controls), Bytes(Storage::Blob, blob)},
          {Value{}, Value{}, Value{}, Value{}}}},
    };
    for (const auto &c : cases) {
        FirstRows first;
        for (const auto &row : c.rows) {
            first.Add(row);
        }
        // The shapes are left at their defaults, so the only knowledge of the columns is what Add
        // gathered. All rows have to be added before the layout is made.
        const SlotLayout layout = first.LayOut(std::vector<ColumnShape>(c.rows.front().size()));
        std::vector<unsigned char> record(layout.recordSize());
        for (const auto &row : c.rows) {
            layout.Pack(row, record.data(), store_);
            std::vector<Value> back;
            ASSERT_TRUE(layout.Unpack(record.data(), back, reader_, scratch_)) << c.what;
            ASSERT_EQ(back.size(), row.size());
            for (size_t i = 0; i < row.size(); ++i) {
                EXPECT_TRUE(SameValue(back[i], row[i])) << c.what << ", column " << i + 1;
            }
            // The digest depends on the values and not on where they were kept, so a value read
            // from the store has to give the same digest as the source's own bytes.
            EXPECT_EQ(Digest(back), Digest(row)) << c.what;
        }
    }
}

// A value longer than any the layout was sized from is no refusal: it goes
// out of line and reads back whole.
TEST_F(Records, AValueLongerThanTheSampleGoesOutOfLine) {
    const std::string four = "abcd";
    const std::string five = "abcde";
    FirstRows first;
    first.Add({Integer(1), Text(four)});
    const SlotLayout layout = first.LayOut(std::vector<ColumnShape>(2));
    std::vector<unsigned char> record(layout.recordSize());
    // The longest text seen had 4 bytes, so 5 do not fit its column. The first column saw only an
    // integer and gets the same text, which has to come back whole as well.
    layout.Pack({Text(five), Text(five)}, record.data(), store_);
    EXPECT_FALSE(layout.Field(record.data(), 1).inlineWhole());
    std::vector<Value> back;
    ASSERT_TRUE(layout.Unpack(record.data(), back, reader_, scratch_));
    EXPECT_TRUE(SameValue(back[0], Text(five)));
    EXPECT_TRUE(SameValue(back[1], Text(five)));
}

TEST_F(Records, EqualRowsMakeEqualRecordsWhateverTheBufferHeld) {
    const std::string ab = "ab";
    // Two fills, so that a byte Pack skips would differ between the records. This row leaves many
    // bytes without data: 10 of the name's 12, and the whole slot of the NULL.
    std::vector<unsigned char> clean(layout_.recordSize(), 0x00);
    std::vector<unsigned char> dirty(clean.size(), 0xAA);
    layout_.Pack({Text(ab), Value{}, Integer(3)}, clean.data(), store_);
    layout_.Pack({Text(ab), Value{}, Integer(3)}, dirty.data(), store_);
    EXPECT_EQ(clean, dirty);
}

// Records no Pack of this layout wrote: a tag past BLOB, and a length that
// claims a rest the store does not hold.
TEST_F(Records, UnpackRefusesACorruptRecord) {
    const std::string four = "abcd";
    const std::vector<unsigned char> good = Pack({Text(four), Value{}, Integer(7)});
    // Copies a length in the machine's own byte order, as the slot holds it, into bytes that can
    // be laid over a record.
    const auto word = [](uint32_t n) {
        std::vector<unsigned char> bytes(sizeof n);
        std::memcpy(bytes.data(), &n, sizeof n);
        return bytes;
    };
    // The name's 17 bytes and the note's 9 come first, so the integer's tag is at 26.
    const size_t integerTag = 2 * (1 + 4) + 12 + 4; // after name (W 16) and note (W 8)
    // A length of 13 is one more than the slot holds, so the slot's last 4 bytes are now read as
    // the rest's row. "abcd" left them zero, and 0 is no row. The other length would claim a rest
    // of almost 4 GiB.
    const struct {
        const char *what;
        size_t at;
        std::vector<unsigned char> bytes;
    } cases[] = {
        {"a tag past BLOB", 0, {5}},
        {"a tag of 0xff", integerTag, {0xFF}},
        {"a text length past the slot, its rest's row 0", 1, word(13)},
        {"a length of 2^32 - 1", 1, word(0xFFFFFFFFU)},
        {"a text without its blanks whose count of them is 0", 0, {10}},
    };
    for (const auto &c : cases) {
        // A fresh copy for each case, so that one damaged field is not covered by the damage of an
        // earlier case.
        std::vector<unsigned char> record = good;
        std::memcpy(record.data() + c.at, c.bytes.data(), c.bytes.size());
        std::vector<Value> row;
        EXPECT_FALSE(layout_.Unpack(record.data(), row, reader_, scratch_)) << c.what;
    }
}

// A char(n) column with I = 12 (W = 16): a value longer than its slot whose
// bytes without its blanks fit in 8 keeps the blanks as their count and
// reads back blank for blank; any other value is stored as it came.
TEST_F(Records, PaddedTextsKeepTheirBlanksAsACountAndReadBackWhole) {
    // The bound of 12 gives 12 bytes inline. When blanks are kept as a count, the count takes 4 of
    // them and 8 are left for the text.
    const SlotLayout padded({Padded(12), Column(ColumnKind::Integer)});
    // Eight letters and 9 blanks are 17 bytes, too long for the slot, but the letters fit in 8 and
    // the blanks become a count. With 9 letters they do not, and all 18 bytes are stored as a long
    // value with no count. Three letters and 9 blanks fill the 12 bytes exactly and stay as they
    // are.
    const struct {
        const char *name;
        std::string value;
        uint32_t blanks; // kept as their count; 0: stored as it came
        bool inlineWhole;
    } cases[] = {
        {"84 blanks", std::string(84, ' '), 84, false},
        {"empty", "", 0, true},
        {"char(1), a blank", " ", 0, true},
        {"char(1), a letter", "a", 0, true},
        {"a multibyte letter and 40 blanks", "\xc3\xa9" + std::string(40, ' '), 40, false},
        {"inner blanks and 30 trailing", "a b  c" + std::string(30, ' '), 30, false},
        {"8 bytes and blanks: the most the slot keeps", "12345678" + std::string(9, ' '), 9, false},
        {"9 bytes and blanks: out of line whole", "123456789" + std::string(9, ' '), 0, false},
        {"blanks within the slot: as it came", "abc" + std::string(9, ' '), 0, true},
        {"a long value without blanks", std::string(300, 'x'), 0, false},
        {"blanks first, a letter last", std::string(40, ' ') + "z", 0, false},
    };
    for (const auto &c : cases) {
        std::vector<unsigned char> record(padded.recordSize());
        const std::vector<Value> row = {Text(c.value), Integer(5)};
        padded.Pack(row, record.data(), store_);
        const FieldView field = padded.Field(record.data(), 0);
        EXPECT_EQ(field.storage, Storage::Text) << c.name;
        // The length includes the blanks even where only their count is kept, so a reader sees the
        // size the server sent.
        EXPECT_EQ(field.length, c.value.size()) << c.name;
        EXPECT_EQ(field.blanks, c.blanks) << c.name;
        EXPECT_EQ(field.inlineWhole(), c.inlineWhole) << c.name;
        if (c.blanks > 0) {
            // With the blanks counted nothing goes to the store, so the row costs its record and
            // no more.
            EXPECT_EQ(padded.StoredBytes(row), padded.recordSize()) << c.name;
        }
        // Read in pieces of 5 bytes, as SQLGetData gives a value, and whole.
        std::string pieces;
        // Some pieces cross from the kept bytes into the counted blanks: in "a b  c" with 30
        // blanks the second piece is the c and 4 blanks. An empty value makes no pass and compares
        // as "".
        for (uint64_t from = 0; from < field.length; from += 5) {
            pieces += Part(field, from, std::min<uint64_t>(5, field.length - from));
        }
        EXPECT_EQ(pieces, c.value) << c.name;
        std::vector<Value> back;
        ASSERT_TRUE(padded.Unpack(record.data(), back, reader_, scratch_)) << c.name;
        EXPECT_TRUE(SameValue(back[0], row[0])) << c.name << ": " << Describe(back[0]);
        EXPECT_EQ(back[1].integer, 5) << c.name;
    }
    // A column that is not padded keeps every blank in the store.
    const std::string blanks(84, ' ');
    std::vector<unsigned char> record(layout_.recordSize());
    layout_.Pack({Text(blanks), Value{}, Value{}}, record.data(), store_);
    EXPECT_EQ(layout_.Field(record.data(), 0).blanks, 0U);
    EXPECT_NE(layout_.Field(record.data(), 0).restRow, 0U);
}

// Which rests the store holds, by their first row and length: what Unpack
// asks before it makes room for a rest, so that a corrupt length of 4 GiB
// costs no memory.
TEST_F(Records, TheStoreSaysWhichRestsItHolds) {
    // a row and a half: two rows
    const std::string rest(kStoreRow + kStoreRow / 2, 'x');
    ASSERT_EQ(store_.Put(reinterpret_cast<const unsigned char *>(rest.data()),
                         static_cast<uint32_t>(rest.size())),
              1U);
    // Holds measures in whole rows and not by the value that was put: two full rows count as held
    // though only one and a half were filled, and a range may start at row 2. No bytes at row 3,
    // just past the end, are held, but not at row 4. UINT32_MAX must not wrap when rows are added
    // to it.
    const struct {
        uint32_t first;
        uint64_t bytes;
        bool held;
    } cases[] = {
        {1, rest.size(), true},
        {1, uint64_t{2} * kStoreRow, true},
        {1, uint64_t{2} * kStoreRow + 1, false},
        {2, kStoreRow, true},
        {2, kStoreRow + 1, false},
        {3, 1, false},
        {0, 1, false},
        {3, 0, true},
        {4, 0, false},
        {1, 0xFFFFFFFFU, false},
        {UINT32_MAX, 1, false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(reader_.Holds(c.first, c.bytes), c.held) << c.first << " + " << c.bytes;
    }
}

// The printed kinds kept in their binary forms: a date and a timestamp in
// a number's 8 bytes, a uuid's 16 bytes inline, a numeric of 131,072 digits
// out of line.  Field gives the form as stored; Unpack gives the server's
// text of each.
TEST_F(Records, BinaryFormsAreStoredAsSentAndReadAsPrinted) {
    // Sets both the number and the bytes, though each form uses one: dates and timestamps the
    // number, uuids and numerics the bytes. The string passed in has to outlive the value.
    const auto form = [](Form kind, int64_t number, const std::string &bytes) {
        Value value;
        value.storage = Storage::Text;
        value.form = kind;
        value.integer = number;
        value.bytes = reinterpret_cast<const unsigned char *>(bytes.data());
        value.size = static_cast<uint32_t>(bytes.size());
        return value;
    };
    const std::string none;
    const std::string uuid(16, '\x11');
    // 9e131071 + 1: 32,768 base-10,000 digits, 9000 then zeros then 1.
    std::string numeric("\x80\x00\x7f\xff\x00\x00\x00\x00", 8);
    numeric += std::string("\x23\x28", 2);
    numeric += std::string(size_t{2} * 32766, '\0');
    numeric += std::string("\x00\x01", 2);
    const SlotLayout layout({Column(ColumnKind::Date), Column(ColumnKind::Timestamp),
                             Column(ColumnKind::Uuid), Column(ColumnKind::Numeric)});
    EXPECT_EQ(layout.recordSize(), 9U + 9U + (1 + 4 + 16) + (1 + 4 + 12));
    const std::vector<Value> row = {form(Form::Date, 59, none), form(Form::Timestamp, 500000, none),
                                    form(Form::Uuid, 0, uuid), form(Form::Numeric, 0, numeric)};
    std::vector<unsigned char> record(layout.recordSize());
    layout.Pack(row, record.data(), store_);
    const FieldView date = layout.Field(record.data(), 0);
    EXPECT_EQ(date.form, Form::Date);
    // The day count stays as it was sent; the text 2000-02-29 is made only when Unpack reads it.
    EXPECT_EQ(date.integer, 59);
    EXPECT_TRUE(layout.Field(record.data(), 2).inlineWhole());
    EXPECT_FALSE(layout.Field(record.data(), 3).inlineWhole());

    std::vector<Value> back;
    ASSERT_TRUE(layout.Unpack(record.data(), back, reader_, scratch_));
    const auto text = [](const Value &value) {
        EXPECT_EQ(value.storage, Storage::Text);
        EXPECT_EQ(value.form, Form::None);
        return std::string(reinterpret_cast<const char *>(value.bytes), value.size);
    };
    EXPECT_EQ(text(back[0]), "2000-02-29");
    EXPECT_EQ(text(back[1]), "2000-01-01 00:00:00.5");
    EXPECT_EQ(text(back[2]), "11111111-1111-1111-1111-111111111111");
    const std::string digits = text(back[3]);
    // Each of the 32,768 digits prints as 4 characters, and the first, 9000, has no leading zeros
    // to drop: 4 x 32,768 = 131,072.
    EXPECT_EQ(digits.size(), 131072U);
    EXPECT_EQ(digits.substr(0, 4), "9000");
    EXPECT_EQ(digits.back(), '1');
    EXPECT_EQ(text(back[0]), "2000-02-29") << "a print moved when a later one was written";

    record[0] = 10; // past the last form's tag
    EXPECT_FALSE(layout.Unpack(record.data(), back, reader_, scratch_));
}

// The second cache refused memory while a row is packed, at each of its
// allocations: CacheFull names what it held, and once both caches go
// nothing is outstanding.
TEST(LongValueRefusal, RefusedPartWayLeavesNothingOutstanding) {
    // `nth` picks the request to refuse. The 1,048,568 bytes are a value of 2^20 less its 8-byte
    // prefix, and the last case fails in the third value, when two are already stored.
    const struct {
        const char *name;
        HostsvcRequest request;
        uint32_t nth;
        const char *says;
    } cases[] = {
        {"its cache's record", HOSTSVC_RECORD, 1, "the cache of long values could not be made"},
        {"its first block", HOSTSVC_BLOCK, 1, "the cache of long values could not be made"},
        {"a block part-way through a value", HOSTSVC_BLOCK, 2, "storing 1,048,568 bytes"},
        {"a later value's block", HOSTSVC_BLOCK, 5, "(2 long values, 2.0 MiB, stored out of line)"},
    };
    const SlotLayout layout({Column(ColumnKind::Integer), Column(ColumnKind::Text)});
    const std::string value = Pattern(1 << 20);
    for (const auto &c : cases) {
        {
            // The inner block ends the lives of both caches, also after a throw, before the counts
            // below are read.
            Cache rows(Exports(), layout.recordSize(), 0);
            LongValueStore store(Exports());
            std::vector<unsigned char> record(layout.recordSize());
            // Set after both objects exist, so the requests made by their constructors are not
            // counted. That the first record refused is the store's shows that the store makes its
            // cache with the first long value and not in its constructor.
            hostsvc_refuse(c.request, c.nth, kNoMemory);
            try {
                for (int64_t id = 1; id <= 4; ++id) {
                    // Pack comes first because the record it writes holds the row of the value's
                    // rest, and Insert then takes the finished record.
                    layout.Pack({Integer(id), Text(value)}, record.data(), store);
                    rows.Insert(record.data());
                }
                ADD_FAILURE() << c.name << ": nothing was refused";
            } catch (const CacheFull &full) {
                EXPECT_NE(std::string(full.what()).find(c.says), std::string::npos)
                    << c.name << ": " << full.what();
                EXPECT_NE(std::string(full.what()).find("does not fit"), std::string::npos);
            }
            // Lifts the refusal before the next case, whose caches would otherwise start under it
            // if it had not been used up.
            hostsvc_refuse_none();
        }
        EXPECT_EQ(Counts().records, 0U) << c.name;
        EXPECT_EQ(Counts().blocks, 0U) << c.name;
    }
}

} // namespace
} // namespace hostside
