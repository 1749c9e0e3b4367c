#pragma once
// The folder browser as the Ui is asked to show it: its captions, start folder and
// the live status of the folder the user is on. The Ui gives the chosen DOS folder.

#include <functional>
#include <optional>
#include <string>

namespace tess {

struct FolderBrowseModel {
    struct Status {
        std::string text;      // shown under the folder tree
        bool okEnabled = true;
    };
    std::string title;
    std::string statusCaption;  // "Selected Path:"
    std::string startFolder;    // DOS path
    // The status of a DOS folder, or of a host folder that lies on no drive (nullopt).
    std::function<Status(const std::optional<std::string>& dosFolder, const std::string& shown)> status;
};

}  // namespace tess
