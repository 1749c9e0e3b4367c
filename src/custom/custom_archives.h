#pragma once
// The operations on a backup's custom archives behind the entry points of
// custom_part.h: the main window's handling of the ZIP component's notifications,
// the drive-list check, the restore of a file pattern list, the scan of a backup
// and the listing of one folder level.

#include <atomic>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "custom/zip_archive.h"

namespace tess {

struct ProgramState;

// The main window's answers to the component: status window, captions, password
// and overwrite prompts, skipped files.
class MainZipEvents : public ZipEvents {
public:
    MainZipEvents(ProgramState& st, ZipArchive& zip, std::string operationCaption);

    char drive = 'C';             // the drive whose archive is being worked on
    bool restoreRunning = false;  // the password prompt is offered only then
    bool flatten = false;         // restore to the alternate path without stored folders

    // What became of the files: written, not restored (a file kept by the overwrite
    // choice is neither), and whether an archive found no room on its disk.
    long filesWritten() const { return started_ - startedSkipped_; }
    long filesFailed() const { return failed_; }
    bool diskFull() const { return diskFull_; }

    void fileStarting(const std::string& file) override;
    void filesStarted(const std::vector<std::string>& files) override;
    void progress(const ZipProgress& p) override;
    int passwordNeeded(const std::string& file, std::string& newPassword) override;
    void destinationName(const std::string& stored, std::string& dest) override;
    int overwriteQuery(const std::string& file) override;
    void skippedFile(const std::string& file, SkipReason reason) override;
    void writtenFileFailed(const std::string& file, SkipReason reason) override;
    // Waited for in the window's event loop; Cancel aborts the component.
    void runAside(const std::function<void()>& job, const std::function<void()>& meanwhile) override;

private:
    bool cancelled();
    ProgramState& st_;
    ZipArchive& zip_;
    std::string caption_;
    int passwordAnswer_ = 0;  // 0 not asked yet
    std::string password_;
    int overwriteDecision_ = -1;  // -1 ask; a remembered "to all" answer otherwise
    long started_ = 0;
    long startedSkipped_ = 0;
    long failed_ = 0;
    std::string lastStarted_;  // the file announced last, until it is skipped
    bool diskFull_ = false;
};

// The letters of a drive list ("C,D") whose archive exists, joined again with ",".
std::string checkDriveList(const ProgramState& st, int number, const std::string& drives);

// What a scan of a backup's archives found.
struct BackupScan {
    std::vector<std::string> folders;  // "C:\DATA\SUB", sorted without regard to case
    std::vector<std::string> rootFiles;  // "C:\A.INI"
    std::vector<std::string> missing;  // archive names (without folder) that do not exist
    bool cancelled = false;
    // The files below the drive roots by folder ("C:\DATA\" in capitals), in
    // archive order, for the drives whose archive was listed to its end.
    std::unordered_map<std::string, std::vector<std::string>> filesByFolder;
    std::string indexedDrives;  // "CD"
};

// Scans the archives of backup `number` for the drive roots given ("C:\"). abort
// stops it (what was listed is kept); tick is called with the drive letter and the
// percentage of its archive listed so far. Warns about missing archives.
using ScanTick = std::function<void(char drive, int percent)>;
BackupScan scanBackup(ProgramState& st, int number, const std::vector<std::string>& roots,
                      const std::atomic<bool>* abort, const ScanTick& tick);

// The direct subfolders (wantFolders) or files of `prefix` ("DATA\" or "" for the
// drive root) in an archive, in archive order without repeats.
std::vector<std::string> listFolderLevel(const ProgramState& st, const std::string& archive,
                                         const std::string& prefix, bool wantFolders, bool stopAtFirst);

}  // namespace tess
