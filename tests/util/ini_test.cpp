/*
 * Tests Ini against a temporary machine whose C: drive is a folder, so C:\TEST.INI is the file
 * c/TEST.INI that the fixture writes and reads directly. Reads match sections and keys without
 * regard to case and convert the text to the type of the default. Writes produce CRLF-ended lines
 * under one header, in call order.
 */
#include <gtest/gtest.h>

#include "platform/profile.h"
#include "support/temp_machine.h"
#include "util/ini.h"

namespace tess {
namespace {

class IniTest : public ::testing::Test {
protected:
    test::TempMachine tm;
    // Members are built in declaration order, and each of these uses the one before, so the order
    // must stay.
    platform::ProfileFiles profiles{tm.machine()};
    Ini ini{profiles, "C:\\TEST.INI"};

    void put(const std::string& text) { tm.write("c/TEST.INI", text); }
};

TEST_F(IniTest, ReadsConvertToTheDefaultsType) {
    // -1 reads as true, and the spaces around the text value are trimmed.
    put("[S]\r\nB1=-1\r\nB2=False\r\nN=12\r\nBig=40000\r\nF=5.01\r\nD=05-May-1999 14:03:00\r\nT= text \r\n");
    EXPECT_TRUE(ini.read("s", "b1", false));
    EXPECT_FALSE(ini.read("S", "B2", true));
    EXPECT_EQ(ini.read("S", "N", std::int16_t{0}), 12);
    EXPECT_EQ(ini.read("S", "Big", std::int32_t{0}), 40000);
    EXPECT_FLOAT_EQ(ini.read("S", "F", 0.0f), 5.01f);
    EXPECT_EQ(ini.read("S", "D", DateTime{}), DateTime::fromFields(1999, 5, 5, 14, 3, 0));
    EXPECT_EQ(ini.read("S", "T", ""), "text");
    // Missing keys give the default in its own type.
    EXPECT_TRUE(ini.read("S", "Missing", true));
    EXPECT_EQ(ini.read("S", "Missing", std::int16_t{5}), 5);
    EXPECT_EQ(ini.read("Nope", "X", "def"), "def");
}

TEST_F(IniTest, ConversionFailuresThrow) {
    put("[S]\r\nB=maybe\r\nBig=40000\r\nD=not a date\r\nN=abc\r\n");
    EXPECT_THROW(ini.read("S", "B", false), IniError);
    // 40000 does not fit int16, so the read throws instead of wrapping.
    EXPECT_THROW(ini.read("S", "Big", std::int16_t{0}), IniError);
    // Unlike numbers, a bool or date that does not convert throws.
    EXPECT_THROW(ini.read("S", "D", DateTime{}), IniError);
    // Numbers parse like Val: no digits is zero, not an error.
    EXPECT_EQ(ini.read("S", "N", std::int16_t{7}), 0);
}

TEST_F(IniTest, WritesTextForms) {
    ini.write("S", "B", true);
    ini.write("S", "N", 42);
    ini.write("S", "D", DateTime::fromFields(1999, 5, 5, 14, 3, 0));
    ini.write("S", "T", std::string("x y"));
    // True is written as the word, not as -1.
    EXPECT_EQ(tm.read("c/TEST.INI"), "[S]\r\nB=True\r\nN=42\r\nD=05-May-1999 14:03:00\r\nT=x y\r\n");
}

TEST_F(IniTest, ReadsAreCutTo127Characters) {
    put("[S]\r\nLong=" + std::string(300, 'x') + "\r\n");
    // 300 characters stored, 127 returned.
    EXPECT_EQ(ini.read("S", "Long", "").size(), 127u);
}

}  // namespace
}  // namespace tess
