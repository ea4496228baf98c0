#include "driver/night_log.hpp"

#include <cstdio>
#include <cstring>

#include "core/record_bytes.hpp"
#include "core/tables/switches.hpp"
#include "platform/io_error.hpp"
#include "platform/outside_files.hpp"

namespace qiv {

namespace {

std::string quoted(std::string_view text) {
    std::string out = "\"";
    for (char ch : text) {
        const auto b = static_cast<unsigned char>(ch);
        if (ch == '"' || ch == '\\') {
            out += '\\';
            out += ch;
        } else if (b < 0x20 || b == 0x7F) {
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

std::string formatNightLogLine(const NightLogLine& l) {
    char time[32];
    std::snprintf(time, sizeof time, "%sT%02d:%02d:%02d", dateText(l.at).c_str(), l.at.hour, l.at.minute,
                  l.at.second);
    const NightCounters& c = l.counted;
    std::string out = std::string("time=") + time + " day=" + l.day + " parameter=" + quoted(l.parameter) +
                      " exit=" + std::to_string(l.exitCode) + " outcome=" + quoted(l.outcome);
    const std::pair<const char*, int> counts[] = {
        {"created", c.npcsCreated},   {"deleted", c.npcsDeleted},       {"mailboxes", c.mailboxesServed},
        {"letters", c.lettersWritten}, {"replies", c.repliesWritten},   {"marriages", c.marriages},
        {"deaths", c.deaths},          {"news", c.newsEntries},
    };
    for (const auto& [key, value] : counts) out += std::string(" ") + key + "=" + std::to_string(value);
    return out + " ms=" + std::to_string(l.milliseconds);
}

std::string varnDayOf(const GameDir& dir, const LocalDateTime& today) {
    try {
        if (!dir.exists("TIME.DAT")) return dateText(today);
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
        const GameDir here(".");
        return varnDayOf(here, today);
    } catch (const IoError&) {
        return dateText(today);
    }
}

bool appendNightLog(const std::string& path, std::string_view line, std::string& error) {
    return appendLineToLog(path, std::string(line) + '\n', error);
}

}  // namespace qiv
