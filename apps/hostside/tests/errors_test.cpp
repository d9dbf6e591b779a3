// The exit status by the class of what stopped a run: both programs take
// it from ExitStatusOf, so a class ends both alike.
#include "errors.h"

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <stdexcept>

namespace hostside {
namespace {

// Each case throws its exact class, and the status is asked through a std::exception reference, so
// ExitStatusOf has to tell the classes apart by the object's dynamic type. A class given a new
// status needs its row here changed too.
TEST(ExitStatusOf, SetupAndRefusalClassesGive2FaultClassesGive1) {
    const struct {
        const char *name;
        std::function<void()> raise;
        int status;
    } cases[] = {
        {"UsageError", [] { throw UsageError("u"); }, kExitSetup},
        {"LoadError", [] { throw LoadError("l"); }, kExitSetup},
        {"DatabaseError", [] { throw DatabaseError("d"); }, kExitSetup},
        {"NotRepeatable", [] { throw NotRepeatable("r"); }, kExitSetup},
        {"NotOrdered", [] { throw NotOrdered("o"); }, kExitSetup},
        {"CacheFull", [] { throw CacheFull("c"); }, kExitSetup},
        {"OutOfMemory", [] { throw OutOfMemory("now"); }, kExitSetup},
        {"std::bad_alloc", [] { throw std::bad_alloc(); }, kExitSetup},
        {"RunFailed", [] { throw RunFailed("f"); }, kExitFault},
        {"another std::runtime_error", [] { throw std::runtime_error("x"); }, kExitFault},
        {"std::length_error", [] { throw std::length_error("x"); }, kExitFault},
    };
    for (const auto &c : cases) {
        try {
            c.raise();
            // Reached only when `raise` returns without throwing; without it such a case would
            // pass unchecked. The failure is not fatal, so the remaining cases still run.
            ADD_FAILURE() << c.name << " was not raised";
        } catch (const std::exception &e) {
            EXPECT_EQ(ExitStatusOf(e), c.status) << c.name;
        }
    }
}

} // namespace
} // namespace hostside
