#include "operations/backup_move.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <utility>
#include <vector>

#include "custom/custom_part.h"
#include "options/rescue_batch.h"
#include "options/rescue_disk.h"
#include "platform/file_compare.h"
#include "platform/file_head.h"
#include "platform/files.h"
#include "services/long_work.h"
#include "settings/catalogue.h"
#include "settings/state.h"
#include "util/res.h"
#include "util/string_ids.h"
#include "util/text.h"
#include "util/ui.h"

namespace tess {

namespace {

namespace fs = std::filesystem;

constexpr const char* kCrLf = "\r\n";
constexpr const char* kSetName = "SetName.bat";
constexpr const char* kRestoreBat = "Restore.bat";
// Our batch files are a few kilobytes; anything longer is not one of them.
constexpr std::size_t kBatchReadLimit = 1 << 16;

enum class Kind { System, Custom };

// What happens to one file: moved; moved over a file that may go (ours, or one the
// user let go); or already there as the same bytes, so only the old copy goes, once
// the new folders are stored.
enum class Step { Move, Replace, AlreadyThere };

// Size and modification time of a file as it was listed: tells the moved file from
// one that took its name later (a move keeps both, on one drive and across drives).
struct Stamp {
    std::int64_t size = -1;
    std::int64_t mtime = 0;
    bool operator==(const Stamp&) const = default;
};

struct Item {
    Kind kind;
    Step step;
    std::string name;
    Stamp stamp;
};

// The journal: both pairs of folders, what to store, and every file.
struct Journal {
    std::string oldSys, newSys, oldCust, newCust;
    bool sync2Bak = false;
    bool restoreBatch = false;  // Restore.bat is to be written in the new system folder
    std::vector<Item> items;

