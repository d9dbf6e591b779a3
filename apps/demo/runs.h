// runs.h - the example host's runs of its query, and what run 1 answered:
// the cache's rows and every later run are checked against that answer.
#ifndef DEMO_RUNS_H
#define DEMO_RUNS_H

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "result_source.h"
#include "value.h"

namespace demo {

class QueryRuns {
public:
    explicit QueryRuns(hostside::ResultSource &source) : source_(source) {}

    // The source the runs read, for the phases that read a run themselves.
    hostside::ResultSource &source() const {
        return source_;
    }

    // Starts the query's next run; returns its number (the first is 1).
    int Rerun() {
        source_.Restart();
        return ++runs_;
    }
    // Counts a run the source made on its own (its bare run).
    void CountRun() {
        ++runs_;
    }
    int runs() const {
        return runs_;
    }
    // The source's values as the cache's reads give them: the printed
    // kinds' binary forms printed, as the server prints them.  The checks
    // compare these, so a form that prints otherwise than the database's
    // text shows.  Throws DatabaseError for a form this host cannot print.
    void Printed(std::vector<hostside::Value> &row);
    // The digest of every row of a fresh run, each row read into `values`.
    std::vector<uint64_t> Digests(std::vector<hostside::Value> &values);
    // Run 1's digests, which every check compares with.
    void KeepFirst(std::vector<uint64_t> digests) {
        first_ = std::move(digests);
    }
    const std::vector<uint64_t> &first() const {
        return first_;
    }
    // Stops the host for a run whose rows (`digests`) differ from run 1's:
    // NotOrdered for the same rows in another order, else NotRepeatable.
    [[noreturn]] void Changed(const std::vector<uint64_t> &digests, const std::string &run) const;

private:
    hostside::ResultSource &source_;
    std::vector<std::string> printed_; // the prints of a source row's forms (Printed)
    std::vector<uint64_t> first_;      // digest of each row as the database gave it in run 1
    int runs_ = 0;                     // runs of the query so far
};

} // namespace demo

#endif // DEMO_RUNS_H
