/*
 * Supplies the local time from the system or from a fixed reading. Clock::fromEnvironment passes
 * QIV_CLOCK through parseClock once and keeps the result in fixed_; now() returns that value
 * unchanged when it is set, and otherwise asks the system on each call.
 */
#include "platform/os/clock.hpp"

#include <cstdlib>
#include <ctime>
#include <sys/time.h>

namespace qiv {

namespace {

// `out` is written only when all `count` characters are digits; a sign or a blank fails.
bool digits(std::string_view text, std::size_t at, std::size_t count, int& out) {
    if (at + count > text.size()) return false;
    int value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        value = value * 10 + (text[i] - '0');
    }
    out = value;
    return true;
}

int daysInMonth(int year, int month) {
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // So 2000 is a leap year and 1900 is not.
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

}  // namespace

std::optional<LocalDateTime> parseClock(std::string_view text) {
    LocalDateTime t;
    // The length is tested first because the separators below are read without a bounds check.
    if (text.size() != 19 && text.size() != 22) return std::nullopt;
    if (!digits(text, 0, 4, t.year) || text[4] != '-' || !digits(text, 5, 2, t.month) || text[7] != '-' ||
        !digits(text, 8, 2, t.day) || (text[10] != ' ' && text[10] != 'T') || !digits(text, 11, 2, t.hour) ||
        text[13] != ':' || !digits(text, 14, 2, t.minute) || text[16] != ':' || !digits(text, 17, 2, t.second))
        return std::nullopt;
    if (text.size() == 22 && (text[19] != '.' || !digits(text, 20, 2, t.hundredths))) return std::nullopt;
    // The month is checked before daysInMonth, which uses it as an array index.
    if (t.year < 1 || t.month < 1 || t.month > 12 || t.day < 1 || t.day > daysInMonth(t.year, t.month) ||
        t.hour > 23 || t.minute > 59 || t.second > 59)
        return std::nullopt;
    return t;
}

Clock Clock::fromEnvironment() {
    Clock c;
    // A variable that is set but empty throws too, as its length is neither 19 nor 22.
    if (const char* env = std::getenv("QIV_CLOCK")) {
        c.fixed_ = parseClock(env);
        if (!c.fixed_)
            throw ClockFormatError(std::string("QIV_CLOCK is not a clock reading of the form "
                                               "YYYY-MM-DD HH:MM:SS.CC: \"") +
                                   env + "\"");
    }
    return c;
}

Clock Clock::fixed(const LocalDateTime& at) {
    Clock c;
    c.fixed_ = at;
    return c;
}

LocalDateTime Clock::now() const {
    if (fixed_) return *fixed_;
    // One reading gives both the seconds and the hundredths, so they belong together.
    timeval tv {};
    ::gettimeofday(&tv, nullptr);
    std::time_t secs = tv.tv_sec;
    std::tm local {};
    ::localtime_r(&secs, &local);
    LocalDateTime t;
    t.year = local.tm_year + 1900;
    t.month = local.tm_mon + 1;
    t.day = local.tm_mday;
    t.hour = local.tm_hour;
    t.minute = local.tm_min;
    t.second = local.tm_sec;
    // Cut off, not rounded: 999999 microseconds give 99, never 100.
    t.hundredths = static_cast<int>(tv.tv_usec / 10000);
    return t;
}

}  // namespace qiv