    const std::string& from(Kind k) const { return k == Kind::System ? oldSys : oldCust; }
    const std::string& to(Kind k) const { return k == Kind::System ? newSys : newCust; }
};

// A file and what went wrong with it, grouped by folder in the messages.
struct Problem {
    std::string folder;
    std::string line;
};

const char* kindKey(Kind k) { return k == Kind::System ? "Bak" : "Cust"; }
const char* stepKey(Step s) { return s == Step::Move ? "Move" : s == Step::Replace ? "Replace" : "There"; }

// Journal format (INI text, CR LF): section [Move] with OldBak, NewBak, OldCust,
// NewCust, Sync2Bak and RestoreBat; section [Files] with FileN = kind,step,size,
// mtime,name (the name last: it is the only part that may hold a comma).
std::string journalText(const Journal& j) {
    std::string t = "[Move]\r\n";
    t += "OldBak=" + j.oldSys + kCrLf + "NewBak=" + j.newSys + kCrLf;
    t += "OldCust=" + j.oldCust + kCrLf + "NewCust=" + j.newCust + kCrLf;
    t += std::string("Sync2Bak=") + (j.sync2Bak ? "True" : "False") + kCrLf;
    t += std::string("RestoreBat=") + (j.restoreBatch ? "True" : "False") + kCrLf;
    t += "[Files]\r\n";
    int n = 0;
    for (const Item& it : j.items)
        t += "File" + std::to_string(++n) + "=" + kindKey(it.kind) + "," + stepKey(it.step) + "," +
             std::to_string(it.stamp.size) + "," + std::to_string(it.stamp.mtime) + "," + it.name + kCrLf;
    return t;
}

std::optional<Journal> parseJournal(const std::string& text) {
    Journal j;
    std::string section;
    int found = 0;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        if (line.front() == '[') {
            section = line;
            continue;
        }
        const std::size_t eq = line.find('=');
        if (eq == std::string::npos) return std::nullopt;
        const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
        if (section == "[Move]") {
            std::string* field = key == "OldBak" ? &j.oldSys : key == "NewBak" ? &j.newSys
                               : key == "OldCust" ? &j.oldCust : key == "NewCust" ? &j.newCust : nullptr;
            if (field) {
                *field = value;
                ++found;
            } else if (key == "Sync2Bak") {
                j.sync2Bak = value == "True";
            } else if (key == "RestoreBat") {
                j.restoreBatch = value == "True";
            }
        } else if (section == "[Files]") {
            std::vector<std::string> parts;
            std::size_t at = 0;
            for (int i = 0; i < 4; ++i) {
                const std::size_t comma = value.find(',', at);
                if (comma == std::string::npos) return std::nullopt;
                parts.push_back(value.substr(at, comma - at));
                at = comma + 1;
            }
            const std::string& kind = parts[0];
            const std::string& step = parts[1];
            Item it{kind == "Cust" ? Kind::Custom : Kind::System, Step::Move, value.substr(at), {}};
            try {
                it.stamp = {std::stoll(parts[2]), std::stoll(parts[3])};
            } catch (const std::exception&) {
                return std::nullopt;
            }
            if (step == "Replace") it.step = Step::Replace;
            else if (step == "There") it.step = Step::AlreadyThere;
            else if (step != "Move") return std::nullopt;
            // A name is joined to a folder: nothing but a plain file name is taken.
            if (it.name.empty() || it.name.find_first_of("\\/:") != std::string::npos) return std::nullopt;
            j.items.push_back(std::move(it));
        }
    }
    if (found != 4) return std::nullopt;
    return j;
}

fs::path journalPath(const ProgramState& st) { return st.machine.programFolderHost() / kMoveJournalName; }

void removeJournal(const ProgramState& st) {
    std::error_code ec;
    fs::remove(journalPath(st), ec);
}

bool present(const ProgramState& st, const std::string& dosPath) {
    return platform::getAttributes(st.machine, dosPath).has_value();
}

Stamp stampOf(const ProgramState& st, const std::string& dosPath) {
    const std::vector<platform::FindEntry> found = platform::findFiles(st.machine, dosPath);
    if (found.size() != 1) return {};
    return {found[0].size, found[0].mtime};
}

// The file at the path is the one the journal lists under that name.
bool listedFile(const ProgramState& st, const std::string& dosPath, const Item& it) {
    return it.stamp.size >= 0 && stampOf(st, dosPath) == it.stamp;
}

std::string folders(Ui& ui, const std::string& a, const std::string& b, bool both) {
    return both && !iequals(a, b) ? Res(ui, sid::MoveTwoFolders, {{"|1", a}, {"|2", b}}) : a;
}

// "    name - why" lines under one heading per folder, in the order met.
std::string folderBlocks(Ui& ui, int heading, const std::vector<Problem>& problems) {
    std::vector<std::string> order;
    for (const Problem& p : problems)
        if (std::none_of(order.begin(), order.end(), [&](const std::string& f) { return iequals(f, p.folder); }))
            order.push_back(p.folder);
    std::string text;
    for (const std::string& f : order) {
        if (!text.empty()) text += std::string(kCrLf) + kCrLf;
        text += Res(ui, heading, {{"|1", f}});
        for (const Problem& p : problems)
            if (iequals(p.folder, f)) text += kCrLf + ("    " + p.line);
    }
    return text;
}

// The archives and SetName.bat of the system folder, the archives of the custom one.
std::vector<std::string> systemNames(ProgramState& st) {
    std::vector<std::string> names;
    for (int s : st.cat.order) {
        const BackupRecord& rec = st.cat.records[static_cast<std::size_t>(s)];
        if (rec.hasSystemPart() && isBackupFileName(st.ui, rec.Name) && !extension(rec.Name).empty())
            names.push_back(rec.Name);
    }
    if (!st.cat.order.empty()) names.push_back(kSetName);
    return names;
}

std::vector<std::string> customNames(ProgramState& st) {
    std::vector<std::string> names;
    for (int s : st.cat.order) {
        const BackupRecord& rec = st.cat.records[static_cast<std::size_t>(s)];
        const int number = backupNumberOf(rec);
        if (!rec.hasCustomPart() || number < 0) continue;
        for (char d : rec.CustDrives) {
            if (d == ',' || d == ' ') continue;
            names.push_back(namePart(customArchivePath(st, number, d)));
        }
    }
    return names;
}

bool listed(const std::vector<Item>& items, Kind k, const std::string& name) {
    return std::any_of(items.begin(), items.end(),
                       [&](const Item& it) { return it.kind == k && iequals(it.name, name); });
}

std::string batchText(ProgramState& st, const std::string& dosPath) {
    return platform::readFileBytes(st.machine, dosPath, 0, kBatchReadLimit);
}

// Yes lets the user's file go.
bool mayReplace(Ui& ui, const std::string& folder, const std::string& name) {
    const std::string text = Res(ui, sid::MoveForeignFile, {{"|1", name}, {"|2", folder}}) + kCrLf + kCrLf +
                             Res(ui, sid::MoveReplaceIt);
    return ui.message(text, Res(ui, sid::MoveTitle), Buttons::YesNo, Icon::Exclamation, true) == Answer::Yes;
}

// False when the settings file could not be written.
bool storeFolders(ProgramState& st, const Journal& j) {
    st.opt.paths[PathBak] = j.newSys;
    st.opt.paths[PathCust] = j.newCust;
    st.opt.sync2Bak = j.sync2Bak;
    // One write of the settings file: both folders change together.
    platform::ProfileFiles::Batch batch(st.profiles);
    st.ini.write("General", "PathBak", j.newSys);
    st.ini.write("General", "PathCust", j.newCust);
    st.ini.write("Custom", "Sync2Bak", j.sync2Bak);
    return batch.commit();
}

// After the new folders are stored: the old copies of files that were already there go.
void dropOldCopies(ProgramState& st, const Journal& j, std::vector<Problem>* problems) {
    for (const Item& it : j.items) {
        if (it.step != Step::AlreadyThere) continue;
        const std::string src = j.from(it.kind) + it.name, dst = j.to(it.kind) + it.name;
        if (!present(st, src) || !platform::sameContents(st.machine, src, dst)) continue;
        if (auto e = platform::deleteFile(st.machine, src); e && problems)
            problems->push_back({j.from(it.kind), it.name + " - " + e->description});
    }
}

}  // namespace

