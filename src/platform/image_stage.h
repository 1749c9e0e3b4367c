#pragma once
// A host view of the machine for work that reads or writes many machine files as
// host files (the custom archives). In the view each image drive is a staging
// folder in the host temporary area: what a piece of work reads is taken out of
// the image into it beforehand, what it writes there is put into the image
// afterwards, each in a few mtools calls however many files there are. Files keep
// their long names, dates and attributes both ways; what a file of the image is
// called in 8.3 stays the image's own. Drives that are folders are the same in the
// view as in the machine. Everything staged goes with this object.

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/files.h"
#include "platform/machine.h"

namespace tess::platform {

class ImageStage {
public:
    explicit ImageStage(const Machine& m);
    ~ImageStage();
    ImageStage(const ImageStage&) = delete;
    ImageStage& operator=(const ImageStage&) = delete;

    // The machine as the work sees it; lives as long as this object.
    const Machine& machine() const { return *view_; }

    // A file pattern ("C:\DIR\*.TXT", a file, or a folder meaning all it holds;
    // with subfolders the same below it too).
    struct Pattern {
        std::string dos;
        bool subfolders = false;
        std::optional<SysError> error;  // set by takeOut when its files could not be taken out
    };
    // Takes out what the patterns on image drives name, and rewrites each of them to
    // name the same files in the view by their long names. A pattern that names
    // nothing in its image is left as it was (so the view finds nothing either);
    // patterns on other drives are left alone.
    void takeOut(std::vector<Pattern>& patterns);

    // Readies a folder of an image drive to be written below: in the view it holds
    // what the image holds (the files as empty stand-ins, so that a file already
    // there is seen as such), and dosFolder is rewritten to name it by its long
    // names. Nothing to do for a folder drive.
    std::optional<SysError> prepareTarget(std::string& dosFolder);

    // A file written in the view that could not be put into its image.
    struct Failure {
        std::string dosPath;
        SysError error;
    };
    // Puts every file written below the prepared folders since they were prepared
    // (and every folder made there) into the image. A file that fails keeps the
    // image's old one whole.
    std::vector<Failure> putBack();

    // A new file written as a host file and only then put in place (an archive):
    // readyNewFile makes the folder of dosPath in the view (on an image drive its
    // place in the staging folder), so that the writer can create the file there;
    // placeNew puts the view's file at viewDos into the machine at dosPath, which
    // must not exist yet (183). On a folder drive that is a move; into an image the
    // file is copied in under a temporary name, renamed and made lasting with one
    // sync, and the staged file goes.
    std::optional<SysError> readyNewFile(const std::string& dosPath);
    std::optional<SysError> placeNew(const std::string& viewDos, const std::string& dosPath);

private:
    struct Target;
    // The staging folder of an image drive (made on first use).
    std::optional<std::filesystem::path> stagingOf(char letter);

    const Machine& m_;
    std::unique_ptr<Machine> view_;
    std::filesystem::path root_;  // empty until something is staged
    std::vector<std::unique_ptr<Target>> targets_;
};

// A host folder of this run for staged copies that DOS programs read and write
// (the temporary work of a restore whose temporary folder lies in an image), as a
// DOS path with a trailing backslash: in the host temporary folder, where the
// staging folders of ImageStage are, and removed like them by the next stage made
// once this process has ended. Made on first use; nullopt when no drive of the
// machine reaches it or it cannot be made.
std::optional<std::string> runStagingFolder(const Machine& m);

}  // namespace tess::platform
