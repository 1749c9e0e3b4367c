/*
 * Tests RegistryFile, which keeps string values in a REGEDIT4 text file on the host, and
 * InstanceLock, which lets only one holder claim a program folder. The registry tests compare
 * exact file bytes: CRLF endings, backslash escapes, "@" for the default value, name matching
 * without regard to case, and foreign or mangled lines kept in place. The lock test forks a child
 * to show that another process is refused too.
 */
#include "platform/registry.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "platform/instance_lock.h"
#include "support/temp_machine.h"

namespace tess::platform {
namespace {

using test::TempMachine;

const std::string kKey = "HKEY_LOCAL_MACHINE\\Software\\Corvane\\Tessaron\\CurrentVersion";

TEST(Registry, RoundTripWithEscapes) {
    TempMachine tm;
    const fs::path file = tm.program() / "tessaron.reg";
    RegistryFile reg(file);
    // A file that doesn't exist yet reads as no value.
    EXPECT_EQ(reg.readString(kKey, "StartOpt"), std::nullopt);
    EXPECT_TRUE(reg.writeString(kKey, "StartOpt", "D"));
    EXPECT_TRUE(reg.writeString(kKey, "Path", "C:\\A \"quoted\" dir\\"));
    EXPECT_TRUE(reg.writeString("HKEY_LOCAL_MACHINE\\Software\\Other", "", "default"));
    // The same name in another case replaces the value in place and takes the new spelling
    // "startopt".
    EXPECT_TRUE(reg.writeString(kKey, "startopt", "A"));
    // Backslashes and quotes are escaped with a backslash. An empty value name is written as @,
    // and each key's block ends with a blank line.
    EXPECT_EQ(test::readHostFile(file),
              "REGEDIT4\r\n"
              "\r\n"
              "[" + kKey + "]\r\n"
              "\"startopt\"=\"A\"\r\n"
              "\"Path\"=\"C:\\\\A \\\"quoted\\\" dir\\\\\"\r\n"
              "\r\n"
              "[HKEY_LOCAL_MACHINE\\Software\\Other]\r\n"
              "@=\"default\"\r\n"
              "\r\n");
    RegistryFile again(file);
    EXPECT_EQ(again.readString(kKey, "STARTOPT"), std::optional<std::string>("A"));
    EXPECT_EQ(again.readString(kKey, "Path"), std::optional<std::string>("C:\\A \"quoted\" dir\\"));
    // Key paths match without regard to case, and a trailing backslash is ignored.
    EXPECT_EQ(again.readString("hkey_local_machine\\software\\other\\", ""),
              std::optional<std::string>("default"));
    // A literal value name "@" is not the default value.
    EXPECT_EQ(again.readString("HKEY_LOCAL_MACHINE\\Software\\Other", "@"), std::nullopt);

    // Deletion reports true only when the value existed.
    EXPECT_TRUE(again.deleteValue(kKey, "StartOpt"));
    EXPECT_FALSE(again.deleteValue(kKey, "StartOpt"));
    EXPECT_EQ(again.readString(kKey, "StartOpt"), std::nullopt);
    EXPECT_EQ(again.readString(kKey, "Path"), std::optional<std::string>("C:\\A \"quoted\" dir\\"));
    // A value holding CR or LF is refused.
    EXPECT_FALSE(again.writeString(kKey, "Bad", "two\r\nlines"));
}

TEST(Registry, ForeignAndMangledLinesArePreserved) {
    TempMachine tm;
    const fs::path file = tm.program() / "tessaron.reg";
    const std::string original =
        "REGEDIT4\n"
        "\n"
        "; a note\n"
        "[HKEY_CURRENT_USER\\Keep]\n"
        "@=\"the default\"\n"
        "\"Count\"=dword:00000010\n"
        "\"Broken=\"no end\n"
        "\xff\xfe garbage \x01\n"
        "[" + kKey + "]\n"
        "\"StartOpt\"=\"B\"\n";
    test::writeHostFile(file, original);
    RegistryFile reg(file);
    EXPECT_EQ(reg.readString("HKEY_CURRENT_USER\\Keep", ""), std::optional<std::string>("the default"));
    // A dword value is not returned as a string, yet writeString later replaces it in place with a
    // string.
    EXPECT_EQ(reg.readString("HKEY_CURRENT_USER\\Keep", "Count"), std::nullopt);  // not a string
    EXPECT_EQ(reg.readString("HKEY_CURRENT_USER\\Keep", "Broken"), std::nullopt);
    // StartDelay is appended after the key's last value. The mangled lines stay, with their
    // endings turned into CRLF.
    EXPECT_TRUE(reg.writeString(kKey, "StartDelay", "30"));
    EXPECT_TRUE(reg.writeString("HKEY_CURRENT_USER\\Keep", "Count", "5"));
    EXPECT_EQ(test::readHostFile(file),
              "REGEDIT4\r\n"
              "\r\n"
              "; a note\r\n"
              "[HKEY_CURRENT_USER\\Keep]\r\n"
              "@=\"the default\"\r\n"
              "\"Count\"=\"5\"\r\n"
              "\"Broken=\"no end\r\n"
              "\xff\xfe garbage \x01\r\n"
              "[" + kKey + "]\r\n"
              "\"StartOpt\"=\"B\"\r\n"
              "\"StartDelay\"=\"30\"\r\n");

    // A file that is not text at all is read as empty and grows, nothing lost.
    const std::string binary("\0\x01\x02[\n\"x\0", 8);
    test::writeHostFile(file, binary);
    EXPECT_EQ(reg.readString(kKey, "StartOpt"), std::nullopt);
    EXPECT_TRUE(reg.writeString(kKey, "StartOpt", "C"));
    EXPECT_EQ(reg.readString(kKey, "StartOpt"), std::optional<std::string>("C"));
    // The leading binary bytes survive, and only their LF became CRLF.
    EXPECT_EQ(test::readHostFile(file).substr(0, 5), std::string("\0\x01\x02[\r", 5));

    // A folder in the file's place: reads fail, writes are refused.
    RegistryFile dir(tm.program());
    // A folder in the file's place reads as no value, and writing to it is refused.
    EXPECT_EQ(dir.readString(kKey, "StartOpt"), std::nullopt);
    EXPECT_FALSE(dir.writeString(kKey, "StartOpt", "A"));
}

TEST(InstanceLock, HeldOncePerProgramFolder) {
    TempMachine tm;
    auto first = std::make_unique<InstanceLock>(tm.program());
    EXPECT_TRUE(first->held());
    const pid_t child = ::fork();
    // In the child, exit code 1 means the lock was taken. _exit skips destructors, so the child
    // leaves the parent's lock and temporary folders alone.
    if (child == 0) _exit(InstanceLock(tm.program()).held() ? 1 : 0);
    int status = -1;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "another process took the lock";
    {
        InstanceLock second(tm.program());
        // A second lock in the same process is refused as well, so the claim is per folder, not
        // per process.
        EXPECT_FALSE(second.held());
        InstanceLock elsewhere(tm.root());
        EXPECT_TRUE(elsewhere.held());
    }
    first.reset();
    // Destroying the first holder frees the folder for a new one.
    InstanceLock third(tm.program());
    EXPECT_TRUE(third.held());
    InstanceLock noFolder(tm.root() / "missing");
    // A folder that doesn't exist can't be locked.
    EXPECT_FALSE(noFolder.held());
}

}  // namespace
}  // namespace tess::platform
