// Today's local date and the time of day to hundredths of a second.
// QIV_CLOCK ("YYYY-MM-DD HH:MM:SS.CC", a T may stand for the blank, .CC may
// be left out) replaces both for the whole run, which makes a run
// reproducible to the byte.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace qiv {

struct LocalDateTime {
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int hundredths = 0;
};

class ClockFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Parses the QIV_CLOCK format; nullopt when the text is malformed.
std::optional<LocalDateTime> parseClock(std::string_view text);

class Clock {
public:
    // Reads QIV_CLOCK once; throws ClockFormatError when it is malformed.
    static Clock fromEnvironment();
    static Clock fixed(const LocalDateTime& at);

    LocalDateTime now() const;

private:
    std::optional<LocalDateTime> fixed_;
};

}  // namespace qiv
