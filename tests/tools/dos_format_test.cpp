/*
 * Tests how host times become DOS stamps and back, the little-endian field readers and writers,
 * and lastComponent. Every expected host time is built through mktime from local calendar fields,
 * so both directions are checked in host local time.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "dos/dos_format.h"

namespace tess::dos {
namespace {

// tm_isdst -1 lets mktime decide whether daylight saving applies, so a case that falls in summer
// is not shifted by an hour against what the conversion under test computes.
std::time_t localTime(int year, int month, int day, int hour, int minute, int second) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    tm.tm_isdst = -1;
    return std::mktime(&tm);
}

TEST(DosFormat, StampsKeepTheirFieldsAndClampAtBothEndsOfTheDosRange) {
    // Each row pairs a host time with the fields the stamp must hold. An odd second such as 31
    // comes back as 30 because the seconds field counts two-second units. A time before the DOS
    // range clamps to its first instant, and one after it clamps to its last instant, with every
    // field at its maximum rather than only the year cut down.
    struct Case {
        std::time_t host;
        int year, month, day, hour, minute, second;
    } cases[] = {
        {localTime(1998, 6, 25, 13, 45, 31), 1998, 6, 25, 13, 45, 30},  // odd seconds round down
        {localTime(1980, 1, 1, 0, 0, 0), 1980, 1, 1, 0, 0, 0},
        {localTime(1975, 3, 4, 5, 6, 7), 1980, 1, 1, 0, 0, 0},
        {localTime(2107, 12, 31, 23, 59, 58), 2107, 12, 31, 23, 59, 58},
        {localTime(2150, 3, 4, 5, 6, 8), 2107, 12, 31, 23, 59, 58},  // not 2107-03-04
    };
    for (const Case& c : cases) {
        const DosStamp s = toDosStamp(c.host);
        SCOPED_TRACE(std::to_string(c.year) + "-" + std::to_string(c.month) + "-" + std::to_string(c.day));
        EXPECT_EQ(s.year(), c.year);
        EXPECT_EQ(s.month(), c.month);
        EXPECT_EQ(s.day(), c.day);
        EXPECT_EQ(s.hour(), c.hour);
        EXPECT_EQ(s.minute(), c.minute);
        EXPECT_EQ(s.second(), c.second);
        // fromDosStamp must give exactly the local time of the expected fields, so a rounded or
        // clamped stamp converts to the rounded or clamped time, not to the input.
        EXPECT_EQ(fromDosStamp(s), localTime(c.year, c.month, c.day, c.hour, c.minute, c.second));
    }
}

TEST(DosFormat, StampsWithFieldsOutOfRangeHaveNoHostTime) {
    // In the DOS layout the year offset starts at bit 9 and the month at bit 5 of the date word,
    // and the hour starts at bit 11 and the minute at bit 5 of the time word. (18 << 9) | (6 << 5)
    // | 1 is a valid date, so each later row breaks exactly one field. A seconds field of 30 means
    // 60 seconds.
    const DosStamp bad[] = {
        {0x0000, 0},                            // day 0, month 0
        {(18 << 9) | (13 << 5) | 1, 0},         // month 13
        {(18 << 9) | (6 << 5) | 1, 24 << 11},   // hour 24
        {(18 << 9) | (6 << 5) | 1, 60 << 5},    // minute 60
        {(18 << 9) | (6 << 5) | 1, 30},         // second 60
    };
    // has_value() false means the stamp is refused rather than normalised by mktime into another
    // day or hour. The raw date and time words are printed on failure.
    for (const DosStamp& s : bad) EXPECT_FALSE(fromDosStamp(s).has_value()) << s.date << " " << s.time;
}

TEST(DosFormat, LittleEndianFieldsReadBackWhatWasWritten) {
    unsigned char at[8] = {};
    // Low byte first: 0xBEEF is stored as EF BE, and 0x12345678 at offset 2 starts with 78.
    put16(at, 0xBEEF);
    put32(at + 2, 0x12345678u);
    EXPECT_EQ(at[0], 0xEF);
    EXPECT_EQ(at[2], 0x78);
    EXPECT_EQ(get16(at), 0xBEEF);
    EXPECT_EQ(get32(at + 2), 0x12345678u);
    std::string appended;
    // The std::string overloads append instead of writing at a position, so the same two calls
    // must yield the six bytes written into the array above.
    put16(appended, 0xBEEF);
    put32(appended, 0x12345678u);
    EXPECT_EQ(appended, std::string(reinterpret_cast<const char*>(at), 6));
    const unsigned char wide[8] = {1, 0, 0, 0, 2, 0, 0, 0};
    // Bytes 1,0,0,0 form the low word and 2,0,0,0 the high word.
    EXPECT_EQ(get64(wide), 0x0000000200000001ull);
    // Both backslash and slash end a component, and a trailing separator leaves an empty last
    // component.
    EXPECT_EQ(lastComponent("DIR\\SUB/NAME.TXT"), "NAME.TXT");
    EXPECT_EQ(lastComponent("NAME.TXT"), "NAME.TXT");
    EXPECT_EQ(lastComponent("DIR\\"), "");
}

}  // namespace
}  // namespace tess::dos
