/*
 * Builds the single line a run leaves in its night log and appends it, either at the run's end or
 * from inside a signal handler. NightLog::open formats the line once in advance, copies its head
 * into the file-wide gStop and installs the hook, so writeStopLine can finish the text without
 * allocating. NightLog::write removes the hook and appends the normal line. Both paths take their
 * counts through countsOf and kCountKeys, so the fields agree. The day field comes from varnDayOf,
 * which falls back to the calendar date.
 */
#include "driver/night_log.hpp"

#include <array>
#include <cstdio>
#include <ctime>
#include <iostream>
#include <utility>
#include <unistd.h>
#include <cstring>

#include "core/record_bytes.hpp"
#include "core/tables/switches.hpp"
#include "platform/formats/io_error.hpp"
#include "platform/os/outside_files.hpp"
#include "platform/os/run_guard.hpp"

namespace qiv {

namespace {

std::string quoted(std::string_view text) {
    std::string out = "\"";
    for (char ch : text) {
        // Without the cast a signed char from 0x80 up would be negative and count as a control
        // byte; as it is, UTF-8 text passes unchanged.
        const auto b = static_cast<unsigned char>(ch);
        if (ch == '"' || ch == '\\') {
            out += '\\';
            out += ch;
        } else if (b < 0x20 || b == 0x7F) {
            // A newline becomes the four characters \x0A, so no parameter can split the log line
            // in two.
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", b);
            out += hex;
        } else {
            out += ch;
        }
    }
    return out + '"';
}

std::string dateText(const LocalDateTime& t) {
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", t.year, t.month, t.day);
    return text;
}

}  // namespace

namespace {

// What a stop signal writes, made ready before the night: the line's head up
// to its exit code, where its counts stand and when the run started.
struct StopLine {
    // -1 tells the handler to write nothing. open sets it after the other fields, so a valid
    // descriptor implies a complete head.
    int fd = -1;
    char head[1024];
    std::size_t headSize = 0;
    // The pointer itself is volatile, because countFrom may change it between signals. Null makes
    // the handler use a default NightCounters.
    const NightCounters* volatile live = nullptr;
    timespec started{};
};
StopLine gStop;

// Text into a fixed room, with only async-signal-safe means.
struct Room {
    char text[2048];
    std::size_t size = 0;
    void add(const char* s, std::size_t n) {
        // Text beyond the room is dropped. The head takes at most 1024 of the 2048 bytes, which
        // leaves ample space for the code, counts and time.
        for (std::size_t i = 0; i < n && size < sizeof text; ++i) text[size++] = s[i];
    }
    void add(const char* s) { add(s, std::strlen(s)); }
    void add(std::int64_t n) {
        char digits[24];
        std::size_t k = 0;
        const bool negative = n < 0;
        // Negating in unsigned arithmetic keeps the lowest int64 defined, since its magnitude does
        // not fit the signed type.
        std::uint64_t u = negative ? 0 - static_cast<std::uint64_t>(n) : static_cast<std::uint64_t>(n);
        // Digits come out lowest first, so 143 is stored as 3, 4, 1 and added backwards. The do
        // loop makes zero give one digit.
        do {
            digits[k++] = static_cast<char>('0' + u % 10);
            u /= 10;
        } while (u != 0);
        if (negative) add("-");
        while (k > 0) add(&digits[--k], 1);
    }
};

// Entry i names value i of countsOf; a new counter needs the same place in both, and a larger
// array size.
constexpr const char* kCountKeys[] = {"created", "deleted", "mailboxes", "letters", "replies", "marriages", "deaths",
                                      "news"};

std::array<int, 8> countsOf(const NightCounters& c) {
    return {c.npcsCreated, c.npcsDeleted, c.mailboxesServed, c.lettersWritten, c.repliesWritten, c.marriages,
            c.deaths, c.newsEntries};
}

// The stop signal's own line: the head made ready, then what it says.
extern "C" void writeStopLine(int sig) {
    if (gStop.fd < 0) return;
    Room r;
    r.add(gStop.head, gStop.headSize);
    // The usual shell code for a death by signal: SIGTERM, 15, gives 143.
    r.add(std::int64_t{128} + sig);
    r.add(" outcome=\"stopped: ");
    r.add(signalName(sig));
    r.add("; nothing was saved\"");
    NightCounters none;
    // One read of the volatile pointer, so the null test and the dereference see the same value.
    const NightCounters* live = gStop.live;
    const std::array<int, 8> counts = countsOf(live != nullptr ? *live : none);
    for (std::size_t i = 0; i < counts.size(); ++i) {
        r.add(" ");
        r.add(kCountKeys[i]);
        r.add("=");
        r.add(counts[i]);
    }
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    r.add(" ms=");
    // The nanosecond part may be negative and still add up: from 10.9 s to 12.1 s is 2000 - 800 =
    // 1200.
    r.add((now.tv_sec - gStop.started.tv_sec) * 1000 + (now.tv_nsec - gStop.started.tv_nsec) / 1000000);
    r.add("\n");
    if (::write(gStop.fd, r.text, r.size) < 0) {
        // A signal's last line has nowhere else to go.
    }
}

}  // namespace

std::string formatNightLogLine(const NightLogLine& l) {
    char time[32];
    std::snprintf(time, sizeof time, "%sT%02d:%02d:%02d", dateText(l.at).c_str(), l.at.hour, l.at.minute,
                  l.at.second);
    std::string out = std::string("time=") + time + " day=" + l.day + " parameter=" + quoted(l.parameter) +
                      " exit=" + std::to_string(l.exitCode) + " outcome=" + quoted(l.outcome);
    const std::array<int, 8> counts = countsOf(l.counted);
    for (std::size_t i = 0; i < counts.size(); ++i) out += std::string(" ") + kCountKeys[i] + "=" + std::to_string(counts[i]);
    return out + " ms=" + std::to_string(l.milliseconds);
}

std::string varnDayOf(GameDir& dir, const LocalDateTime& today) {
    try {
        if (!dir.exists("TIME.DAT")) return dateText(today);
        // Without a configuration file the counter in TIME.DAT is used, as if the switch were on.
        if (dir.exists(kConfigFile)) {
            const std::string cfg = readFileStart(dir, kConfigFile, kSwitchRecordSize);
            RunConfig config = RunConfig::fromBytes(
                std::span(reinterpret_cast<const std::uint8_t*>(cfg.data()), cfg.size()));
            if (!config.useHostDayCounter) return dateText(today);
        }
        TextReader f(dir, "TIME.DAT");
        const std::int32_t counter = f.readNumber();
        return std::to_string(wrap16(counter));
    } catch (const IoError&) {
        return dateText(today);
    }
}

std::string varnDayHere(const LocalDateTime& today) {
    try {
        GameDir here(".");
        return varnDayOf(here, today);
    } catch (const IoError&) {
        return dateText(today);
    }
}

NightLog::NightLog(std::string path, const std::string& gameDir) : path_(std::move(path)) {
    // Tests path_, because the constructor's own argument has been moved from by now.
    if (wanted()) unfit_ = unfitForLog(path_, gameDir);
}

NightLog::~NightLog() {
    if (fd_ < 0) return;
    // gStop outlives this object, so hook and descriptor are withdrawn before the close; otherwise
    // a signal could write to a closed or reused descriptor.
    setStopHook(nullptr);
    gStop.fd = -1;
    ::close(fd_);
}

void NightLog::open(const NightLogLine& head, const NightCounters* live) {
    if (!wanted() || !unfit_.empty()) return;
    std::string error;
    fd_ = openLogForAppend(path_, error);
    if (fd_ < 0) {
        std::cerr << programName() << ": the night log " << path_ << " cannot be written: " << error << '\n';
        return;
    }
    std::string text = formatNightLogLine(head);
    text.resize(text.find(" exit=") + 6);
    // fd_ stays open on this return, so write still appends the normal line.
    if (text.size() > sizeof gStop.head) return;  // a parameter too long for the room: no line on a signal
    const StopSignalsWait wait;
    std::memcpy(gStop.head, text.data(), text.size());
    gStop.headSize = text.size();
    gStop.live = live;
    ::clock_gettime(CLOCK_MONOTONIC, &gStop.started);
    gStop.fd = fd_;
    setStopHook(writeStopLine);
}

void NightLog::countFrom(const NightCounters* live) { gStop.live = live; }

void NightLog::write(const NightLogLine& line) {
    // From here on a stop signal no longer ends the run: the line says how
    // it ended.
    settleRun();
    setStopHook(nullptr);
    // Tested only after settleRun, so a run without a log is settled too.
    if (fd_ < 0) return;
    std::string error;
    if (!appendLineToLog(fd_, formatNightLogLine(line) + '\n', error))
        std::cerr << programName() << ": the night log " << path_ << " cannot be written: " << error << '\n';
}

}  // namespace qiv
