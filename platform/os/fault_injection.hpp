// A seam for tests: every file operation of the platform layer passes through
// checkpoint(), which normally does nothing. A test can arm it so that the
// N-th operation of a run fails with a chosen DOS error, or ends the process
// outright as a crash would.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qiv::fault {

struct Plan {
    long failAt = 0;       // 1-based operation number to fail; 0 = never
    int errorCode = 0;     // DOS number thrown at that operation
    bool crash = false;    // end the process at once instead of throwing
};

namespace detail {
// The operations counted so far, and whether anything more than counting
// is asked for (a plan armed or a log kept).
inline long count = 0;
inline bool watched = false;
void watchedCheckpoint(std::string_view file, const char* operation);
}  // namespace detail

// Counts the operation and fails it when the plan says so. Every record and
// every line passes here: unwatched, it only counts.
inline void checkpoint(std::string_view file, const char* operation) {
    ++detail::count;
    if (detail::watched) detail::watchedCheckpoint(file, operation);
}

// From now on every operation is also noted in `log` as "FILE operation";
// nullptr stops that.
void record(std::vector<std::string>* log);

void arm(const Plan& plan);
void disarm();
long operationsSoFar();

// The test switch of the built programs.
inline constexpr const char* kFaultVariable = "QIV_TEST_FAULT";

// Parses a switch value: "N:CODE" fails the N-th operation with DOS error
// CODE, "N:crash" ends the process there with exit code 137 (exit_code::kCrashed). N counts from 1.
// Returns false (and leaves `plan` alone) for anything else.
bool parsePlan(const std::string& text, Plan& plan);

// Arms the plan that QIV_TEST_FAULT names, counting from this call. Unset or
// empty: nothing is armed. Returns false when the value is malformed; then
// nothing is armed either, and the caller should refuse to run.
bool armFromEnvironment();

}  // namespace qiv::fault
