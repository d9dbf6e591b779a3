// check.cpp - the example host's checks of what its cache holds.
#include "check.h"

namespace demo {

// Compares rows read back from the cache with another copy's values (SameRow, CompareRow) or with
// the digests given to Expect (Row). Unpacked comes first, as it fills the values the others
// compare. Differences are reported through Mismatch and do not stop the run.
void RowChecks::RecordUntouched(Cache &cache, const char *phase) {
    if (!cache.RecordUntouched()) {
        Mismatch(std::string("a successful call wrote the error record during ") + phase);
        cache.ClearRecord();
    }
}

bool RowChecks::Unpacked(StoredRows &rows, uint32_t n, const std::string &phase,
                         std::vector<Value> &values) {
    if (rows.Unpack(rows.Record(n), values)) {
        return true;
    }
    Mismatch(phase + ": row " + Thousands(n) + " is not a record this host packed");
    return false;
}

bool RowChecks::SameRow(const std::vector<Value> &a, const std::vector<Value> &b) {
    // The size of `a` sets the range, so `b` must have at least as many values.
    for (size_t c = 0; c < a.size(); ++c) {
        if (!SameValue(a[c], b[c])) {
            return false;
        }
    }
    return true;
}

void RowChecks::CompareRow(uint32_t n, const std::vector<Value> &cached,
                           const std::vector<Value> &other, const char *phase,
                           const std::string &otherGave) {
    for (size_t c = 0; c < cached.size(); ++c) {
        if (!SameValue(cached[c], other[c])) {
            Mismatch(std::string(phase) + ": row " + Thousands(n) + " column " +
                     source_.ColumnName(c) + ": the cache holds " + Describe(cached[c]) + ", " +
                     otherGave + " " + Describe(other[c]));
            return;
        }
    }
}

void RowChecks::Row(StoredRows &rows, uint32_t n, const char *phase, std::vector<Value> &values) {
    // A record that fails to unpack has already been counted, and the && keeps its values from
    // being digested and counted again. Rows count from 1, so row 1's digest is at index 0; Expect
    // must have covered row n.
    if (Unpacked(rows, n, phase, values) && Digest(values) != expected_[n - 1]) {
        Mismatch(std::string(phase) + ": row " + Thousands(n) +
                 " differs from the database's answer");
    }
    Checked();
}

} // namespace demo
