#include "util/fit_path.h"

namespace tess {

std::string fitPath(const std::string& path, int controlWidth, int margin,
                    const std::function<int(const std::string&)>& textWidth) {
    const int room = controlWidth - margin;
    if (textWidth(path) <= room) return path;
    const auto root = path.find('\\');
    // A path without any "\" is returned whole, however wide.
    if (root == std::string::npos) return path;
    const std::string head = path.substr(0, root + 1) + " ...";
    std::string::size_type from = root;  // the "\" the kept rest starts with
    std::string text = path;
    for (;;) {
        const auto next = path.find('\\', from + 1);
        // The file name is never cut, even when the shortest form is still too wide.
        if (next == std::string::npos) break;  // only the file name is left
        from = next;
        text = head + path.substr(from);
        if (textWidth(text) <= room) break;
    }
    return text;
}

}  // namespace tess
