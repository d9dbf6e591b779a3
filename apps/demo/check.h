// check.h - the example host's checks of what its cache holds: rows read
// back and compared with the database's or with the digests the cache
// should hold, the error record watched through every successful call,
// every mismatch counted.
#ifndef DEMO_CHECK_H
#define DEMO_CHECK_H

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "cache.h"
#include "result_source.h"
#include "stored_rows.h"
#include "summary.h"
#include "value.h"

namespace demo {

class RowChecks {
public:
    // `source` names the columns in the mismatches' texts.
    explicit RowChecks(const ResultSource &source) : source_(source) {}

    void Mismatch(const std::string &what) {
        checker_.Mismatch(what);
    }
    void Checked(uint64_t rows = 1) {
        checker_.Checked(rows);
    }
    uint64_t mismatches() const {
        return checker_.mismatches();
    }
    uint64_t checked() const {
        return checker_.checked();
    }

    // A mismatch of `phase` when a successful call wrote the error record,
    // which is then cleared for the next phase.
    void RecordUntouched(Cache &cache, const char *phase);
    // Unpacks row n's record into `values`; false, and a mismatch of
    // `phase`, when it is not a record this host packed.
    bool Unpacked(StoredRows &rows, uint32_t n, const std::string &phase,
                  std::vector<Value> &values);
    // Whether each value of `a` is SameValue as its column's value of `b`.
    static bool SameRow(const std::vector<Value> &a, const std::vector<Value> &b);
    // Counts a mismatch of `phase` at row n's first column where the cache's
    // value differs from the other's (`otherGave` says whose).
    void CompareRow(uint32_t n, const std::vector<Value> &cached, const std::vector<Value> &other,
                    const char *phase, const std::string &otherGave);
    // What the cache should hold from now on: each row's digest.
    void Expect(std::vector<uint64_t> digests) {
        expected_ = std::move(digests);
    }
    // Row n (of those Expect gave) overwritten with a row of `digest`.
    void Expect(uint32_t n, uint64_t digest) {
        expected_[n - 1] = digest;
    }
    // Reads row n from the cache into `values` and checks it against the
    // digest it should have.
    void Row(StoredRows &rows, uint32_t n, const char *phase, std::vector<Value> &values);

private:
    const ResultSource &source_;
    Checker checker_;
    std::vector<uint64_t> expected_; // digest of each row as the cache should hold it
};

} // namespace demo

#endif // DEMO_CHECK_H
