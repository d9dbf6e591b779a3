// How the host decides that two values are the same answer: the compare
// and the row digest must agree, NaNs of either sign included.
#include "value.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace hostside {
namespace {

Value Real(double real) {
    Value value;
    value.storage = Storage::Real;
    value.real = real;
    return value;
}

// A double from its bits: NaNs with the sign bit set or another payload
// cannot be written as literals.
double FromBits(uint64_t bits) {
    double real = 0;
    std::memcpy(&real, &bits, sizeof real);
    return real;
}

struct RealPair {
    double a;
    double b;
    bool same;
};

// SameValue and Digest over one-column rows: equal answers digest alike,
// and a NaN equals a NaN whatever its sign or payload, while -0.0 and 0.0
// stay two answers.
TEST(ValueCompare, RealsAsTheDatabaseMeansThem) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double negativeNan = FromBits(0xfff8000000000000ULL);
    const double payloadNan = FromBits(0x7ff0000000000001ULL);
    const RealPair cases[] = {
        {nan, negativeNan, true},
        {negativeNan, payloadNan, true},
        {nan, nan, true},
        {1.5, 1.5, true},
        {0.0, -0.0, false},
        {nan, 0.0, false},
        {negativeNan, -std::numeric_limits<double>::infinity(), false},
    };
    for (const RealPair &c : cases) {
        const Value a = Real(c.a);
        const Value b = Real(c.b);
        EXPECT_EQ(SameValue(a, b), c.same) << c.a << " vs " << c.b;
        EXPECT_EQ(SameValue(b, a), c.same) << c.b << " vs " << c.a;
        EXPECT_EQ(Digest({a}) == Digest({b}), c.same) << c.a << " vs " << c.b;
    }
}

} // namespace
} // namespace hostside
