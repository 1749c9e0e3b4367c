/*
 * Exercises AtomicFile, which writes into a temporary file beside its target and puts it in place
 * only on commit. It also covers AtomicBatch, which holds several uncommitted AtomicFiles and
 * commits them when flushed, when full or when destroyed, and the cleanup that removes what dead
 * processes left, guided by per-process journals. Each test builds a TempMachine, whose drive C is
 * a host folder, and checks the host files, their modes and the folder listings. Journals and
 * temporaries carry a pid, so tests use a reaped child's pid as a dead process and the parent's
 * pid as a living one.
 */
#include "platform/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "support/temp_machine.h"

namespace tess::platform {
namespace {

using test::TempMachine;

std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> out;
    // Lists only direct entries, so a temporary left beside a target shows up as an extra name.
    for (const auto& e : fs::directory_iterator(folder)) out.push_back(e.path().filename().string());
    // Sorted so that comparisons with expected listings do not depend on directory iteration
    // order.
    std::sort(out.begin(), out.end());
    return out;
}

mode_t modeOf(const fs::path& p) {
    struct stat st {};
    // A failed stat is recorded as a test failure; the zeroed st then yields mode 0 rather than
    // garbage.
    EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
    // Keeps permission and special bits and drops the file-type bits, so results compare with
    // plain octal such as 0644.
    return st.st_mode & 07777;
}

// A pid that no process has any more.
pid_t deadPid() {
    const pid_t p = ::fork();
    // The child exits at once, and waitpid reaps it, so the returned pid no longer names any
    // process, not even a zombie.
    if (p == 0) ::_exit(0);
    int status = 0;
    ::waitpid(p, &status, 0);
    return p;
}

// For example, pid 4242 and n 8 give ".tessaron-4242-8.tmp", the pattern the cleanup matches.
std::string tempName(pid_t pid, int n) { return ".tessaron-" + std::to_string(pid) + "-" + std::to_string(n) + ".tmp"; }

TEST(AtomicFile, TemporaryIsOwnerOnlyAndTheTargetChangesOnlyOnCommit) {
    TempMachine tm;
    const fs::path f = tm.drive('C') / "f.txt";
    tm.write("c/f.txt", "old");
    ::chmod(f.c_str(), 0644);
    AtomicFile a(f);
    ASSERT_TRUE(a.ok());
    EXPECT_EQ(a.temporary().parent_path(), f.parent_path());
    // The creating pid is part of the temporary's name, and temporaryOwner reads it back.
    EXPECT_EQ(temporaryOwner(a.temporary().filename().string()), ::getpid());
    EXPECT_EQ(modeOf(a.temporary()), 0600u);
    ASSERT_TRUE(a.write("new", 3));
    // Written bytes stay in the temporary until commit.
    EXPECT_EQ(tm.read("c/f.txt"), "old");
    ASSERT_TRUE(a.commit());
    EXPECT_EQ(tm.read("c/f.txt"), "new");
    EXPECT_EQ(modeOf(f), 0644u);
    // Only the TempMachine's WINDOWS folder and the target remain, so commit renamed the temporary
    // rather than copying it.
    EXPECT_EQ(namesIn(tm.drive('C')), (std::vector<std::string>{"WINDOWS", "f.txt"}));
}

TEST(AtomicFile, FinalPermissionsFollowTheWriteModeAndTheUmask) {
    // With umask 022 this is 0644, the mode a newly created file would get.
    const mode_t fresh = 0666 & ~processUmask();
    struct Case {
        WriteMode mode;
        bool exists;
        mode_t want;
    } cases[] = {
        {WriteMode::KeepPermissions, false, fresh},  {WriteMode::KeepPermissions, true, 0640},
        {WriteMode::OwnerOnly, false, 0600},         {WriteMode::OwnerOnly, true, 0600},
        {WriteMode::DefaultPermissions, true, fresh},
    };
    // Each case gets a fresh TempMachine so that a case without an existing file really starts
    // with none.
    for (const Case& c : cases) {
        TempMachine tm;
        const fs::path f = tm.drive('C') / "f.txt";
        if (c.exists) {
            tm.write("c/f.txt", "old");
            ::chmod(f.c_str(), 0640);
        }
        AtomicFile a(f, c.mode);
        ASSERT_TRUE(a.write("x", 1) && a.commit());
        // The mode and the exists flag are printed to name the failing case.
        EXPECT_EQ(modeOf(f), c.want) << static_cast<int>(c.mode) << " " << c.exists;
    }
}

TEST(AtomicFile, WhatIsNotCommittedLeavesNothingAndKeepsTheOldFile) {
    TempMachine tm;
    const fs::path f = tm.drive('C') / "f.txt";
    tm.write("c/f.txt", "old");
    {
        AtomicFile a(f);
        ASSERT_TRUE(a.write("half", 4));
    }
    {
        AtomicFile a(f);
        ASSERT_TRUE(a.write("new", 3));
        // A file that exists is not replaced when asked not to.
        EXPECT_FALSE(a.commit(false));
        // Refusing the replacement reports EEXIST through error().
        EXPECT_EQ(a.error(), EEXIST);
    }
    AtomicFile missing(tm.drive('C') / "no" / "f.txt");
    // The temporary cannot be made in a missing folder, so construction already fails with ENOENT.
    EXPECT_FALSE(missing.ok());
    EXPECT_EQ(missing.error(), ENOENT);
    EXPECT_EQ(tm.read("c/f.txt"), "old");
    EXPECT_EQ(namesIn(tm.drive('C')), (std::vector<std::string>{"WINDOWS", "f.txt"}));
}

TEST(AtomicFile, PatchesAndTruncatesBeforeCommit) {
    TempMachine tm;
    const fs::path f = tm.drive('C') / "f.bin";
    AtomicFile a(f);
    ASSERT_TRUE(a.write("0123456789", 10));
    // "0123456789" patched at offset 2 becomes "01ab456789", and truncating to 6 gives "01ab45".
    ASSERT_TRUE(a.writeAt(2, "ab", 2));
    ASSERT_TRUE(a.truncate(6));
    ASSERT_TRUE(a.setModificationTime(1000000000));
    ASSERT_TRUE(a.commit());
    EXPECT_EQ(tm.read("c/f.bin"), "01ab45");
    // The time is given in seconds since the epoch and is compared after converting it to the
    // filesystem clock.
    EXPECT_EQ(fs::last_write_time(f), fs::file_time_type::clock::from_sys(std::chrono::sys_seconds(std::chrono::seconds(1000000000))));
}

TEST(AtomicBatch, TargetsChangeOnlyWhenFlushedAndAFailureIsNamed) {
    TempMachine tm;
    const fs::path c = tm.drive('C');
    tm.write("c/a.txt", "old");
    fs::create_directories(c / "gone");
    // Returns a file that already holds its bytes, so the batch only has to commit it.
    auto written = [](const fs::path& p, const std::string& bytes) {
        auto f = std::make_unique<AtomicFile>(p);
        EXPECT_TRUE(f->write(bytes.data(), bytes.size()));
        return f;
    };
    {
        AtomicBatch batch(8);
        batch.add(written(c / "a.txt", "new a"), "A");
        auto b = written(c / "b.txt", "b");
        ASSERT_TRUE(b->setDosAttributes(AttrReadOnly));
        batch.add(std::move(b), "B");
        batch.add(written(c / "gone" / "c.txt", "c"), "C");
        EXPECT_TRUE(batch.holds(c / "a.txt"));
        EXPECT_FALSE(batch.holds(c / "other.txt"));
        EXPECT_EQ(tm.read("c/a.txt"), "old");
        EXPECT_FALSE(fs::exists(c / "b.txt"));
        // The target folder is removed after staging, so only C's rename can fail, while A and B
        // still go in.
        fs::remove_all(c / "gone");  // its file cannot be put in place

        // Only failures come back, each with its label and errno.
        const auto failed = batch.flush();
        ASSERT_EQ(failed.size(), 1u);
        EXPECT_EQ(failed[0].label, "C");
        EXPECT_EQ(failed[0].error, ENOENT);
        EXPECT_EQ(tm.read("c/a.txt"), "new a");
        EXPECT_EQ(tm.read("c/b.txt"), "b");
        EXPECT_EQ(modeOf(c / "b.txt") & 0222, 0u);
        // A flushed file is no longer held by the batch.
        EXPECT_FALSE(batch.holds(c / "a.txt"));

        // A full batch flushes itself; what is left goes with the batch.
        AtomicBatch small(2);
        small.add(written(c / "d.txt", "d"), "D");
        EXPECT_FALSE(fs::exists(c / "d.txt"));
        // The second add fills the two-file batch and commits both files, D included.
        small.add(written(c / "e.txt", "e"), "E");
        EXPECT_EQ(tm.read("c/d.txt"), "d");
        // F stays pending until the batch is destroyed at the end of the block, which commits it.
        batch.add(written(c / "f.txt", "f"), "F");
    }
    EXPECT_EQ(tm.read("c/f.txt"), "f");
    EXPECT_EQ(namesIn(c), (std::vector<std::string>{"WINDOWS", "a.txt", "b.txt", "d.txt", "e.txt", "f.txt"}));
}

TEST(AtomicFile, ANewFileIsMadeWithItsFinalModeAReplacementOwnerOnly) {
    TempMachine tm;
    const fs::path fresh = tm.drive('C') / "new.txt", old = tm.drive('C') / "old.txt";
    tm.write("c/old.txt", "old");
    ::chmod(old.c_str(), 0644);
    AtomicFile a(fresh), b(old), c(fresh, WriteMode::OwnerOnly);
    ASSERT_TRUE(a.ok() && b.ok() && c.ok());
    // A new target's temporary starts with the mode the file will end with.
    EXPECT_EQ(modeOf(a.temporary()), 0666 & ~processUmask());
    EXPECT_EQ(modeOf(b.temporary()), 0600u);
    EXPECT_EQ(modeOf(c.temporary()), 0600u);
    // A mode set after the temporary was made still reaches the file.
    a.setPermissions(0604);
    ASSERT_TRUE(a.write("a", 1) && a.setDosAttributes(AttrReadOnly) && a.commit());
    // The 0604 is set after creation, and the read-only attribute then clears its write bit,
    // leaving 0404.
    EXPECT_EQ(modeOf(fresh), 0404u);
}

TEST(AtomicBatch, IsFullAtItsBytesAsWellAsAtItsFiles) {
    TempMachine tm;
    const fs::path c = tm.drive('C');
    // Room for 100 files but only 10 bytes, so the byte limit is what fills it.
    AtomicBatch batch(100, AtomicBatch::WhenFull::CommitNow, 10);
    auto add = [&](const std::string& name, const std::string& bytes) {
        auto f = std::make_unique<AtomicFile>(c / name);
        ASSERT_TRUE(f->write(bytes.data(), bytes.size()));
        batch.add(std::move(f), name);
    };
    add("a.txt", "12345");
    EXPECT_FALSE(batch.fullWithOneMore(4));
    // Five bytes are held: 5+4 is 9, below 10, while 5+5 reaches 10, so full means reaching the
    // limit.
    EXPECT_TRUE(batch.fullWithOneMore(5));
    EXPECT_FALSE(fs::exists(c / "a.txt"));
    add("b.txt", "67890");  // ten bytes: committed
    EXPECT_EQ(tm.read("c/a.txt"), "12345");
    EXPECT_EQ(tm.read("c/b.txt"), "67890");
    add("c.txt", "x");  // the count starts again
    EXPECT_FALSE(fs::exists(c / "c.txt"));
    EXPECT_TRUE(batch.flush().empty());
    EXPECT_EQ(tm.read("c/c.txt"), "x");
}

// Stale files: only names of our pattern, only of processes that are gone, and a staged
// file only when it was changed after its claim.
TEST(StaleTemporaries, RemovesWhatDeadProcessesLeftAndNothingElse) {
    TempMachine tm;
    const fs::path prog = tm.program(), data = tm.drive('C') / "DATA", temp = tm.drive('C') / "WINDOWS" / "TEMP";
    fs::create_directories(data);
    // The parent process stays alive for the whole test, so its journal and temporaries must
    // survive.
    const pid_t dead = deadPid(), alive = ::getppid();
    // Journalled by the dead process: a temporary in a user folder, a folder it made
    // temporaries in (of which only its own go), and two staged copies, one of them
    // replaced by the user's own file older than the claim.
    const fs::path work = tm.drive('C') / "WORK";
    fs::create_directories(work);
    tm.write("c/WORK/" + tempName(dead, 8), "partial");
    tm.write("c/WORK/" + tempName(dead, 9), "partial");
    tm.write("c/WORK/" + tempName(alive, 9), "busy");
    tm.write("c/WORK/PLAN.TMP", "users own");
    tm.write("c/DATA/" + tempName(dead, 7), "partial");
    tm.write("c/WINDOWS/TEMP/SYSTEM.DAT", "staged");
    tm.write("c/WINDOWS/TEMP/USER.DAT", "users own");
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    // The claim lies 5 s in the future, so USER.DAT, written just now, is older than its claim and
    // is kept; the claim 60 s back makes SYSTEM.DAT changed since claimed, so it goes.
    const long long claimNs = static_cast<long long>(now.tv_sec + 5) * 1000000000LL;
    const long long earlyNs = static_cast<long long>(now.tv_sec - 60) * 1000000000LL;
    tm.write("prog/.tessaron-" + std::to_string(dead) + ".journal",
             "T " + (data / tempName(dead, 7)).string() + "\n" +
                 // A line naming a file that is not of this pattern is never followed.
                 "T " + (data / "NOTES.TXT").string() + "\n" + "D " + work.string() + "\n" +
                 "S " + std::to_string(earlyNs) + " " + (temp / "SYSTEM.DAT").string() + "\n" +
                 "S " + std::to_string(claimNs) + " " + (temp / "USER.DAT").string() + "\n");
    tm.write("c/DATA/NOTES.TXT", "notes");
    // Found by the folder scan: a dead process's temporary; kept: a living one's, and
    // names that merely look alike.
    tm.write("c/WINDOWS/TEMP/" + tempName(dead, 3), "x");
    tm.write("c/WINDOWS/TEMP/" + tempName(alive, 3), "x");
    tm.write("c/WINDOWS/TEMP/.tessaron-abc-1.tmp", "x");
    tm.write("c/WINDOWS/TEMP/.tessaron-" + std::to_string(dead) + "-1.tmp.bak", "x");
    tm.write("prog/.tessaron-" + std::to_string(alive) + ".journal", "T " + (temp / tempName(alive, 3)).string() + "\n");

    // The five removed are DATA's temporary, WORK's two dead temporaries, SYSTEM.DAT and the dead
    // temporary in TEMP found by the folder scan.
    EXPECT_EQ(removeStaleTemporaries(prog, {temp}), 5);
    EXPECT_EQ(namesIn(data), (std::vector<std::string>{"NOTES.TXT"}));
    EXPECT_EQ(namesIn(work), (std::vector<std::string>{tempName(alive, 9), "PLAN.TMP"}));
    std::vector<std::string> kept{".tessaron-" + std::to_string(dead) + "-1.tmp.bak", tempName(alive, 3),
                                  ".tessaron-abc-1.tmp", "USER.DAT"};
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(namesIn(temp), kept);
    // A journal is deleted once its dead process's files are handled, and a living process's
    // journal stays.
    EXPECT_FALSE(fs::exists(prog / (".tessaron-" + std::to_string(dead) + ".journal")));
    EXPECT_TRUE(fs::exists(prog / (".tessaron-" + std::to_string(alive) + ".journal")));
}

TEST(StaleTemporaries, AJournalListsOpenTemporariesAndStagedFilesUntilTheyAreDone) {
    TempMachine tm;
    // Starts journalling this process's temporaries and claims under its own pid in the program
    // folder.
    setTemporaryJournalFolder(tm.program());
    const fs::path journal = tm.program() / (".tessaron-" + std::to_string(::getpid()) + ".journal");
    const fs::path staged = tm.drive('C') / "WINDOWS" / "TEMP" / "SYSTEM.DAT";
    {
        AtomicFile a(tm.drive('C') / "f.txt");
        AtomicFile b(tm.drive('C') / "g.txt");
        claimStagedFile(staged);
        const std::string text = test::readHostFile(journal);
        // The folder of the temporaries, once for both.
        const std::string line = "D " + a.temporary().parent_path().string() + "\n";
        EXPECT_NE(text.find(line), std::string::npos) << text;
        // When find and rfind agree, the folder line was written once for both temporaries in the
        // same folder.
        EXPECT_EQ(text.find(line), text.rfind(line)) << text;
        EXPECT_NE(text.find(" " + staged.string() + "\n"), std::string::npos) << text;
    }
    // The temporaries are gone with their AtomicFiles, but the claim keeps the journal non-empty.
    EXPECT_FALSE(test::readHostFile(journal).empty()) << "the staged file is still claimed";
    releaseStagedFile(staged);
    // Once nothing is open or claimed, the journal is emptied rather than deleted.
    EXPECT_EQ(test::readHostFile(journal), "");
    // Another process's start leaves a living process's journal alone.
    EXPECT_EQ(removeStaleTemporaries(tm.program()), 0);
    EXPECT_TRUE(fs::exists(journal));
    setTemporaryJournalFolder({});
    // Clearing the journal folder deletes this process's journal.
    EXPECT_FALSE(fs::exists(journal));
}

}  // namespace
}  // namespace tess::platform
