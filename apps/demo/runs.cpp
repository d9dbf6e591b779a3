// runs.cpp - the example host's runs of its query.
#include "runs.h"

#include <algorithm>
#include <limits>

#include "errors.h"
#include "format.h"
#include "printed_forms.h"

namespace demo {

using namespace hostside;

void QueryRuns::Printed(std::vector<Value> &row) {
    if (!PrintForms(row, printed_)) {
        throw DatabaseError("a value came in a binary form this host cannot print");
    }
}

std::vector<uint64_t> QueryRuns::Digests(std::vector<Value> &values) {
    std::vector<uint64_t> digests;
    Rerun();
    while (source_.Next(values)) {
        // The test runs before the push, so a result of exactly 4,294,967,295 rows passes and one
        // more row throws.
        if (digests.size() == std::numeric_limits<uint32_t>::max()) {
            throw DatabaseError("the result has more rows than a cache counts (4,294,967,295)");
        }
        Printed(values);
        digests.push_back(Digest(values));
    }
    return digests;
}

void QueryRuns::Changed(const std::vector<uint64_t> &digests, const std::string &run) const {
    std::vector<uint64_t> sorted = digests;
    std::vector<uint64_t> first = first_;
    std::sort(sorted.begin(), sorted.end());
    std::sort(first.begin(), first.end());
    // Equal sorted copies mean the same digests, each as often, in another order. Two identical
    // lists would land here too, so call this only for runs known to differ.
    if (sorted == first) {
        throw NotOrdered("its " + run);
    }
    size_t n = 0;
    // When one run is a prefix of the other, n stops at the shorter length: 5 and 7 digests that
    // share their first 5 name row 6.
    while (n < digests.size() && n < first_.size() && digests[n] == first_[n]) {
        ++n;
    }
    throw NotRepeatable("row " + Thousands(n + 1) + " of its " + run +
                        " differs from its first run");
}

} // namespace demo
