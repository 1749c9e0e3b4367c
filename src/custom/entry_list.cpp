/*
 * Converts pane rows to and from the drag text, and gives the EntryList defaults: dropped host
 * paths add nothing and the restore toggle does nothing. Its focusFirst moves the focused row to
 * the front of the selection.
 */
#include "custom/entry_list.h"

#include <algorithm>

namespace tess {

std::string encodePaneItems(const std::vector<PaneItem>& items) {
    std::string out;
    for (const PaneItem& i : items) {
        if (!out.empty()) out += '\n';
        out += i.folder ? "D|" : "F|";
        out += i.path;
    }
    return out;
}

std::vector<PaneItem> decodePaneItems(std::string_view data) {
    std::vector<PaneItem> out;
    while (!data.empty()) {
        const std::size_t end = data.find('\n');
        const std::string_view line = data.substr(0, end);
        // The last line needs no newline: when none is found, the whole rest is the line and
        // reading ends.
        data = end == std::string_view::npos ? std::string_view() : data.substr(end + 1);
        // A mark with no path after it ("D|") is skipped, as is any line with another first
        // character.
        if (line.size() < 3 || line[1] != '|' || (line[0] != 'D' && line[0] != 'F')) continue;
        out.push_back({std::string(line.substr(2)), line[0] == 'D'});
    }
    return out;
}

int EntryList::dropHostPaths(const std::vector<std::string>&) { return 0; }

void EntryList::toggleRestore(const std::vector<int>&, int) {}

std::vector<int> EntryList::focusFirst(std::vector<int> selected, int focused) {
    const auto at = std::find(selected.begin(), selected.end(), focused);
    // Only the focused row moves and the others keep their order: selected {2, 5, 7} with focus 5
    // gives {5, 2, 7}; focus 4 leaves {2, 5, 7}.
    if (at != selected.end()) std::rotate(selected.begin(), at, at + 1);
    return selected;
}

}  // namespace tess
