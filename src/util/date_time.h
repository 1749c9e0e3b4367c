#pragma once
// A local, time-zone-free date and time as the settings file keeps it.

#include <compare>
#include <cstdint>
#include <optional>
#include <string>

namespace tess {

struct DateTime {
    // Seconds since 1 January 1970 00:00:00 in the naive local calendar.
    std::int64_t seconds = 0;

    static DateTime fromFields(int year, int month, int day, int hour = 0, int minute = 0,
                               int second = 0);
    static DateTime now();  // local wall-clock time
    // The local wall-clock time of a host time stamp (seconds since 1970 UTC).
    static DateTime fromHost(std::int64_t utcSeconds);

    int year() const;
    int month() const;   // 1..12
    int day() const;     // 1..31
    int hour() const;
    int minute() const;
    int second() const;
    int weekday() const;  // 1 Sunday .. 7 Saturday
    DateTime dateOnly() const;

    // "dd-MMM-yyyy hh:mm:ss", e.g. 05-May-1999 14:03:00.
    std::string format() const;

    // Date conversion of a text as the settings file and users write it:
    // "05-May-1999 14:03:00", "05-May-1999", "5/3/1999 2:03:00 PM", "1999-05-05"...
    // Numeric d/m order follows the host's short date format (dayFirst). A date
    // without a year takes the current year. nullopt when the text is no date.
    static std::optional<DateTime> parse(const std::string& text, bool dayFirst);

    auto operator<=>(const DateTime&) const = default;
};

// Whether the host's short date format puts the day before the month.
bool shortDateDayFirst();

}  // namespace tess
