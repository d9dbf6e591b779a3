// The PostgreSQL texts of numbers against a live server: random doubles
// and floats sent in full precision, read back as the server's x::text.
// Runs on the example host's throwaway cluster: ROWCACHE_PG_STATE names its
// state file (scripts/pg-test-cluster); without it the test is skipped.
#include "format.h"
#include "number_text.h"

#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "pg_test_server.h"

namespace hostside {
namespace {

constexpr int kValues = 3000;

class PgServer : public hostside_test::PgServer {
protected:
    // The server's text of each element of the array literal, in order.
    std::vector<std::string> ServerTexts(const std::string &array, const char *type) {
        const std::string query = std::string("SELECT x::text FROM unnest($1::") + type +
                                  "[]) WITH ORDINALITY AS t(x, n) ORDER BY n";
        const char *values[] = {array.c_str()};
        PGresult *result =
            PQexecParams(connection_, query.c_str(), 1, nullptr, values, nullptr, nullptr, 0);
        std::vector<std::string> texts;
        EXPECT_EQ(PQresultStatus(result), PGRES_TUPLES_OK) << PQerrorMessage(connection_);
        for (int row = 0; row < PQntuples(result); ++row) {
            texts.emplace_back(PQgetvalue(result, row, 0));
        }
        PQclear(result);
        return texts;
    }
};

// Bit patterns for every exponent, with NaN, the infinities and both zeros,
// and the values nearest to short decimals of large exponents, whose
// shortest digits are often halfway to a neighbour.
template <typename Real, typename Bits> std::vector<Real> RandomValues(uint64_t seed) {
    std::vector<Real> values = {Real(0), -Real(0), std::numeric_limits<Real>::infinity(),
                                -std::numeric_limits<Real>::infinity(),
                                std::numeric_limits<Real>::quiet_NaN()};
    std::mt19937_64 random(seed);
    while (values.size() < kValues / 3) {
        const auto digits = static_cast<double>(100000 + random() % 900000);
        values.push_back(static_cast<Real>(digits * std::pow(10.0, 3 + random() % 30)));
    }
    while (values.size() < kValues) {
        const auto bits = static_cast<Bits>(random());
        Real value;
        std::memcpy(&value, &bits, sizeof value);
        if (!std::isnan(value)) {
            values.push_back(value);
        }
    }
    return values;
}

// Full-precision texts the server reads exactly ('NaN' and 'Infinity' too).
template <typename Real> std::string ArrayLiteral(const std::vector<Real> &values, int digits) {
    std::string array = "{";
    for (Real value : values) {
        std::string text;
        if (std::isnan(value)) {
            text = "NaN";
        } else if (std::isinf(value)) {
            text = value < 0 ? "-Infinity" : "Infinity";
        } else {
            text = hostside::Printf("%.*g", digits, static_cast<double>(value));
        }
        array += (array.size() > 1 ? "," : "") + text;
    }
    return array + "}";
}

TEST_F(PgServer, Float8TextsAreTheServers) {
    const auto values = RandomValues<double, uint64_t>(3);
    const auto texts = ServerTexts(ArrayLiteral(values, 17), "float8");
    ASSERT_EQ(texts.size(), values.size());
    for (size_t i = 0; i < values.size(); ++i) {
        EXPECT_EQ(PgFloat8Text(values[i]), texts[i]) << ArrayLiteral<double>({values[i]}, 17);
    }
}

TEST_F(PgServer, Float4TextsAreTheServers) {
    const auto values = RandomValues<float, uint32_t>(5);
    const auto texts = ServerTexts(ArrayLiteral(values, 9), "float4");
    ASSERT_EQ(texts.size(), values.size());
    for (size_t i = 0; i < values.size(); ++i) {
        EXPECT_EQ(PgFloat4Text(values[i]), texts[i]) << ArrayLiteral<float>({values[i]}, 9);
    }
}

} // namespace
} // namespace hostside
