/*
 * Answers every Ui question on a text stream without waiting for anyone. A message is printed with
 * its title, and its default answer is returned. Status captions and file lines are printed only
 * when they differ from the last one shown. statusOpen forgets both, so the first caption and file
 * line of a new operation are always printed.
 */
#include "util/console_ui.h"

#include "util/res.h"
#include "util/string_ids.h"

namespace tess {

namespace {
const char* answerName(Answer a) {
    switch (a) {
    case Answer::Ok: return "OK";
    case Answer::Cancel: return "Cancel";
    case Answer::Yes: return "Yes";
    case Answer::No: return "No";
    }
    // Reached only for a value outside the four listed answers, which then prints as nothing after
    // the arrow.
    return "";
}
}  // namespace

ConsoleUi::ConsoleUi(std::ostream& out) : out_(out) {}

Answer ConsoleUi::message(const Message& m) {
    out_ << m.title << ": " << m.text << '\n';
    Answer a = m.defaultAnswer();
    // A box with only OK offers no choice, so only boxes with other buttons show which one was
    // taken.
    if (m.buttons != Buttons::Ok) out_ << "  -> " << answerName(a) << '\n';
    out_.flush();
    return a;
}

Reply ConsoleUi::reply(const std::string& title, const std::string& text) {
    // The first button has the focus when the box opens.
    out_ << title << ": " << text << "\n  -> Yes\n";
    out_.flush();
    return Reply::Yes;
}

void ConsoleUi::statusOpen() {
    caption_.clear();
    file_.clear();
}

void ConsoleUi::statusClose() {}

void ConsoleUi::statusCaption(const std::string& caption) {
    // Repeated captions are dropped, so progress that rewrites the same caption prints one line.
    if (caption == caption_) return;
    caption_ = caption;
    out_ << caption << '\n';
    out_.flush();
}

void ConsoleUi::statusFile(const std::string& line) {
    if (line == file_) return;
    file_ = line;
    out_ << "  " << line << '\n';
    out_.flush();
}

// The operations put the percentage into the caption, which is printed.
void ConsoleUi::statusProgress(int) {}

void ConsoleUi::statusPlain(bool) {}

void ConsoleUi::mainCaption(const std::string&) {}

void ConsoleUi::skippedFiles(const std::string& text) {
    out_ << text;
    // A newline is added only when the text does not already end with one, and an empty text
    // prints nothing.
    if (!text.empty() && text.back() != '\n') out_ << '\n';
    out_.flush();
}

bool ConsoleUi::optionsDialog(OptionsDialogModel&) {
    out_ << Res(*this, sid::OptionsNeedDisplay) << '\n';
    out_.flush();
    return false;
}

}  // namespace tess
