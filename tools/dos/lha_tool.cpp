/*
 * Carries out the LHA commands on LZH archives: runLha splits the command line, folds the switch
 * groups into LhaOptions, takes the command letter and the archive name, sorts the other operands
 * into an output folder and file patterns, and dispatches to add, extract or test, or list. Every
 * DOS path reaches the host through ctx.files, which must be set; adding and extracting end with
 * ctx.files->commit() so that files on image drives go back into their images. Statuses combine by
 * taking the larger, so the worst problem decides the exit status.
 */
#include "dos/lha_tool.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <ostream>
#include <system_error>

#include "dos/dos_format.h"
#include "dos/image_files.h"
#include "dos/lzh_archive.h"
#include "platform/dos_names.h"
#include "platform/files.h"

namespace tess::dos {

namespace {

namespace pf = tess::platform;

// Exit statuses, ordered so that std::max of two keeps the worse one.
constexpr int kOk = 0;
constexpr int kWarning = 1;
constexpr int kFatal = 2;

// The DOS attributes stored in and restored from an entry; the directory bit and any others are
// dropped.
constexpr std::uint32_t kAttrMask = pf::AttrReadOnly | pf::AttrHidden | pf::AttrSystem | pf::AttrArchive;

struct LhaOptions {
    char command = 0;
    bool anyAttributes = false;  // /a: hidden and system files too; attributes restored
    bool skipTimeCheck = false;  // /c: overwrite whatever the dates
    bool headerLevelGiven = false;
};

// One switch group such as "a1", "c1m1", "a-", "wC:\TEMP".
bool parseLhaSwitch(const std::string& sw, LhaOptions& o) {
    std::size_t i = 0;
    while (i < sw.size()) {
        const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(sw[i++])));
        // Nothing after 'w' is parsed, since the work folder's path fills the rest of the group:
        // "wC:\TEMP" stops here.
        if (c == 'w') return true;  // work folder: updates are always written beside the archive
        bool on = true;
        // Each letter may carry one mark from "-+012"; '-' or '0' turns it off, so "a-" clears
        // anyAttributes while "c1m1" sets skipTimeCheck and passes m. For h and o the digit is a
        // level, so the switch stays on.
        if (i < sw.size() && std::string_view("-+012").find(sw[i]) != std::string_view::npos) {
            on = sw[i] != '-' && sw[i] != '0';
            if (c == 'h' || c == 'o') on = true;  // levels, not on/off
            ++i;
        }
        switch (c) {
        case 'a': o.anyAttributes = on; break;
        case 'c': o.skipTimeCheck = on; break;
        case 'h': o.headerLevelGiven = true; break;  // new entries always get level-1 headers
        // No questions are ever asked; names are always stored alone; the rest is display.
        case 'm': case 'x': case 'p': case 'r': case 'n': case 'i': case 'o': case 's':
        case 't': case 'l': case 'e': case 'z': case 'g': case 'u': case 'd': break;
        // An unknown letter fails the whole group, and runLha then stops with a fatal status.
        default: return false;
        }
    }
    return true;
}

// Columns are archive, hidden, system, then r or w: read-only plus archive gives "a--r".
std::string lhaAttrColumn(std::uint32_t a) {
    std::string s = "----";
    if (a & pf::AttrArchive) s[0] = 'a';
    if (a & pf::AttrHidden) s[1] = 'h';
    if (a & pf::AttrSystem) s[2] = 's';
    s[3] = (a & pf::AttrReadOnly) ? 'r' : 'w';
    return s;
}

// No patterns select every entry; callers pass only the last component of the name.
bool selected(const std::vector<std::string>& specs, std::string_view name) {
    return specs.empty() ||
           std::any_of(specs.begin(), specs.end(), [&](const std::string& p) { return wildMatch(p, name); });
}

std::string ratioText(std::uint64_t original, std::uint64_t packed) {
    char buf[16];
    if (original == 0) return "******";
    // Packed as a percentage of original, capped at 999.9 so "%5.1f%%" stays short: 1000 bytes
    // packed to 400 gives " 40.0%".
    const double r = std::min(999.9, 100.0 * static_cast<double>(packed) / static_cast<double>(original));
    std::snprintf(buf, sizeof buf, "%5.1f%%", r);
    return buf;
}

// Opens an existing archive for reading; messages and the exit status on failure.
bool openReader(Context& ctx, const std::string& archiveDos, lzh::ArchiveReader& reader, int& rc) {
    // Goes through HostFiles, so an archive on an image drive is read from a copy taken out of it.
    auto host = ctx.files->readable(archiveDos);
    std::error_code ec;
    if (!host || !fs::is_regular_file(*host, ec)) {
        ctx.err << "LHA: Can't find archive: " << archiveDos << "\n";
        rc = kFatal;
        return false;
    }
    if (!reader.open(*host)) {
        ctx.err << "LHA: " << archiveDos << ": " << reader.error() << "\n";
        rc = kFatal;
        return false;
    }
    return true;
}

