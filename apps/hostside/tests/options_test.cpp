// options_test.cpp - the command line both programs share: values read,
// bad input refused with a message that says what to change.
#include "options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace hostside {
namespace {

Options Parse(std::vector<std::string> args) {
    args.insert(args.begin(), "rowcache_demo");
    std::vector<char *> argv;
    for (std::string &arg : args) {
        argv.push_back(&arg[0]);
    }
    return ParseOptions(static_cast<int>(argv.size()), argv.data());
}

TEST(ParseOptions, DefaultsWithoutArguments) {
    const Options o = Parse({});
    EXPECT_EQ(o.rows, kDefaultRows);
    EXPECT_EQ(o.batch, kDefaultBatch);
    EXPECT_EQ(o.chunkHint, 0U);
    EXPECT_TRUE(o.db.empty() && o.query.empty() && o.module.empty());
    EXPECT_FALSE(o.server || o.help);
}

TEST(ParseOptions, ReadsEachValueInBothForms) {
    const Options file = Parse({"--db", "a.db", "--query=SELECT 1", "--module", "m.so"});
    EXPECT_EQ(file.db, "a.db");
    EXPECT_EQ(file.query, "SELECT 1");
    EXPECT_EQ(file.module, "m.so");

    const Options generated = Parse({"--rows=0", "--batch", "1000000", "--chunk", "4294967295"});
    EXPECT_EQ(generated.rows, 0U);
    EXPECT_EQ(generated.batch, 1000000U);
    EXPECT_EQ(generated.chunkHint, 4294967295U);

    const Options server = Parse({"--pg", "", "--query", "SELECT 1"});
    EXPECT_TRUE(server.server) << "an empty connection string is libpq's defaults";
    EXPECT_TRUE(server.pg.empty());

    EXPECT_EQ(Parse({"--query", "--rows"}).query, "--rows") << "a value may look like an option";
    EXPECT_EQ(Parse({"--query", "a=b"}).query, "a=b");
    EXPECT_TRUE(Parse({"-h"}).help);
    EXPECT_TRUE(Parse({"--help"}).help);
}

// Every --pg names the bytes of its value in argv, in both forms, for the
// program to blank: the one the last overrides may hold a password too.
TEST(ParseOptions, NamesTheBytesOfEveryPgValue) {
    std::string args[] = {"rowcache_demo", "--pg", "password=first", "--pg=password=second",
                          "--query=SELECT 1"};
    char *argv[] = {&args[0][0], &args[1][0], &args[2][0], &args[3][0], &args[4][0]};
    const Options options = ParseOptions(5, argv);
    EXPECT_EQ(options.pg, "password=second");
    ASSERT_EQ(options.pgArguments.size(), 2U);
    EXPECT_EQ(options.pgArguments[0], argv[2]);
    EXPECT_EQ(options.pgArguments[1], argv[3] + std::string("--pg=").size());
}

TEST(ParseOptions, RefusesBadInput) {
    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"--bogus"}, "unknown option '--bogus'"},
        {{"--bogus=1"}, "unknown option '--bogus'"},
        {{"-x"}, "unknown option '-x'"},
        {{"--db"}, "--db needs a value"},
        {{"--query"}, "--query needs a value"},
        {{"--rows", "-1"}, "--rows wants a whole number from 0 to 4294967295, not '-1'"},
        {{"--rows", "4294967296"}, "--rows wants a whole number from 0 to 4294967295"},
        {{"--rows", "99999999999999999999"}, "not '99999999999999999999'"},
        {{"--rows", ""}, "not ''"},
        {{"--rows", "1e3"}, "not '1e3'"},
        {{"--batch", "0"}, "--batch wants a whole number from 1 to 1000000, not '0'"},
        {{"--batch", "1000001"}, "from 1 to 1000000"},
        {{"--chunk", " 1"}, "--chunk wants a whole number"},
        {{"--query", " \t\n"}, "--query is empty"},
        {{"--db", "a.db"}, "--db needs --query"},
        {{"--pg", "host=x"}, "--pg needs --query"},
        {{"--db", "a", "--pg", "b", "--query", "q"}, "--db and --pg each name a database"},
        {{"--db", "a", "--query", "q", "--rows", "5"}, "it does not go with --db"},
    };
    for (const auto &c : cases) {
        try {
            Parse(c.args);
            ADD_FAILURE() << "accepted: " << c.args.front() << " ...; wanted " << c.message;
        } catch (const UsageError &e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos)
                << e.what() << "; wanted " << c.message;
        }
    }
}

// The list the browser sorts its arguments by is the one this parser reads
// values by: each option it names needs a value here.
TEST(TakesValue, SaysWhichOptionsReadTheNextArgument) {
    for (const char *option :
         {"--db", "--pg", "--query", "--rows", "--batch", "--chunk", "--module"}) {
        EXPECT_TRUE(TakesValue(option)) << option;
        EXPECT_THROW(Parse({option}), UsageError) << option << " alone";
    }
    for (const char *option : {"-h", "--help", "--db=a.db", "--bogus", "db", ""}) {
        EXPECT_FALSE(TakesValue(option)) << option;
    }
}

} // namespace
} // namespace hostside
