// printed_forms.cpp - the printed kinds' binary forms, printed as the
// server prints them.
#include "printed_forms.h"

#include <cstddef>
#include <limits>

namespace hostside {

// Reads at most eight bytes, since a longer run would shift its first bytes out of the result.
// Nothing is sign-extended here: FF FF gives 65535, and callers cast to the signed type of the
// field's width to get -1.
uint64_t BigEndian(const char *bytes, size_t length) {
    uint64_t value = 0;
    for (size_t i = 0; i < length; ++i) {
        // Without the unsigned cast, a byte of 0x80 or more could widen as a negative number and
        // set all the bits above it.
        value = value << 8 | static_cast<unsigned char>(bytes[i]);
    }
    return value;
}

namespace {

// Signed, for the weight, which is negative when a numeric has no integer part.
int16_t Int16At(const char *at) {
    return static_cast<int16_t>(BigEndian(at, 2));
}

uint16_t Uint16At(const char *at) {
    return static_cast<uint16_t>(BigEndian(at, 2));
}

// Appends `value` in decimal, at least `width` digits, zero-padded.
void AppendPadded(std::string &out, uint64_t value, int width) {
    char digits[24];
    int n = 0;
    // Runs at least once, so zero still yields one digit; the digits collect lowest first and are
    // written out backwards below.
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    // Counts `width` down and leaves `n` alone, because `n` still says how many digits wait in the
    // buffer: 7 at width 4 gives three zeros, then the 7.
    for (; n < width; --width) {
        out += '0';
    }
    while (n > 0) {
        out += digits[--n];
    }
}

} // namespace

// Lets DecodeBinary refuse a malformed field on reading, before its bytes are kept for later
// printing. It checks every base-10,000 digit, including those past the display scale, which
// PrintNumeric doesn't reach.
bool NumericWellFormed(const char *at, size_t length) {
    if (length < 8) {
        return false;
    }
    const size_t digits = Uint16At(at);
    const uint16_t sign = Uint16At(at + 4);
    // Must come before the digit loop, which relies on it to stay inside the field.
    if (length != 8 + 2 * digits) {
        return false;
    }
    if (sign != 0x0000 && sign != 0x4000) {
        return sign == 0xC000 || sign == 0xD000 || sign == 0xF000;
    }
    for (size_t i = 0; i < digits; ++i) {
        const int d = Int16At(at + 8 + 2 * i);
        if (d < 0 || d > 9999) {
            return false;
        }
    }
    return true;
}

namespace {

// A numeric's place among the classes of its order.
enum NumericClass { kMinusInfinity, kNegative, kZero, kPositive, kPlusInfinity, kNaN };

// A numeric of finite value without its zero digits at either end, which
// change neither its value nor, the weight adjusted, its order.
struct Digits {
    const char *first = nullptr; // base-10,000 digits, two bytes each
    size_t count = 0;
    int weight = 0; // of the first digit
};

Digits Trimmed(const char *at) {
    Digits digits{at + 8, Uint16At(at), Int16At(at + 2)};
    while (digits.count > 0 && Int16At(digits.first) == 0) {
        digits.first += 2;
        --digits.count;
        --digits.weight;
    }
    while (digits.count > 0 && Int16At(digits.first + 2 * (digits.count - 1)) == 0) {
        --digits.count;
    }
    return digits;
}

NumericClass ClassOf(const char *at) {
    switch (Uint16At(at + 4)) {
    case 0xC000:
        return kNaN;
    case 0xD000:
        return kPlusInfinity;
    case 0xF000:
        return kMinusInfinity;
    case 0x4000:
        return Trimmed(at).count == 0 ? kZero : kNegative;
    default:
        return Trimmed(at).count == 0 ? kZero : kPositive;
    }
}

// The order of two magnitudes: the higher weight is larger, then the
// digits from the first, a missing digit taken as 0.
int CompareMagnitudes(const Digits &a, const Digits &b) {
    if (a.weight != b.weight) {
        return a.weight < b.weight ? -1 : 1;
    }
    for (size_t i = 0; i < a.count || i < b.count; ++i) {
        const int da = i < a.count ? Int16At(a.first + 2 * i) : 0;
        const int db = i < b.count ? Int16At(b.first + 2 * i) : 0;
        if (da != db) {
            return da < db ? -1 : 1;
        }
    }
    return 0;
}

} // namespace

int CompareNumeric(const char *a, const char *b) {
    const NumericClass classA = ClassOf(a);
    const NumericClass classB = ClassOf(b);
    if (classA != classB) {
        return classA < classB ? -1 : 1;
    }
    if (classA != kNegative && classA != kPositive) {
        return 0;
    }
    const int magnitude = CompareMagnitudes(Trimmed(a), Trimmed(b));
    return classA == kNegative ? -magnitude : magnitude;
}

uint64_t NumericOrderKey(const char *at) {
    // Below the class (3 bits), the magnitude: the trimmed weight made
    // positive (at least -32,768 - 65,535: 17 bits), then 14 bits a digit.
    constexpr int kWeightBias = 32768 + 65535;
    constexpr size_t kKeyDigits = 3;
    constexpr unsigned kDigitBits = 14;
    constexpr unsigned kMagnitudeBits = 17 + kKeyDigits * kDigitBits;
    constexpr uint64_t kMagnitudeMask = (uint64_t{1} << kMagnitudeBits) - 1;
    const NumericClass kind = ClassOf(at);
    uint64_t magnitude = 0;
    if (kind == kNegative || kind == kPositive) {
        const Digits digits = Trimmed(at);
        magnitude = static_cast<uint64_t>(int64_t{digits.weight} + kWeightBias);
        for (size_t i = 0; i < kKeyDigits; ++i) {
            const uint64_t digit = i < digits.count ? Uint16At(digits.first + 2 * i) : 0;
            magnitude = magnitude << kDigitBits | (digit & ((1U << kDigitBits) - 1));
        }
        // A larger magnitude is a smaller negative number.
        magnitude = kind == kNegative ? ~magnitude & kMagnitudeMask : magnitude;
    }
    return static_cast<uint64_t>(kind) << kMagnitudeBits | magnitude;
}

// numeric's binary form: digit count, the weight of the first base-10,000
// digit, the sign (or NaN, infinities), the display scale, then the digits.
// Printed as the server prints it: the integer part without leading zeros
// (at least a 0), and exactly `scale` fraction digits.
bool PrintNumeric(const char *at, size_t length, std::string &out) {
    if (length < 8) {
        return false;
    }
    // The digit count and the display scale are unsigned on the wire: a
    // numeric of more than 32,767 base-10,000 digits is valid.
    const int digits = Uint16At(at);
    const int weight = Int16At(at + 2);
    const uint16_t sign = Uint16At(at + 4);
    const int scale = Uint16At(at + 6);
    if (length != 8 + 2 * static_cast<size_t>(digits)) {
        return false;
    }
    out.clear();
    switch (sign) {
    case 0xC000:
        out = "NaN";
        return true;
    case 0xD000:
        out = "Infinity";
        return true;
    case 0xF000:
        out = "-Infinity";
        return true;
    case 0x4000:
        out += '-';
        break;
    case 0x0000:
        break;
    default:
        return false;
    }
    auto digit = [&](int i) -> int {
        return i >= 0 && i < digits ? Int16At(at + 8 + 2 * static_cast<ptrdiff_t>(i)) : 0;
    };
    if (weight < 0) {
        out += '0';
    } else {
        for (int i = 0; i <= weight; ++i) {
            const int d = digit(i);
            if (d < 0 || d > 9999) {
                return false;
            }
            AppendPadded(out, static_cast<uint64_t>(d), i == 0 ? 1 : 4);
        }
    }
    if (scale > 0) {
        out += '.';
        const size_t point = out.size();
        for (int i = weight + 1; static_cast<int>(out.size() - point) < scale; ++i) {
            const int d = digit(i);
            if (d < 0 || d > 9999) {
                return false;
            }
            AppendPadded(out, static_cast<uint64_t>(d), 4);
        }
        out.resize(point + static_cast<size_t>(scale));
    }
    return true;
}

namespace {

// Days since 2000-01-01 as a proleptic Gregorian date, in ISO form with the
// server's "yyyy-mm-dd" (more digits past 9999) and " BC" for year 0 and
// before (1 BC is year 0).
void AppendDate(std::string &out, int64_t days, bool &bc) {
    int64_t z = days + 10957 + 719468; // from 0000-03-01
    // Rounds towards minus infinity, so the day within the 400-year era stays in 0..146096 for
    // dates before the epoch too.
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t dayOfEra = z - era * 146097;
    const int64_t yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // Months count from March, which puts the leap day last in the year. For day 0, dayOfYear is
    // 306, so shifted is 10, the day 1 and the month January, whose year is one more than the
    // March-based one.
    const int64_t shifted = (5 * dayOfYear + 2) / 153;
    const int64_t day = dayOfYear - (153 * shifted + 2) / 5 + 1;
    const int64_t month = shifted < 10 ? shifted + 3 : shifted - 9;
    const int64_t year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
    bc = year <= 0;
    AppendPadded(out, static_cast<uint64_t>(bc ? 1 - year : year), 4);
    out += '-';
    AppendPadded(out, static_cast<uint64_t>(month), 2);
    out += '-';
    AppendPadded(out, static_cast<uint64_t>(day), 2);
}

// Microseconds of a day as "hh:mm:ss", then the fraction without its
// trailing zeros.
constexpr int64_t kMicrosADay = 86400000000LL;

void AppendTime(std::string &out, uint64_t micros) {
    const uint64_t seconds = micros / 1000000;
    AppendPadded(out, seconds / 3600, 2);
    out += ':';
    AppendPadded(out, seconds / 60 % 60, 2);
    out += ':';
    AppendPadded(out, seconds % 60, 2);
    uint64_t fraction = micros % 1000000;
    if (fraction != 0) {
        int width = 6;
        // Ends because the fraction isn't zero; 500 microseconds shrink to 5 at width 4, printed
        // ".0005".
        while (fraction % 10 == 0) {
            fraction /= 10;
            --width;
        }
        out += '.';
        AppendPadded(out, fraction, width);
    }
}

} // namespace

void PrintDate(int32_t days, std::string &out) {
    out.clear();
    if (days == std::numeric_limits<int32_t>::min()) {
        out = "-infinity";
    } else if (days == std::numeric_limits<int32_t>::max()) {
        out = "infinity";
    } else {
        bool bc = false;
        AppendDate(out, days, bc);
        if (bc) {
            out += " BC";
        }
    }
}

void PrintTimestamp(int64_t micros, std::string &out) {
    out.clear();
    if (micros == std::numeric_limits<int64_t>::min()) {
        out = "-infinity";
        return;
    }
    if (micros == std::numeric_limits<int64_t>::max()) {
        out = "infinity";
        return;
    }
    int64_t days = micros / kMicrosADay;
    int64_t time = micros % kMicrosADay;
    // Division truncates towards zero, so a moment before 2000 leaves a negative remainder: -1
    // becomes day -1 at 23:59:59.999999.
    if (time < 0) {
        time += kMicrosADay;
        --days;
    }
    bool bc = false;
    AppendDate(out, days, bc);
    out += ' ';
    AppendTime(out, static_cast<uint64_t>(time));
    // The era follows the time of day, which is why AppendDate only reports it.
    if (bc) {
        out += " BC";
    }
}

// The upper limit is included, so a full day prints as "24:00:00". A refused value leaves `out` as
// it was.
bool PrintTime(int64_t micros, std::string &out) {
    if (micros < 0 || micros > kMicrosADay) {
        return false;
    }
    out.clear();
    AppendTime(out, static_cast<uint64_t>(micros));
    return true;
}

// uuid's 16 bytes as 8-4-4-4-12 lower-case hex digits.
bool PrintUuid(const char *at, size_t length, std::string &out) {
    if (length != 16) {
        return false;
    }
    const char *const hex = "0123456789abcdef";
    out.clear();
    for (size_t i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) {
            out += '-';
        }
        const auto byte = static_cast<unsigned char>(at[i]);
        out += hex[byte >> 4];
        out += hex[byte & 15];
    }
    return true;
}

