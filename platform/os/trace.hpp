// Appends lines to a diagnostic file named by an environment variable
// (QIV_TRACE for the draw trace). Writes go straight to the file so a trace
// is complete even when the run stops with an error. The file is held to a
// night log's rules: a regular file of its own outside the game directory,
// never a link followed, never a FIFO waited on.
#pragma once

#include <string>
#include <string_view>

namespace qiv {

// The environment variable naming the file of the draw trace.
inline constexpr const char* kTraceVariable = "QIV_TRACE";

class TraceFile {
public:
    TraceFile() = default;
    ~TraceFile();
    TraceFile(const TraceFile&) = delete;
    TraceFile& operator=(const TraceFile&) = delete;

    // Why the file the environment variable names cannot take the trace of
    // a run in `gameDir`, as a one-line report; empty when it can or when
    // none is named.
    static std::string unfit(const char* variable, const std::string& gameDir);
    // Opens the file named by the environment variable, if it is set; one
    // that cannot be opened is said on standard error and the run goes on.
    void openFromEnvironment(const char* variable);
    bool active() const { return fd_ >= 0; }
    void line(std::string_view text);

private:
    int fd_ = -1;
};

}  // namespace qiv
