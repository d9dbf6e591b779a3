// The CSV save: quoting, NULL, blobs and numbers, the file as written in
// slices, an existing file refused or replaced, and a failure's file.
#include "csv_writer.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "built_cache.h"
#include "cells.h"

namespace browse {
namespace {

using namespace browse_test;

// Checks CSV output at two levels: single values passed straight to CsvField, and whole files made
// by a CsvWriter and compared byte for byte. The file cases share a fixture that gives each one
// its own folder and a ten-row cache. A writer is built over those rows and a row order, opened on
// a path, then stepped until it is done or has failed. Only then is the file read back. The
// fixture's teardown removes the output and the folder, so each case must clear away whatever else
// it creates.
TEST(Csv, FieldsAreQuotedWhereTheyMustBe) {
    // NULL and the empty text must stay apart in the file: NULL gives nothing between the commas,
    // the empty text gives a pair of quotes. Blanks at the ends need no quotes, while a comma, a
    // quote, a line feed or a carriage return does.
    const std::pair<Value, const char *> cases[] = {
        {Text("plain"), "plain"},
        {Text(" spaced "), " spaced "},
        {Text("a,b"), "\"a,b\""},
        {Text("say \"hi\""), "\"say \"\"hi\"\"\""},
        {Text("two\nlines"), "\"two\nlines\""},
        {Text("cr\r"), "\"cr\r\""},
        {Text("\\."), "\"\\.\""}, // COPY FROM's end of data, unquoted
        {Text("\\.x"), "\\.x"},
        {Text(".\\"), ".\\"},
        {Text(""), "\"\""},
        {Null(), ""},
        {Blob("\x0a\x0b"), "\\x0a0b"},
        {Blob(""), "\\x"},
        {Int(-42), "-42"},
        {Real(0.1), "0.1"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(CsvField(c.first, ShowKind::Plain), c.second) << c.second;
    }
}

// Binary mode keeps the bytes as written, so the CR LF line ends can be compared. A file that
// cannot be opened reads as an empty string.
std::string Slurp(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

class CsvFile : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char folder[] = "/tmp/csv_writer_test.XXXXXX"; // the system's temporary folder
        ASSERT_NE(mkdtemp(folder), nullptr);
        folder_ = folder;
        path_ = folder_ + "/out.csv";
        built_.StoreAll();
    }
    void TearDown() override {
        // Not every case writes the file; nothing else may be left beside it.
        if (std::remove(path_.c_str()) != 0) {
            EXPECT_EQ(errno, ENOENT) << path_;
        }
        // rmdir succeeds only on an empty folder, so a file left behind by a save fails the case
        // here.
        EXPECT_EQ(rmdir(folder_.c_str()), 0) << folder_;
    }

    // Rows (id, name): 10 of them, in chunks of 3.
    BuiltCache built_{2, 3, 10, [](uint32_t n, std::vector<Value> &row) {
                          // Rows count from 1. The odd ones hold a comma, so that they must be
                          // quoted; row 2 is the NULL and the other even ones are plain.
                          row = {Int(n), n == 2 ? Null() : Text(n % 2 ? "odd, this" : "even")};
                      }};
    // Initialised from built_, so it must stay declared after it: members are constructed in the
    // order of their declaration.
    ResultRows rows_{built_.cache(), built_.layout(), built_.longs()};
    // Left empty, which stands for the stored order: position n is row n.
    RowOrder stored_;
    std::string folder_;
    std::string path_;
};

TEST_F(CsvFile, WritesInSlicesWithProgress) {
    // The two numbers are the first position and how many rows to write, here all ten.
    CsvWriter writer(rows_, {"id", "name"}, stored_, 1, 10, Rendering());
    ASSERT_EQ(writer.Open(path_, false), CsvOpen::Opened);
    // Step returns the rows written so far, not those of this call: 4, then 8, then 10, as only
    // two are left for the third call.
    EXPECT_EQ(writer.Step(4), 4U);
    EXPECT_FALSE(writer.done());
    EXPECT_EQ(writer.Step(4), 8U);
    EXPECT_EQ(writer.Step(4), 10U);
    ASSERT_TRUE(writer.done());
    EXPECT_FALSE(writer.failed());
    std::string expected = "id,name\r\n";
    for (int n = 1; n <= 10; ++n) {
        expected +=
            std::to_string(n) + "," + (n == 2 ? "" : (n % 2 ? "\"odd, this\"" : "even")) + "\r\n";
    }
    EXPECT_EQ(Slurp(path_), expected);
}

TEST_F(CsvFile, WritesTheChosenRowsInTheShownOrder) {
    RowOrder order;
    order.rows = {10, 9, 8, 7, 6, 5, 4, 3, 2, 1};
    // Positions 2 and 3 of the reversed order are rows 9 and 8. The quotes in the second header
    // name are doubled as a value's would be.
    CsvWriter writer(rows_, {"id", "a \"name\""}, order, 2, 2, Rendering());
    ASSERT_EQ(writer.Open(path_, false), CsvOpen::Opened);
    writer.Step(100);
    ASSERT_TRUE(writer.done());
    EXPECT_EQ(Slurp(path_), "id,\"a \"\"name\"\"\"\r\n9,\"odd, this\"\r\n8,even\r\n");
}

// Every field read from its record as the screen shows it: a long value
// out of line (quoted, its quotes doubled), printed kinds' binary forms,
// blobs, and numbers by their column's kind.
TEST_F(CsvFile, WritesEveryKindOfFieldAsShown) {
    static const std::string kLong = "long, \"quoted\" " + std::string(3000, 'w');
    // The length is given because the first byte is zero, where a plain C string would end.
    static const std::string kUuid(
        "\x00\x11\x22\x33\x44\x55\x66\x77\x88\x99\xaa\xbb\xcc\xdd\xee\xff", 16);
    // A date carries its day count in `integer`, with day 0 shown as 2000-01-01: row 8 holds 7 and
    // is written as 2000-01-08.
    const auto date = [](int64_t days) {
        Value value = Text("");
        value.form = hostside::Form::Date;
        value.integer = days;
        return value;
    };
    Value uuid = Text(kUuid);
    uuid.form = hostside::Form::Uuid;
    BuiltCache built{6, 2, 10, [&](uint32_t n, std::vector<Value> &row) {
                         row = {Int(n % 2),
                                Real(n * 50.0),
                                Real(0.1),
                                n == 10 ? Text(kLong) : Text("s"),
                                n == 3 ? Null() : date(n - 1),
                                n == 9 ? uuid : Blob("\x0a")};
                     }};
    built.StoreAll();
    ResultRows rows{built.cache(), built.layout(), built.longs()};
    ASSERT_FALSE(rows.AllInline()); // the long text went to the store
    // One kind a column, by position: the first turns 0 and 1 into f and t, the second shows 400
    // as 400.0.
    const Rendering kinds({ShowKind::PgBool, ShowKind::SqliteValue, ShowKind::PgFloat4,
                           ShowKind::Plain, ShowKind::Plain, ShowKind::Plain});
    // Rows 8 to 10 take in both special values: the uuid in row 9 and the long text in row 10.
    CsvWriter writer(rows, {"b", "r", "f", "t", "d", "u"}, stored_, 8, 3, kinds);
    ASSERT_EQ(writer.Open(path_, false), CsvOpen::Opened);
    writer.Step(3);
    ASSERT_TRUE(writer.done()) << writer.error();
    EXPECT_EQ(Slurp(path_), "b,r,f,t,d,u\r\n"
                            "f,400.0,0.1,s,2000-01-08,\\x0a\r\n"
                            "t,450.0,0.1,s,2000-01-09,00112233-4455-6677-8899-aabbccddeeff\r\n"
                            "f,500.0,0.1,\"long, \"\"quoted\"\" " +
                                std::string(3000, 'w') + "\",2000-01-10,\\x0a\r\n");
}

TEST_F(CsvFile, AHeaderOfTheEndOfDataMarkIsQuoted) {
    CsvWriter writer(rows_, {"\\.", "name"}, stored_, 1, 1, Rendering());
    ASSERT_EQ(writer.Open(path_, false), CsvOpen::Opened);
    writer.Step(1);
    ASSERT_TRUE(writer.done());
    EXPECT_EQ(Slurp(path_), "\"\\.\",name\r\n1,\"odd, this\"\r\n");
}

TEST_F(CsvFile, AnExistingFileIsKeptUnlessReplacing) {
    { std::ofstream(path_) << "precious"; }
    {
        CsvWriter writer(rows_, {"id", "name"}, stored_, 1, 10, Rendering());
        EXPECT_EQ(writer.Open(path_, false), CsvOpen::Exists);
    }
    EXPECT_EQ(Slurp(path_), "precious");
    {
        // Cancelled halfway: the old file stays whole.
        CsvWriter writer(rows_, {"id", "name"}, stored_, 1, 10, Rendering());
        // The same name is now opened for replacing, yet the old content must survive until the
        // save completes, so the five rows written before the cancel must not reach it.
        ASSERT_EQ(writer.Open(path_, true), CsvOpen::Opened);
        writer.Step(5);
        writer.Cancel();
        EXPECT_TRUE(writer.failed());
    }
    EXPECT_EQ(Slurp(path_), "precious");
    CsvWriter writer(rows_, {"id", "name"}, stored_, 1, 1, Rendering());
    ASSERT_EQ(writer.Open(path_, true), CsvOpen::Opened);
    writer.Step(1);
    ASSERT_TRUE(writer.done());
    EXPECT_EQ(Slurp(path_), "id,name\r\n1,\"odd, this\"\r\n");
    struct stat info {};
    ASSERT_EQ(stat(folder_.c_str(), &info), 0);
    EXPECT_EQ(info.st_nlink, 2U); // no file of the save left beside it
}

// Replacing keeps the old file's mode (and its owner, as root), and a link
// at the name is written through to its file, the link kept.
TEST_F(CsvFile, ReplacingKeepsTheModeAndWritesThroughALink) {
    const std::string target = folder_ + "/target.csv";
    { std::ofstream(target) << "old"; }
    ASSERT_EQ(chmod(target.c_str(), 0600), 0);
    const bool root = geteuid() == 0;
    constexpr uid_t kNobody = 65534;
    // Only root can give a file away. The other owner lets the check below tell a kept owner from
    // that of a file newly made by root.
    if (root) {
        ASSERT_EQ(chown(target.c_str(), kNobody, kNobody), 0);
    }
    // A relative link is resolved from the folder it stands in, so this one leads to `target`.
    ASSERT_EQ(symlink("target.csv", path_.c_str()), 0);
    CsvWriter writer(rows_, {"id", "name"}, stored_, 1, 1, Rendering());
    EXPECT_EQ(writer.Open(path_, false), CsvOpen::Exists);
    // The same writer may be opened again after Exists, this time with leave to replace.
    ASSERT_EQ(writer.Open(path_, true), CsvOpen::Opened) << writer.error();
    writer.Step(1);
    ASSERT_TRUE(writer.done()) << writer.error();
    struct stat link {};
    // lstat looks at the link itself; stat would follow it and could not show whether the link was
    // kept.
    ASSERT_EQ(lstat(path_.c_str(), &link), 0);
    EXPECT_TRUE(S_ISLNK(link.st_mode));
    EXPECT_EQ(Slurp(target), "id,name\r\n1,\"odd, this\"\r\n");
    struct stat replaced {};
    ASSERT_EQ(stat(target.c_str(), &replaced), 0);
    EXPECT_EQ(replaced.st_mode & 07777, 0600U);
    if (root) {
        EXPECT_EQ(replaced.st_uid, kNobody);
        EXPECT_EQ(replaced.st_gid, kNobody);
    }
    // Teardown removes only the link at path_, so the target has to go here for the folder to be
    // empty.
    EXPECT_EQ(std::remove(target.c_str()), 0) << target;
}

TEST_F(CsvFile, ALinkToNothingAndAFolderAreNotReplaced) {
    ASSERT_EQ(symlink("missing.csv", path_.c_str()), 0);
    {
        CsvWriter writer(rows_, {"id", "name"}, stored_, 1, 1, Rendering());
        EXPECT_EQ(writer.Open(path_, false), CsvOpen::Exists);
        EXPECT_EQ(writer.Open(path_, true), CsvOpen::Failed);
        EXPECT_NE(writer.error().find("cannot replace"), std::string::npos) << writer.error();
    }
    struct stat link {};
    ASSERT_EQ(lstat(path_.c_str(), &link), 0);
    EXPECT_TRUE(S_ISLNK(link.st_mode));
    // The refused save must not have created the file the link points to.
    EXPECT_NE(access((folder_ + "/missing.csv").c_str(), F_OK), 0);
    // Removes the link itself, freeing the name for the folder made next.
    ASSERT_EQ(std::remove(path_.c_str()), 0);
    ASSERT_EQ(mkdir(path_.c_str(), 0700), 0);
    {
        CsvWriter writer(rows_, {"id", "name"}, stored_, 1, 1, Rendering());
        EXPECT_EQ(writer.Open(path_, true), CsvOpen::Failed);
        EXPECT_NE(writer.error().find("not a regular file"), std::string::npos) << writer.error();
    }
    struct stat folder {};
    ASSERT_EQ(stat(folder_.c_str(), &folder), 0);
    EXPECT_EQ(folder.st_nlink, 3U); // the folder asked for and nothing beside it
    EXPECT_EQ(rmdir(path_.c_str()), 0);
}

TEST_F(CsvFile, FailuresSayWhatBecameOfTheFile) {
    {
        CsvWriter writer(rows_, {"id", "name"}, stored_, 1, 10, Rendering());
        EXPECT_EQ(writer.Open(folder_ + "/missing/out.csv", false), CsvOpen::Failed);
        EXPECT_NE(writer.error().find("No such file"), std::string::npos) << writer.error();
    }
    // A file that cannot grow, as on a full disk: writes past 64 bytes
    // fail (EFBIG, the signal ignored).
    struct rlimit before {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    // By default this signal ends the process; ignored, it lets the write return an error that the
    // writer can report.
    const auto handler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_NE(handler, SIG_ERR);
    struct rlimit small = before;
    // Only the soft limit is lowered, so it can be raised again without privileges. The header and
    // four rows take 51 bytes and the fifth row needs 15 more, so the save cannot fit.
    small.rlim_cur = 64;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    CsvWriter writer(rows_, {"id", "name"}, stored_, 1, 10, Rendering());
    // The result is kept and checked only after the limit and the handler are restored: an ASSERT
    // failing here would return at once and leave both in force for later tests.
    const CsvOpen opened = writer.Open(path_, false);
    writer.Step(10);
    EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &before), 0);
    // signal returns the handler it replaces, so this also checks that the signal was still
    // ignored after the save.
    EXPECT_EQ(std::signal(SIGXFSZ, handler), SIG_IGN);
    ASSERT_EQ(opened, CsvOpen::Opened);
    EXPECT_FALSE(writer.done());
    EXPECT_NE(writer.error().find("the partial file was removed"), std::string::npos)
        << writer.error();
    EXPECT_NE(access(path_.c_str(), F_OK), 0);
}

} // namespace
} // namespace browse
