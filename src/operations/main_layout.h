#pragma once
// Where the main window's controls go for a client size, in twips, and the
// window's minimum size. The window converts at 15 twips per pixel (96 dpi).

namespace tess {

constexpr int kTwipsPerPixel = 15;
constexpr int kMainMinWidth = 3510;   // twips
constexpr int kMainMinHeight = 4965;  // twips

struct TwipsRect {
    int left = 0, top = 0, width = 0, height = 0;
    bool operator==(const TwipsRect&) const = default;
};

struct MainLayout {
    TwipsRect backupName;  // "Next Backup" frame
    TwipsRect nameLabel;   // inside the frame
    TwipsRect nameBox;     // inside the frame
    TwipsRect prevBackup;  // "Previous Backups" frame
    TwipsRect tabStrip;    // inside that frame
    TwipsRect list;        // inside that frame, over the tab strip's client area
};

// toolbar / status: heights of the bars when shown, else 0; tabHeader: height of
// the tab strip's row of tabs.
MainLayout layoutMain(int clientWidth, int clientHeight, int toolbar, int status, int tabHeader);

}  // namespace tess
