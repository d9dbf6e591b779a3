// The browser's work against a live server: the sort of PostgreSQL's
// printed kinds in the server's own ORDER BY, and a saved CSV file read
// back whole by the server's COPY ... FROM ... CSV HEADER.  Runs on the
// example host's throwaway cluster (pg_test_server.h); skipped without it.
#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "built_cache.h"
#include "csv_writer.h"
#include "order.h"
#include "pg_test_server.h"
#include "pg_values.h"

namespace browse {
namespace {

using namespace browse_test;

// A result the test owns, cleared when it goes.
struct Result {
    PGresult *result;
    ~Result() {
        PQclear(result);
    }
};

class ServerOrder : public hostside_test::PgServer {
protected:
    // The elements of the array literal as values of its type, read in
    // binary as a load reads them; their bytes stay in `held`.
    std::vector<Value> Values(const std::string &array, const std::string &type, Result &held) {
        const std::string query =
            "SELECT v FROM unnest($1::" + type + "[]) WITH ORDINALITY AS t(v, n) ORDER BY n";
        const char *values[] = {array.c_str()};
        held.result =
            PQexecParams(connection_, query.c_str(), 1, nullptr, values, nullptr, nullptr, 1);
        EXPECT_EQ(PQresultStatus(held.result), PGRES_TUPLES_OK) << PQerrorMessage(connection_);
        const auto kind = hostside::pg::KindOf(PQftype(held.result, 0));
        std::vector<Value> read;
        for (int row = 0; row < PQntuples(held.result); ++row) {
            Value value;
            if (PQgetisnull(held.result, row, 0) == 0) {
                EXPECT_TRUE(hostside::pg::DecodeBinary(
                    PQgetvalue(held.result, row, 0),
                    static_cast<size_t>(PQgetlength(held.result, row, 0)), kind, value))
                    << type << " row " << row;
            }
            read.push_back(value);
        }
        return read;
    }

    // Every row of one column saved as CSV under `header`, the file's bytes.
    std::string Saved(ResultRows &rows, const std::string &header) {
        char path[] = "/tmp/browse_pg_test.XXXXXX"; // the system's temporary folder
        const int made = mkstemp(path);
        EXPECT_GE(made, 0);
        close(made);
        const RowOrder stored;
        CsvWriter writer(rows, {header}, stored, 1, rows.count(), Rendering());
        EXPECT_EQ(writer.Open(path, true), CsvOpen::Opened);
        writer.Step(rows.count());
        EXPECT_TRUE(writer.done()) << writer.error();
        std::ostringstream file;
        file << std::ifstream(path, std::ios::binary).rdbuf();
        EXPECT_EQ(std::remove(path), 0) << path;
        return file.str();
    }

    // A CSV file's rows (with a header) copied into a new temporary table
    // of one text column, as psql's \\copy sends it, and read back in
    // order, NULL as "NULL".
    std::vector<std::string> CopiedBack(const std::string &csv, const std::string &table) {
        std::vector<std::string> read;
        const Result made{
            PQexec(connection_, ("CREATE TEMP TABLE " + table + " (n serial, w text)").c_str())};
        EXPECT_EQ(PQresultStatus(made.result), PGRES_COMMAND_OK) << PQerrorMessage(connection_);
        const Result copy{PQexec(
            connection_, ("COPY " + table + " (w) FROM STDIN (FORMAT csv, HEADER)").c_str())};
        EXPECT_EQ(PQresultStatus(copy.result), PGRES_COPY_IN) << PQerrorMessage(connection_);
        EXPECT_EQ(PQputCopyData(connection_, csv.data(), static_cast<int>(csv.size())), 1);
        EXPECT_EQ(PQputCopyEnd(connection_, nullptr), 1);
        const Result copied{PQgetResult(connection_)};
        EXPECT_EQ(PQresultStatus(copied.result), PGRES_COMMAND_OK) << PQerrorMessage(connection_);
        while (PGresult *rest = PQgetResult(connection_)) {
            PQclear(rest);
        }
        const Result back{PQexec(
            connection_, ("SELECT coalesce(w, 'NULL') FROM " + table + " ORDER BY n").c_str())};
        for (int row = 0; row < PQntuples(back.result); ++row) {
            read.emplace_back(PQgetvalue(back.result, row, 0));
        }
        return read;
    }

