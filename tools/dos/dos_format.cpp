/*
 * Converts between time_t and the packed DOS date and time in local time, clamping times outside
 * 1980 to 2107 and refusing out-of-range stamps on the way back.
 */
#include "dos/dos_format.h"

namespace tess::dos {

DosStamp toDosStamp(std::time_t t) {
    std::tm tm{};
    // tm_year counts from 1900, so below 80 is before 1980; year field 0, month 1, day 1 is 1
    // January 1980 at midnight.
    if (!localtime_r(&t, &tm) || tm.tm_year < 80) return DosStamp{(1 << 5) | 1, 0};
    if (tm.tm_year > 80 + 127) return DosStamp{(127 << 9) | (12 << 5) | 31, (23 << 11) | (59 << 5) | 29};
    DosStamp s;
    s.date = static_cast<std::uint16_t>(((tm.tm_year - 80) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
    s.time = static_cast<std::uint16_t>((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
    return s;
}

std::optional<std::time_t> fromDosStamp(DosStamp s) {
    if (s.day() < 1 || s.month() < 1 || s.month() > 12 || s.hour() > 23 || s.minute() > 59 || s.second() > 59)
        return std::nullopt;
    std::tm tm{};
    tm.tm_year = s.year() - 1900;
    tm.tm_mon = s.month() - 1;
    tm.tm_mday = s.day();
    tm.tm_hour = s.hour();
    tm.tm_min = s.minute();
    tm.tm_sec = s.second();
    tm.tm_isdst = -1;
    const std::time_t t = std::mktime(&tm);
    if (t == static_cast<std::time_t>(-1)) return std::nullopt;
    return t;
}

}  // namespace tess::dos
