/*
 * Decides whether a removable drive's host folder or floppy image may be formatted, tells whether
 * its medium is ready and writable, empties it and counts what it holds. Each function looks the
 * drive up by letter in the Machine; image drives are handed to the FloppyImage from imageOf,
 * folder drives are handled with std::filesystem. Overlaps between folders are judged on canonical
 * paths, so that links and ".." parts cannot hide them.
 */
#include "platform/floppy.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/floppy_image.h"

namespace tess::platform {

namespace fs = std::filesystem;

namespace {

fs::path canonicalOf(const fs::path& p) {
    std::error_code ec;
    fs::path c = fs::weakly_canonical(p, ec);
    // When weakly_canonical fails the path is kept as given, only normalized lexically, so it can
    // still be compared.
    return (ec ? p : c).lexically_normal();
}

// a lies strictly below b.
bool inside(const fs::path& a, const fs::path& b) {
    const fs::path rel = a.lexically_relative(b);
    // "/home/u/x" below "/home/u" gives "x": true; the same folder gives "." and a folder above
    // gives "..": both false.
    return !rel.empty() && rel != "." && *rel.begin() != "..";
}

bool isHostRoot(const fs::path& p) { return p == p.root_path(); }

}  // namespace

fs::path userHome() {
    // An unset or empty HOME falls through to the password database; an empty result skips the
    // home check below.
    if (const char* h = std::getenv("HOME"); h && *h) return h;
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return pw->pw_dir;
    return {};
}

FormatCheck checkFormatTarget(const Machine& m, char letter, const fs::path& home) {
    FormatCheck c;
    const Drive* d = m.drive(letter);
    if (!d) {
        c.refusal = FormatRefusal::UnknownDrive;
        return c;
    }
    // Set before the type check, so that a NotRemovable refusal still names the folder.
    c.where = d->host;
    if (d->type != DriveType::Removable) {
        c.refusal = FormatRefusal::NotRemovable;
        return c;
    }
    const fs::path self = canonicalOf(d->host);
    const fs::path prog = canonicalOf(m.programFolderHost());
    if (m.isImage(letter)) {
        // Formatting rewrites this one file; it must be a floppy image or nothing yet.
        struct stat st {};
        // A missing file or an empty one passes; an existing one must be a regular file of exactly
        // kFloppyBytes.
        if (::stat(self.c_str(), &st) == 0 &&
            (!S_ISREG(st.st_mode) || (st.st_size != 0 && st.st_size != kFloppyBytes)))
            c.refusal = FormatRefusal::NotAFloppyImage;
        for (const auto& o : m.drives())
            if (o.letter != d->letter && canonicalOf(o.host) == self && c.refusal == FormatRefusal::None) {
                c.refusal = FormatRefusal::SameAsDrive;
                c.otherDrive = o.letter;
            }
        return c;
    }
    if (isHostRoot(self)) {
        c.refusal = FormatRefusal::HostRoot;
        return c;
    }
    if (!home.empty()) {
        const fs::path h = canonicalOf(home);
        // A drive folder that lies inside the home folder is allowed; only the home folder itself
        // or a folder holding it is refused.
        if (self == h || inside(h, self)) {
            c.refusal = FormatRefusal::HomeFolder;
            return c;
        }
    }
    if (self == prog || inside(prog, self) || inside(self, prog)) {
        c.refusal = FormatRefusal::ProgramFolder;
        return c;
    }
    // The first other drive in any relation decides. With self "/srv/a", another drive at "/srv"
    // gives InsideDrive, while one at "/" gives nothing.
    for (const auto& o : m.drives()) {
        if (o.letter == d->letter) continue;
        const fs::path other = canonicalOf(o.host);
        FormatRefusal r = FormatRefusal::None;
        if (other == self) r = FormatRefusal::SameAsDrive;
        else if (inside(other, self)) r = FormatRefusal::HoldsDrive;
        else if (inside(self, other) && !isHostRoot(other)) r = FormatRefusal::InsideDrive;
        if (r != FormatRefusal::None) {
            c.refusal = r;
            c.otherDrive = o.letter;
            return c;
        }
    }
    return c;
}

bool mediumReady(const Machine& m, char letter) {
    const Drive* d = m.drive(letter);
    if (!d) return false;
    if (m.isImage(letter)) return imageOf(m, *d).formatted();
    std::error_code ec;
    return fs::is_directory(d->host, ec);
}

std::optional<std::string> foreignMedium(const Machine& m, char letter) {
    const Drive* d = m.drive(letter);
    if (!d || !m.isImage(letter)) return std::nullopt;
    return imageOf(m, *d).foreignContents();
}

std::optional<SysError> mediumWritable(const Machine& m, char letter) {
    const Drive* d = m.drive(letter);
    struct stat st {};
    if (!d || ::stat(d->host.c_str(), &st) != 0) return SysError{21, "The device is not ready."};
    if ((st.st_mode & 0222) == 0 || ::access(d->host.c_str(), W_OK) != 0)
        return SysError{19, "The media is write protected."};
    return std::nullopt;
}

std::optional<SysError> eraseMedium(const Machine& m, char letter, const std::string& label) {
    const Drive* d = m.drive(letter);
    if (!d) return SysError{15, "The system cannot find the drive specified."};
    if (m.isImage(letter)) return imageOf(m, *d).format(label);
    std::error_code ec;
    if (!fs::is_directory(d->host, ec)) return SysError{21, "The device is not ready."};
    if (auto e = mediumWritable(m, letter)) return e;
    // Entries are removed one by one and links are removed, never followed.
    for (fs::directory_iterator it(d->host, ec), end; !ec && it != end; it.increment(ec)) {
        // The first failing entry stops the loop, leaving later entries in place; the drive folder
        // itself is never removed.
        fs::remove_all(it->path(), ec);
        if (ec) return sysErrorFromErrno(ec.value());
    }
    // A failure of the iterator itself, such as an unreadable folder, is reported as well.
    if (ec) return sysErrorFromErrno(ec.value());
    return std::nullopt;
}

MediumContents folderContents(const Machine& m, char letter) {
    MediumContents c;
    const Drive* d = m.drive(letter);
    if (!d || m.isImage(letter)) return c;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(d->host, fs::directory_options::skip_permission_denied, ec), end;
         !ec && it != end; it.increment(ec)) {
        // A link to a folder counts as a file; folders that cannot be read are skipped rather than
        // ending the count.
        if (it->is_directory(ec) && !it->is_symlink(ec))
            ++c.folders;
        else
            ++c.files;
    }
    return c;
}

bool mediumBootable(const Machine& m, char letter) {
    if (!m.isImage(letter)) return true;
    const fs::path boot = m.bootSector(letter);
    std::error_code ec;
    // A failed file_size does not give 512, so an unreadable file counts as no boot sector.
    return !boot.empty() && fs::is_regular_file(boot, ec) && fs::file_size(boot, ec) == 512;
}

}  // namespace tess::platform