// The table of `l`: framed by lines of dashes, one entry a line, the name first.
int listArchive(Context& ctx, const std::string& archiveDos, const std::vector<std::string>& specs) {
    lzh::ArchiveReader reader;
    int rc = kOk;
    if (!openReader(ctx, archiveDos, reader, rc)) return rc;
    std::ostream& o = ctx.out;
    const char* dashes = "--------------  --------  -------- ------ -------- -------- ---- ----- ----\n";
    o << "Listing of archive : " << archiveDos << "\n\n";
    o << "  Name          Original    Packed  Ratio   Date     Time    Attr Type  CRC\n" << dashes;
    std::uint64_t totalOriginal = 0, totalPacked = 0;
    long count = 0;
    char line[256];
    for (const lzh::Entry& e : reader.entries()) {
        const std::string name(lastComponent(e.name));
        // Folders, entries with no last component and unselected ones are neither shown nor
        // counted in the totals.
        if (e.isDirectory() || name.empty() || !selected(specs, name)) continue;
        const DosStamp stamp{e.dosDate, e.dosTime};
        // Two-digit year: 2005 shows as 05.
        std::snprintf(line, sizeof line, "%-14s %9llu %9llu %s %02d-%02d-%02d %02d:%02d:%02d %s %-5s %04X\n",
                      name.c_str(), static_cast<unsigned long long>(e.originalSize),
                      static_cast<unsigned long long>(e.packedSize), ratioText(e.originalSize, e.packedSize).c_str(),
                      stamp.year() % 100, stamp.month(), stamp.day(), stamp.hour(), stamp.minute(), stamp.second(),
                      lhaAttrColumn(e.attributes).c_str(),
                      e.method.c_str(), static_cast<unsigned>(e.crc));
        o << line;
        totalOriginal += e.originalSize;
        totalPacked += e.packedSize;
        ++count;
    }
    o << dashes;
    std::snprintf(line, sizeof line, "%5ld files    %9llu %9llu %s\n", count,
                  static_cast<unsigned long long>(totalOriginal), static_cast<unsigned long long>(totalPacked),
                  ratioText(totalOriginal, totalPacked).c_str());
    o << line;
    return kOk;
}

