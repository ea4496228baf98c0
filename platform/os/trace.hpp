// Appends lines to a diagnostic file named by an environment variable
// (QIV_TRACE for the draw trace). Writes go straight to the file so a trace
// is complete even when the run stops with an error.
#pragma once

#include <string>
#include <string_view>

namespace qiv {

class TraceFile {
public:
    TraceFile() = default;
    ~TraceFile();
    TraceFile(const TraceFile&) = delete;
    TraceFile& operator=(const TraceFile&) = delete;

    // Opens the file named by the environment variable, if it is set.
    void openFromEnvironment(const char* variable);
    bool active() const { return fd_ >= 0; }
    void line(std::string_view text);

private:
    int fd_ = -1;
};

}  // namespace qiv
