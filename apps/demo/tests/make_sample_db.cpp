// make_sample_db - writes the small SQLite database the example host's tests
// run on: table t of 3,000 rows whose columns hold what a packer must get
// right.
//
//   k        INTEGER PRIMARY KEY, 1..3,000
//   label    text 'label <k>', and one row with the longest text, 22 bytes
//   amount   no declared type: integers (the 64-bit extremes among them),
//            reals, short texts of at most 6 bytes, NULLs
//   data     blobs of 0..16 bytes, and NULLs
//   unset    NULL in every row
//
// Packed as the host documents, a row takes
// (1+8) + (1+4+22) + (1+4+6) + (1+4+16) + 1 = 69 bytes.
#include <sqlite3.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

namespace {

constexpr int kRows = 3000;

// Says what went wrong on stderr; a failed write there has no one to hear it.
void Complain(const std::string &message) {
    (void)std::fprintf(stderr, "make_sample_db: %s\n", message.c_str());
}

bool Run(sqlite3 *db, const char *sql) {
    char *error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        Complain(error != nullptr ? error : "?");
        sqlite3_free(error);
        return false;
    }
    return true;
}

// Each Bind* returns SQLite's code: a value not bound would be stored as
// NULL without a word, and the tests would run on another table.
int BindLabel(sqlite3_stmt *insert, int k) {
    if (k == 1234) {
        return sqlite3_bind_text(insert, 2, "the longest label in t", -1, SQLITE_STATIC);
    }
    const std::string label = "label " + std::to_string(k);
    return sqlite3_bind_text(insert, 2, label.c_str(), -1, SQLITE_TRANSIENT);
}

int BindAmount(sqlite3_stmt *insert, int k) {
    static const char *const kWords[] = {"one", "two", "", "twelve"};
    switch (k % 6) {
    case 0:
        return sqlite3_bind_null(insert, 3);
    case 1:
        return sqlite3_bind_int64(insert, 3, int64_t{k} * -7919);
    case 2:
        return sqlite3_bind_double(insert, 3, k / 8.0);
    case 3:
        return sqlite3_bind_text(insert, 3, kWords[k % 4], -1, SQLITE_STATIC);
    case 4:
        return sqlite3_bind_int64(insert, 3,
                                  k % 4 == 0 ? std::numeric_limits<int64_t>::min()
                                             : std::numeric_limits<int64_t>::max());
    default:
        return sqlite3_bind_double(insert, 3, -0.0);
    }
}

int BindData(sqlite3_stmt *insert, int k) {
    const int length = k % 18; // 0..16 bytes, and NULL for 17
    if (length == 17) {
        return sqlite3_bind_null(insert, 4);
    }
    unsigned char bytes[16];
    for (int i = 0; i < 16; ++i) {
        bytes[i] = static_cast<unsigned char>(k * 31 + i);
    }
    return sqlite3_bind_blob(insert, 4, bytes, length, SQLITE_TRANSIENT);
}

bool BindRow(sqlite3_stmt *insert, int k) {
    return sqlite3_bind_int(insert, 1, k) == SQLITE_OK && BindLabel(insert, k) == SQLITE_OK &&
           BindAmount(insert, k) == SQLITE_OK && BindData(insert, k) == SQLITE_OK;
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        (void)std::fprintf(stderr, "usage: make_sample_db FILE\n");
        return 2;
    }
    if (std::remove(argv[1]) != 0 && errno != ENOENT) {
        Complain(std::string(argv[1]) + ": " + std::strerror(errno));
        return 1;
    }
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(argv[1], &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK) {
        Complain(std::string(argv[1]) + ": " + sqlite3_errmsg(db));
        sqlite3_close(db);
        return 1;
    }
    bool ok = Run(db, "CREATE TABLE t(k INTEGER PRIMARY KEY, label TEXT, amount, data BLOB,"
                      " unset)") &&
              Run(db, "BEGIN");
    sqlite3_stmt *insert = nullptr;
    if (ok && sqlite3_prepare_v2(db, "INSERT INTO t VALUES (?1, ?2, ?3, ?4, NULL)", -1, &insert,
                                 nullptr) != SQLITE_OK) {
        Complain(sqlite3_errmsg(db));
        ok = false;
    }
    for (int k = 1; ok && k <= kRows; ++k) {
        if (!BindRow(insert, k) || sqlite3_step(insert) != SQLITE_DONE ||
            sqlite3_reset(insert) != SQLITE_OK) {
            Complain(sqlite3_errmsg(db));
            ok = false;
        }
    }
    sqlite3_finalize(insert);
    ok = ok && Run(db, "COMMIT");
    sqlite3_close(db);
    return ok ? 0 : 1;
}
