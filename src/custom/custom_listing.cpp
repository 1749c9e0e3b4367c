/*
 * Lists the contents of a backup's custom archives through the ZIP component's per-entry
 * notification. A scan opens one archive per drive root and feeds each listed entry into shared
 * collections: a case-blind sorted folder set, the root files and the files grouped by folder. A
 * level listing collects the names one step below a prefix in a single archive, optionally
 * stopping at the first. Both notifications can stop the component mid-listing, and what was
 * gathered until then is kept.
 */
#include <algorithm>
#include <set>
#include <unordered_map>

#include "custom/custom_archives.h"
#include "custom/custom_part.h"
#include "platform/files.h"
#include "settings/state.h"
#include "util/res.h"
#include "util/string_ids.h"
#include "util/text.h"

namespace tess {

namespace {

// Orders by upper case and breaks ties by exact text, so "DATA" and "data" stay two keys, "DATA"
// first.
struct NoCaseLess {
    bool operator()(const std::string& a, const std::string& b) const {
        const std::string x = toUpper(a), y = toUpper(b);
        return x != y ? x < y : a < b;
    }
};

// The listing notification of a scan.
class ScanEvents : public ZipEvents {
public:
    ScanEvents(ZipArchive& zip, const std::atomic<bool>* abort, const ScanTick& tick,
               std::set<std::string, NoCaseLess>& folders, std::vector<std::string>& rootFiles,
               std::unordered_map<std::string, std::vector<std::string>>& filesByFolder)
        : zip_(zip), abort_(abort), tick_(tick), folders_(folders), rootFiles_(rootFiles),
          filesByFolder_(filesByFolder) {}

    std::string root;
    long count = 0;

    // last_ remembers the previous entry's folder, so a run of entries in one folder skips the map
    // lookup. lastFiles_ points into the map; references to unordered_map elements survive
    // rehashing. The percentage is count*100/total, as 50 of 200 giving 25; with no total known it
    // reports 100. The abort flag is checked after every entry.
    void listed(const ZipEntryInfo& e) override {
        std::string folder = folderPart(e.name);
        if (!folder.empty()) folder.pop_back();  // without its "\"
        if (!folder.empty()) {
            if (folder != last_) {
                last_ = folder;
                // The sorted set costs a case-blind comparison per step: a folder
                // seen before is found by its key instead.
                const auto [at, isNew] = filesByFolder_.try_emplace(toUpper(root + folder + "\\"));
                if (isNew) folders_.insert(root + folder);
                lastFiles_ = &at->second;
            }
            if (!(e.attributes & platform::AttrDirectory)) lastFiles_->push_back(namePart(e.name));
        } else if (!(e.attributes & platform::AttrDirectory)) {
            rootFiles_.push_back(root + e.name);
        }
        if (e.attributes & platform::AttrDirectory) folders_.insert(root + e.name);
        ++count;
        const long total = zip_.listTotal();
        if (tick_) tick_(root[0], total > 0 ? static_cast<int>(count * 100 / total) : 100);
        if (abort_ && *abort_) zip_.abort();
    }

private:
    ZipArchive& zip_;
    const std::atomic<bool>* abort_;
    const ScanTick& tick_;
    std::set<std::string, NoCaseLess>& folders_;
    std::vector<std::string>& rootFiles_;
    std::unordered_map<std::string, std::vector<std::string>>& filesByFolder_;
    std::string last_;
    std::vector<std::string>* lastFiles_ = nullptr;
};

// The listing notification of one folder level.
class LevelEvents : public ZipEvents {
public:
    LevelEvents(ZipArchive& zip, std::string prefix, bool wantFolders, bool stopAtFirst)
        : zip_(zip), prefix_(std::move(prefix)), wantFolders_(wantFolders), stopAtFirst_(stopAtFirst) {}

    std::vector<std::string> names;

    // Example with prefix "DATA\": entry "DATA\SUB\X.TXT" yields "SUB" when folders are wanted and
    // nothing when files are; "DATA\A.TXT" yields "A.TXT" for files. Repeats are dropped by upper
    // case, the first spelling kept.
    void listed(const ZipEntryInfo& e) override {
        if (e.name.size() <= prefix_.size() || !iequals(e.name.substr(0, prefix_.size()), prefix_)) return;
        const std::string rest = e.name.substr(prefix_.size());
        const std::size_t slash = rest.find('\\');
        std::string taken;
        if (wantFolders_) {
            if (slash != std::string::npos) taken = rest.substr(0, slash);
            else if (e.attributes & platform::AttrDirectory) taken = rest;
        } else if (slash == std::string::npos && !(e.attributes & platform::AttrDirectory)) {
            taken = rest;
        }
        if (taken.empty() || !seen_.insert(toUpper(taken)).second) return;
        names.push_back(taken);
        if (stopAtFirst_) zip_.abort();
    }

private:
    ZipArchive& zip_;
    std::string prefix_;
    bool wantFolders_;
    bool stopAtFirst_;
    std::set<std::string> seen_;
};

}  // namespace

BackupScan scanBackup(ProgramState& st, int number, const std::vector<std::string>& roots,
                      const std::atomic<bool>* abort, const ScanTick& tick) {
    BackupScan out;
    std::set<std::string, NoCaseLess> folders;
    std::string missingList;
    // The abort flag is read before each archive; a missing archive is only recorded, and all of
    // them are reported in one message at the end, even after a cancel.
    for (const std::string& r : roots) {
        if (r.empty()) continue;
        if (abort && *abort) {
            out.cancelled = true;
            break;
        }
        ZipArchive zip(st.machine);
        zip.archiveFile = customArchivePath(st, number, r[0]);
        if (!platform::fileExists(st.machine, zip.archiveFile)) {
            out.missing.push_back(namePart(zip.archiveFile));
            missingList += '\n';
            missingList += out.missing.back();
            continue;
        }
        ScanEvents ev(zip, abort, tick, folders, out.rootFiles, out.filesByFolder);
        zip.setEvents(&ev);
        ev.root = addBackslash(std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(r[0])))) + ":");
        if (tick) tick(ev.root[0], 0);
        const ZipArchive::Result listed = zip.listContents();
        if (listed == ZipArchive::Result::Aborted) {
            out.cancelled = true;
            break;
        }
        // Only a listing that ran to its end marks the drive as indexed; other results keep what
        // was listed without it.
        if (listed == ZipArchive::Result::Done) out.indexedDrives += ev.root[0];
    }
    out.folders.assign(folders.begin(), folders.end());
    if (!missingList.empty()) {
        st.ui.message(Res(st.ui, sid::MissingCustomArchivesWarning, {{"|1", "\n"}}) + st.opt.paths[PathCust] +
                          missingList,
                      Res(st.ui, sid::MissingFilesTitle), Buttons::Ok, Icon::Exclamation);
    }
    return out;
}

std::vector<std::string> listFolderLevel(const ProgramState& st, const std::string& archive, const std::string& prefix,
                                         bool wantFolders, bool stopAtFirst) {
    ZipArchive zip(st.machine);
    zip.archiveFile = archive;
    std::string p = prefix;
    // The prefix always gets its "\", so "DATA" matches only "DATA\..." and not "DATABASE\...".
    // The listing's result is not checked: the names gathered are returned as they stand.
    if (!p.empty() && p.back() != '\\') p += '\\';
    LevelEvents ev(zip, p, wantFolders, stopAtFirst);
    zip.setEvents(&ev);
    zip.listContents();
    return ev.names;
}

}  // namespace tess
