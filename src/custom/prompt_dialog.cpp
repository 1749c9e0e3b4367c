/*
 * Supplies the captions of the text-entry prompt from the string resources, chosen by mode and, in
 * group-name mode, by whether a group is being added. result hands back the typed text unless the
 * dialog counts as cancelled. cancelled_ starts true and only ok() clears it, so closing without
 * OK gives nullopt.
 */
#include "custom/prompt_dialog.h"

#include "util/res.h"
#include "util/string_ids.h"

namespace tess {

PromptDialogModel::PromptDialogModel(Ui& ui, PromptMode mode, std::string initial, bool addGroup)
    : ui_(ui), mode_(mode), initial_(std::move(initial)), addGroup_(addGroup) {}

std::string PromptDialogModel::title() const {
    switch (mode_) {
    case PromptMode::Password: return Res(ui_, sid::PasswordRequired);
    case PromptMode::VerifyPassword: return Res(ui_, sid::VerifyNewPassword);
    case PromptMode::Wildcard: return Res(ui_, sid::WildcardTitle);
    case PromptMode::GroupName: return Res(ui_, addGroup_ ? sid::AddCustomGroup : sid::EditCustomGroup);
    }
    // Reached only for a mode value outside the four cases, and gives an empty title.
    return {};
}

std::string PromptDialogModel::okCaption() const {
    return Res(ui_, mode_ == PromptMode::GroupName && addGroup_ ? sid::AddGroupOk : sid::Ok);
}

std::string PromptDialogModel::cancelCaption() const { return Res(ui_, sid::Cancel); }

bool PromptDialogModel::textPanelVisible() const {
    return mode_ == PromptMode::Wildcard || mode_ == PromptMode::GroupName;
}

std::string PromptDialogModel::textLabel() const {
    return Res(ui_, mode_ == PromptMode::GroupName ? sid::EnterGroupName : sid::PathLabel);
}

std::string PromptDialogModel::passwordLabel() const { return Res(ui_, sid::PasswordLabel); }

std::optional<std::string> PromptDialogModel::result(const std::string& text) const {
    if (cancelled_) return std::nullopt;
    return text;
}

}  // namespace tess
