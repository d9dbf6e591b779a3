// value.cpp - values compared, described and digested.
#include "value.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "format.h"
#include "terminal_text.h"

namespace hostside {

namespace {

constexpr uint64_t kNumberBytes = 8;

// A double's bits, which tell -0.0 from 0.0 where == does not.
uint64_t BitsOf(double real) {
    uint64_t bits = 0;
    std::memcpy(&bits, &real, sizeof bits);
    return bits;
}

// Storage runs from 0 to 4, so the bits are 1 to 16 and fit in one byte; a class numbered 8 or
// more would be lost in the cast. Null has a bit of its own, which keeps a column of NULLs apart
// from one without rows.
uint8_t Bit(Storage storage) {
    return static_cast<uint8_t>(1U << static_cast<unsigned>(storage));
}

// Takes the running hash and returns the next, so calls chain. With size 0 it gives the hash back
// and does not touch data, which may then be null.
uint64_t Mix(uint64_t hash, const void *data, size_t size) {
    const auto *bytes = static_cast<const unsigned char *>(data);
    for (size_t i = 0; i < size; ++i) {
        hash = (hash ^ bytes[i]) * 0x100000001b3ULL; // FNV-1a
    }
    return hash;
}

} // namespace

uint64_t PayloadSize(const Value &value) {
    switch (value.storage) {
    case Storage::Integer:
    case Storage::Real:
        return kNumberBytes;
    case Storage::Text:
    case Storage::Blob:
        // kLengthBytes is 64 bits wide, so the sum cannot wrap: ten bytes of text take 4 + 10 =
        // 14.
        return kLengthBytes + value.size;
    case Storage::Null:
        break;
    }
    return 0;
}

const char *StorageName(Storage storage) {
    switch (storage) {
    case Storage::Null:
        return "null";
    case Storage::Integer:
        return "integer";
    case Storage::Real:
        return "real";
    case Storage::Text:
        return "text";
    case Storage::Blob:
        return "blob";
    }
    return "?";
}

bool SameValue(const Value &a, const Value &b) {
    if (a.storage != b.storage || a.form != b.form) {
        return false;
    }
    // A date or time has Text as its storage but its number in integer, so this test must come
    // before the switch, which would compare size and bytes instead.
    if (NumberForm(a.form)) {
        return a.integer == b.integer;
    }
    switch (a.storage) {
    case Storage::Null:
        return true;
    case Storage::Integer:
        return a.integer == b.integer;
    case Storage::Real:
        // Bit for bit: -0.0 and 0.0 are different answers from the database.
        // A NaN is not: its sign and payload are what the arithmetic left
        // (avg of inf and -inf sets the sign bit) and no text form keeps them.
        if (std::isnan(a.real) || std::isnan(b.real)) {
            return std::isnan(a.real) && std::isnan(b.real);
        }
        return BitsOf(a.real) == BitsOf(b.real);
    case Storage::Text:
    case Storage::Blob:
        // Empty values may carry a null pointer, which memcmp must not be given.
        return a.size == b.size && (a.size == 0 || std::memcmp(a.bytes, b.bytes, a.size) == 0);
    }
    return false;
}

std::string Describe(const Value &value) {
    constexpr size_t kShown = 24;
    const std::string text = ValueText(value, kShown);
    return value.storage == Storage::Text ? "'" + text + "'" : text;
}

void ClassesSeen::Note(const Value &value) {
    bits_ = static_cast<uint8_t>(bits_ | Bit(value.storage));
}

std::string ClassesSeen::Describe() const {
    std::string held;
    // The list, not the order of the Note calls, sets the order: a NULL noted before an integer
    // still gives "integer/null".
    for (Storage s :
         {Storage::Integer, Storage::Real, Storage::Text, Storage::Blob, Storage::Null}) {
        if ((bits_ & Bit(s)) != 0) {
            held += held.empty() ? "" : "/";
            held += StorageName(s);
        }
    }
    return held.empty() ? std::string("no rows") : held;
}

uint64_t Digest(const std::vector<Value> &row) {
    uint64_t hash = 0xcbf29ce484222325ULL;
    for (const Value &value : row) {
        // Forms are numbered 5 to 9 and storage classes 0 to 4, so one byte tells a Date from an
        // Integer holding the same number.
        const auto storage =
            static_cast<uint8_t>(value.form != Form::None ? static_cast<uint8_t>(value.form)
                                                          : static_cast<uint8_t>(value.storage));
        hash = Mix(hash, &storage, 1);
        if (NumberForm(value.form)) {
            hash = Mix(hash, &value.integer, sizeof value.integer);
            continue;
        }
        switch (value.storage) {
        case Storage::Null:
            break;
        case Storage::Integer:
            hash = Mix(hash, &value.integer, sizeof value.integer);
            break;
        case Storage::Real: {
            // Every NaN digests as one, as SameValue takes every NaN for one.
            const double real =
                std::isnan(value.real) ? std::numeric_limits<double>::quiet_NaN() : value.real;
            hash = Mix(hash, &real, sizeof real);
            break;
        }
        case Storage::Text:
        case Storage::Blob:
            // Without the length, the one text "a\x03b" would feed the same bytes as the two texts
            // "a" and "b", since 3 is the tag of Text.
            hash = Mix(hash, &value.size, sizeof value.size);
            hash = Mix(hash, value.bytes, value.size);
            break;
        }
    }
    return hash;
}

} // namespace hostside
