#pragma once
// The Windows 9x machine the program works on: its drives are host folders,
// described by machine.ini in the program folder. All program logic speaks DOS
// paths; this layer is the only code that knows host paths.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tess::platform {

namespace fs = std::filesystem;

// Values as GetDriveType answers them.
enum class DriveType : int {
    Unknown = 0,
    NoRootDir = 1,
    Removable = 2,
    Fixed = 3,
    Remote = 4,
    CdRom = 5,
    RamDisk = 6,
};

struct Drive {
    char letter = 'C';  // upper case
    fs::path host;      // absolute host folder
    DriveType type = DriveType::Fixed;
    std::string label;
    // "host" in machine.ini: a drive of this host only (Y:, Z:). The machine
    // itself has no such drive, so nothing its DOS side reads may lie there.
    bool hostOnly = false;
};

class Machine {
public:
    // Reads <programFolder>/machine.ini, writing the default one (only Z: mapped to
    // the host root, platform nt) when it is missing. Every malformed entry adds a
    // line "<full path of machine.ini>, line N: problem" to problems and is skipped.
    static Machine load(const fs::path& programFolder, std::vector<std::string>& problems);

    // A machine built in memory (tests); nothing is read or written.
    Machine(fs::path programFolder, std::vector<Drive> drives, std::string windowsDir, bool nt);
    // One more [Drives] entry ("C", "win98.img, fixed-image"), read as machine.ini's
    // entries are; the reason it was not taken, or nullopt.
    std::optional<std::string> addDrive(const std::string& letter, const std::string& value) {
        return readDriveLine(letter, value);
    }

    const fs::path& programFolderHost() const { return programFolder_; }
    // The program folder as a DOS path with a trailing backslash (Z:\...\).
    std::string programFolderDos() const;

    // The machine's own program folder as a DOS path with a trailing backslash:
    // where backups, tools and Restore.bat go so that the machine reaches them.
    // [Windows] ProgramFolder when given; else the host program folder when it
    // lies on the Windows folder's drive; else TESSARON at that drive's root; the
    // host program folder too when the Windows folder's drive is not mapped.
    std::string machineFolderDos() const;
    // machine.ini named the folder itself.
    bool machineFolderGiven() const { return !machineFolder_.empty(); }

    const std::vector<Drive>& drives() const { return drives_; }
    const Drive* drive(char letter) const;  // nullptr for an unknown letter
    bool isHostOnly(char letter) const;
    // An absolute DOS path ("Y:\X") on a drive only the host has.
    bool onHostOnlyDrive(const std::string& dosPath) const;

    // A drive served from an image file through mtools instead of a folder: a
    // removable drive from a 1.44 MB floppy image ("removable-image" in
    // machine.ini) or a fixed drive from a FAT partition of a hard-disk image
    // ("fixed-image"). Its host is that file.
    bool isImage(char letter) const;
    // A fixed-image drive.
    bool isDiskImage(char letter) const;
    // Where the file system of a fixed-image drive starts in its image file, in
    // bytes (found when machine.ini was read); 0 for any other drive.
    std::int64_t imageOffset(char letter) const;
    // The file mtools reads for a fixed-image drive: the image itself, or for a
    // format only QEMU reads (qcow2, VDI, VMDK, VHDX, dynamic VHD) the raw file QEMU
    // serves it as (qemu_export.h). Empty for other drives.
    fs::path imageFile(char letter) const;
    // The 512-byte boot sector file ([Boot] in machine.ini) a format of that image
    // writes so that it boots; empty when none is named.
    fs::path bootSector(char letter) const;

    // Windows folder as written in machine.ini (DOS path, no trailing backslash).
    const std::string& windowsDirectory() const { return windowsDir_; }
    bool isNT() const { return nt_; }
    const std::string& restartCommand() const { return restart_; }

    // Environment variable: the [Environment] overlay first (an empty value there
    // unsets the variable), then the host's; a host value that is an absolute host
    // folder (TMP=/tmp) is given as its DOS path, or nullopt when no drive holds it.
    std::optional<std::string> getEnv(const std::string& name) const;
    void setEnvOverlay(const std::string& name, const std::string& value);

    // Current DOS folder, used for relative paths; with trailing backslash.
    const std::string& currentDirectory() const { return cwd_; }
    bool setCurrentDirectory(const std::string& dosFolder);

    // DOS path -> host path. Absolute ("C:\X"), rooted ("\X", current drive) and
    // relative paths are accepted. Each existing component is the entry of exactly
    // that name, else one that matches without regard to case, else the one with
    // that generated short name; components that do not exist keep the case given. nullopt: unknown drive, malformed, or a ".." that would
    // climb above the drive root.
    std::optional<fs::path> toHost(const std::string& dosPath) const;

    // How entryHost matches the parts of an entry name with existing entries.
    enum class EntryMatch {
        Exact,           // byte for byte only
        ExactOrShortName // also a generated short name written exactly (a DOS program's 8.3 name)
    };
    // The host path an archive entry is written to: dosFolder resolved as toHost
    // resolves it, then each part of relative ("\" separated) names the existing
    // entry that matches it, else a new entry of exactly that name. A case variant
    // never matches, so REPORT.TXT and report.txt stay two files. nullopt when the
    // folder does not resolve or a part is empty, "." or "..".
    std::optional<fs::path> entryHost(const std::string& dosFolder, const std::string& relative,
                                      EntryMatch match) const;
    // The same below a host folder the caller has resolved already (one extraction
    // folder serves every entry).
    std::optional<fs::path> entryHostIn(fs::path folderHost, const std::string& relative, EntryMatch match) const;

    // Host path -> DOS path through the drive whose folder is the longest prefix.
    std::optional<std::string> toDos(const fs::path& hostPath) const;

    // Rewrites the volume label of a drive in machine.ini. False when the drive is
    // unknown or the file cannot be written.
    bool setVolumeLabel(char letter, const std::string& label);

private:
    // One line of [Drives] or [Windows] read into the machine; the reason it was not
    // taken, which leaves the machine as it was, or nullopt.
    std::optional<std::string> readDriveLine(const std::string& key, const std::string& value);
    std::optional<std::string> readWindowsLine(const std::string& key, const std::string& value);
    // Another drive reads the same raw export.
    bool servedElsewhere(const fs::path& raw) const;
    Machine() = default;
    fs::path programFolder_;
    std::vector<Drive> drives_;
    std::string windowsDir_ = "C:\\WINDOWS";
    std::string machineFolder_;  // [Windows] ProgramFolder, with "\\"; empty: the default
    bool nt_ = true;
    std::string restart_;
    std::map<std::string, std::string> env_;  // upper-case name -> value
    std::map<char, fs::path> images_;          // image drive letter -> boot sector file
    std::map<char, std::int64_t> diskImages_;  // fixed-image drive letter -> file system offset
    std::map<char, fs::path> served_;          // fixed-image drive letter -> QEMU's raw export
    std::string cwd_;
    bool persistent_ = false;  // loaded from machine.ini, which setVolumeLabel rewrites
};

}  // namespace tess::platform
