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

#include <cstdint>
#include <cstdio>
#include <limits>

namespace {

constexpr int kRows = 3000;

bool Run(sqlite3 *db, const char *sql) {
    char *error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        std::fprintf(stderr, "make_sample_db: %s\n", error != nullptr ? error : "?");
        sqlite3_free(error);
        return false;
    }
    return true;
}

void BindAmount(sqlite3_stmt *insert, int k) {
    static const char *const kWords[] = {"one", "two", "", "twelve"};
    switch (k % 6) {
    case 0:
        sqlite3_bind_null(insert, 3);
        break;
    case 1:
        sqlite3_bind_int64(insert, 3, int64_t{k} * -7919);
        break;
    case 2:
        sqlite3_bind_double(insert, 3, k / 8.0);
        break;
    case 3:
        sqlite3_bind_text(insert, 3, kWords[k % 4], -1, SQLITE_STATIC);
        break;
    case 4:
        sqlite3_bind_int64(insert, 3,
                           k % 4 == 0 ? std::numeric_limits<int64_t>::min()
                                      : std::numeric_limits<int64_t>::max());
        break;
    default:
        sqlite3_bind_double(insert, 3, -0.0);
        break;
    }
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_sample_db FILE\n");
        return 2;
    }
    std::remove(argv[1]);
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(argv[1], &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK) {
        std::fprintf(stderr, "make_sample_db: %s: %s\n", argv[1], sqlite3_errmsg(db));
        sqlite3_close(db);
        return 1;
    }
    bool ok = Run(db, "CREATE TABLE t(k INTEGER PRIMARY KEY, label TEXT, amount, data BLOB,"
                      " unset)") &&
              Run(db, "BEGIN");
    sqlite3_stmt *insert = nullptr;
    if (ok && sqlite3_prepare_v2(db, "INSERT INTO t VALUES (?1, ?2, ?3, ?4, NULL)", -1, &insert,
                                 nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "make_sample_db: %s\n", sqlite3_errmsg(db));
        ok = false;
    }
    unsigned char bytes[16];
    char label[32];
    for (int k = 1; ok && k <= kRows; ++k) {
        sqlite3_bind_int(insert, 1, k);
        if (k == 1234) {
            sqlite3_bind_text(insert, 2, "the longest label in t", -1, SQLITE_STATIC);
        } else {
            std::snprintf(label, sizeof label, "label %d", k);
            sqlite3_bind_text(insert, 2, label, -1, SQLITE_TRANSIENT);
        }
        BindAmount(insert, k);
        const int length = k % 18; // 0..16 bytes, and NULL for 17
        for (int i = 0; i < 16; ++i) {
            bytes[i] = static_cast<unsigned char>(k * 31 + i);
        }
        if (length == 17) {
            sqlite3_bind_null(insert, 4);
        } else {
            sqlite3_bind_blob(insert, 4, bytes, length, SQLITE_TRANSIENT);
        }
        if (sqlite3_step(insert) != SQLITE_DONE || sqlite3_reset(insert) != SQLITE_OK) {
            std::fprintf(stderr, "make_sample_db: %s\n", sqlite3_errmsg(db));
            ok = false;
        }
    }
    sqlite3_finalize(insert);
    ok = ok && Run(db, "COMMIT");
    sqlite3_close(db);
    return ok ? 0 : 1;
}