bool PrintForm(const Value &value, std::string &out) {
    const char *bytes = reinterpret_cast<const char *>(value.bytes);
    switch (value.form) {
    case Form::Date:
        // Checked before narrowing, which could otherwise turn an out-of-range number into another
        // date or an infinity.
        if (value.integer < std::numeric_limits<int32_t>::min() ||
            value.integer > std::numeric_limits<int32_t>::max()) {
            return false;
        }
        PrintDate(static_cast<int32_t>(value.integer), out);
        return true;
    case Form::Time:
        return PrintTime(value.integer, out);
    case Form::Timestamp:
        PrintTimestamp(value.integer, out);
        return true;
    case Form::Uuid:
        return PrintUuid(bytes, value.size, out);
    case Form::Numeric:
        return PrintNumeric(bytes, value.size, out);
    case Form::None:
        break;
    }
    return false;
}

// Printed values end up pointing into `texts`, which must stay alive and unchanged while `row` is
// used. On false, columns before the failing one have already been replaced.
bool PrintForms(std::vector<Value> &row, std::vector<std::string> &texts) {
    // Sized once before any pointer is taken, since growing the vector later could move the
    // strings.
    texts.resize(row.size());
    for (size_t c = 0; c < row.size(); ++c) {
        Value &value = row[c];
        if (value.form == Form::None) {
            continue;
        }
        if (!PrintForm(value, texts[c])) {
            return false;
        }
        // Reset only after printing, which still needs the old number or bytes.
        value = Value{};
        value.storage = Storage::Text;
        value.bytes = reinterpret_cast<const unsigned char *>(texts[c].data());
        value.size = static_cast<uint32_t>(texts[c].size());
    }
    return true;
}

} // namespace hostside
