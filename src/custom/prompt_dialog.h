#pragma once
// The text-entry window ("frmPassword") without a display: its captions in each of
// the four modes, which field is shown, and its result. It validates nothing; the
// caller does.

#include <optional>
#include <string>

#include "util/ui.h"

namespace tess {

class PromptDialogModel {
public:
    // initial pre-fills the path or name field (wildcard and group-name modes);
    // addGroup chooses the add wording of the group-name mode.
    PromptDialogModel(Ui& ui, PromptMode mode, std::string initial = {}, bool addGroup = false);

    PromptMode mode() const { return mode_; }
    std::string title() const;
    std::string okCaption() const;
    std::string cancelCaption() const;
    // The panel with the path or name field covers the password field when shown.
    bool textPanelVisible() const;
    std::string textLabel() const;      // "Path:" or "Enter Custom Group Name:"
    std::string passwordLabel() const;  // "&Password:"
    // The pre-filled text, whole text selected so that typing replaces it.
    const std::string& initial() const { return initial_; }

    // OK clears the cancelled flag; every way of closing delivers the text.
    void ok() { cancelled_ = false; }
    bool cancelled() const { return cancelled_; }
    // The caller's answer: the text, or nullopt when cancelled.
    std::optional<std::string> result(const std::string& text) const;

private:
    Ui& ui_;
    PromptMode mode_;
    std::string initial_;
    bool addGroup_;
    bool cancelled_ = true;
};

}  // namespace tess
