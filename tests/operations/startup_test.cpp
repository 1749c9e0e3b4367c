/*
 * placeDosTools puts into the program folder every tool from the tool folder that is missing
 * there, so a file the user already has is kept. When both folders are the same, it creates no
 * link.
 */
#include <gtest/gtest.h>

#include "operations/startup.h"
#include "support/temp_machine.h"

namespace tess {
namespace {

TEST(PlaceDosTools, LinksOnlyTheMissingTools) {
    test::TempMachine tm;
    const auto tools = tm.root() / "bin";
    test::writeHostFile(tools / "pkzip.exe", "zip tool");
    test::writeHostFile(tools / "pkunzip.exe", "unzip tool");
    test::writeHostFile(tools / "Lha" / "lha.exe", "lha tool");
    test::writeHostFile(tm.program() / "pkzip.exe", "the user's own");

    placeDosTools(tm.program(), tools);

    EXPECT_EQ(test::readHostFile(tm.program() / "pkzip.exe"), "the user's own");
    EXPECT_EQ(test::readHostFile(tm.program() / "pkunzip.exe"), "unzip tool");
    EXPECT_EQ(test::readHostFile(tm.program() / "Lha" / "lha.exe"), "lha tool");

    // Running from the program folder itself links nothing.
    placeDosTools(tools, tools);
    // The tool's own file in the tool folder stays a regular file, not a link to itself.
    EXPECT_FALSE(std::filesystem::is_symlink(tools / "pkunzip.exe"));
}

}  // namespace
}  // namespace tess
