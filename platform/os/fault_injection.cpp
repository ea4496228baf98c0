/*
 * Notes a counted operation in the log, then throws or ends the process if its number is the
 * plan's. Plan and log live here; the counter and the watched flag sit in the header for the
 * inline checkpoint. That checkpoint looks only at the flag, so watchFor must follow a change of
 * either.
 */
#include "platform/os/fault_injection.hpp"

#include <cstdlib>
#include <unistd.h>

#include "platform/formats/exit_codes.hpp"
#include "platform/formats/io_error.hpp"

namespace qiv::fault {

namespace {
Plan gPlan;
std::vector<std::string>* gLog = nullptr;

void watchFor() { detail::watched = gLog != nullptr || gPlan.failAt != 0; }
}  // namespace

void detail::watchedCheckpoint(std::string_view file, const char* operation) {
    if (gLog != nullptr) gLog->push_back(std::string(file) + ' ' + operation);
    // The count already includes this operation: with failAt 3 the third fails and the fourth
    // passes.
    if (gPlan.failAt != 0 && detail::count == gPlan.failAt) {
        // _exit runs no destructors and flushes no stdio buffers, so unwritten data is lost.
        if (gPlan.crash) ::_exit(exit_code::kCrashed);
        throw IoError(gPlan.errorCode, std::string(file), operation);
    }
}

void record(std::vector<std::string>* log) {
    gLog = log;
    watchFor();
}

void arm(const Plan& plan) {
    gPlan = plan;
    detail::count = 0;
    watchFor();
}

void disarm() {
    gPlan = Plan{};
    detail::count = 0;
    watchFor();
}

long operationsSoFar() { return detail::count; }

namespace {

// Digits only, no sign, at least 1 and at most `limit`.
bool parseCount(const std::string& text, long limit, long& out) {
    // Eighteen digits fit a 64-bit long, so v cannot overflow before the limit is checked.
    if (text.empty() || text.size() > 18) return false;
    long v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    if (v < 1 || v > limit) return false;
    out = v;
    return true;
}

}  // namespace

bool parsePlan(const std::string& text, Plan& plan) {
    const std::size_t colon = text.find(':');
    if (colon == std::string::npos) return false;
    Plan p;
    if (!parseCount(text.substr(0, colon), 1'000'000'000'000L, p.failAt)) return false;
    const std::string what = text.substr(colon + 1);
    if (what == "crash") {
        p.crash = true;
    } else {
        long code = 0;
        if (!parseCount(what, 255, code)) return false;  // an exit code is one byte
        p.errorCode = static_cast<int>(code);
    }
    // Copied only once both halves have parsed: "3:5" gives failAt 3 and errorCode 5.
    plan = p;
    return true;
}

bool armFromEnvironment() {
    const char* value = std::getenv(kFaultVariable);
    if (value == nullptr || *value == '\0') return true;
    Plan plan;
    if (!parsePlan(value, plan)) return false;
    arm(plan);
    return true;
}

}  // namespace qiv::fault