    // The elements' positions (from 1) in the server's ORDER BY, equal
    // values in their order, NULLs last.
    std::vector<uint32_t> ServerPositions(const std::string &array, const std::string &type,
                                          const char *direction) {
        const std::string query = "SELECT n FROM unnest($1::" + type +
                                  "[]) WITH ORDINALITY AS t(v, n) ORDER BY v " + direction +
                                  " NULLS LAST, n";
        const char *values[] = {array.c_str()};
        const Result result{
            PQexecParams(connection_, query.c_str(), 1, nullptr, values, nullptr, nullptr, 0)};
        EXPECT_EQ(PQresultStatus(result.result), PGRES_TUPLES_OK) << PQerrorMessage(connection_);
        std::vector<uint32_t> positions;
        for (int row = 0; row < PQntuples(result.result); ++row) {
            positions.push_back(static_cast<uint32_t>(
                std::strtoul(PQgetvalue(result.result, row, 0), nullptr, 10)));
        }
        return positions;
    }
};

TEST_F(ServerOrder, PrintedKindsSortAsTheServerOrdersThem) {
    const struct {
        const char *type;
        const char *array;
    } cases[] = {
        {"numeric(12,3)", "{50.000,-0.001,-50.000,0,0.001,-2.5,2.5,-10.428,10.428,NULL,1.000}"},
        {"numeric", "{2.0,10.428571428571428571,NaN,-1e-20,1e20,0,-0,0.00,2,2.00000000001,"
                    "-2.0,0.0001,10000,9999.9999,-Infinity,Infinity,-123456789012345678901.5,"
                    "NULL,1e-1000,-10000}"},
        {"date", "{2000-01-01,1999-12-31,2000-01-01 BC,4713-01-01 BC,10000-01-01,infinity,"
                 "-infinity,0001-01-01,NULL,0001-12-31 BC}"},
        {"timestamp", "{\"4713-01-01 00:00:00 BC\",\"2000-01-01 00:00:00\","
                      "\"1999-12-31 23:59:59.999999\",\"10000-01-01 00:00:00\",infinity,"
                      "-infinity,\"1970-01-01 00:00:00.5\",\"0001-01-01 00:00:00 BC\",NULL}"},
        {"time", "{24:00:00,00:00:00,12:30:00.5,23:59:59.999999,09:00,NULL,00:00:00.000001}"},
        {"uuid", "{ffffffff-0000-0000-0000-000000000000,00000000-0000-0000-0000-000000000001,"
                 "a0000000-0000-0000-0000-000000000000,NULL}"},
    };
    for (const auto &c : cases) {
        Result held{nullptr};
        const std::vector<Value> values = Values(c.array, c.type, held);
        BuiltCache built(1, 4, static_cast<uint32_t>(values.size()),
                         [&](uint32_t n, std::vector<Value> &row) { row = {values[n - 1]}; });
        built.StoreAll();
        ResultRows rows(built.cache(), built.layout(), built.longs());
        EXPECT_EQ(SortRows(rows, 0, SortDirection::Ascending, rows.count()).rows,
                  ServerPositions(c.array, c.type, "ASC"))
            << c.type;
        EXPECT_EQ(SortRows(rows, 0, SortDirection::Descending, rows.count()).rows,
                  ServerPositions(c.array, c.type, "DESC"))
            << c.type;
    }
}

// A saved file goes back into a table of the server's with COPY FROM, as
// psql's \copy sends it: every row, whatever its text.
TEST_F(ServerOrder, ASavedFileReadsBackWholeThroughCopy) {
    static const char *const kWords[] = {"a", "\\.", "b", "", "c"};
    BuiltCache built(1, 2, 6, [](uint32_t n, std::vector<Value> &row) {
        row = {n == 6 ? Null() : Text(kWords[n - 1])};
    });
    built.StoreAll();
    ResultRows rows(built.cache(), built.layout(), built.longs());
    EXPECT_EQ(CopiedBack(Saved(rows, "\\."), "dot1"),
              (std::vector<std::string>{"a", "\\.", "b", "", "c", "NULL"}));
}

// char(n) values as the server sends them, padded, saved from records that
// keep their blanks as a count, and read back by COPY into a text column
// (which keeps every blank): each blank for blank as it came.
TEST_F(ServerOrder, CharValuesAreSavedPaddedAsTheServerSentThem) {
    Result held{nullptr};
    const std::vector<Value> values =
        Values("{ab,ab,ab,ab,ab,\"\",\xc3\xa9,\"a b  c\",NULL,xxxxxxxxxx,\xc3\xbcn\xc3\xaf,ab}",
               "char(20)", held);
    hostside::ColumnShape padded;
    padded.padded = true;
    BuiltCache built(1, 2, static_cast<uint32_t>(values.size()),
                     [&](uint32_t n, std::vector<Value> &row) { row = {values[n - 1]}; }, {padded});
    built.StoreAll();
    ResultRows rows(built.cache(), built.layout(), built.longs());
    ASSERT_GT(rows.Field(1, 0).blanks, 0U);
    std::vector<std::string> sent;
    for (const Value &value : values) {
        sent.push_back(value.storage == Storage::Null
                           ? "NULL"
                           : std::string(reinterpret_cast<const char *>(value.bytes), value.size));
    }
    EXPECT_EQ(sent[5], std::string(20, ' ')); // the server's padding, as the test expects it
    EXPECT_EQ(CopiedBack(Saved(rows, "ch"), "chars"), sent);
}

} // namespace
} // namespace browse