bool sameDosFolder(const ProgramState& st, const std::string& a, const std::string& b) {
    if (iequals(addBackslash(a), addBackslash(b))) return true;
    const auto ha = st.machine.toHost(a);
    const auto hb = st.machine.toHost(b);
    if (!ha || !hb) return false;
    std::error_code ec;
    return std::filesystem::equivalent(*ha, *hb, ec);
}

BackupMoveResult moveBackupFolders(ProgramState& st, Ui& ui, const std::string& newSys, const std::string& newCust,
                                   bool sync2Bak) {
    // A move that could not put everything back finishes its undo first, so that
    // no file of it is forgotten.
    RecoverBackupMove(st);
    BackupMoveResult result;
    Journal j;
    const bool oldSync2Bak = st.opt.sync2Bak;
    j.oldSys = st.opt.paths[PathBak];
    j.oldCust = st.opt.paths[PathCust];
    j.newSys = addBackslash(newSys);
    j.newCust = addBackslash(newCust);
    j.sync2Bak = sync2Bak;
    const bool sysMoves = !sameDosFolder(st, j.oldSys, j.newSys);
    const bool custMoves = !sameDosFolder(st, j.oldCust, j.newCust);
    if (!sysMoves && !custMoves) return result;

    // Look at every target before anything moves: a different file of an archive's
    // name stops the move; a batch file the program did not write is the user's to give.
    std::vector<Problem> refused;
    std::vector<std::pair<std::string, std::string>> questions;  // folder, name
    auto plan = [&](Kind k, const std::vector<std::string>& names) {
        for (const std::string& name : names) {
            if (listed(j.items, k, name)) continue;
            const std::string src = j.from(k) + name, dst = j.to(k) + name;
            if (!platform::fileExists(st.machine, src)) continue;
            if (!present(st, dst)) {
                j.items.push_back({k, Step::Move, name, stampOf(st, src)});
            } else if (iequals(name, kSetName) && platform::fileExists(st.machine, dst)) {
                if (!isOurSetNameBatch(ui, batchText(st, dst))) questions.emplace_back(j.to(k), name);
                j.items.push_back({k, Step::Replace, name, stampOf(st, src)});
            } else if (platform::sameContents(st.machine, src, dst)) {
                j.items.push_back({k, Step::AlreadyThere, name, stampOf(st, src)});
            } else {
                refused.push_back({j.to(k), name + " - " + Res(ui, sid::MoveDifferentFileThere)});
            }
        }
    };
    if (sysMoves) plan(Kind::System, systemNames(st));
    if (custMoves) plan(Kind::Custom, customNames(st));
    // Restore.bat follows the backups into the new system folder.
    if (sysMoves && platform::fileExists(st.machine, j.oldSys + kRestoreBat)) {
        j.restoreBatch = true;
        const std::string dst = j.newSys + kRestoreBat;
        if (present(st, dst) && !platform::fileExists(st.machine, dst))
            refused.push_back({j.newSys, std::string(kRestoreBat) + " - " + Res(ui, sid::MoveDifferentFileThere)});
        else if (present(st, dst) && !isOurRestoreBatch(ui, batchText(st, dst)))
            questions.emplace_back(j.newSys, kRestoreBat);
    }

    auto nothingMoved = [&] {
        if (sysMoves && custMoves && !sameDosFolder(st, j.oldSys, j.oldCust))
            return Res(ui, sid::MoveNothingMovedTwo, {{"|1", j.oldSys}, {"|2", j.oldCust}});
        return Res(ui, sid::MoveBackupsKept, {{"|1", sysMoves ? j.oldSys : j.oldCust}});
    };
    if (!refused.empty()) {
        ui.message(folderBlocks(ui, sid::MoveBackupsFailed, refused) + kCrLf + kCrLf + nothingMoved(),
                   Res(ui, sid::FileErrorTitle), Buttons::Ok, Icon::Exclamation);
        result.outcome = MoveOutcome::Failed;
        return result;
    }
    for (const auto& [folder, name] : questions) {
        if (!mayReplace(ui, folder, name)) {
            result.outcome = MoveOutcome::Cancelled;
            return result;
        }
    }

    if (auto e = platform::writeFileAtomic(journalPath(st), journalText(j))) {
        const Problem journal{sysMoves ? j.newSys : j.newCust, std::string(kMoveJournalName) + " - " + e->description};
        ui.message(folderBlocks(ui, sid::MoveBackupsFailed, {journal}) + kCrLf + kCrLf + nothingMoved(),
                   Res(ui, sid::FileErrorTitle), Buttons::Ok, Icon::Exclamation);
        result.outcome = MoveOutcome::Failed;
        return result;
    }

    std::vector<const Item*> moved;
    std::vector<Problem> failed;
    for (const Item& it : j.items) {
        if (it.step == Step::AlreadyThere) continue;
        const std::string src = j.from(it.kind) + it.name, dst = j.to(it.kind) + it.name;
        std::optional<platform::SysError> e;
        // A move to another drive copies the whole archive and syncs it: it runs
        // aside while the window is served.
        runOffWindowThread(st, [&] {
            if (it.step == Step::Replace && present(st, dst)) e = platform::deleteFile(st.machine, dst);
            if (!e) e = platform::moveFile(st.machine, src, dst);
        }, {});
        if (e) {
            failed.push_back({j.to(it.kind), it.name + " - " + e->description});
            break;
        }
        moved.push_back(&it);
    }

    // The folders are stored only once every file is there; should that fail too,
    // the files go back to the folders the settings name.
    std::string failure;
    if (failed.empty() && !storeFolders(st, j)) {
        st.opt.paths[PathBak] = j.oldSys;
        st.opt.paths[PathCust] = j.oldCust;
        st.opt.sync2Bak = oldSync2Bak;
        failure = Res(ui, sid::MoveSettingsNotWritten, {{"|1", st.env.settingsFile}});
    } else if (!failed.empty()) {
        failure = folderBlocks(ui, sid::MoveBackupsFailed, failed);
    }
    if (!failure.empty()) {
        std::vector<Problem> stranded;
        for (auto m = moved.rbegin(); m != moved.rend(); ++m) {
            const Item& it = **m;
            if (auto e = platform::moveFile(st.machine, j.to(it.kind) + it.name, j.from(it.kind) + it.name))
                stranded.push_back({j.to(it.kind), it.name + " - " + e->description});
        }
        std::string text = failure + kCrLf + kCrLf;
        if (stranded.empty()) {
            removeJournal(st);
            text += nothingMoved();
        } else {
            // The journal stays: the next start moves these back.
            text += folderBlocks(ui, sid::MoveBackupsStranded, stranded) + kCrLf + kCrLf +
                    Res(ui, sid::MoveWillMoveBack);
        }
        ui.message(text, Res(ui, sid::FileErrorTitle), Buttons::Ok, Icon::Exclamation);
        result.outcome = MoveOutcome::Failed;
        result.stranded = !stranded.empty();
        return result;
    }

    // Comparing the copies that were already there reads them whole.
    runOffWindowThread(st, [&] { dropOldCopies(st, j, nullptr); }, {});
    if (j.restoreBatch) result.restoreBatchWritten = WriteRestoreBatchReported(st);
    removeJournal(st);
    result.outcome = MoveOutcome::Moved;
    return result;
}

