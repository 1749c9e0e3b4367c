/*
 * Stores each custom entry as one text with trailing marks, keeps the groups in a vector addressed
 * by 1-based positions, and gathers the entries of the chosen groups into one list sorted by file
 * text without regard to case. Item and Remove check the position first, so a position outside
 * 1..Count gives nullptr or does nothing.
 */
#include "settings/custom_group.h"

#include <algorithm>
#include <cctype>

namespace tess {

// Example: file "C:\Data" with subdir and autoRestore gives "C:\Data>|"; decodeEntry strips "|"
// and then ">" to get all three back.
std::string encodeEntry(const CustomEntry& e) {
    std::string s = e.file;
    if (e.subdir) s += '>';
    if (e.autoRestore) s += '|';
    return s;
}

CustomEntry decodeEntry(const std::string& stored) {
    CustomEntry e;
    e.file = stored;
    // The automatic mark is written last, so it is looked for first.
    if (!e.file.empty() && e.file.back() == '|') {
        e.file.pop_back();
        e.autoRestore = true;
    }
    if (!e.file.empty() && e.file.back() == '>') {
        e.file.pop_back();
        e.subdir = true;
    }
    return e;
}

void clsCustom::Add(const std::string& sFile, bool bSubdir, bool bAuto) {
    entries_.push_back(CustomEntry{sFile, bSubdir, bAuto});
}

// The returned reference points into the vector, so a later Add may reallocate it and leave the
// reference dangling.
clsCustom& colCustom::Add(const std::string& /*sKey*/) {
    groups_.emplace_back();
    return groups_.back();
}

clsCustom* colCustom::Item(long vntIndexKey) {
    if (vntIndexKey < 1 || vntIndexKey > Count()) return nullptr;
    return &groups_[static_cast<std::size_t>(vntIndexKey - 1)];
}

const clsCustom* colCustom::Item(long vntIndexKey) const {
    if (vntIndexKey < 1 || vntIndexKey > Count()) return nullptr;
    return &groups_[static_cast<std::size_t>(vntIndexKey - 1)];
}

// Groups after the removed one each move down one position.
void colCustom::Remove(long vntIndexKey) {
    if (vntIndexKey < 1 || vntIndexKey > Count()) return;
    groups_.erase(groups_.begin() + (vntIndexKey - 1));
}

namespace {
// Each char is cast to unsigned char before tolower, which is undefined for negative values other
// than EOF; when one text is a prefix of the other, the shorter sorts first.
bool lessNoCase(const std::string& a, const std::string& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) < std::tolower(static_cast<unsigned char>(y));
    });
}
}  // namespace

std::vector<CustomEntry> entriesForChoice(const colCustom& groups, std::int16_t choice) {
    std::vector<CustomEntry> out;
    long n = 0;
    for (const clsCustom& g : groups) {
        ++n;
        // n counts positions from 1, so choice 2 takes the second group; 0 and -1 can never equal
        // a position, and a choice above Count gives an empty list.
        bool included = choice == kAllGroups || (choice == kGroupsMarkedUse && g.Use()) || choice == n;
        if (!included) continue;
        out.insert(out.end(), g.entries().begin(), g.entries().end());
    }
    // Stable, so entries with the same text keep the order they were added in.
    std::stable_sort(out.begin(), out.end(),
                     [](const CustomEntry& a, const CustomEntry& b) { return lessNoCase(a.file, b.file); });
    return out;
}

}  // namespace tess
