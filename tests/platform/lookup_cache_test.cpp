/*
 * Checks that a LookupCacheScope never changes what DOS name lookups find. The same series of
 * extractions, moves, deletes, copies and folder changes is run once without a cache and once
 * inside nested scopes. The lookups of a fixed set of names after each step must be equal in both
 * runs. A second test shows that a scope opened after an earlier one has ended finds a file that
 * was written while the earlier scope was open.
 */
#include "platform/lookup_cache.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/atomic_file.h"
#include "platform/files.h"
#include "support/temp_machine.h"

namespace tess::platform {
namespace {

using test::TempMachine;
using Match = Machine::EntryMatch;

// Every answer a lookup gives for a set of names, in order.
std::vector<std::optional<fs::path>> lookups(Machine& m) {
    // The names cover long names, their short aliases, case variants, subfolder paths, and names
    // that the steps create, move or delete.
    static const char* const names[] = {
        "Long File Name.txt", "LONGFI~1.TXT", "LONGFI~2.TXT", "longfi~1.txt", "Long File Other.txt",
        "report.txt",         "REPORT.TXT",   "Report.Txt",   "REPORT~1.TXT", "REPORT~2.TXT",
        "NEW",                "new\\x.txt",   "Sub\\Deep\\f.txt", "SUB\\DEEP\\F.TXT", "moved.txt",
        "MOVED.TXT",          "gone.txt",     "GONE.TXT",
    };
    std::vector<std::optional<fs::path>> out;
    for (const char* n : names) {
        // Each name is looked up three ways, so out gets three answers per name in this order:
        // full DOS path, entry allowing short names, and exact entry under a folder written with a
        // trailing separator.
        out.push_back(m.toHost(std::string("C:\\D\\") + n));
        out.push_back(m.entryHost("C:\\D", n, Match::ExactOrShortName));
        out.push_back(m.entryHost("C:\\D\\", n, Match::Exact));
    }
    return out;
}

// Files and folders made and removed the ways an extraction does, a lookup of
// every name after each step.
std::vector<std::vector<std::optional<fs::path>>> runSteps(TempMachine& tm) {
    Machine& m = tm.machine();
    const fs::path d = tm.drive('C') / "D";
    fs::create_directories(d);
    // extract resolves a DOS name the way an unpacking does. It makes any missing parent folders,
    // reports them through noteCreated, and writes the file atomically with its own name as
    // content.
    auto extract = [&](const std::string& name) {
        const auto host = m.entryHost("C:\\D", name, Match::ExactOrShortName);
        ASSERT_TRUE(host);
        std::error_code ec;
        // noteCreated runs only when create_directories actually made a folder; an existing parent
        // makes it return false.
        if (fs::create_directories(host->parent_path(), ec)) noteCreated(host->parent_path());
        ASSERT_FALSE(writeFileAtomic(*host, name));
    };
    const std::vector<std::function<void()>> steps = {
        [&] { extract("REPORT.TXT"); },
        [&] { extract("Long File Name.txt"); },
        [&] { extract("report.txt"); },          // a case variant: REPORT~1.TXT from now on
        [&] { extract("Report.Txt"); },
        [&] { extract("Long File Other.txt"); },  // takes LONGFI~2
        [&] { extract("Sub\\Deep\\f.txt"); },
        [&] { ASSERT_FALSE(createDirectory(m, "C:\\D\\NEW")); },
        [&] { extract("gone.txt"); },
        [&] { ASSERT_FALSE(moveFile(m, "C:\\D\\gone.txt", "C:\\D\\moved.txt")); },
        [&] { ASSERT_FALSE(deleteFile(m, "C:\\D\\REPORT.TXT")); },  // report.txt is REPORT.TXT again
        [&] { ASSERT_FALSE(deleteFile(m, "C:\\D\\LONGFI~1.TXT")); },
        [&] { ASSERT_FALSE(copyFile(m, "C:\\D\\moved.txt", "C:\\D\\GONE.TXT", true)); },
        [&] { ASSERT_FALSE(removeDirectory(m, "C:\\D\\NEW")); },
    };
    std::vector<std::vector<std::optional<fs::path>>> seen{lookups(m)};
    for (const auto& step : steps) {
        step();
        seen.push_back(lookups(m));
    }
    // Removing the folder lets the cached run start from the same empty state as the uncached one.
    fs::remove_all(d);
    return seen;
}

TEST(LookupCache, AnswersAsAFreshListingWhileTheProgramChangesTheFolder) {
    TempMachine tm;
    const auto uncached = runSteps(tm);
    std::vector<std::vector<std::optional<fs::path>>> cached;
    {
        const LookupCacheScope outer;
        const LookupCacheScope inner;  // scopes nest
        cached = runSteps(tm);
    }
    ASSERT_EQ(cached.size(), uncached.size());
    // There are 14 snapshots, the starting one plus one after each of the 13 steps, and each is
    // compared as a whole.
    for (std::size_t i = 0; i < cached.size(); ++i) EXPECT_EQ(cached[i], uncached[i]) << "after step " << i;
    // The steps did change what the names find.
    EXPECT_NE(uncached.front(), uncached.back());
    // The index 8 * 3 + 1 picks name 8 (REPORT~1.TXT) looked up through entryHost with
    // ExactOrShortName, and snapshot 3 follows the third extraction.
    EXPECT_EQ(uncached[3][8 * 3 + 1], tm.drive('C') / "D" / "report.txt");  // REPORT~1.TXT after step 3
}

TEST(LookupCache, EndsWithItsScope) {
    TempMachine tm;
    Machine& m = tm.machine();
    tm.write("c/E/Other.txt", "1");
    {
        const LookupCacheScope scope;
        // This lookup lists E while the scope is open, before Mixed.Txt exists.
        EXPECT_EQ(m.toHost("C:\\E\\OTHER.TXT"), tm.drive('C') / "E/Other.txt");
        tm.write("c/E/Mixed.Txt", "made by another program");
    }
    // A new scope lists the folder again.
    const LookupCacheScope scope;
    EXPECT_EQ(m.toHost("C:\\E\\MIXED.TXT"), tm.drive('C') / "E/Mixed.Txt");
}

}  // namespace
}  // namespace tess::platform