int addFiles(Context& ctx, const LhaOptions& opt, const std::string& archiveDos,
             const std::vector<std::string>& specs) {
    // On an image drive this is a scratch copy holding the present archive, if there is one; the
    // image changes only at ctx.files->commit().
    auto archiveHost = ctx.files->writable(archiveDos);
    if (!archiveHost) {
        ctx.err << "LHA: Bad archive name: " << archiveDos << "\n";
        return kFatal;
    }
    std::error_code ec;
    // An error from exists() counts as no archive, so a new one is begun.
    const bool existed = fs::exists(*archiveHost, ec);
    lzh::ArchiveReader reader;
    // An existing archive that does not parse stops the command before the writer is made.
    if (existed && !reader.open(*archiveHost)) {
        ctx.err << "LHA: " << archiveDos << ": " << reader.error() << "\n";
        return kFatal;
    }

    int rc = kOk;
    lzh::ArchiveWriter writer(*archiveHost);
    std::vector<std::string> names;
    for (const std::string& spec : specs.empty() ? std::vector<std::string>{"*.*"} : specs) {
        // The pattern's folder prefixes every name found, so the file is reached in the folder
        // findFiles searched.
        const std::string folder = splitDosPath(spec).first;
        bool found = false;
        for (const pf::FindEntry& e : pf::findFiles(ctx.machine, spec)) {
            if (e.attributes & pf::AttrDirectory) continue;
            if (!opt.anyAttributes && (e.attributes & (pf::AttrHidden | pf::AttrSystem))) continue;
            // A DOS program reaches a file by its short name, which every file has,
            // also one whose long name holds a "\".
            const std::string dosPath = folder + (e.shortName.empty() ? e.name : e.shortName);
            // The archive is not added to itself, checked by DOS name here and by host file
            // identity below.
            if (sameName(dosPath, archiveDos)) continue;
            auto host = ctx.files->readable(dosPath);
            // A file that does not resolve is passed over silently and does not count as found.
            if (!host || fs::equivalent(*host, *archiveHost, ec)) continue;
            found = true;
            const std::string stored = upperAscii(e.shortName.empty() ? e.name : e.shortName);
            // What a DOS program sees is the short name; a device name such as CON
            // would be opened as the device.
            if (!pf::isFatName(stored)) {
                ctx.err << "LHA: Unsafe name skipped: " << dosPath << "\n";
                rc = kWarning;
                continue;
            }
            // A stored name already taken, for instance through an earlier pattern, is skipped
            // silently; the first one wins.
            if (std::any_of(names.begin(), names.end(), [&](const std::string& n) { return sameName(n, stored); }))
                continue;
            // u and f replace only entries older than the file; f adds nothing new.
            const lzh::Entry* old = existed ? reader.find(stored) : nullptr;
            const DosStamp stamp = toDosStamp(static_cast<std::time_t>(e.mtime));
            if (opt.command == 'u' || opt.command == 'f') {
                if (!old && opt.command == 'f') continue;
                if (old) {
                    const auto oldTime = fromDosStamp(DosStamp{old->dosDate, old->dosTime});
                    // Compared in two-second steps, as a DOS stamp holds even seconds: a file at
                    // second 101 against an entry at 100 gives 50 <= 50, so it is skipped. An
                    // entry whose stamp does not decode is replaced.
                    if (oldTime && e.mtime / 2 <= *oldTime / 2) continue;
                }
            }
            // A file that cannot be opened is reported and left out with a warning.
            if (std::ifstream probe(*host, std::ios::binary); !probe) {
                ctx.err << "LHA: Can't open file: " << dosPath << "\n";
                rc = kWarning;
                continue;
            }
            writer.addFile(stored, *host, static_cast<std::uint8_t>(e.attributes & kAttrMask), stamp.date,
                           stamp.time);
            names.push_back(stored);
        }
        if (!found) {
            ctx.err << "LHA: File not found: " << spec << "\n";
            rc = kWarning;
        }
    }
    // With nothing to add, the archive is not written and the status is at least a warning.
    if (names.empty()) {
        ctx.err << "LHA: No files to add\n";
        return std::max(rc, kWarning);
    }
    ctx.out << (existed ? "Updating" : "Creating") << " archive : " << archiveDos << "\n";
    for (const std::string& n : names) ctx.out << "Freezing  " << n << "\n";
    // The Freezing lines above are printed before the write is known to succeed.
    if (!writer.commit()) {
        ctx.err << "LHA: Error writing " << archiveDos << ": " << writer.error() << "\n";
        return kFatal;
    }
    // The archive is copied into its image only after it has been written whole; only the first
    // such failure is reported.
    for (const HostFiles::Failure& f : ctx.files->commit()) {
        ctx.err << "LHA: Error writing " << f.dosPath << ": " << f.error.description << "\n";
        return kFatal;
    }
    return rc;
}

