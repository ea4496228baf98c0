/*
 * Reports the on/off switches held as single bytes at the start of the config file, and changes
 * them by name. Both commands read only that start of the file and keep a missing file (nullopt)
 * apart from an empty one. Showing turns these bytes and the true file size into text; setting
 * first works out the new bytes in memory, then writes the switch record and describes the result
 * with the same function.
 */
#include "driver/config_command.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "platform/formats/exit_codes.hpp"
#include "core/tables/switches.hpp"
#include "platform/formats/io_error.hpp"

namespace qiv {

namespace {


// The digits of a file written with echo or a text editor ("01111111101111"
// and a line end): every digit is a byte that is not 0, so the night reads
// every switch as on.
bool holdsTextDigits(std::string_view bytes) {
    // Only one line end is dropped, so "01\n\n" does not count as text digits.
    if (bytes.ends_with("\r\n")) bytes.remove_suffix(2);
    else if (bytes.ends_with("\n")) bytes.remove_suffix(1);
    // An empty file, or one with just a line end, holds no digits and must not pass the loop
    // unchecked.
    if (bytes.empty()) return false;
    for (char c : bytes)
        if (c != '0' && c != '1') return false;
    return true;
}

// The start of QIVVARN.CFG: its switches and the line end of text digits.
// Nothing after them matters, however long the file.
constexpr std::size_t kConfigStart = kSwitchRecordSize + 2;

ConfigBytes readConfig(GameDir& dir) {
    if (!dir.exists(kConfigFile)) return std::nullopt;
    return readFileStart(dir, kConfigFile, kConfigStart);
}

std::string plural(std::size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

std::string describeConfig(const ConfigBytes& file, std::int64_t fileSize) {
    std::string out;
    const std::size_t record = kSwitchRecordSize;
    std::string repair;
    bool shortFile = false;
    if (!file) {
        out += std::string(kConfigFile) + " is not there: every switch is on.\n";
    } else {
        const std::string& b = *file;
        // A negative size means `file` is the whole content. Otherwise the real size is needed,
        // because the bytes may be only the start of a longer file.
        const auto size = static_cast<std::size_t>(fileSize < 0 ? static_cast<std::int64_t>(b.size()) : fileSize);
        shortFile = size < record;
        // When the sizes differ, the unread rest could hold anything, so only a file seen whole is
        // called text digits.
        const bool digits = size == b.size() && holdsTextDigits(b);
        out += std::string(kConfigFile) + ": " + plural(size, "byte", "bytes");
        if (shortFile)
            out += ", shorter than " + std::to_string(record) + ": a night stops reading it with I/O error 100.\n";
        else if (size > kSwitches.size())
            out += "; the night reads the first " + std::to_string(kSwitches.size()) + ", --config set keeps the other " +
                   std::to_string(size - kSwitches.size()) + ".\n";
        else
            out += ", one per switch.\n";
        if (digits) {
            // Too short, the night stops before it reads a switch.
            out += "It holds the text digits \"" + b.substr(0, b.find_first_of("\r\n")) + "\", not bytes" +
                   (shortFile ? ".\n"
                              : ": each digit, 0 too, is a byte that is not 0, so a night reads every switch as on.\n");
            // Only '0' needs an assignment, since '1' is already a byte other than 0 and reads as
            // on. Byte i is matched with table row i, so the rows must stand in order of position:
            // "01..." yields the first row's key with "=off".
            for (std::size_t i = 0; i < b.size() && i < kSwitches.size(); ++i)
                if (b[i] == '0') repair += " " + std::string(kSwitches[i].key) + "=off";
        }
        if (shortFile || !repair.empty())
            out += "Repair: qivvarn --config set" + repair +
                   (shortFile ? "   (the switches the file lacks become on)\n" : "\n");
    }
    for (const SwitchRow& row : kSwitches) {
        const std::size_t at = static_cast<std::size_t>(row.position - 1);
        std::string state = "on";
        // "missing" is for a file that ends before this switch; with no file at all the state
        // stays "on".
        if (file && at < file->size()) state = (*file)[at] != 0 ? "on" : "off";
        else if (file && at < record) state = "missing";
        char text[64];
        std::snprintf(text, sizeof text, "%2d  %-20s %s\n", row.position, std::string(row.key).c_str(),
                      state.c_str());
        out += text;
    }
    return out;
}

std::optional<std::string> assignSwitches(const ConfigBytes& file, std::span<const std::string> assignments,
                                          std::string& error) {
    std::string bytes = file.value_or(std::string());
    // Padding with 1 turns absent switches on, as they are when there is no file. It only
    // lengthens: setConfigIn takes kSwitchRecordSize bytes from the result, so the table must not
    // have fewer rows than that.
    if (bytes.size() < kSwitches.size()) bytes.resize(kSwitches.size(), '\1');
    // Assignments apply in order, so the last one for a key wins; one bad entry discards them all.
    for (const std::string& a : assignments) {
        const std::size_t eq = a.find('=');
        const std::string key = a.substr(0, eq);
        const std::optional<SwitchRow> row = findSwitch(key);
        if (!row) {
            error = "no switch is named '" + key + "' (qivvarn --config lists them)";
            return std::nullopt;
        }
        // A key without "=" gets an empty value, which is refused below.
        const std::string value = eq == std::string::npos ? std::string() : a.substr(eq + 1);
        char byte;
        if (value == "on" || value == "1") byte = '\1';
        else if (value == "off" || value == "0") byte = '\0';
        else {
            error = "switch " + key + " takes on or off (or 1 or 0), not '" + value + "'";
            return std::nullopt;
        }
        bytes[static_cast<std::size_t>(row->position - 1)] = byte;
    }
    return bytes;
}

int showConfigCommand(GameDir& dir, std::ostream& out) {
    const ConfigBytes file = readConfig(dir);
    out << describeConfig(file, file ? dir.sizeOf(kConfigFile) : 0) << std::flush;
    return exit_code::kDone;
}

std::optional<std::string> setConfigIn(GameDir& staged, std::span<const std::string> assignments,
                                       std::string& error) {
    const ConfigBytes old = readConfig(staged);
    const std::int64_t size = old ? staged.sizeOf(kConfigFile) : 0;
    // Checked before the file is opened, so a wrong key or value neither creates nor changes it.
    const std::optional<std::string> bytes = assignSwitches(old, assignments, error);
    if (!bytes) return std::nullopt;
    // The switches are written over the start of the file (made when
    // missing); the bytes after them stay as they are, never read.
    RecordFile file(staged, kConfigFile, kSwitchRecordSize,
                    old ? RecordFile::Mode::ReadWrite : RecordFile::Mode::Create);
    file.write(std::span(reinterpret_cast<const std::uint8_t*>(bytes->data()), kSwitchRecordSize));
    file.close();
    // The size was taken before writing; a 5-byte file has grown to the record size by now, while
    // a longer one keeps its length.
    return describeConfig(*bytes, std::max<std::int64_t>(size, kSwitchRecordSize));
}

}  // namespace qiv
