#pragma once
// The medium in a removable drive, a host folder or a floppy image, as the format
// dialog treats it: whether it may be formatted at all, whether it holds a file
// system, and emptying it. Emptying a folder deletes every entry below it, so a
// drive is acted on only when machine.ini calls it removable and its folder can
// hold nothing else of value.

#include <filesystem>
#include <optional>
#include <string>

#include "platform/files.h"
#include "platform/machine.h"

namespace tess::platform {

enum class FormatRefusal {
    None,
    UnknownDrive,
    NotRemovable,
    HostRoot,         // the folder is "/"
    HomeFolder,       // is, or holds, the user's home folder
    ProgramFolder,    // is, holds, or lies in the program folder
    SameAsDrive,      // another drive maps the same folder
    InsideDrive,      // lies in another drive's folder
    HoldsDrive,       // holds another drive's folder
    NotAFloppyImage,  // an image drive's file is no 1.44 MB file
};

struct FormatCheck {
    FormatRefusal refusal = FormatRefusal::None;
    char otherDrive = 0;  // the drive of SameAsDrive, InsideDrive, HoldsDrive
    std::filesystem::path where;  // the drive's host folder or image file
};

// Whether the drive may be formatted. home is the user's home folder. A drive
// mapped to the host root (Z:) holds every folder and is not counted as holding
// this one.
FormatCheck checkFormatTarget(const Machine& m, char letter, const std::filesystem::path& home);

// The user's home folder ($HOME, else the password database).
std::filesystem::path userHome();

// The drive holds a file system: its folder exists, or its image is formatted.
bool mediumReady(const Machine& m, char letter);

// An image drive whose file holds neither nothing nor a FAT file system: what it
// holds (FloppyImage::foreignContents). nullopt for a folder drive.
std::optional<std::string> foreignMedium(const Machine& m, char letter);

// Why nothing can be written to the medium: no folder or image there (21), or
// it is write-protected (19): no write permission, judged by the permission bits
// as well, so that a read-only diskette stays one for every user, root included.
std::optional<SysError> mediumWritable(const Machine& m, char letter);

// Empties the medium: every entry below the folder is deleted, or the image gets
// a new file system (with its boot sector when machine.ini names one). The caller
// checked the drive with checkFormatTarget.
std::optional<SysError> eraseMedium(const Machine& m, char letter, const std::string& label);

// What a folder drive holds, counted through every sub-folder (links are counted,
// never followed); zero for an image drive or a missing folder.
struct MediumContents {
    long files = 0;
    long folders = 0;
};
MediumContents folderContents(const Machine& m, char letter);

// An image drive with a boot sector file of 512 bytes; a folder drive boots as
// well as the host lets it and counts as bootable.
bool mediumBootable(const Machine& m, char letter);

}  // namespace tess::platform
