/*
 * Converts between a count of seconds and calendar fields with integer day arithmetic, so no time
 * zone or daylight shift touches a stored value. Only fromHost asks the host for the local time.
 * Each field getter floors the seconds to whole days before converting, which keeps dates before
 * 1970 correct. parse splits a text into number and month-name tokens plus at most one time. It
 * then picks year, month and day from the token count and the digit widths. format writes a
 * named-month form that parse reads back whatever the day order.
 */
#include "util/date_time.h"

#include <langinfo.h>

#include <array>
#include <cctype>
#include <clocale>
#include <cstdio>
#include <ctime>
#include <vector>

#include "util/text.h"

namespace tess {

namespace {

constexpr std::array<const char*, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Days since 1970-01-01 of a proleptic Gregorian date.
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    // Counting years from March puts the leap day at the end of the year, so January and February
    // belong to the year before: for 1970-01-01, y becomes 1969.
    y -= m <= 2;
    // The era is floored for negative years, so that yoe below is always in 0..399.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // Day of the March-based year: January maps to 10, and (153*10+2)/5 = 306 days lie from 1
    // March to 1 January.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 719468 is the day count from 1 March of year 0 to 1970-01-01. Tracing 1970-01-01 gives era 4
    // and doe 135080, and 4*146097+135080-719468 = 0.
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

struct Civil {
    std::int64_t y;
    unsigned m, d;
};

// Inverse of daysFromCivil: shifts to the March-based count, removes whole 400-year eras of 146097
// days, then whole years and months, and moves January and February into the next calendar year.
Civil civilFromDays(std::int64_t z) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    return {y + (m <= 2), m, d};
}

// Rounds toward negative infinity rather than toward zero: floorDiv(-1, 86400) is -1, so one
// second before 1970 falls on 31 December 1969, not on 1 January 1970.
std::int64_t floorDiv(std::int64_t a, std::int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

bool validDate(int y, int m, int d) {
    // Years below 100 are refused, so a two-digit year is accepted only after expandYear has
    // widened it.
    if (y < 100 || y > 9999 || m < 1 || m > 12 || d < 1) return false;
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    int max = kDays[m - 1];
    // Gregorian leap rule: 1900 has 28 days in February and 2000 has 29.
    if (m == 2 && ((y % 4 == 0 && y % 100 != 0) || y % 400 == 0)) max = 29;
    return d <= max;
}

int monthByName(const std::string& s) {
    // Only the first three letters are compared, without regard to case, so "sep" and "September"
    // both give 9. Shorter words give 0, meaning no month.
    if (s.size() < 3) return 0;
    for (int i = 0; i < 12; ++i)
        if (iequals(s.substr(0, 3), kMonths[static_cast<std::size_t>(i)])) return i + 1;
    return 0;
}

int expandYear(int y, std::size_t digits) {
    // One or two digits: 00..29 become 2000..2029 and 30..99 become 1930..1999. Three or more
    // digits are kept, so "099" stays 99 and later fails validDate.
    if (digits <= 2) return y < 30 ? 2000 + y : 1900 + y;
    return y;
}

// Token of a date text: a number (with its digit count) or a word.
struct Tok {
    bool number;
    int value;
    std::size_t digits;
    std::string word;
};

}  // namespace

DateTime DateTime::fromFields(int year, int month, int day, int hour, int minute, int second) {
    // Fields are not range-checked here: an hour of 25 simply carries into 01:00 of the next day,
    // because every getter works from the summed seconds.
    return DateTime{daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) * 86400 +
                    hour * 3600 + minute * 60 + second};
}

DateTime DateTime::now() { return fromHost(std::time(nullptr)); }

