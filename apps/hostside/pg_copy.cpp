// pg_copy.cpp - the binary COPY stream's messages.
#include "pg_copy.h"

#include <cstdint>
#include <cstring>

namespace hostside {
namespace pg {

namespace {

// Checks and decodes one binary COPY message in a single forward pass, with `at` moving towards
// `end` and each length tested before the bytes it covers are read. No state is kept between
// calls: the caller passes the message's place in the stream and moves it on from the outcome. A
// Malformed outcome sets `fault` and may leave `row` partly overwritten.
const char kSignature[] = "PGCOPY\n\377\r\n";
// Ten written characters plus the literal's own terminating zero byte, which is part of the
// signature.
constexpr size_t kSignatureBytes = 11;
// The flags' high half is for flags a reader must know; bit 16 says each
// row carries an OID, which no query here asks for.
constexpr uint32_t kCriticalFlags = 0xffff0000U;

// Reads the header and moves `at` past it; false when it is not one.
bool SkipHeader(const char *&at, const char *end, const char *&fault) {
    // One test for all 19 fixed bytes, so the signature and both 32-bit numbers below are read
    // without another.
    if (end - at < static_cast<std::ptrdiff_t>(kSignatureBytes + 8)) {
        fault = "the header is cut short";
        return false;
    }
    if (std::memcmp(at, kSignature, kSignatureBytes) != 0) {
        fault = "the header's signature is not binary COPY's";
        return false;
    }
    at += kSignatureBytes;
    const uint64_t flags = BigEndian(at, 4);
    const uint64_t extension = BigEndian(at + 4, 4);
    at += 8;
    if ((flags & kCriticalFlags) != 0) {
        fault = "the header sets flags this reader does not know";
        return false;
    }
    // Compared before `at` moves, as the length comes from the stream; the extension's bytes are
    // then skipped unread.
    if (extension > static_cast<uint64_t>(end - at)) {
        fault = "the header's extension runs past the message";
        return false;
    }
    at += extension;
    return true;
}

} // namespace

CopyMessage DecodeCopyMessage(const char *message, size_t length, CopyPlace place,
                              const std::vector<Kind> &kinds, std::vector<Value> &row,
                              const char *&fault) {
    const char *at = message;
    const char *const end = message + length;
    if (place == CopyPlace::AfterTrailer) {
        fault = "a message follows the trailer";
        return CopyMessage::Malformed;
    }
    if (place == CopyPlace::First && !SkipHeader(at, end, fault)) {
        return CopyMessage::Malformed;
    }
    if (end - at < 2) {
        fault = "a message ends before its field count";
        return CopyMessage::Malformed;
    }
    // The signed cast turns the bytes FF FF into -1, the trailer's count.
    const auto fields = static_cast<int16_t>(BigEndian(at, 2));
    at += 2;
    if (fields == -1) {
        if (at != end) {
            fault = "bytes follow the trailer";
            return CopyMessage::Malformed;
        }
        return CopyMessage::Trailer;
    }
    if (fields < 0 || static_cast<size_t>(fields) != kinds.size()) {
        fault = "a row has another number of fields than the query has columns";
        return CopyMessage::Malformed;
    }
    row.resize(kinds.size());
    for (size_t c = 0; c < kinds.size(); ++c) {
        if (end - at < 4) {
            fault = "a field's length runs past the message";
            return CopyMessage::Malformed;
        }
        const auto size = static_cast<int32_t>(BigEndian(at, 4));
        at += 4;
        if (size == -1) {
            // Overwrites what an earlier row left in this slot.
            row[c] = Value();
            continue;
        }
        // NULL's -1 is already handled, so any other negative length is refused here, before the
        // cast to size_t could make it huge.
        if (size < 0 || size > end - at) {
            fault = "a field runs past the message";
            return CopyMessage::Malformed;
        }
        if (!DecodeBinary(at, static_cast<size_t>(size), kinds[c], row[c])) {
            fault = "a field is not of its type's binary shape";
            return CopyMessage::Malformed;
        }
        at += size;
    }
    // A row with one four-byte field takes 2 + 4 + 4 = 10 bytes; an eleventh is refused.
    if (at != end) {
        fault = "bytes follow a row's last field";
        return CopyMessage::Malformed;
    }
    return CopyMessage::Row;
}

} // namespace pg
} // namespace hostside
