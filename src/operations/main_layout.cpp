/*
 * Places the main window's controls in twips for a client size and the heights of the bars. The
 * Next Backup frame sits under the toolbar and spans the width. The Previous Backups frame fills
 * what is left above the status bar, with the tab strip and list nested inside it.
 */
#include "operations/main_layout.h"

#include <algorithm>

namespace tess {

namespace {
// Design positions of the controls that keep their place.
constexpr TwipsRect kBackupName{120, 0, 0, 780};
constexpr TwipsRect kNameLabel{240, 345, 1080, 255};
constexpr TwipsRect kNameBox{1380, 300, 0, 315};
constexpr int kTabLeft = 120, kTabTop = 300;
}  // namespace

MainLayout layoutMain(int clientWidth, int clientHeight, int toolbar, int status, int tabHeader) {
    MainLayout l;
    l.backupName = kBackupName;
    l.backupName.top = toolbar + 150;
    l.backupName.width = clientWidth - 2 * l.backupName.left;
    l.nameLabel = kNameLabel;
    l.nameBox = kNameBox;
    // The name box reaches to 180 twips short of the frame's right edge but is never narrower than
    // 100.
    l.nameBox.width = std::max(l.backupName.width - l.nameBox.left - 180, 100);
    l.prevBackup.left = l.backupName.left;
    l.prevBackup.top = l.backupName.top + l.backupName.height + 165;
    l.prevBackup.width = l.backupName.width;
    // With client height 6000 and no bars, the frame's top is 150+780+165 = 1095 and its height is
    // 6000-1095-180 = 4725. A shorter window still gets 1000 and the frame runs past the bottom.
    l.prevBackup.height = std::max(clientHeight - l.prevBackup.top - status - 180, 1000);
    l.tabStrip = {kTabLeft, kTabTop, l.prevBackup.width - 2 * kTabLeft, l.prevBackup.height - 2 * kTabTop + 120};
    l.list = {l.tabStrip.left + 60, l.tabStrip.top + tabHeader + 60, l.tabStrip.width - 120,
              l.tabStrip.height - tabHeader - 120};
    return l;
}

}  // namespace tess