int extractOrTest(Context& ctx, const LhaOptions& opt, const std::string& archiveDos,
                  const std::string& outFolder, const std::vector<std::string>& specs) {
    lzh::ArchiveReader reader;
    int rc = kOk;
    if (!openReader(ctx, archiveDos, reader, rc)) return rc;
    const bool testing = opt.command == 't';
    // The output folder is checked only for extraction; empty means the current folder.
    if (!testing && !pf::folderExists(ctx.machine, outFolder.empty() ? ctx.machine.currentDirectory() : outFolder)) {
        ctx.err << "LHA: Can't find folder: " << outFolder << "\n";
        return kFatal;
    }
    ctx.out << (testing ? "Testing" : "Extracting from") << " archive : " << archiveDos << "\n";
    // A file that could not be put in place is reported as one that could not be written.
    ExtractedFiles written(ctx.out, [&](const std::string& name, int error) {
        ctx.err << "LHA: " << name << ": cannot write: " << describeErrno(error) << "\n";
        return kWarning;
    });
    long matched = 0;
    for (const lzh::Entry& e : reader.entries()) {
        if (e.isDirectory()) continue;
        if (!selected(specs, lastComponent(e.name))) continue;
        // Counted before the safety check, so an archive whose matching entries are all unsafe
        // does not also print No files found.
        ++matched;
        auto name = extractionName(e.name);
        // Both the extraction name rules and the archive's own name check must accept the entry.
        if (!name || !lzh::isSafeName(e.name)) {
            ctx.err << "LHA: Unsafe name skipped: " << e.name << "\n";
            rc = std::max(rc, kWarning);
            continue;
        }
        if (testing) {
            if (reader.test(e)) {
                ctx.out << "Tested    " << *name << "\n";
            } else {
                ctx.err << "LHA: " << *name << ": " << reader.error() << "\n";
                rc = std::max(rc, kWarning);
            }
            continue;
        }
        // Used only in messages; runLha gives outFolder a trailing backslash or a bare drive, or
        // leaves it empty.
        const std::string targetDos = outFolder + *name;
        // An entry replaces the file of exactly its name or of that short name, never a
        // case variant: REPORT.TXT and report.txt in one archive stay two files.
        auto target = ctx.files->entryTarget(outFolder, *name, pf::Machine::EntryMatch::ExactOrShortName);
        if (!target) {
            ctx.err << "LHA: Bad file name: " << targetDos << "\n";
            rc = std::max(rc, kWarning);
            continue;
        }
        // A waiting earlier entry with the same target is committed first, so the checks below see
        // it: with two entries named A.TXT, the second is compared against the file the first one
        // left.
        if (written.holds(*target)) rc = std::max(rc, written.flush());  // an earlier entry of this name
        std::error_code ec;
        const auto status = fs::symlink_status(*target, ec);
        if (!ec && fs::exists(status)) {
            if (fs::is_directory(status)) {
                ctx.err << "LHA: " << targetDos << " is a folder; skipped\n";
                rc = std::max(rc, kWarning);
                continue;
            }
            if (!opt.skipTimeCheck) {
                // Without /c an existing file is replaced only by a newer one.
                const auto t = fs::last_write_time(*target, ec);
                const auto hostSecs = std::chrono::duration_cast<std::chrono::seconds>(
                    std::chrono::file_clock::to_sys(t).time_since_epoch()).count();
                const auto entryTime = fromDosStamp(DosStamp{e.dosDate, e.dosTime});
                // Two-second steps as in addFiles: an entry at 1000 against a host file at 1001
                // gives 500 <= 500, skipped. An unreadable host time or an entry stamp that does
                // not decode also skips.
                if (ec || !entryTime || *entryTime / 2 <= hostSecs / 2) {
                    ctx.out << "Skipped   " << *name << " : the file is not older\n";
                    continue;
                }
            }
        }
        auto file = reader.extractToPendingFile(e, *target);
        // Without /a hidden, system and read-only are not given to the extracted file.
        std::uint32_t attrs = e.attributes & kAttrMask;
        // Without /a only the archive bit survives: read-only, hidden and archive give archive
        // alone.
        if (!opt.anyAttributes) attrs &= pf::AttrArchive;
        if (!file || !file->setDosAttributes(attrs)) {
            ctx.err << "LHA: " << *name << ": " << (file ? "cannot write: " + describeErrno(file->error()) : reader.error())
                    << "\n";
            rc = std::max(rc, kWarning);
            continue;
        }
        // Its Melting line is printed only once the batch puts the file in place.
        written.add(std::move(file), *name, "Melting   " + *name + "\n");
    }
    // The batch is flushed before HostFiles::commit() so the extracted files are whole on the host
    // when they are copied into an image.
    rc = std::max(rc, written.flush());
    for (const HostFiles::Failure& f : ctx.files->commit()) {
        ctx.err << "LHA: " << f.dosPath << ": cannot write: " << f.error.description << "\n";
        rc = std::max(rc, kWarning);
    }
    // Nothing matched the patterns: a warning even when all else went well.
    if (matched == 0) {
        ctx.err << "LHA: No files found\n";
        return std::max(rc, kWarning);
    }
    return rc;
}

}  // namespace

int runLha(Context& ctx, const std::vector<std::string>& args) {
    const CommandLine cl = splitArguments(args);
    LhaOptions opt;
    for (const std::string& sw : cl.switches) {
        if (!parseLhaSwitch(sw, opt)) {
            ctx.err << "LHA: Unknown switch: /" << sw << "\n";
            return kFatal;
        }
    }
    // At least a command and an archive are needed, and the command must be one character.
    if (cl.operands.size() < 2 || cl.operands[0].size() != 1) {
        ctx.err << "Usage: LHA <command> [/switches] archive [folder\\] [files...]\n"
                   "  commands: a u f (add)  e x (extract)  l v (list)  t (test)\n";
        return kFatal;
    }
    opt.command = static_cast<char>(std::tolower(static_cast<unsigned char>(cl.operands[0][0])));
    // "BACKUP" becomes "BACKUP.LZH".
    const std::string archive = withDefaultExtension(cl.operands[1], ".LZH");
    std::string outFolder;
    std::vector<std::string> files;
    for (auto it = cl.operands.begin() + 2; it != cl.operands.end(); ++it) {
        const std::string& a = *it;
        // An operand ending in a backslash, or a bare drive such as "D:", is the output folder,
        // the last one winning; the rest are file patterns.
        if (a.back() == '\\' || (a.size() == 2 && a[1] == ':')) outFolder = a;
        else files.push_back(a);
    }
    switch (opt.command) {
    case 'a': case 'u': case 'f': return addFiles(ctx, opt, archive, files);
    case 'e': case 'x': case 't': return extractOrTest(ctx, opt, archive, outFolder, files);
    case 'l': case 'v': return listArchive(ctx, archive, files);
    default:
        ctx.err << "LHA: Unknown command: " << cl.operands[0] << "\n";
        return kFatal;
    }
}

}  // namespace tess::dos
