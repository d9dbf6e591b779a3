// errors.h - every way the programs stop short, one class each, and the
// exit status each one ends in.
//
//   0  the run did what it should (every row matched; the user quit)
//   1  the cache did not: a row, a count or a call did not match, or memory
//      was left outstanding
//   2  the run could not be made: bad arguments, no module, no database, a
//      query that cannot be used, a load that stopped before the result's end,
//      memory the process could not get
#ifndef HOSTSIDE_ERRORS_H
#define HOSTSIDE_ERRORS_H

#include <exception>
#include <new>
#include <stdexcept>
#include <string>

namespace hostside {

constexpr int kExitOk = 0;
constexpr int kExitFault = 1;
constexpr int kExitSetup = 2;

// A command line that cannot be used: an unknown option, a bad value or
// options that do not go together.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Why loading failed, in words a user can act on.
class LoadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A database, server or query that cannot be used, in words a user can act
// on (the database's own message included).  The host exits 2.
class DatabaseError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A query whose answer changed from one run to the next: the host cannot
// check a cache against it, so it stops (exit 2) instead of reporting
// mismatches that are not the cache's.
class NotRepeatable : public DatabaseError {
public:
    explicit NotRepeatable(const std::string &what)
        : DatabaseError("the query is not repeatable: " + what +
                        "; give a query whose answer, order included, is the same each run "
                        "(ORDER BY a unique key, no random() or clock)") {}
};

// A query that gives the same rows each run, but not in the same order: the
// cache keeps one order, so the host asks for a fixed one (exit 2).
class NotOrdered : public DatabaseError {
public:
    explicit NotOrdered(const std::string &what)
        : DatabaseError("the query's order is not fixed: " + what +
                        " gave the same rows as its first run in another order; add ORDER BY "
                        "a unique key (a primary key, or every column of the result)") {}
};

// A cache call that failed where it should have succeeded.
class RunFailed : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A store or an Init the module refused for want of memory: the result does
// not fit what the process can still get, as a 32-bit host finds at about
// 2 GB of address space.  The host stops there, as for a database it cannot
// use, rather than count it as a fault of the cache.
class CacheFull : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The host's own memory ran out (std::bad_alloc in its vectors, strings
// or a client library's result): as with CacheFull, the run cannot be made
// in what the process can get, and the host stops (exit 2) rather than
// count it as a fault of the cache.
class OutOfMemory : public std::runtime_error {
public:
    // `when` says at which stage, `after` what was given back since.
    explicit OutOfMemory(const std::string &when, const std::string &after = std::string())
        : std::runtime_error("out of memory " + when +
                             ": the host could not get memory for its own work; give it more "
                             "(ulimit -v) or a smaller result" +
                             after) {}
};

// The exit status of a program stopped by `error`, by its class: the run
// could not be made (usage, loading, the database, memory, std::bad_alloc
// included) gives kExitSetup; a call of the cache that failed (RunFailed),
// or anything no class here foresees, is the cache's fault, kExitFault.
inline int ExitStatusOf(const std::exception &error) {
    const bool setup = dynamic_cast<const UsageError *>(&error) != nullptr ||
                       dynamic_cast<const LoadError *>(&error) != nullptr ||
                       dynamic_cast<const DatabaseError *>(&error) != nullptr ||
                       dynamic_cast<const CacheFull *>(&error) != nullptr ||
                       dynamic_cast<const OutOfMemory *>(&error) != nullptr ||
                       dynamic_cast<const std::bad_alloc *>(&error) != nullptr;
    return setup ? kExitSetup : kExitFault;
}

} // namespace hostside

#endif // HOSTSIDE_ERRORS_H