void RecoverBackupMove(ProgramState& st) {
    const fs::path path = journalPath(st);
    std::error_code ec;
    if (!fs::exists(path, ec)) return;
    Ui& ui = st.ui;
    const std::string title = Res(ui, sid::MoveTitle);
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    const std::optional<Journal> parsed = parseJournal(text.str());
    if (!parsed) {
        ui.message(Res(ui, sid::MoveJournalUnreadable, {{"|1", path.string()}}), title, Buttons::Ok,
                   Icon::Exclamation);
        return;
    }
    const Journal& j = *parsed;
    const bool sysMoves = !sameDosFolder(st, j.oldSys, j.newSys);
    const bool custMoves = !sameDosFolder(st, j.oldCust, j.newCust);
    // The folders are stored in one write after every file arrived: stored means the
    // move was complete but for the old copies, else it goes back.
    const bool stored = (!sysMoves || sameDosFolder(st, st.opt.paths[PathBak], j.newSys)) &&
                        (!custMoves || sameDosFolder(st, st.opt.paths[PathCust], j.newCust));

    std::vector<Problem> problems;
    auto moveOne = [&](const std::string& from, const std::string& to, const std::string& name) {
        if (auto e = platform::moveFile(st.machine, from + name, to + name))
            problems.push_back({from, name + " - " + e->description});
    };
    auto dropOne = [&](const std::string& folder, const std::string& name) {
        if (auto e = platform::deleteFile(st.machine, folder + name))
            problems.push_back({folder, name + " - " + e->description});
    };
    if (stored) {
        for (const Item& it : j.items) {
            if (it.step == Step::AlreadyThere) continue;
            const std::string& from = j.from(it.kind);
            const std::string& to = j.to(it.kind);
            if (!present(st, from + it.name)) continue;  // it arrived
            if (!present(st, to + it.name)) {
                moveOne(from, to, it.name);
            } else if (platform::sameContents(st.machine, from + it.name, to + it.name)) {
                dropOne(from, it.name);  // a copy across drives that was not yet cleared away
            } else if (!listedFile(st, from + it.name, it)) {
                // It arrived; what stands at its old place came later and stays.
            } else if (it.step == Step::Replace) {
                dropOne(to, it.name);  // the file the user let go, or ours
                if (!present(st, to + it.name)) moveOne(from, to, it.name);
            } else {
                problems.push_back({from, it.name + " - " + Res(ui, sid::MoveDifferentFileThere)});
            }
        }
        dropOldCopies(st, j, &problems);
        if (j.restoreBatch) WriteRestoreBatchReported(st);
    } else {
        for (auto it = j.items.rbegin(); it != j.items.rend(); ++it) {
            if (it->step == Step::AlreadyThere) continue;  // its old copy is still there
            const std::string& from = j.from(it->kind);
            const std::string& to = j.to(it->kind);
            if (!present(st, to + it->name)) continue;
            if (!present(st, from + it->name)) moveOne(to, from, it->name);
            else if (platform::sameContents(st.machine, from + it->name, to + it->name)) dropOne(to, it->name);
            // The moved file, whose old place another file took since: it waits.
            // Else it never left, and what stands in the new folder is not ours.
            else if (listedFile(st, to + it->name, *it))
                problems.push_back({to, it->name + " - " + Res(ui, sid::MoveDifferentFileThere)});
        }
    }

    const bool both = sysMoves && custMoves;
    std::string message =
        Res(ui, sid::MoveInterrupted, {{"|1", folders(ui, sysMoves ? j.newSys : j.newCust, j.newCust, both)}});
    if (problems.empty()) {
        removeJournal(st);
        message += std::string(kCrLf) +
                   (stored ? Res(ui, sid::MoveFinished)
                           : Res(ui, sid::MoveUndone,
                                 {{"|1", folders(ui, sysMoves ? j.oldSys : j.oldCust, j.oldCust, both)}}));
        ui.message(message, title, Buttons::Ok, Icon::Information);
        return;
    }
    message += std::string(kCrLf) + kCrLf + Res(ui, sid::MoveNotInPlace);
    for (const Problem& p : problems) message += kCrLf + ("    " + p.folder + p.line);
    message += std::string(kCrLf) + kCrLf + Res(ui, sid::MoveTryAgain);
    ui.message(message, title, Buttons::Ok, Icon::Exclamation);
}

}  // namespace tess
