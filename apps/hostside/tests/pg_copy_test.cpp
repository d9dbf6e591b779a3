// The binary COPY stream's messages as PQgetCopyData hands them over: the
// header with the first row, rows of every kind, the trailer, and each way
// a message can be malformed.  The server cases (demo_pg_*) read real
// streams.
#include "pg_copy.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace hostside {
namespace pg {
namespace {

// Writes the low `bytes` bytes of `value`, highest first, and drops what lies above them:
// BigEndian(0xfffe, 2) gives ff fe, an int2 of -2. `bytes` may be 8 at most, since a shift by 64
// or more is undefined.
std::string BigEndian(uint64_t value, int bytes) {
    std::string out;
    for (int i = bytes - 1; i >= 0; --i) {
        out += static_cast<char>(value >> (8 * i) & 0xff);
    }
    return out;
}

// The length is given because the signature ends in a NUL, where a constructor without it would
// stop after 10 of the 11 bytes.
const std::string kSignature("PGCOPY\n\377\r\n\0", 11);
// 11 bytes of signature, 4 of flags and 4 of the extension's length make 19. These strings are
// built in the order they stand, so kSignature has to come before this one.
const std::string kHeader = kSignature + BigEndian(0, 4) + BigEndian(0, 4);
const std::string kTrailer = BigEndian(0xffff, 2);

// The length does not count its own 4 bytes: Field("ab") is 6 bytes long and says 2.
std::string Field(const std::string &bytes) {
    return BigEndian(bytes.size(), 4) + bytes;
}
// A length of -1 with no bytes after it, which keeps NULL apart from an empty value of length 0.
const std::string kNull = BigEndian(0xffffffff, 4);

// A row message of `fields`, each already framed.
std::string Row(const std::vector<std::string> &fields) {
    // The count is taken from `fields`, so the cases whose count and fields disagree are put
    // together by hand instead.
    std::string out = BigEndian(fields.size(), 2);
    for (const std::string &field : fields) {
        out += field;
    }
    return out;
}

// A value's bytes, or the print of its binary form (what a reader of the
// record is given).
std::string Text(const Value &value) {
    std::string printed;
    if (value.form != Form::None) {
        // Not ASSERT_TRUE: a fatal assertion returns without a value, which a function that
        // returns a string cannot do.
        EXPECT_TRUE(PrintForm(value, printed)) << "a form that does not print";
        return printed;
    }
    return std::string(reinterpret_cast<const char *>(value.bytes), value.size);
}

// A message decoded in place: the values point into its bytes, which it
// keeps.
struct Decoded {
    // The message is moved into `bytes` first and decoded only in the body, when `row` has been
    // constructed as well.
    Decoded(std::string message, CopyPlace place, const std::vector<Kind> &kinds)
        : bytes(std::move(message)) {
        // `fault` is built from this pointer after a good decode too, and a std::string must not
        // be built from null.
        const char *why = "";
        read = DecodeCopyMessage(bytes.data(), bytes.size(), place, kinds, row, why);
        fault = why;
    }
    // A copy's values would still point into the bytes of the object it came from. Deleting the
    // copy leaves no move either, which would break a short message held inside the string object
    // itself.
    Decoded(const Decoded &) = delete;
    Decoded &operator=(const Decoded &) = delete;

