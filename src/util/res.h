#pragma once
// The numbered string table (src/resources/strings.txt, built into the program).

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tess {

class Ui;

// Placeholder pairs, e.g. {{"|1", "5.01"}}.
using ResArgs = std::vector<std::pair<std::string, std::string>>;

// The text of entry id, or nullopt when the table has none.
std::optional<std::string> resText(int id);

// Replaces, pair by pair in order, every occurrence of the placeholder.
std::string resSubstitute(std::string text, const ResArgs& args);

// Entry id with its placeholders replaced. A missing entry shows
// "Missing Resource ID# <id>" titled "Resource Error" and gives an empty text.
std::string Res(Ui& ui, int id, const ResArgs& args = {});

}  // namespace tess
