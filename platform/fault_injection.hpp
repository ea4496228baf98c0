// A seam for tests: every file operation of the platform layer passes through
// checkpoint(), which normally does nothing. A test can arm it so that the
// N-th operation of a run fails with a chosen DOS error, or ends the process
// outright as a crash would.
#pragma once

#include <string>

namespace qiv::fault {

struct Plan {
    long failAt = 0;       // 1-based operation number to fail; 0 = never
    int errorCode = 0;     // DOS number thrown at that operation
    bool crash = false;    // end the process at once instead of throwing
};

// Counts the operation and fails it when the plan says so.
void checkpoint(const std::string& file, const char* operation);

void arm(const Plan& plan);
void disarm();
long operationsSoFar();

}  // namespace qiv::fault
