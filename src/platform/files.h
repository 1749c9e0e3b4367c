#pragma once
// The Windows file facilities on the host: attributes, short names, free space,
// drives, volume labels, folder enumeration, copy, delete, mkdir. Paths are DOS
// paths resolved through the machine.

#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/machine.h"

namespace tess::platform {

// Reads `size` bytes of an open host file at `offset`, going on after interrupted and
// short reads: the number read (fewer only at the end of the file), or -1 with errno.
std::int64_t readAt(int fd, void* data, std::size_t size, std::uint64_t offset);

// FILE_ATTRIBUTE_* values.
enum : std::uint32_t {
    AttrReadOnly = 0x01,
    AttrHidden = 0x02,
    AttrSystem = 0x04,
    AttrDirectory = 0x10,
    AttrArchive = 0x20,
    AttrNormal = 0x80,
};

// A failed system call: a Windows-style error number and its description.
struct SysError {
    int code = 0;
    std::string description;
};

// GetFileAttributes: read-only from the permission bits, hidden/system/archive from
// the user.DOSATTRIB extended attribute where the host keeps one. nullopt when the
// path does not exist.
std::optional<std::uint32_t> getAttributes(const Machine& m, const std::string& dosPath);
// The same for a host file whose stat (links followed) the caller holds already.
std::uint32_t hostAttributes(const fs::path& host, const struct stat& st);
// SetFileAttributes. Directory and normal bits are ignored as Windows does; the
// read-only bit of a folder is not applied (a folder without write permission
// would refuse new files here, which it does not on Windows).
std::optional<SysError> setAttributes(const Machine& m, const std::string& dosPath,
                                      std::uint32_t attrs);

bool folderExists(const Machine& m, const std::string& dosPath);
bool fileExists(const Machine& m, const std::string& dosPath);
std::optional<std::int64_t> fileLength(const Machine& m, const std::string& dosPath);

// GetShortPathName: every component in its 8.3 form. A component that fits 8.3 is
// its own short name in upper case unless a case variant before it in its folder
// holds that; any other is BASENA~N with numbering that depends only on its
// folder's entries. Empty when the path does not exist.
std::string shortPath(const Machine& m, const std::string& dosPath);

// The 8.3 name of one entry of a host folder, among that folder's entries.
std::string shortNameOf(const fs::path& hostFolder, const std::string& longName);

// Bytes free on the drive of the path; 2147483647 when the query fails.
std::int64_t freeSpace(const Machine& m, const std::string& dosPath);

// GetLogicalDriveStrings: "A:\", "C:\", ... in letter order.
std::vector<std::string> logicalDrives(const Machine& m);
// GetDriveType of a root such as "C:\" (NoRootDir for an unknown letter).
DriveType driveType(const Machine& m, const std::string& root);
// GetVolumeInformation's label; nullopt for an unknown drive.
std::optional<std::string> volumeLabel(const Machine& m, const std::string& root);
bool setVolumeLabel(Machine& m, const std::string& root, const std::string& label);

// "*" and "?" matched without regard to case, nothing else special.
bool wildMatch(std::string_view pattern, std::string_view name);
// DOS wildcard match without regard to case: "*" and "?", "*.*" matches every
// name and "NAME.*" also a NAME without extension.
bool dosMatch(std::string_view pattern, std::string_view name);

struct FindEntry {
    std::string name;       // long name
    std::string shortName;  // 8.3 name
    std::uint32_t attributes = 0;
    std::int64_t size = 0;
    std::int64_t mtime = 0;  // seconds since 1970, host clock
};

// FindFirstFile/FindNextFile over a pattern whose last component may hold * and ?
// (matched without regard to case against the long and the short name; "*.*"
// matches every name). "." and ".." are never returned. Sorted by name.
std::vector<FindEntry> findFiles(const Machine& m, const std::string& dosPattern);
// The same, telling why the folder could not be read; `out` holds what was found.
std::optional<SysError> findFiles(const Machine& m, const std::string& dosPattern, std::vector<FindEntry>& out);

// CopyFile: keeps the source's timestamps, attributes and permission bits and
// replaces the destination atomically (temporary name in the destination folder,
// then rename), so a failed copy never leaves a truncated destination or loses the
// old one. As on Windows a read-only destination is refused (5), as is copying a
// file onto itself (32).
std::optional<SysError> copyFile(const Machine& m, const std::string& srcDos,
                                 const std::string& dstDos, bool failIfExists);
// A read-only file is refused (5) as on Windows.
std::optional<SysError> deleteFile(const Machine& m, const std::string& dosPath);
// One level; the parent must exist (else 3); an existing one gives 183.
std::optional<SysError> createDirectory(const Machine& m, const std::string& dosPath);
// With any missing parents; nullopt when the folder exists afterwards.
std::optional<SysError> createFolders(const Machine& m, const std::string& dosFolder);
// Not empty: 145; not a folder: 267; a drive root: 5.
std::optional<SysError> removeDirectory(const Machine& m, const std::string& dosPath);
// MoveFile: never replaces (183 when the destination exists); across file
// systems a file is copied, compared with its copy and only then deleted; when
// either fails the copy goes and the source stays.
std::optional<SysError> moveFile(const Machine& m, const std::string& srcDos,
                                 const std::string& dstDos);

// Writes a whole file atomically (temporary name in the same folder, fsync, rename).
// ownerOnly creates it readable by its owner only; otherwise an existing file's
// permission bits are kept.
std::optional<SysError> writeFileAtomic(const fs::path& hostPath, const std::string& bytes,
                                        bool ownerOnly = false);

// Permission bits of a file replaced by writeFileAtomic.
enum class WriteMode {
    KeepPermissions,     // an existing file's bits; a new file gets the umask default
    OwnerOnly,           // 0600
    DefaultPermissions,  // the umask default even when the file exists
};
std::optional<SysError> writeFileAtomic(const fs::path& hostPath, const std::string& bytes,
                                        WriteMode mode);

// Writes a whole file at a DOS path, replacing it: atomically on a folder drive,
// through mtools on an image drive. The attributes of a replaced file are not kept.
std::optional<SysError> writeFile(const Machine& m, const std::string& dosPath, const std::string& bytes);

// A host file to read a machine file from: the file itself on a folder drive; on
// an image drive a copy taken out to a host scratch file, removed with this object.
class HostReadable {
public:
    HostReadable(const Machine& m, const std::string& dosPath);
    ~HostReadable();
    HostReadable(const HostReadable&) = delete;
    HostReadable& operator=(const HostReadable&) = delete;
    // nullopt when the file does not resolve or could not be taken out.
    const std::optional<fs::path>& path() const { return path_; }

private:
    std::optional<fs::path> path_;
    bool scratch_ = false;
};

// Maps an errno value to a Windows-style error with a readable description
// (ENOENT 2, EACCES/EPERM 5, ENOSPC 112, EEXIST 80, EROFS 19, ...; others 31 with
// the host's text). A path that does not resolve gives 3.
SysError sysErrorFromErrno(int err);

}  // namespace tess::platform
