/*
 * Turns the program's argument line into a CommandLineRequest and applies it to the main state.
 * parseCommandLine only splits the text: the first blank-separated token is the switch, the rest
 * is the name, and whatever follows "/d" is the countdown seconds. readCommandLine resets the
 * command-line fields, stores the raw line, calls parseCommandLine, reports refusals, handles the
 * /v and /vo window switches, and switches on unattended mode for a backup or a restore.
 * infoSwitch, infoText and joinArguments work on the raw argv instead.
 */
#include "operations/command_line_args.h"

#include <cctype>
#include <string_view>

#include "settings/log.h"
#include "settings/state.h"
#include "util/res.h"
#include "util/string_ids.h"
#include "util/text.h"

namespace tess {

namespace {

// True only for a non-empty trimmed string made entirely of decimal digits; signs and points are
// refused.
bool isNumeric(const std::string& s) {
    std::string t = trimAll(s);
    if (t.empty()) return false;
    for (char c : t)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

// A refused line ends a run nobody may watch: its reason also goes to the log.
void refuse(ProgramState& st, const std::string& text) {
    const std::string title = Res(st.ui, sid::TessaronError);
    appendToLog(st, title + ": " + text);
    st.ui.message(text, title, Buttons::Ok, Icon::Exclamation);
}

}  // namespace

// E.g. "/s,3,12 Weekly /d 30" gives switch "/s,3,12", name "Weekly" and seconds "30". The pieces
// are "s", "3" and "12": the letter is 's', the first piece becomes empty and is skipped, and the
// groups are {3, 12}. "/d" is searched for anywhere in the rest, so a name containing it is cut
// there.
CommandLineRequest parseCommandLine(const std::string& line) {
    CommandLineRequest r;
    std::string t = trimAll(line);
    if (t.empty()) return r;

    std::size_t cut = t.find_first_of(" \t");
    std::string sw = t.substr(0, cut);
    std::string rest = cut == std::string::npos ? std::string() : trimAll(t.substr(cut));
    std::string secondsPart;
    if (std::size_t d = rest.find("/d"); d != std::string::npos) {
        secondsPart = trimAll(rest.substr(d + 2));
        rest = trimAll(rest.substr(0, d));
    }
    r.name = rest;
    if (sw.empty()) return r;
    if (sw[0] != '/' && sw[0] != '-') {
        r.bad = true;
        return r;
    }
    sw.erase(0, 1);
    if (sw == "v" || sw == "vo") return r;  // handled by the caller: no request
    // Digits after the letter in the first piece count as a group too: "/b5" gives group 5.
    std::vector<std::string> pieces = split(sw, ",");
    if (pieces.empty() || pieces[0].empty()) {
        r.bad = true;
        return r;
    }
    char letter = static_cast<char>(std::tolower(static_cast<unsigned char>(pieces[0][0])));
    pieces[0].erase(0, 1);
    for (const auto& p : pieces) {
        // Pieces longer than three digits are skipped before stoi, so it cannot overflow. Values
        // outside 1..99 are dropped, and duplicates are kept.
        if (!isNumeric(p) || trimAll(p).size() > 3) continue;
        int g = std::stoi(trimAll(p));
        if (g >= 1 && g <= 99) r.groups.push_back(g);
    }
    switch (letter) {
    case 's': r.kind = BackupKind::SystemFiles; break;
    case 'c': r.kind = BackupKind::CustomFiles; break;
    case 'a': r.kind = BackupKind::All; break;
    case 'b': r.kind = BackupKind::Scheduled; break;
    case 'r': r.restore = true; break;
    default: r.bad = true; return r;
    }
    // Every known letter except 'r' requests a backup.
    r.backup = !r.restore;
    if (!secondsPart.empty()) {
        double v = valOf(secondsPart);
        // The value is clamped to 0..999, so "1500" gives 999. The countdown is switched on
        // whenever a seconds text was given, even when it yields 0.
        r.seconds = static_cast<int>(v < 0 ? 0 : v > 999 ? 999 : v);
        r.countdown = true;
    }
    return r;
}

// The fields are reset first, so an empty line leaves the defaults: hidden compressor window,
// interpreter on, no command-line backup.
CommandLineRequest readCommandLine(ProgramState& st, const std::string& line) {
    MainState& m = st.main;
    st.unattended = false;
    m.compressorWindow = WindowStyle::Hidden;
    m.viaInterpreter = true;
    m.commandLineBackup = false;
    m.commandLineKind = BackupKind::None;
    m.commandLineGroups.clear();
    m.countdown = false;
    m.countdownSeconds = 0;

    if (line.empty()) return {};
    st.ini.write("Info", "CmdLine", line);

    CommandLineRequest r = parseCommandLine(line);
    if (r.bad) {
        refuse(st, Res(st.ui, sid::BadCommandLine) + "\n" + line);
        return r;
    }
    std::string t = trimAll(line);
    std::string sw = t.substr(0, t.find_first_of(" \t"));
    // The window switches are detected again from the raw switch because the parser returns no
    // request for them; "v" keeps the interpreter, "vo" turns it off. Only the text after the
    // first character is compared, so "-v" works too.
    if (sw.size() > 1 && (sw.substr(1) == "v" || sw.substr(1) == "vo")) {
        m.compressorWindow = WindowStyle::Normal;
        m.viaInterpreter = sw.substr(1) == "v";
        return r;
    }
    if (r.restore) {
        // A restore needs a description; without one it is refused and reported as bad.
        if (r.name.empty()) {
            refuse(st, Res(st.ui, sid::RestoreNeedsName, {{"|1", "\n"}}));
            r.restore = false;
            r.bad = true;
            return r;
        }
        st.unattended = true;
        return r;
    }
    if (!r.backup) return r;
    m.commandLineBackup = true;
    m.commandLineKind = r.kind;
    m.commandLineGroups = r.groups;
    // A scheduled backup takes its kind from the schedBak option.
    if (r.kind == BackupKind::Scheduled) m.scheduledKind = st.opt.schedBak;
    m.countdown = r.countdown;
    m.countdownSeconds = r.seconds;
    if (!r.name.empty()) m.bakDesc = r.name;
    st.unattended = true;
    return r;
}

// The first of the two switches found wins; all other arguments are ignored.
InfoSwitch infoSwitch(int argc, const char* const* argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view a = argv[i];
        if (a == "--help") return InfoSwitch::Help;
        if (a == "--version") return InfoSwitch::Version;
    }
    return InfoSwitch::None;
}

// A missing resource text gives an empty string, still followed by the line break.
std::string infoText(InfoSwitch which) {
    switch (which) {
        case InfoSwitch::Help:
            return resText(sid::CommandLineHelp).value_or("") + "\n";
        case InfoSwitch::Version:
            return resSubstitute(resText(sid::VersionLine).value_or(""), {{"|1", kVersionText}}) + "\n";
        case InfoSwitch::None:
            break;
    }
    return {};
}

// argv[0] is skipped; a single blank goes between arguments, with none at the ends.
std::string joinArguments(int argc, const char* const* argv) {
    std::string line;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) line += ' ';
        line += argv[i];
    }
    return line;
}

}  // namespace tess
