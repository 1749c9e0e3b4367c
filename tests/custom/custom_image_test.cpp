// Custom groups whose files lie on a drive served from a hard-disk image: backed
// up, restored over what is there, restored elsewhere, and browsed, with the
// image checked afterwards by mtools and fsck.fat apart from the program.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <regex>
#include <sstream>

#include "custom/explorer.h"
#include "fixture.h"
#include "platform/atomic_file.h"
#include "platform/files.h"
#include "platform/floppy_image.h"
#include "platform/image_stage.h"
#include "support/disk_images.h"
#include "util/res.h"
#include "util/string_ids.h"

namespace tess::test {
namespace {

constexpr std::uint32_t kStart = 2048;  // first sector of the FAT16 partition
constexpr std::uint32_t kSectors = 65536;

class CustomImageTest : public CustomTest {
protected:
    fs::path image;
    std::int64_t offset = 0;

    // Drive E: served from `file` (the file system `at` bytes into it).
    void useImage(const fs::path& file, std::int64_t at) {
        image = file;
        offset = at;
        const fs::path ini = tm.program() / "machine.ini";
        std::string text = readHostFile(ini);
        const std::size_t old = text.find("E = ");
        if (old != std::string::npos) text.erase(old, text.find("\r\n", old) + 2 - old);
        text.replace(text.find("[Drives]\r\n") + 10, 0, "E = " + file.string() + ", fixed-image\r\n");
        writeHostFile(ini, text);
        tm.reload();
        ASSERT_TRUE(st.machine.isDiskImage('E'));
    }
    // An mtools command on the image, apart from the program.
    std::pair<std::string, int> mt(const std::string& command, const std::string& args) const {
        return shell(std::string(kMtoolsEnv) + command + " " + mtoolsImage(image, offset) + " " + args);
    }
    void putIn(const std::string& mpath, const std::string& bytes) {
        const fs::path src = tm.root() / "src.tmp";
        writeHostFile(src, bytes);
        const auto [out, status] = mt("mcopy -o", "'" + src.string() + "' '" + mpath + "'");
        ASSERT_EQ(status, 0) << out;
    }
    std::string typed(const std::string& mpath) const { return mt("mtype", "'" + mpath + "'").first; }
    // fsck.fat -n on a copy of the file system alone.
    std::pair<std::string, int> fsck(std::int64_t bytes) const {
        const fs::path part = tm.root() / "part.img";
        shell("dd if='" + image.string() + "' of='" + part.string() + "' bs=512 skip=" + std::to_string(offset / 512) +
              " count=" + std::to_string(bytes / 512) + " status=none");
        return shell("fsck.fat -n '" + part.string() + "'");
    }
};

// Long names, real short names (made in an order that sorting would not give),
// wildcards with subfolders and attributes survive a backup from the image and
// a restore into it, over a changed file and into a folder that went; a restore
// elsewhere on the image puts the tree below that folder.
TEST_F(CustomImageTest, RoundTripThroughRawAndFixedVhdImages) {
    if (!haveProgram("fsck.fat")) GTEST_SKIP() << "needs fsck.fat (dosfstools)";
    const fs::path raw = tm.root() / "disk.img";
    makeMbrDisk(raw, kStart + kSectors + 2048, {{0x06, kStart, kSectors, false, "IMGDATA"}});
    std::vector<fs::path> images = {raw};
    if (haveProgram("qemu-img")) {
        const fs::path vhd = tm.root() / "disk.vhd";
        const auto [out, status] = shell("qemu-img convert -f raw -O vpc -o subformat=fixed '" + raw.string() + "' '" +
                                         vhd.string() + "'");
        ASSERT_EQ(status, 0) << out;
        images.push_back(vhd);
    }
    for (const fs::path& file : images) {
        SCOPED_TRACE(file.filename().string());
        fs::remove(archive(1, 'E'));
        useImage(file, std::int64_t(kStart) * 512);
        ASSERT_EQ(mt("mmd", "'::/Program Files' ::/Data ::/Data/Sub ::/Elsewhere").second, 0);
        putIn("::/Program Files/Long File Zeta.txt", "zeta text");    // LONGFI~1
        putIn("::/Program Files/Long File Alpha.txt", "alpha text");  // LONGFI~2
        putIn("::/Data/top.doc", "top");
        putIn("::/Data/Sub/deep.TXT", "deep");
        putIn("::/Data/Sub/other.bin", "other");
        ASSERT_EQ(mt("mattrib", "+h +r ::/Data/Sub/deep.TXT").second, 0);
        EXPECT_EQ(platform::shortPath(st.machine, "E:\\Program Files\\Long File Alpha.txt"),
                  "E:\\PROGRA~1\\LONGFI~2.TXT");

        // The first names a file by its real short name.
        const auto made = backup(1, {{"E:\\PROGRA~1\\LONGFI~2.TXT", false}, {"E:\\Data\\*.TXT", true}});
        EXPECT_EQ(made.status, CustomPartStatus::Done) << st.skippedFiles;
        EXPECT_EQ(made.drives, "E");
        auto stored = names(archive(1, 'E'));
        std::sort(stored.begin(), stored.end());
        EXPECT_EQ(stored, (std::vector<std::string>{"Data/Sub/deep.TXT", "Program Files/Long File Alpha.txt"}));

        putIn("::/Program Files/Long File Alpha.txt", "changed since");
        ASSERT_EQ(mt("mattrib", "-r ::/Data/Sub/deep.TXT").second, 0);
        ASSERT_EQ(mt("mdeltree", "::/Data/Sub").second, 0);
        record(1, 1, "E");
        st.opt.useAlt = false;
        ASSERT_TRUE(restore(1, {"E:\\*"}));
        EXPECT_EQ(st.skippedFiles, "");
        EXPECT_EQ(typed("::/Program Files/Long File Alpha.txt"), "alpha text");
        EXPECT_EQ(typed("::/Program Files/Long File Zeta.txt"), "zeta text");
        EXPECT_EQ(typed("::/Data/Sub/deep.TXT"), "deep");
        EXPECT_EQ(mt("mtype", "::/Data/Sub/other.bin").second, 1) << "not in the backup";
        const std::string attrs = mt("mattrib", "::/Data/Sub/deep.TXT").first;
        EXPECT_EQ(attrs.substr(0, 8), "  A   HR") << attrs;
        const std::string dir = mt("mdir", "'::/Program Files'").first;
        EXPECT_NE(dir.find("LONGFI~1 TXT         9 "), std::string::npos) << dir;
        EXPECT_NE(dir.find("LONGFI~2 TXT        10 "), std::string::npos) << dir;
        EXPECT_NE(dir.find("Long File Alpha.txt"), std::string::npos) << dir;
        EXPECT_EQ(mt("mdir", "-/ -a ::/").first.find("~TS"), std::string::npos) << "no temporary entry stays";
        const auto [fsckOut, fsckStatus] = fsck(std::int64_t(kSectors) * 512);
        EXPECT_EQ(fsckStatus, 0) << fsckOut;

        // Elsewhere on the image, below the folder chosen, by stored folders.
        st.opt.useAlt = true;
        st.opt.useStoredDir = true;
        st.opt.paths[PathAlt] = "E:\\ELSEWH~1\\";
        ASSERT_TRUE(restore(1, {"E:\\*"}));
        EXPECT_EQ(typed("::/Elsewhere/Program Files/Long File Alpha.txt"), "alpha text");
        EXPECT_EQ(typed("::/Elsewhere/Data/Sub/deep.TXT"), "deep");
        st.opt.useAlt = false;
    }
}

// A file that does not fit keeps the old one whole and leaves no part of itself;
// the files beside it that fit are restored, also those the copy of all of them
// at once would have reached only after the one that failed.
TEST_F(CustomImageTest, FullPartitionKeepsTheOldFile) {
    struct Case {
        const char* name;
        std::vector<std::string> small;
    };
    const std::vector<Case> cases = {
        {"one beside", {"small.txt"}},
        {"several around", {"aa.txt", "Mid File.txt", "zz.txt", "b.txt", "Y Last.txt", "c.txt"}},
    };
    std::string big(3 << 20, '\0');
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>((i * 7919) >> 3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path small = tm.root() / (std::string(c.name) + ".img");
        makeSuperfloppy(small, 4096, "SMALL");
        useImage(small, 0);
        putIn("::/Old File.txt", "the old contents");
        fs::remove(archive(1, 'C'));
        put('C', "Old File.txt", big);
        std::vector<CustomEntry> entries = {{"C:\\Old File.txt", false}};
        for (const std::string& n : c.small) {
            put('C', n, "fits " + n);
            entries.push_back({"C:\\" + n, false});
        }
        ASSERT_EQ(backup(1, entries).status, CustomPartStatus::Done);
        record(1, 1, "C");
        st.opt.useAlt = true;
        st.opt.useStoredDir = true;
        st.opt.paths[PathAlt] = "E:\\";
        st.skippedFiles.clear();
        restore(1, {"C:\\*"});
        EXPECT_NE(st.skippedFiles.find("E:\\Old File.txt\n    " + Res(st.ui, sid::ZipSkipDiskFull)), std::string::npos)
            << st.skippedFiles;
        EXPECT_EQ(typed("::/Old File.txt"), "the old contents");
        for (const std::string& n : c.small) EXPECT_EQ(typed("::/" + n), "fits " + n);
        EXPECT_EQ(mt("mdir", "-/ -a ::/").first.find("~TS"), std::string::npos);
        EXPECT_GT(platform::freeSpace(st.machine, "E:\\"), 1'900'000) << "the space of the failed copy is free again";
        if (haveProgram("fsck.fat")) {
            const auto [out, status] = fsck(4096 * 512);
            EXPECT_EQ(status, 0) << out;
        }
    }
}

// A file the group names that the image lacks is not found, as on a folder drive;
// while an emulator holds the image nothing is taken from it or written to it,
// and each refusal is told.
TEST_F(CustomImageTest, MissingFilesAndAHeldImageAreSkippedAndTold) {
    if (!haveProgram("qemu-io")) GTEST_SKIP() << "needs qemu-io (qemu-utils)";
    const fs::path held = tm.root() / "held.img";
    makeSuperfloppy(held, 8192, "HELD");
    useImage(held, 0);
    putIn("::/A.TXT", "backed up");
    ASSERT_EQ(backup(1, {{"E:\\A.TXT", false}, {"E:\\NOPE.TXT", false}}).status, CustomPartStatus::Done);
    EXPECT_NE(st.skippedFiles.find("E:\\NOPE.TXT\n    " + Res(st.ui, sid::ZipSkipNotFound)), std::string::npos)
        << st.skippedFiles;
    putIn("::/A.TXT", "changed since");
    record(1, 1, "E");

    const fs::path done = tm.root() / "emulator.done";
    std::system(("(qemu-io -f raw -c 'sleep 6000' '" + held.string() + "'; touch '" + done.string() +
                 "') >/dev/null 2>&1 &")
                    .c_str());
    bool holding = false;
    for (int i = 0; i < 200 && !holding; ++i) {
        std::vector<platform::FindEntry> probe;
        holding = platform::findFiles(st.machine, "E:\\A.TXT", probe).has_value();
        if (!holding) ::usleep(20'000);
    }
    ASSERT_TRUE(holding) << "qemu-io never held the image";
    EXPECT_EQ(backup(2, {{"E:\\A.TXT", false}}).status, CustomPartStatus::NothingArchived);
    EXPECT_NE(st.skippedFiles.find("E:\\A.TXT\n    " + Res(st.ui, sid::ZipSkipCannotOpen)), std::string::npos)
        << st.skippedFiles;
    restore(1, {"E:\\*"});
    EXPECT_NE(st.skippedFiles.find("E:\\\n    " + Res(st.ui, sid::ZipSkipCannotOpen)), std::string::npos)
        << st.skippedFiles;
    for (int i = 0; i < 400 && !fs::exists(done); ++i) ::usleep(20'000);
    ASSERT_TRUE(fs::exists(done));
    EXPECT_EQ(typed("::/A.TXT"), "changed since") << "nothing was written while it was held";
}

// The group editor's explorer lists an image drive's folders and files by their
// long names.
TEST_F(CustomImageTest, ExplorerListsTheImageByLongNames) {
    const fs::path raw = tm.root() / "disk.img";
    makeMbrDisk(raw, kStart + kSectors + 2048, {{0x06, kStart, kSectors, false, "IMGDATA"}});
    useImage(raw, std::int64_t(kStart) * 512);
    ASSERT_EQ(mt("mmd", "'::/Program Files' ::/DATA").second, 0);
    putIn("::/Program Files/Long File Zeta.txt", "z");
    putIn("::/Program Files/Long File Alpha.txt", "a");
    putIn("::/AUTOEXEC.BAT", "rem");
    CComputer root(st, "E:\\");
    EXPECT_EQ(root.Folders(), (std::vector<std::string>{"DATA", "Program Files"}));
    EXPECT_EQ(root.Files(), (std::vector<std::string>{"AUTOEXEC.BAT"}));
    EXPECT_TRUE(root.HasChildren());
    CComputer programs(st, "E:\\PROGRA~1");
    EXPECT_EQ(programs.Files(), (std::vector<std::string>{"Long File Alpha.txt", "Long File Zeta.txt"}));
    EXPECT_FALSE(programs.HasChildren());
}

// What a killed write left in an image goes at the next start: the temporary
// entries it had journalled wherever they are, one at the root that no journal
// names; a temporary entry of a running process stays, and so does everything else.
TEST_F(CustomImageTest, LeftoversOfAKilledWriteGoAtTheNextStart) {
    const fs::path raw = tm.root() / "disk.img";
    makeMbrDisk(raw, kStart + kSectors + 2048, {{0x06, kStart, kSectors, false, "IMGDATA"}});
    useImage(raw, std::int64_t(kStart) * 512);
    ASSERT_EQ(mt("mmd", "::/Data").second, 0);
    putIn("::/Data/keep.txt", "kept");
    const fs::path part = tm.root() / "part.tmp";
    writeHostFile(part, "half written");

    // A process that writes into the image and ends without tidying up, as a kill leaves it.
    const std::string live = platform::FloppyImage::temporaryName();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        platform::keepTemporaryJournal(st.machine);
        const platform::FloppyImage fat = platform::FloppyImage::diskAt(image, offset);
        const std::string temp = "::/Data/" + platform::FloppyImage::temporaryName();
        platform::claimImageTemporary(image, offset, temp);
        bool ok = !fat.makeDirectory(temp) && !fat.makeDirectory(temp + "/Sub") &&
                  !fat.copyIn(part, temp + "/Sub/Part File.txt") &&
                  !fat.makeDirectory("::/" + platform::FloppyImage::temporaryName());
        ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const std::string dead = "~TS" + std::to_string(child % 100000) + ".TMP";
    ASSERT_NE(mt("mdir", "-/ -a ::/").first.find(dead), std::string::npos);
    ASSERT_EQ(mt("mmd", "::/" + live).second, 0);

    EXPECT_EQ(platform::removeStaleTemporaries(st.machine, {}), 2);
    const std::string left = mt("mdir", "-/ -a ::/").first;
    EXPECT_EQ(left.find(dead), std::string::npos) << left;
    EXPECT_NE(left.find(live), std::string::npos) << "a running process's own stays";
    EXPECT_EQ(typed("::/Data/keep.txt"), "kept");
    EXPECT_FALSE(fs::exists(tm.program() / (".tessaron-" + std::to_string(child) + ".journal")));
    ASSERT_EQ(mt("mrd", "::/" + live).second, 0);
    if (haveProgram("fsck.fat")) {
        const auto [out, fsckStatus] = fsck(std::int64_t(kSectors) * 512);
        EXPECT_EQ(fsckStatus, 0) << out;
    }
}

// The custom backup folder inside a hard-disk image or a floppy image: the
// archive is written on the host and put in under a temporary name, so an archive
// that does not fit says the disk is full and leaves nothing behind, and the
// archive of an earlier backup stays whole.
TEST_F(CustomImageTest, AnArchiveThatDoesNotFitLeavesNothingInTheImage) {
    if (!haveProgram("fsck.fat")) GTEST_SKIP() << "needs fsck.fat (dosfstools)";
    std::string noise(3 << 20, '\0');
    std::uint32_t x = 2463534242u;
    for (char& c : noise) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = static_cast<char>(x);
    }
    put('C', "DATA/small.txt", "a small file\r\n");
    put('C', "DATA/noise.bin", noise);
    struct Row {
        const char* what;
        const char* kind;  // machine.ini's kind of drive
        const char* make;  // the shell command that makes the image ("%" the file)
    } rows[] = {
        {"hard-disk image", "fixed-image", ""},
        {"floppy image", "removable-image", "mformat -C -f 1440 -v FLOPPY -i '%' ::"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        const fs::path file = tm.root() / (std::string(r.kind) + ".img");
        if (*r.make) {
            std::string command = r.make;
            command.replace(command.find('%'), 1, file.string());
            const auto [out, status] = shell(std::string(kMtoolsEnv) + command);
            ASSERT_EQ(status, 0) << out;
        } else {
            makeSuperfloppy(file, 4096, "SMALL");
        }
        image = file;
        offset = 0;
        const fs::path ini = tm.program() / "machine.ini";
        std::string text = readHostFile(ini);
        if (const std::size_t old = text.find("E = "); old != std::string::npos)
            text.erase(old, text.find("\r\n", old) + 2 - old);
        text.replace(text.find("[Drives]\r\n") + 10, 0, "E = " + file.string() + ", " + r.kind + "\r\n");
        writeHostFile(ini, text);
        tm.reload();
        ASSERT_TRUE(st.machine.isImage('E'));
        ASSERT_EQ(mt("mmd", "::/BAK").second, 0);
        st.opt.paths[PathCust] = "E:\\BAK\\";

        const CustomPartResult first = backup(0, {{"C:\\DATA\\small.txt", false}});
        ASSERT_EQ(first.status, CustomPartStatus::Done) << st.skippedFiles;
        const fs::path kept = tm.root() / "kept.zip";
        fs::remove(kept);
        ASSERT_EQ(mt("mcopy -n", "::/BAK/CUST00C.ZIP '" + kept.string() + "'").second, 0);
        const std::string before = readHostFile(kept);

        const CustomPartResult full = backup(1, {{"C:\\DATA\\noise.bin", false}});
        EXPECT_EQ(full.status, CustomPartStatus::NothingArchived);
        EXPECT_TRUE(full.diskFull);
        EXPECT_NE(st.skippedFiles.find(Res(st.ui, sid::ZipSkipDiskFull)), std::string::npos) << st.skippedFiles;
        const std::string dir = mt("mdir", "-/ -a ::/").first;
        EXPECT_EQ(dir.find("CUST01C"), std::string::npos) << dir;
        EXPECT_EQ(dir.find("~TS"), std::string::npos) << dir;
        EXPECT_EQ(dir.find("TMP"), std::string::npos) << dir;
        fs::remove(kept);
        ASSERT_EQ(mt("mcopy -n", "::/BAK/CUST00C.ZIP '" + kept.string() + "'").second, 0);
        EXPECT_TRUE(readHostFile(kept) == before) << "the earlier archive is whole";
        const auto [out, fsckStatus] = shell("fsck.fat -n '" + file.string() + "'");
        EXPECT_EQ(fsckStatus, 0) << out;
    }
}

// An archive being put into the image when its writer is killed (kill -9) at one
// moment or another: the earlier archive stays whole, the new one is there whole or
// not at all, the next start removes the temporary entry, and fsck.fat finds
// nothing worse than lost clusters.
TEST_F(CustomImageTest, AKilledPlacementLeavesTheArchivesWhole) {
    if (!haveProgram("fsck.fat")) GTEST_SKIP() << "needs fsck.fat (dosfstools)";
    const fs::path raw = tm.root() / "disk.img";
    makeMbrDisk(raw, kStart + kSectors + 2048, {{0x06, kStart, kSectors, false, "IMGDATA"}});
    useImage(raw, std::int64_t(kStart) * 512);
    ASSERT_EQ(mt("mmd", "::/BAK").second, 0);
    putIn("::/BAK/CUST00C.ZIP", "the earlier archive");
    std::string bytes(8 << 20, '\0');
    std::uint32_t x = 88172645u;
    for (char& c : bytes) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = static_cast<char>(x);
    }
    const fs::path made = tm.root() / "made.zip";
    writeHostFile(made, bytes);
    const std::regex benign(R"(fsck\.fat .*|Reclaimed \d+ unused clusters? \(.*\)\.|Leaving filesystem unchanged\.|)"
                            R"(.*: \d+ files, \d+/\d+ clusters|Free cluster summary wrong.*|\s*)");
    for (const int delayMs : {0, 30, 120, 400}) {
        SCOPED_TRACE(delayMs);
        mt("mdel", "::/BAK/CUST01C.ZIP");
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const auto e = platform::FloppyImage::diskAt(image, offset).putNew(made, "::/BAK/CUST01C.ZIP");
            ::_exit(e ? 1 : 0);
        }
        ::usleep(static_cast<useconds_t>(delayMs) * 1000);
        ::kill(child, SIGKILL);
        ASSERT_EQ(::waitpid(child, nullptr, 0), child);
        EXPECT_EQ(typed("::/BAK/CUST00C.ZIP"), "the earlier archive");
        const auto [now, status] = mt("mtype", "::/BAK/CUST01C.ZIP");
        EXPECT_TRUE(status != 0 || now == bytes) << "a part of the new archive under its name";
        platform::removeStaleTemporaries(st.machine, {});
        const std::string left = mt("mdir", "-/ -a ::/").first;
        EXPECT_EQ(left.find("~TS"), std::string::npos) << left;
        const auto [out, fsckStatus] = fsck(std::int64_t(kSectors) * 512);
        std::istringstream lines(out);
        for (std::string line; std::getline(lines, line);)
            EXPECT_TRUE(std::regex_match(line, benign)) << line << "\n" << out;
    }
}

// A staging folder of a process that ended goes when the next stage is made; one
// of a running process stays.
TEST_F(CustomImageTest, StagingOfEndedProcessesIsRemoved) {
    const fs::path raw = tm.root() / "disk.img";
    makeSuperfloppy(raw, 8192, "STAGE");
    useImage(raw, 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) ::_exit(0);
    ASSERT_EQ(::waitpid(child, nullptr, 0), child);
    const fs::path temp = fs::temp_directory_path();
    const fs::path ended = temp / ("tessaron-stage-" + std::to_string(child) + "-test01");
    const fs::path running = temp / ("tessaron-stage-" + std::to_string(::getpid()) + "-test02");
    fs::create_directories(ended / "E" / "Sub");
    writeHostFile(ended / "E" / "Sub" / "file.txt", "staged");
    fs::create_directories(running / "E");
    { platform::ImageStage stage(st.machine); }
    EXPECT_FALSE(fs::exists(ended));
    EXPECT_TRUE(fs::exists(running));
    fs::remove_all(running);
}

}  // namespace
}  // namespace tess::test