DateTime DateTime::fromHost(std::int64_t utcSeconds) {
    const std::time_t t = static_cast<std::time_t>(utcSeconds);
    std::tm tm{};
    // localtime_r applies the host time zone. The resulting wall-clock fields are then encoded as
    // if zone-free.
    localtime_r(&t, &tm);
    return fromFields(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
}

int DateTime::year() const { return static_cast<int>(civilFromDays(floorDiv(seconds, 86400)).y); }
int DateTime::month() const { return static_cast<int>(civilFromDays(floorDiv(seconds, 86400)).m); }
int DateTime::day() const { return static_cast<int>(civilFromDays(floorDiv(seconds, 86400)).d); }
// The seconds left in the day after flooring, divided by 3600, so a negative count still gives an
// hour in 0..23.
int DateTime::hour() const { return static_cast<int>((seconds - floorDiv(seconds, 86400) * 86400) / 3600); }
int DateTime::minute() const { return static_cast<int>((seconds - floorDiv(seconds, 3600) * 3600) / 60); }
int DateTime::second() const { return static_cast<int>(seconds - floorDiv(seconds, 60) * 60); }

int DateTime::weekday() const {
    // 1 January 1970 was a Thursday (5).
    std::int64_t days = floorDiv(seconds, 86400);
    // Four is added so that day 0 lands on 5. For day -1 (31 December 1969), ((3 % 7) + 7) % 7 + 1
    // gives 4, Wednesday; the double modulo keeps negative days in range.
    return static_cast<int>(((days + 4) % 7 + 7) % 7) + 1;
}

DateTime DateTime::dateOnly() const { return DateTime{floorDiv(seconds, 86400) * 86400}; }

std::string DateTime::format() const {
    char buf[40];
    // month() is always 1..12 from civilFromDays, so the index into kMonths stays within 0..11.
    std::snprintf(buf, sizeof buf, "%02d-%s-%04d %02d:%02d:%02d", day(),
                  kMonths[static_cast<std::size_t>(month() - 1)], year(), hour(), minute(), second());
    return buf;
}

std::optional<DateTime> DateTime::parse(const std::string& textIn, bool dayFirst) {
    std::string text = trimAll(textIn);
    // An empty text and one longer than 64 characters are both refused before tokenising.
    if (text.empty() || text.size() > 64) return std::nullopt;

    // Split into a date part and a time part (the first token with ':').
    std::vector<Tok> date;
    int hh = 0, mi = 0, ss = 0;
    bool haveTime = false;
    int ampm = 0;  // 1 AM, 2 PM
    std::size_t i = 0;
    while (i < text.size()) {
        char c = text[i];
        if (std::isdigit(static_cast<unsigned char>(c))) {
            std::size_t j = i;
            while (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j]))) ++j;
            // A digit run followed by ':' starts the time. Any later digit run with ':' is a
            // second time and makes the text invalid.
            if (j < text.size() && text[j] == ':') {
                // A time: h:mm[:ss]
                if (haveTime) return std::nullopt;
                std::vector<int> parts;
                std::size_t k = i;
                while (k < text.size()) {
                    std::size_t s = k;
                    while (k < text.size() && std::isdigit(static_cast<unsigned char>(text[k]))) ++k;
                    // Each time part must have one or two digits. "14:3" is accepted, while
                    // "14:003" and "14::00" are refused.
                    if (k == s || k - s > 2) return std::nullopt;
                    parts.push_back(std::stoi(text.substr(s, k - s)));
                    if (k < text.size() && text[k] == ':') ++k;
                    else break;
                }
                if (parts.size() < 2 || parts.size() > 3) return std::nullopt;
                hh = parts[0];
                mi = parts[1];
                ss = parts.size() == 3 ? parts[2] : 0;
                haveTime = true;
                i = k;
                continue;
            }
            // Date numbers longer than four digits are refused. The digit count is kept because it
            // decides whether a number is a year.
            if (j - i > 4) return std::nullopt;
            date.push_back({true, std::stoi(text.substr(i, j - i)), j - i, {}});
            i = j;
        } else if (std::isalpha(static_cast<unsigned char>(c))) {
            std::size_t j = i;
            while (j < text.size() && std::isalpha(static_cast<unsigned char>(text[j]))) ++j;
            std::string w = text.substr(i, j - i);
            // AM and PM may stand anywhere in the text. A word that is neither these nor a month
            // name refuses the whole text.
            if (iequals(w, "AM")) ampm = 1;
            else if (iequals(w, "PM")) ampm = 2;
            else if (monthByName(w)) date.push_back({false, monthByName(w), 0, w});
            else return std::nullopt;
            i = j;
        } else if (c == '-' || c == '/' || c == '.' || c == ' ' || c == ',' || c == '\t') {
            ++i;
        } else {
            return std::nullopt;
        }
    }
    if (ampm) {
        if (!haveTime || hh < 1 || hh > 12) return std::nullopt;
        // 12 AM becomes hour 0, 1 PM becomes 13, and 12 PM stays 12. Hours outside 1..12 were
        // already refused with AM or PM.
        if (ampm == 1 && hh == 12) hh = 0;
        if (ampm == 2 && hh != 12) hh += 12;
    }
    if (hh > 23 || mi > 59 || ss > 59) return std::nullopt;

    int y = 0, m = 0, d = 0;
    const int currentYear = now().year();
    std::size_t words = 0;
    for (const auto& t : date) words += !t.number;
    // Two month names are refused, since the month would be ambiguous.
    if (words > 1) return std::nullopt;
    if (words == 1) {
        // Named month: day month year, month day year, or without a year.
        std::vector<const Tok*> nums;
        for (const auto& t : date)
            if (t.number) nums.push_back(&t);
            else m = t.value;
        // The position of the month name does not matter. One number is the day in the current
        // year. If the first number has three or more digits, it is the year and the second is the
        // day ("1999 May 5"). Otherwise the day comes first and the year second ("May 5 99" gives
        // 5 May 1999).
        if (nums.empty() || nums.size() > 2) return std::nullopt;
        if (nums.size() == 1) {
            d = nums[0]->value;
            y = currentYear;
        } else if (nums[0]->digits >= 3) {
            y = nums[0]->value;
            d = nums[1]->value;
        } else {
            d = nums[0]->value;
            y = expandYear(nums[1]->value, nums[1]->digits);
        }
    } else if (date.size() == 3) {
        // A leading number of three or more digits marks year-month-day order, as in "1999-05-05",
        // whatever dayFirst says.
        if (date[0].digits >= 3) {
            y = date[0].value;
            m = date[1].value;
            d = date[2].value;
        } else {
            int a = date[0].value, b = date[1].value;
            y = expandYear(date[2].value, date[2].digits);
            d = dayFirst ? a : b;
            m = dayFirst ? b : a;
            // When only the other order is a valid date, it is taken. With dayFirst, "5/13/1999"
            // gives day 5 of month 13, so the values swap to 13 May 1999.
            if (!validDate(y, m, d) && validDate(y, d, m)) std::swap(d, m);
        }
    } else if (date.size() == 2) {
        int a = date[0].value, b = date[1].value;
        y = currentYear;
        d = dayFirst ? a : b;
        m = dayFirst ? b : a;
        if (!validDate(y, m, d) && validDate(y, d, m)) std::swap(d, m);
    } else if (date.empty() && haveTime) {
        // A time alone is a time on day zero, which VB keeps as 30 December 1899.
        y = 1899;
        m = 12;
        d = 30;
    } else {
        return std::nullopt;
    }
    // Checked last, because the numeric cases may still hold day 31 of a 30-day month, or a year
    // under 100.
    if (!validDate(y, m, d)) return std::nullopt;
    return fromFields(y, m, d, hh, mi, ss);
}

bool shortDateDayFirst() {
    // The host's short date order, from the locale the user runs under.
    static const bool dayFirst = [] {
        const char* saved = std::setlocale(LC_TIME, nullptr);
        // A copy is kept because the string setlocale returns may be overwritten by the next
        // setlocale call.
        std::string keep = saved ? saved : "C";
        std::setlocale(LC_TIME, "");
        std::string fmt = nl_langinfo(D_FMT);
        std::setlocale(LC_TIME, keep.c_str());
        std::size_t d = fmt.find("%d"), m = fmt.find("%m");
        if (d == std::string::npos) d = fmt.find("%e");
        // Day-first when %d (or %e) comes before %m, so "%d/%m/%Y" gives true and "%m/%d/%y"
        // false. A format lacking either gives false.
        return d != std::string::npos && m != std::string::npos && d < m;
    }();
    return dayFirst;
}

}  // namespace tess
