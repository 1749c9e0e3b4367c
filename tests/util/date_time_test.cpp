/*
 * Exercises DateTime: building from fields, the dd-Mon-yyyy hh:mm:ss text form, the field
 * accessors, parsing several text layouts with a day-first switch, and format and parse undoing
 * each other.
 */
#include <gtest/gtest.h>

#include "util/date_time.h"

namespace tess {
namespace {

TEST(DateTime, FieldsAndFormat) {
    DateTime d = DateTime::fromFields(1999, 5, 5, 14, 3, 0);
    EXPECT_EQ(d.format(), "05-May-1999 14:03:00");
    EXPECT_EQ(d.year(), 1999);
    EXPECT_EQ(d.month(), 5);
    EXPECT_EQ(d.day(), 5);
    // Wednesday giving 4 puts Sunday at 1.
    EXPECT_EQ(d.weekday(), 4);  // Wednesday
    // Time fields left out default to zero.
    EXPECT_EQ(DateTime::fromFields(1899, 12, 30).format(), "30-Dec-1899 00:00:00");
    // dateOnly drops the time part, even at the last second of a leap day.
    EXPECT_EQ(DateTime::fromFields(2000, 2, 29, 23, 59, 59).dateOnly(), DateTime::fromFields(2000, 2, 29));
}

TEST(DateTime, Parse) {
    // The case without a year, "05/03", expects the current year.
    const int year = DateTime::now().year();
    struct Case {
        const char* text;
        bool dayFirst;
        std::optional<DateTime> want;
    };
    // Month names match in any case, and slashed dates read month first unless dayFirst is set.
    // 13/5/2000 still reads day first because 13 cannot be a month. The year 97 becomes 1997, and
    // PM adds twelve hours. Impossible dates or times, junk and empty text give nullopt.
    const Case cases[] = {
        {"05-May-1999 14:03:00", false, DateTime::fromFields(1999, 5, 5, 14, 3, 0)},
        {"05-may-1999", false, DateTime::fromFields(1999, 5, 5)},
        {"5/3/1999 2:03:00 PM", false, DateTime::fromFields(1999, 5, 3, 14, 3, 0)},
        {"5/3/1999", true, DateTime::fromFields(1999, 3, 5)},
        {"1/2/97", true, DateTime::fromFields(1997, 2, 1)},
        {"13/5/2000", false, DateTime::fromFields(2000, 5, 13)},
        {"1999-05-05 10:00:00", false, DateTime::fromFields(1999, 5, 5, 10)},
        {"05/03", true, DateTime::fromFields(year, 3, 5)},
        {"00/00", false, std::nullopt},
        {"31-Feb-1999", false, std::nullopt},
        {"garbage", false, std::nullopt},
        {"", false, std::nullopt},
        {"12:61", false, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(DateTime::parse(c.text, c.dayFirst), c.want) << c.text;
}

TEST(DateTime, RoundTripsThroughItsText) {
    DateTime d = DateTime::fromFields(2026, 12, 31, 23, 59, 58);
    EXPECT_EQ(DateTime::parse(d.format(), false), d);
    // The formatted text names its month, so the dayFirst switch cannot change how it reads.
    EXPECT_EQ(DateTime::parse(d.format(), true), d);
}

}  // namespace
}  // namespace tess