    std::string bytes;
    CopyMessage read = CopyMessage::Malformed;
    std::string fault;
    std::vector<Value> row;
};

TEST(PgCopy, RowsOfEveryKind) {
    const std::vector<Kind> kinds = {Kind::Boolean, Kind::Int2,   Kind::Int4,  Kind::Int8,
                                     Kind::Float4,  Kind::Float8, Kind::Bytes, Kind::Text,
                                     Kind::Numeric, Kind::Date,   Kind::Time,  Kind::Timestamp,
                                     Kind::Uuid,    Kind::Text};
    // One field for each entry of `kinds`, in the same order. The time is in microseconds:
    // 45296789000 is 45,296.789 s, or 12 h, 34 min and 56.789 s. The date is in days from
    // 2000-01-01: 31 for January and 28 more make 59, the 29th of February.
    const std::string row =
        Row({Field("\1"), Field(BigEndian(0xfffe, 2)), Field(BigEndian(0x80000000, 4)),
             Field(BigEndian(7, 8)), Field(BigEndian(0x3fc00000, 4)), // 1.5f
             Field(BigEndian(0xc004000000000000, 8)),                 // -2.5
             Field(std::string("\0\xff", 2)),
             Field("gr\xc3\xbc\xc3\x9f"
                   "e"),
             Field(BigEndian(1, 2) + BigEndian(0, 2) + BigEndian(0, 2) + BigEndian(1, 2) +
                   BigEndian(12, 2)), // 12.0
             Field(BigEndian(59, 4)), Field(BigEndian(45296789000, 8)), Field(BigEndian(500000, 8)),
             Field(std::string(16, '\x11')), kNull});
    // The first message carries the header before the row; later ones not.
    for (const CopyPlace place : {CopyPlace::First, CopyPlace::Rows}) {
        const Decoded d(place == CopyPlace::First ? kHeader + row : row, place, kinds);
        // Fatal, because the lines below index `row`, which need not hold 14 values after a failed
        // decode.
        ASSERT_EQ(d.read, CopyMessage::Row) << d.fault;
        ASSERT_EQ(d.row.size(), kinds.size());
        EXPECT_EQ(d.row[0].integer, 1);
        // fffe has to be sign-extended from 16 bits; widened as unsigned it would read 65534.
        EXPECT_EQ(d.row[1].integer, -2);
        EXPECT_EQ(d.row[2].integer, INT32_MIN);
        EXPECT_EQ(d.row[3].integer, 7);
        EXPECT_EQ(d.row[4].real, 1.5);
        EXPECT_EQ(d.row[5].real, -2.5);
        EXPECT_EQ(d.row[6].storage, Storage::Blob);
        EXPECT_EQ(Text(d.row[6]), std::string("\0\xff", 2));
        // The literal is split because `e` is a hex digit and would otherwise be taken into the
        // \x9f escape.
        EXPECT_EQ(Text(d.row[7]), "gr\xc3\xbc\xc3\x9f"
                                  "e");
        EXPECT_EQ(Text(d.row[8]), "12.0");
        EXPECT_EQ(Text(d.row[9]), "2000-02-29");
        EXPECT_EQ(Text(d.row[10]), "12:34:56.789");
        EXPECT_EQ(Text(d.row[11]), "2000-01-01 00:00:00.5");
        EXPECT_EQ(Text(d.row[12]), "11111111-1111-1111-1111-111111111111");
        EXPECT_EQ(d.row[13].storage, Storage::Null);
    }
}

TEST(PgCopy, Trailer) {
    const std::vector<Kind> kinds = {Kind::Int4};
    EXPECT_EQ(Decoded(kTrailer, CopyPlace::Rows, kinds).read, CopyMessage::Trailer);
    // An empty result: the header and the trailer in one message.
    EXPECT_EQ(Decoded(kHeader + kTrailer, CopyPlace::First, kinds).read, CopyMessage::Trailer);
    // A header extension is skipped by its length.
    const std::string extended =
        kSignature + BigEndian(0, 4) + BigEndian(3, 4) + "abc" + Row({Field(BigEndian(5, 4))});
    // The row starts at byte 22, after the 19 fixed bytes and the 3 of the extension.
    const Decoded d(extended, CopyPlace::First, kinds);
    ASSERT_EQ(d.read, CopyMessage::Row) << d.fault;
    EXPECT_EQ(d.row[0].integer, 5);
}

struct MalformedCase {
    const char *what;
    std::string message;
    CopyPlace place;
    const char *fault;
};

TEST(PgCopy, MalformedMessages) {
    // A good row for these kinds takes 16 bytes: 2 of count, 4 + 4 for the int4 and 4 + 2 for the
    // text.
    const std::vector<Kind> kinds = {Kind::Int4, Kind::Text};
    const std::string row = Row({Field(BigEndian(1, 4)), Field("ab")});
    // Each message breaks one rule and is long enough to reach its check. The text row is filled
    // up to 19 bytes, a whole header, so the signature is what fails and not the length. The
    // trailer in mid-row leaves 2 bytes where a field's length needs 4.
    const MalformedCase cases[] = {
        {"a short header", kHeader.substr(0, 14), CopyPlace::First, "the header is cut short"},
        {"a header without its row", kHeader, CopyPlace::First,
         "a message ends before its field count"},
        {"a bad signature", "PGCOPY\n\377\r\r" + kHeader.substr(11) + row, CopyPlace::First,
         "the header's signature is not binary COPY's"},
        {"a text COPY's row as the first message", "1\tab\n" + std::string(14, ' '),
         CopyPlace::First, "the header's signature is not binary COPY's"},
        {"rows with OIDs", kSignature + BigEndian(1 << 16, 4) + BigEndian(0, 4) + row,
         CopyPlace::First, "the header sets flags this reader does not know"},
        {"an extension past the message", kSignature + BigEndian(0, 4) + BigEndian(9, 4) + "abc",
         CopyPlace::First, "the header's extension runs past the message"},
        {"an empty message", "", CopyPlace::Rows, "a message ends before its field count"},
        {"another field count", Row({Field(BigEndian(1, 4))}), CopyPlace::Rows,
         "a row has another number of fields than the query has columns"},
        {"a negative field count", BigEndian(0xfffe, 2), CopyPlace::Rows,
         "a row has another number of fields than the query has columns"},
        {"a field length past the message",
         BigEndian(2, 2) + Field(BigEndian(1, 4)) + BigEndian(3, 4) + "a", CopyPlace::Rows,
         "a field runs past the message"},
        {"a field's length cut short",
         BigEndian(2, 2) + Field(BigEndian(1, 4)) + std::string(2, '\0'), CopyPlace::Rows,
         "a field's length runs past the message"},
        {"a negative field length",
         BigEndian(2, 2) + Field(BigEndian(1, 4)) + BigEndian(0xfffffffe, 4), CopyPlace::Rows,
         "a field runs past the message"},
        {"a field of another shape", Row({Field(BigEndian(1, 3)), Field("ab")}), CopyPlace::Rows,
         "a field is not of its type's binary shape"},
        {"a trailer in mid-row", BigEndian(2, 2) + Field(BigEndian(1, 4)) + kTrailer,
         CopyPlace::Rows, "a field's length runs past the message"},
        {"a trailer after a row", row + kTrailer, CopyPlace::Rows,
         "bytes follow a row's last field"},
        {"bytes after the trailer", kTrailer + "x", CopyPlace::Rows, "bytes follow the trailer"},
        {"an int4 of 8 bytes", Row({Field(BigEndian(1, 8)), Field("ab")}), CopyPlace::Rows,
         "a field is not of its type's binary shape"},
        {"an int4 of 2 bytes", Row({Field(BigEndian(1, 2)), Field("ab")}), CopyPlace::Rows,
         "a field is not of its type's binary shape"},
        // The stream has ended: neither a row nor another trailer may follow.
        {"a row after the trailer", row, CopyPlace::AfterTrailer, "a message follows the trailer"},
        {"a trailer after the trailer", kTrailer, CopyPlace::AfterTrailer,
         "a message follows the trailer"},
    };
    for (const MalformedCase &c : cases) {
        const Decoded d(c.message, c.place, kinds);
        EXPECT_EQ(d.read, CopyMessage::Malformed) << c.what;
        // Compares the fault's whole wording, so a message reworded in the decoder has to be
        // changed here too.
        EXPECT_EQ(d.fault, c.fault) << c.what;
    }
}

} // namespace
} // namespace pg
} // namespace hostside
