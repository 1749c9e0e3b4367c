#pragma once
// The numbered string table (src/resources/strings.txt, built into the program).

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tess {

class Ui;

// Placeholder pairs, e.g. {{"|1", "5.01"}}.
using ResArgs = std::vector<std::pair<std::string, std::string>>;

// Entry number -> text.
using StringTable = std::map<int, std::string>;

// Parses table text: "ID<TAB>TEXT" lines, "#" comments, blank lines; "\n", "\t" and
// "\\" in TEXT are unescaped. Malformed lines are skipped and, when wanted, their
// 1-based line numbers collected; of two lines with the same ID the first counts.
StringTable parseStringTable(std::string_view text, std::vector<int>* malformedLines = nullptr);

// The text of entry id, or nullopt when the table has none.
std::optional<std::string> resText(int id);

// Replaces, pair by pair in order, every occurrence of the placeholder, always
// searching again from the start. A replacement that contains its own placeholder
// is not searched again (it would never end).
std::string resSubstitute(std::string text, const ResArgs& args);

// Entry id with its placeholders replaced. A missing entry shows
// "Missing Resource ID# <id>" titled "Resource Error" and gives an empty text.
std::string Res(Ui& ui, int id, const ResArgs& args = {});

}  // namespace tess
