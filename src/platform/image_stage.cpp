#include "platform/image_stage.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <system_error>
#include <thread>

#include "platform/detail.h"
#include "platform/floppy_image.h"

namespace tess::platform {

namespace fs = std::filesystem;

// One folder made ready by prepareTarget; putBack compares the staging tree against folders and
// standIns, and grows both after a successful put so that the next call sends only newer changes.
struct ImageStage::Target {
    char letter = 'C';
    std::string mpath;  // the folder in the image, by its long path
    std::string dos;    // the same as a DOS path with a trailing backslash
    fs::path host;      // its place in the staging folder
    std::set<std::string> folders;                 // below it in the image, upper case
    std::set<std::pair<dev_t, ino_t>> standIns;    // the image's files, not written since
};

namespace {

bool hasWildcard(const std::string& s) { return s.find_first_of("*?") != std::string::npos; }

std::string childOf(const std::string& folder, const std::string& name) {
    // The root already ends in a slash: childOf("::/", "A") gives "::/A", childOf("::/A", "B")
    // gives "::/A/B".
    return folder == "::/" ? folder + name : folder + "/" + name;
}

// "::/Dir/Sub" -> "Dir/Sub"; the root gives "".
std::string relOf(const std::string& mpath) { return mpath.size() > 3 ? mpath.substr(3) : std::string(); }

std::string backslashed(std::string s) {
    std::replace(s.begin(), s.end(), '/', '\\');
    return s;
}

// dosOf('A', "Dir/Sub") gives A:\Dir\Sub; an empty rel gives the drive root A:\.
std::string dosOf(char letter, const std::string& rel) { return std::string(1, letter) + ":\\" + backslashed(rel); }

// A slash at index 2 or less is the one in "::/": "::/Dir" gives "::/", "::/Dir/Sub" (slash at 6)
// gives "::/Dir".
std::string parentOf(const std::string& mpath) {
    const std::size_t slash = mpath.find_last_of('/');
    return slash <= 2 ? std::string("::/") : mpath.substr(0, slash);
}

// "::/Dir/a.txt" gives "a.txt".
std::string leafOf(const std::string& mpath) { return mpath.substr(mpath.find_last_of('/') + 1); }

}  // namespace

namespace {

constexpr const char* kStagePrefix = "tessaron-stage-";

// Staging folders of processes that ended before they removed theirs.
void removeOrphans(const fs::path& temp) {
    std::error_code ec;
    for (fs::directory_iterator it(temp, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.rfind(kStagePrefix, 0) != 0) continue;
        // strtol stops at the '-' after the pid, so "tessaron-stage-123-run" gives 123. A folder
        // is removed when no positive pid comes out or kill(pid, 0) answers ESRCH; any other
        // failure, such as EPERM for a process of another user, keeps it.
        const long pid = std::strtol(name.c_str() + std::strlen(kStagePrefix), nullptr, 10);
        if (pid <= 0 || (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)) {
            std::error_code ignored;
            fs::remove_all(it->path(), ignored);
        }
    }
}

}  // namespace

std::optional<std::string> runStagingFolder(const Machine& m) {
    std::error_code ec;
    // A fixed "-run" suffix makes every call in one process give the same folder, and its pid
    // prefix lets removeOrphans of a later process clear it.
    const fs::path folder = fs::temp_directory_path(ec) / (kStagePrefix + std::to_string(::getpid()) + "-run");
    if (ec) return std::nullopt;
    fs::create_directories(folder, ec);
    if (ec) return std::nullopt;
    // The folder counts only if some drive of the machine maps it to a DOS path.
    auto dos = m.toDos(folder);
    if (!dos) return std::nullopt;
    if (dos->back() != '\\') *dos += '\\';
    return dos;
}

ImageStage::ImageStage(const Machine& m) : m_(m) {
    std::vector<Drive> drives = m.drives();
    // A staging root is made only when some drive is an image; leftovers of ended processes are
    // cleared first.
    const bool any = std::any_of(drives.begin(), drives.end(), [&](const Drive& d) { return m.isImage(d.letter); });
    if (any) {
        std::error_code ec;
        const fs::path temp = fs::temp_directory_path(ec);
        removeOrphans(temp);
        std::string tmpl = (temp / (kStagePrefix + std::to_string(::getpid()) + "-XXXXXX")).string();
        // When mkdtemp fails root_ stays empty, image drives keep their own host paths in the
        // view, and stagingOf gives nullopt, which the methods below turn into errors.
        if (::mkdtemp(tmpl.data())) root_ = tmpl;
    }
    for (Drive& d : drives) {
        if (!m.isImage(d.letter) || root_.empty()) continue;
        d.host = root_ / std::string(1, d.letter);
        std::error_code ec;
        fs::create_directories(d.host, ec);
    }
    // The view copies the program folder, Windows folder and NT flag, and differs only in the
    // image drives' host folders.
    view_ = std::make_unique<Machine>(m.programFolderHost(), std::move(drives), m.windowsDirectory(), m.isNT());
}

ImageStage::~ImageStage() {
    if (root_.empty()) return;
    // Removing many files just made lasting waits for the disk's journal, which the
    // work done has no need to wait for; a folder left by a process that ended
    // meanwhile goes with the next stage made.
    try {
        // The thread holds its own copy of the path and may outlive this object; when no thread
        // can be started the removal runs here instead.
        std::thread([root = root_] {
            std::error_code ec;
            fs::remove_all(root, ec);
        }).detach();
    } catch (const std::system_error&) {
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
}

// Only builds the path; the folder itself was created, if it could be, by the constructor.
std::optional<fs::path> ImageStage::stagingOf(char letter) {
    if (root_.empty()) return std::nullopt;
    return root_ / std::string(1, letter);
}

void ImageStage::takeOut(std::vector<Pattern>& patterns) {
    for (Pattern& p : patterns) {
        // note keeps the first error of a pattern and reports whether there is one, so each
        // failing step goes on to the next pattern.
        auto note = [&](std::optional<SysError> e) {
            if (e && !p.error) p.error = std::move(e);
            return p.error.has_value();
        };
        const auto ip = imagePathOf(m_, p.dos);
        // Patterns off image drives, or whose image path is empty or the root, are left as they
        // were.
        if (!ip || ip->mpath.empty() || ip->root) continue;
        const char letter = ip->drive->letter;
        const auto staging = stagingOf(letter);
        if (!staging) {
            note(SysError{5, "Access is denied."});
            continue;
        }
        const FloppyImage image = imageOf(m_, *ip->drive);
        // The parent is resolved to its long-name path; if it is not in the image the pattern
        // stays unchanged.
        const auto folder = image.longPath(parentOf(ip->mpath));
        if (!folder) continue;
        std::string leaf = leafOf(ip->mpath);
        std::string longFolder = *folder;

        // A file's attributes live in the view as they live on a folder drive.
        auto keepAttributes = [&](const std::string& rel, std::uint32_t attrs) {
            // setAttributes goes through the view, so it reaches the staged copy; normal
            // attributes need no call, and the directory bit is dropped.
            if (attrs != AttrNormal) setAttributes(*view_, dosOf(letter, rel), attrs & ~AttrDirectory);
        };
        std::error_code ec;
        // A plain leaf is found by its long or short name, case-insensitively, and the pattern is
        // rewritten to the long name whichever was given.
        if (!hasWildcard(leaf)) {
            std::vector<FindEntry> found;
            if (note(image.list(longFolder, leaf, found))) continue;
            const auto hit = std::find_if(found.begin(), found.end(), [&](const FindEntry& f) {
                return detail::iequals(f.name, leaf) || detail::iequals(f.shortName, leaf);
            });
            if (hit == found.end()) continue;
            const std::string named = childOf(longFolder, hit->name);
            p.dos = dosOf(letter, relOf(named));
            if (!(hit->attributes & AttrDirectory)) {
                fs::create_directories(*staging / relOf(longFolder), ec);
                // A single file is copied into the mirror of its folder below the staging folder.
                if (note(image.copyOutMany({named}, *staging / relOf(longFolder)))) continue;
                keepAttributes(relOf(named), hit->attributes);
                continue;
            }
            // A folder named alone means everything in it.
            longFolder = named;
            leaf = "*.*";
        } else {
            // With wildcards only the folder part changes to long names: a leaf such as *.TXT is
            // kept as written.
            p.dos = dosOf(letter, relOf(longFolder));
            if (p.dos.back() != '\\') p.dos += '\\';
            p.dos += leaf;
        }

        const fs::path hostFolder = *staging / relOf(longFolder);
        fs::create_directories(hostFolder, ec);
        // "*" and "*.*" take everything; other leaves match on the long or the short name.
        const bool all = leaf == "*" || leaf == "*.*";
        auto matches = [&](const FindEntry& f) { return dosMatch(leaf, f.name) || dosMatch(leaf, f.shortName); };
        // The files to take, by the folder (relative to longFolder) they lie in.
        std::map<std::string, std::vector<std::pair<std::string, std::uint32_t>>> byFolder;
        if (p.subfolders) {
            std::vector<FloppyImage::TreeEntry> tree;
            if (note(image.listTree(longFolder, tree))) continue;
            // For everything with subfolders, copying each top-level entry (a path without '/')
            // brings its whole subtree, after which attributes are set file by file.
            if (all) {
                // The whole tree in one go.
                std::vector<std::string> top;
                for (const auto& t : tree)
                    if (t.path.find('/') == std::string::npos) top.push_back(childOf(longFolder, t.path));
                if (note(image.copyOutMany(top, hostFolder))) continue;
                for (const auto& t : tree)
                    if (!(t.entry.attributes & AttrDirectory))
                        keepAttributes(relOf(childOf(longFolder, t.path)), t.entry.attributes);
                continue;
            }
            // Otherwise matching files are grouped by their folder relative to longFolder, so
            // "Sub/A/x.txt" lands under "Sub/A" and each folder costs one copy call.
            for (const auto& t : tree) {
                if ((t.entry.attributes & AttrDirectory) || !matches(t.entry)) continue;
                const std::size_t slash = t.path.find_last_of('/');
                byFolder[slash == std::string::npos ? std::string() : t.path.substr(0, slash)].emplace_back(
                    t.entry.name, t.entry.attributes);
            }
        } else {
            std::vector<FindEntry> found;
            if (note(image.list(longFolder, "*.*", found))) continue;
            for (const FindEntry& f : found)
                if (!(f.attributes & AttrDirectory) && matches(f)) byFolder[std::string()].emplace_back(f.name, f.attributes);
        }
        // A failed folder is noted and the rest are still tried; the pattern keeps the first
        // error.
        for (const auto& [sub, names] : byFolder) {
            const std::string from = sub.empty() ? longFolder : childOf(longFolder, sub);
            fs::create_directories(*staging / relOf(from), ec);
            std::vector<std::string> sources;
            for (const auto& n : names) sources.push_back(childOf(from, n.first));
            if (note(image.copyOutMany(sources, *staging / relOf(from)))) continue;
            for (const auto& n : names) keepAttributes(relOf(childOf(from, n.first)), n.second);
        }
    }
}

std::optional<SysError> ImageStage::prepareTarget(std::string& dosFolder) {
    std::string folder = dosFolder;
    // A bare "A:" is widened to "A:\", its root.
    if (folder.size() == 2 && folder[1] == ':') folder += '\\';
    const auto ip = imagePathOf(m_, folder);
    if (!ip) return std::nullopt;
    // The codes 3 and 5 returned here are reported with the texts shown beside them.
    if (ip->mpath.empty()) return SysError{3, "The system cannot find the path specified."};
    const char letter = ip->drive->letter;
    const auto staging = stagingOf(letter);
    if (!staging) return SysError{5, "Access is denied."};
    const FloppyImage image = imageOf(m_, *ip->drive);
    const auto longFolder = image.longPath(ip->mpath);
    if (!longFolder) return SysError{3, "The system cannot find the path specified."};
    // dosFolder is rewritten before the check for an earlier target, so it comes back by its long
    // names even when nothing more is staged.
    dosFolder = dosOf(letter, relOf(*longFolder));
    if (dosFolder.back() != '\\') dosFolder += '\\';
    // Paths are compared in upper case: with "::/Dir" prepared, "::/DIR/Sub" is covered by prefix
    // plus '/', "::/Dirt" is not, and a target at "::/" covers the whole drive.
    for (const auto& t : targets_) {
        if (t->letter != letter) continue;
        const std::string a = detail::upper(t->mpath), b = detail::upper(*longFolder);
        // Prepared already, itself or as part of a folder above it.
        if (a == b || a == "::/" || (b.size() > a.size() && b.compare(0, a.size(), a) == 0 && b[a.size()] == '/'))
            return std::nullopt;
    }
    auto t = std::make_unique<Target>();
    t->letter = letter;
    t->mpath = *longFolder;
    t->dos = dosOf(letter, relOf(*longFolder));
    if (t->dos.back() != '\\') t->dos += '\\';
    t->host = *staging / relOf(*longFolder);
    std::vector<FloppyImage::TreeEntry> tree;
    // The tree is listed before anything is made, so a listing error leaves no host folder and no
    // Target.
    if (auto e = image.listTree(*longFolder, tree)) return e;
    std::error_code ec;
    fs::create_directories(t->host, ec);
    if (ec) return sysErrorFromErrno(ec.value());
    for (const auto& entry : tree) {
        const fs::path p = t->host / entry.path;
        if (entry.entry.attributes & AttrDirectory) {
            fs::create_directories(p, ec);
            t->folders.insert(detail::upper(entry.path));
            continue;
        }
        // Each image file becomes an empty host file; putBack skips every regular file whose
        // device and inode are still among standIns.
        const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) return sysErrorFromErrno(errno);
        struct stat st {};
        ::fstat(fd, &st);
        ::close(fd);
        t->standIns.insert({st.st_dev, st.st_ino});
    }
    targets_.push_back(std::move(t));
    return std::nullopt;
}

std::optional<SysError> ImageStage::readyNewFile(const std::string& dosPath) {
    const auto ip = imagePathOf(m_, dosPath);
    // Off image drives there is nothing to prepare; the writer uses the machine's own path.
    if (!ip) return std::nullopt;
    // The view maps the image drive to its staging folder, so only the parent folders of that
    // place are made.
    const auto host = view_->toHost(dosPath);
    if (ip->mpath.empty() || ip->root || !stagingOf(ip->drive->letter) || !host)
        return SysError{3, "The system cannot find the path specified."};
    std::error_code ec;
    fs::create_directories(host->parent_path(), ec);
    if (ec) return sysErrorFromErrno(ec.value());
    return std::nullopt;
}

std::optional<SysError> ImageStage::placeNew(const std::string& viewDos, const std::string& dosPath) {
    const auto ip = imagePathOf(m_, dosPath);
    // Off image drives the file is simply moved within the machine.
    if (!ip) return moveFile(m_, viewDos, dosPath);
    const auto host = view_->toHost(viewDos);
    if (ip->mpath.empty() || ip->root || !host) return SysError{3, "The system cannot find the path specified."};
    std::optional<SysError> e;
    // An existing dosPath gives 183 before anything is put, and an error 80 from putNew is
    // reported as the same 183.
    if (getAttributes(m_, dosPath)) e = SysError{183, "Cannot create a file when that file already exists."};
    else e = imageOf(m_, *ip->drive).putNew(*host, ip->mpath);
    if (e && e->code == 80) e = SysError{183, "Cannot create a file when that file already exists."};
    std::error_code ec;
    // The staged file is removed whether or not the put succeeded.
    fs::remove(*host, ec);
    return e;
}

std::vector<ImageStage::Failure> ImageStage::putBack() {
    std::vector<Failure> failures;
    for (std::size_t k = 0; k < targets_.size(); ++k) {
        Target& t = *targets_[k];
        const Drive* drive = m_.drive(t.letter);
        if (!drive) continue;
        // What was written since, hard-linked into a tree of its own.
        const fs::path outbox = root_ / ("out" + std::to_string(k));
        std::error_code ec;
        fs::remove_all(outbox, ec);
        fs::create_directories(outbox, ec);
        std::vector<std::pair<std::string, std::uint32_t>> attrs;
        std::vector<std::string> written;
        std::vector<std::pair<dev_t, ino_t>> ids;
        // Folders missing from t.folders are new and are made in the outbox even when empty; lstat
        // keeps links from being followed.
        for (fs::recursive_directory_iterator it(t.host, ec), end; !ec && it != end; it.increment(ec)) {
            const std::string rel = it->path().lexically_relative(t.host).generic_string();
            struct stat st {};
            if (::lstat(it->path().c_str(), &st) != 0) continue;
            if (S_ISDIR(st.st_mode)) {
                if (!t.folders.count(detail::upper(rel))) fs::create_directories(outbox / rel, ec);
                continue;
            }
            if (!S_ISREG(st.st_mode) || t.standIns.count({st.st_dev, st.st_ino})) continue;
            fs::create_directories((outbox / rel).parent_path(), ec);
            // A hard link copies no data; a link that fails is reported for that file alone.
            if (::link(it->path().c_str(), (outbox / rel).c_str()) != 0) {
                failures.push_back({t.dos + backslashed(rel), sysErrorFromErrno(errno)});
                continue;
            }
            attrs.emplace_back(rel, hostAttributes(it->path(), st));
            written.push_back(rel);
            ids.emplace_back(st.st_dev, st.st_ino);
        }
        std::vector<FloppyImage::PutFailure> failed;
        const auto there = [&](const std::string& rel) { return t.folders.count(detail::upper(rel)) > 0; };
        // there tells putTree which folders the image already has; when the call fails as a whole,
        // every written file is reported with its error.
        if (auto e = imageOf(m_, *drive).putTree(outbox, t.mpath, attrs, there, failed)) {
            for (const std::string& rel : written) failures.push_back({t.dos + backslashed(rel), *e});
        } else {
            for (auto& f : failed) failures.push_back({t.dos + backslashed(f.path), f.error});
            // Put in place: from now on the image's own.
            for (const auto& id : ids) t.standIns.insert(id);
            for (fs::recursive_directory_iterator it(outbox, ec), end; !ec && it != end; it.increment(ec))
                if (it->is_directory(ec))
                    t.folders.insert(detail::upper(it->path().lexically_relative(outbox).generic_string()));
        }
        // Removing the outbox removes only the links; the written files stay in the staging tree.
        fs::remove_all(outbox, ec);
    }
    return failures;
}

}  // namespace tess::platform
