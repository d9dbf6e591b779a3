// The example host's connection strings: what it shows of them, and that no
// secret reaches its messages, whether libpq can read the string or not.
#include "pg_conninfo.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "result_source.h"

namespace hostside {
namespace {

const std::string kSecret = "S3cr3t-value";

bool Holds(const std::vector<std::string> &values, const std::string &value) {
    for (const std::string &v : values) {
        if (v == value) {
            return true;
        }
    }
    return false;
}

struct ShownCase {
    const char *conninfo;
    const char *shown;
    std::vector<std::string> secrets;
};

// Every option libpq flags as secret is masked, from either form of the
// string, and a dbname that carries a URI with a password is taken for one:
// its password is what messages mask, the rest of it they may show.
TEST(ConnInfo, ShowsEveryOptionButTheSecrets) {
    const ShownCase cases[] = {
        {"host=/nowhere password=pw1 sslpassword=S3cr3t-value",
         "password=******** host=/nowhere sslpassword=********",
         {"pw1", kSecret}},
        {"postgresql://u:p%22w@/db?sslpassword=S3cr3t-value",
         "user=u password=******** dbname=db sslpassword=********",
         {"p\"w", kSecret}},
        {"dbname='postgresql://u:pw@h/d' user=x", "user=x dbname=********", {"pw"}},
        {"dbname='the password is pw' user=x", "user=x dbname=********", {"the password is pw"}},
        {"host='/a b' application_name=it\\'s", "host='/a b' application_name='it\\'s'", {}},
        // A secret, or a piece of one, inside another option's value.
        {"dbname=xS3cr3t-valuey password=S3cr3t-value",
         "password=******** dbname=x********y",
         {kSecret}},
        {"application_name=S3cr3t password=S3cr3t-value",
         "password=******** application_name=********",
         {kSecret}},
        {"postgresql://u:S3cr3t-value@/S3cr3t-value",
         "user=u password=******** dbname=********",
         {kSecret}},
        {"", "libpq's defaults", {}},
    };
    for (const ShownCase &c : cases) {
        const ConnInfo info = ReadConnInfo(c.conninfo);
        EXPECT_EQ(info.shown, c.shown) << c.conninfo;
        for (const std::string &secret : c.secrets) {
            EXPECT_TRUE(Holds(info.secrets, secret)) << c.conninfo << ": " << secret;
        }
    }
}

// A password libpq would take from the environment is masked as well,
// though the string does not hold it.
TEST(ConnInfo, MasksThePasswordOfTheEnvironment) {
    const char *before = std::getenv("PGPASSWORD");
    const std::string saved = before != nullptr ? before : "";
    setenv("PGPASSWORD", kSecret.c_str(), 1);
    const ConnInfo info = ReadConnInfo("host=/nowhere");
    const ConnInfo inHost = ReadConnInfo("host=/nowhere/S3cr3t-value");
    if (before != nullptr) {
        setenv("PGPASSWORD", saved.c_str(), 1);
    } else {
        unsetenv("PGPASSWORD");
    }
    EXPECT_EQ(info.shown, "host=/nowhere");
    EXPECT_TRUE(Holds(info.secrets, kSecret));
    EXPECT_EQ(inHost.shown, "host=/nowhere/********");
}

struct UnreadableCase {
    const char *conninfo;
    const char *message;
};

// Each way libpq's parser stops quotes a piece of the string, here always
// the secret; quotes and percent signs inside a URI's password must not
// let any of it through.
TEST(ConnInfo, UnreadableStringsShowNoPieceOfThemselves) {
    const UnreadableCase cases[] = {
        {"host=/x password=S3cr3t-value S3cr3t-value",
         "missing \"=\" after \"...\" in connection info string"},
        {"host=/x password='S3cr3t-value", "unterminated quoted string in connection info string"},
        {"S3cr3t-value=1", "invalid connection option \"...\""},
        {"postgresql://u:S3cr3t-value%zz@localhost/db", "invalid percent-encoded token: \"...\""},
        {"postgresql://u:a\"S3cr3t-value\"%zz@localhost/db",
         "invalid percent-encoded token: \"...\""},
        {"postgresql://u:\"S3cr3t-value%2@localhost/db", "invalid percent-encoded token: \"...\""},
        {"postgresql://u:S3cr3t-value%00@localhost/db",
         "forbidden value %00 in percent-encoded value: \"...\""},
        {"postgresql://u:S3cr3t-value@[::1/db",
         "end of string reached when looking for matching \"]\" in IPv6 host address in URI: "
         "\"...\""},
        {"postgresql://u:S3cr3t-value@[]/db", "IPv6 host address may not be empty in URI: \"...\""},
        {"postgresql://u:S3cr3t-value@[::1]x/db",
         "unexpected character \"...\" at position 34 in URI (expected \":\" or \"/\"): \"...\""},
        {"postgresql:///db?sslpassword=S3cr3t-value=x",
         "extra key/value separator \"=\" in URI query parameter: \"...\""},
        {"postgresql:///db?S3cr3t-value",
         "missing key/value separator \"=\" in URI query parameter: \"...\""},
        {"postgresql:///db?S3cr3t-value=x", "invalid URI query parameter: \"...\""},
    };
    for (const UnreadableCase &c : cases) {
        try {
            ReadConnInfo(c.conninfo);
            ADD_FAILURE() << "read: " << c.conninfo;
        } catch (const DatabaseError &e) {
            const std::string what = e.what();
            EXPECT_EQ(what, std::string("the connection string cannot be read: ") + c.message)
                << c.conninfo;
            EXPECT_EQ(what.find("S3cr3t"), std::string::npos) << what;
        }
    }
}

// A message not in libpq's known wording is left out whole, and a known
// one keeps its own quoted words while the quoted piece goes, whatever
// quotes that piece holds.
TEST(ConnInfo, SafeParseMessageKeepsOnlyLibpqsWording) {
    EXPECT_EQ(SafeParseMessage("a new message: \"S3cr3t\"\n"),
              "libpq's message is left out, as it may quote part of the string");
    EXPECT_EQ(SafeParseMessage("missing \"=\" after \"a\" \"=\" b\" in connection info string\n"),
              "missing \"=\" after \"...\" in connection info string");
    EXPECT_EQ(SafeParseMessage("connection info string size exceeds the maximum allowed (1024)"),
              "connection info string size exceeds the maximum allowed (1024)");
}

// Whether `text` holds no piece of 4 or more bytes of `secret`.
bool NoPieceOf(const std::string &text, const std::string &secret) {
    for (size_t from = 0; from + 4 <= secret.size(); ++from) {
        if (text.find(secret.substr(from, 4)) != std::string::npos) {
            return false;
        }
    }
    return true;
}

// The server cuts a database name to 63 bytes: a dbname that carries a URI
// with a password comes back cut short, and no piece of it may show.  So
// may any other piece of a secret.
TEST(ConnInfo, MaskedHidesEveryPieceOfASecret) {
    const std::string password = "Hunter2Secret";
    const std::string dbname =
        "postgresql://u:" + password + "@localhost/rowcache?sslmode=disable&application_name=demo";
    const ConnInfo info = ReadConnInfo("host=/nowhere user=u dbname='" + dbname + "'");
    const std::string messages[] = {
        "FATAL:  database \"" + dbname.substr(0, 63) + "\" does not exist",
        "FATAL:  database \"" + dbname.substr(0, 22) + "\" does not exist",
        "a piece: " + password.substr(3, 5) + ", another: " + password.substr(8),
    };
    for (const std::string &message : messages) {
        const std::string shown = Masked(message, info.secrets);
        EXPECT_TRUE(NoPieceOf(shown, password)) << shown;
        EXPECT_NE(shown.find(kMask), std::string::npos) << shown;
    }
    // The rest of the name stays readable.
    EXPECT_EQ(Masked("database \"postgresql://u:Hunter2Sec\"", info.secrets),
              "database \"postgresql://u:********\"");
}

// An '@' in a URI's password that is not written %40 makes libpq read the
// rest of the password as host, port or database, and show it: such a URI
// is refused without a piece of it in the message.
TEST(ConnInfo, RefusesAUriWithAnAtOutsideItsUserPart) {
    for (const char *uri : {"postgresql://admin:Pw9@Zq7k:99x@%2Fsocket-folder/db",
                            "postgres://u:Pw9/Zq7k@host/db", "postgresql://u@h/db?a=Pw9@Zq7k"}) {
        try {
            ReadConnInfo(uri);
            ADD_FAILURE() << "read: " << uri;
        } catch (const DatabaseError &e) {
            EXPECT_TRUE(NoPieceOf(e.what(), "Pw9@Zq7k:99x@/socket-folder")) << e.what();
            EXPECT_NE(std::string(e.what()).find("%40"), std::string::npos) << e.what();
        }
    }
    EXPECT_EQ(ReadConnInfo("postgresql://u:S3cr3t%40value@/db").shown,
              "user=u password=******** dbname=db");
}

struct HiddenCase {
    const char *conninfo;
    const char *left; // what the arguments show after HideSecrets
};

// In the program's arguments each secret value's bytes are overwritten,
// quotes, escapes and percent signs included, and nothing else; a string
// libpq cannot read goes whole.
TEST(ConnInfo, HideSecretsOverwritesTheSecretBytesInPlace) {
    const HiddenCase cases[] = {
        {"host=/x password=S3cr3t-value user=u", "host=/x password=************ user=u"},
        {"host=/x password = 'S3 cr\\'et' user=u", "host=/x password = *********** user=u"},
        {"host=/x sslpassword=a\\ b", "host=/x sslpassword=****"},
        {"dbname='postgresql://u:pw@h/d' user=x", "dbname=*********************** user=x"},
        {"postgresql://u:S3cr3t%40v@/db?sslpassword=S3cr3t-value&application_name=a",
         "postgresql://u:**********@/db?sslpassword=************&application_name=a"},
        {"postgresql://u@h/db?application_name=x", "postgresql://u@h/db?application_name=x"},
        {"postgres://h:5432/db", "postgres://h:5432/db"},
        {"host=/x password=S3cr3t-value S3cr3t-value",
         "******************************************"},
        {"postgresql://u:S3cr3t@value@h/db", "********************************"},
    };
    for (const HiddenCase &c : cases) {
        std::string argument = c.conninfo;
        HideSecrets(&argument[0]);
        EXPECT_EQ(argument, c.left) << c.conninfo;
    }
}

TEST(ConnInfo, MaskedReplacesEveryOccurrence) {
    EXPECT_EQ(Masked("pw1 and pw1, ab", {"pw1", "", "b"}), "******** and ********, a********");
    EXPECT_EQ(Masked("**", {"*"}), "****************"); // the mask itself is not masked again
    EXPECT_EQ(Masked("nothing here", {}), "nothing here");
}

} // namespace
} // namespace hostside
