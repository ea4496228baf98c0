/*
 * Keeps one process-wide count of checkpoint() calls, restarted by arm() and disarm(), and fails
 * the call whose number the plan gives.
 */
#include "platform/fault_injection.hpp"

#include <cstdlib>
#include <unistd.h>

#include "platform/io_error.hpp"

namespace qiv::fault {

namespace {
Plan gPlan;
long gCount = 0;
}  // namespace

void checkpoint(const std::string& file, const char* operation) {
    ++gCount;
    if (gPlan.failAt != 0 && gCount == gPlan.failAt) {
        // _exit runs no destructors, so text a TextWriter still buffers is lost.
        if (gPlan.crash) ::_exit(137);
        throw IoError(gPlan.errorCode, file, operation);
    }
}

void arm(const Plan& plan) {
    gPlan = plan;
    gCount = 0;
}

void disarm() {
    gPlan = Plan{};
    gCount = 0;
}

long operationsSoFar() { return gCount; }

}  // namespace qiv::fault
