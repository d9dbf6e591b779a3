// pg_test_server.h - a connection to the example host's throwaway cluster
// for the tests that ask a live server.  ROWCACHE_PG_STATE names the
// cluster's state file (scripts/pg-test-cluster); without it the test is
// skipped.
#ifndef HOSTSIDE_TESTS_PG_TEST_SERVER_H
#define HOSTSIDE_TESTS_PG_TEST_SERVER_H

#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <string>

namespace hostside_test {

// The state file's assignments: folder=... and passfile=...
inline std::map<std::string, std::string> ReadState(const char *path) {
    std::map<std::string, std::string> state;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        const size_t equals = line.find('=');
        if (equals != std::string::npos) {
            state[line.substr(0, equals)] = line.substr(equals + 1);
        }
    }
    return state;
}

// Logged in as the cluster's reader, whose password comes from the
// cluster's password file.
class PgServer : public ::testing::Test {
protected:
    void SetUp() override {
        const char *path = std::getenv("ROWCACHE_PG_STATE");
        if (path == nullptr) {
            GTEST_SKIP() << "ROWCACHE_PG_STATE is not set: no server";
        }
        auto state = ReadState(path);
        ASSERT_FALSE(state["folder"].empty()) << path;
        setenv("PGPASSFILE", state["passfile"].c_str(), 1);
        const std::string conninfo =
            "host=" + state["folder"] + " dbname=rowcache user=rowcache_reader";
        connection_ = PQconnectdb(conninfo.c_str());
        ASSERT_EQ(PQstatus(connection_), CONNECTION_OK) << PQerrorMessage(connection_);
    }
    void TearDown() override {
        PQfinish(connection_);
    }

    PGconn *connection_ = nullptr;
};

} // namespace hostside_test

#endif // HOSTSIDE_TESTS_PG_TEST_SERVER_H
