#pragma once
// The settings file (options record, custom groups, version conversions), window
// placements in section "Settings", and the program's registry key.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tess {

struct ProgramState;

// Fills st.opt (and the view state and custom groups) from the settings file and
// converts files written by older versions. False when the file could not be read
// and the program must end (the message has been shown).
bool Options_Load(ProgramState& st);

// Writes the whole options record and the custom groups, as one file replacement.
void Options_Save(ProgramState& st);

// The reversible password scrambler: the same call encodes and decodes. The key is
// the built-in one unless TESSARON_SCRAMBLE_KEY names another.
std::string Password_Scramble(const std::string& text);
std::string Password_Scramble(const std::string& text, std::string_view key);
std::string scrambleKey();

// Something the program did in place of what a file asked for (a value that was
// not taken as written, a record left out, an archive kept). The one place such
// notes leave the program: always into Tessaron.log, shown as a message unless the
// run is unattended (then on standard error).
void noteToUser(ProgramState& st, const std::string& text);

// Copies the settings file to the first free "Tessaron.000" .. ".999" (else
// ".bak"). With a title, tells the user where the copy went. True when copied;
// `copiedTo` (when given) receives the copy's path.
bool SettingsFile_Backup(ProgramState& st, const std::string& title, const std::string& extraText,
                         std::string* copiedTo = nullptr);

// The state of a window, stored by these numbers.
enum class PlacementState { Normal = 0, Minimised = 1, Maximised = 2 };

// A window's placement in twips and its state (a PlacementState's number).
struct WindowPlacement {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    int state = static_cast<int>(PlacementState::Normal);
    bool operator==(const WindowPlacement&) const = default;
};

// Stores the placement under key name of section "Settings". A window that is not
// in normal state keeps the position stored before.
void Settings_Save(ProgramState& st, const WindowPlacement& current, const std::string& name);

// The placement to apply, or nullopt (after a message) when the stored value does
// not have five parts.
std::optional<WindowPlacement> Settings_Load(ProgramState& st, const WindowPlacement& current,
                                             const std::string& name, int screenWidth,
                                             int screenHeight, bool resizable);

// A rectangle on the desktop, in the one unit of the caller (pixels or twips).
struct Rect {
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
    bool operator==(const Rect&) const = default;
};

// A stored placement made fit for the screens there are now: unchanged when it lies
// wholly on the screens (it may span two), otherwise moved the shortest way onto
// the screen it overlaps most, or the nearest one when it overlaps none, and shrunk
// to that screen's size when it is larger. A screen was unplugged or the resolution
// lowered since the placement was stored. Unchanged when there are no screens.
Rect placeOnScreen(const Rect& stored, const std::vector<Rect>& screens);

// Values of HKEY_LOCAL_MACHINE\Software\Corvane\ + tail. Failures are silent.
std::string Reg_ReadString(ProgramState& st, const std::string& tail, const std::string& valueName);
void Reg_WriteString(ProgramState& st, const std::string& tail, const std::string& valueName,
                     const std::string& text);
void Reg_DeleteValue(ProgramState& st, const std::string& tail, const std::string& valueName);

}  // namespace tess
