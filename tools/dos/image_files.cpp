/*
 * Gives the tools host paths for DOS paths: on a folder drive the machine's own mapping, on an
 * image drive a copy in a scratch folder made on first need. readable() keeps each HostReadable in
 * reads_ so its copy lives until destruction; writable() records one Pending per absolute DOS
 * path, filled from the image and with its stat as a baseline. commit() belongs after the tools
 * have finished writing: it copies back only scratch files that exist and differ from that
 * baseline, then forgets every pending entry.
 */
#include "dos/image_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>

#include "platform/floppy_image.h"

namespace tess::dos {

namespace fs = std::filesystem;
namespace pf = tess::platform;

namespace {

std::int64_t mtimeNs(const struct stat& st) {
    return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
}

}  // namespace

HostFiles::~HostFiles() {
    reads_.clear();
    if (!folder_.empty()) {
        std::error_code ec;
        fs::remove_all(folder_, ec);
    }
}

std::string HostFiles::absolute(const std::string& dosPath) const {
    if (dosPath.size() >= 3 && dosPath[1] == ':' && (dosPath[2] == '\\' || dosPath[2] == '/')) return dosPath;
    const std::string& cwd = machine_.currentDirectory();  // "C:\X\" or "C:\"
    std::string base = cwd;
    if (!base.empty() && base.back() != '\\') base += '\\';
    // Drive-relative "X:NAME": with current folder "C:\GAMES\", "C:A" gives "C:\GAMES\A" and "D:A"
    // gives "D:\A".
    if (dosPath.size() >= 2 && dosPath[1] == ':') {
        // "C:NAME": relative to that drive's root when it is not the current one.
        if (!cwd.empty() && std::toupper(static_cast<unsigned char>(cwd[0])) !=
                                std::toupper(static_cast<unsigned char>(dosPath[0])))
            return dosPath.substr(0, 2) + "\\" + dosPath.substr(2);
        return base + dosPath.substr(2);
    }
    // A rooted path takes the current drive: "\A" gives "C:\A".
    if (!dosPath.empty() && (dosPath[0] == '\\' || dosPath[0] == '/')) return base.substr(0, 2) + dosPath;
    if (dosPath.empty() || dosPath == ".") return base;
    return base + dosPath;
}

std::optional<fs::path> HostFiles::scratchFor(const std::string& leaf) {
    if (folder_.empty()) {
        std::error_code ec;
        // mkdtemp fills in the XXXXXX and creates the folder.
        std::string tmpl = (fs::temp_directory_path(ec) / "tessaron-dos-XXXXXX").string();
        if (!::mkdtemp(tmpl.data())) return std::nullopt;
        folder_ = tmpl;
    }
    // One folder per file, so that each keeps its own name.
    const fs::path dir = folder_ / std::to_string(next_++);
    std::error_code ec;
    if (!fs::create_directory(dir, ec)) return std::nullopt;
    return dir / (leaf.empty() ? std::string("FILE") : leaf);
}

std::optional<fs::path> HostFiles::readable(const std::string& dosPath) {
    const std::string full = absolute(dosPath);
    // A path on no image is mapped by the machine from the path as given, not from its absolute
    // form.
    if (!pf::imagePathOf(machine_, full)) return machine_.toHost(dosPath);
    auto r = std::make_unique<pf::HostReadable>(machine_, full);
    if (!r->path()) return std::nullopt;
    const fs::path p = *r->path();
    reads_.push_back(std::move(r));
    return p;
}

std::optional<fs::path> HostFiles::writable(const std::string& dosPath) {
    const std::string full = absolute(dosPath);
    const auto ip = pf::imagePathOf(machine_, full);
    if (!ip) return machine_.toHost(dosPath);
    if (ip->mpath.empty() || ip->root) return std::nullopt;
    // The same absolute DOS path asked for again gets the same scratch file, so every write to it
    // ends up in one Pending.
    for (const Pending& p : pending_)
        if (p.dosPath == full) return p.scratch;
    // With no '/', npos + 1 wraps to 0 and the whole image path is the leaf.
    const auto scratch = scratchFor(ip->mpath.substr(ip->mpath.find_last_of('/') + 1));
    if (!scratch) return std::nullopt;
    Pending p{full, *scratch};
    const auto attrs = pf::getAttributes(machine_, full);
    if (attrs && (*attrs & pf::AttrDirectory)) return std::nullopt;
    if (attrs) {
        if (pf::imageOf(machine_, *ip->drive).copyOut(ip->mpath, *scratch)) return std::nullopt;
        // The stat of the copy taken out is the baseline commit() compares against to tell whether
        // the tool changed it.
        struct stat st {};
        if (::stat(scratch->c_str(), &st) != 0) return std::nullopt;
        p.had = true;
        p.dev = st.st_dev;
        p.ino = st.st_ino;
        p.mtimeNs = mtimeNs(st);
        p.size = st.st_size;
    }
    pending_.push_back(p);
    return p.scratch;
}

std::optional<fs::path> HostFiles::entryTarget(const std::string& folderDos, const std::string& name,
                                               pf::Machine::EntryMatch match) {
    const std::string folder = absolute(folderDos.empty() ? std::string(".") : folderDos);
    if (!pf::imagePathOf(machine_, folder)) return machine_.entryHost(folderDos.empty() ? "." : folderDos, name, match);
    std::string full = folder;
    if (full.back() != '\\') full += '\\';
    return writable(full + name);
}

std::vector<HostFiles::Failure> HostFiles::commit() {
    std::vector<Failure> failed;
    for (const Pending& p : pending_) {
        struct stat st {};
        if (::stat(p.scratch.c_str(), &st) != 0) continue;  // never written
        // A file that did not exist before is copied in whenever its scratch exists; one taken out
        // is skipped when device, inode, nanosecond mtime and size all match.
        const bool unchanged = p.had && st.st_dev == p.dev && st.st_ino == p.ino && mtimeNs(st) == p.mtimeNs &&
                               st.st_size == p.size;
        if (unchanged) continue;
        const auto ip = pf::imagePathOf(machine_, p.dosPath);
        if (!ip) continue;
        const pf::FloppyImage image = pf::imageOf(machine_, *ip->drive);
        std::optional<pf::SysError> e = image.copyIn(p.scratch, ip->mpath);
        if (!e) e = image.setAttributes(ip->mpath, pf::hostAttributes(p.scratch, st));
        if (e) failed.push_back({p.dosPath, *e});
    }
    // Cleared whatever failed, so a second commit() does not retry.
    pending_.clear();
    return failed;
}

}  // namespace tess::dos
