#pragma once
// Custom file groups: clsCustom (one group) and colCustom (the ordered list).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tess {

struct CustomEntry {
    std::string file;     // path, folder or folder\pattern, with drive letter
    bool subdir = false;  // include subfolders
    bool autoRestore = false;
};

// Entry text as stored: file, then ">" when subdir, then "|" when autoRestore.
std::string encodeEntry(const CustomEntry& e);
// Inverse: a trailing "|" is removed first, then a trailing ">".
CustomEntry decodeEntry(const std::string& stored);

class clsCustom {
public:
    clsCustom() { Clear(); }

    const std::string& Name() const { return name_; }
    void Name(const std::string& v) { name_ = v; }
    bool Default() const { return default_; }
    void Default(bool v) { default_ = v; }
    bool Use() const { return use_; }
    void Use(bool v) { use_ = v; }

    void Add(const std::string& sFile, bool bSubdir, bool bAuto);
    void Clear() { entries_.clear(); }

    // Entry accessors take 1-based indexes in 1..Count.
    const std::string& File(std::int32_t iIndex) const { return entries_.at(iIndex - 1).file; }
    void File(std::int32_t iIndex, const std::string& sNewValue) { entries_.at(iIndex - 1).file = sNewValue; }
    bool Subdir(std::int32_t iIndex) const { return entries_.at(iIndex - 1).subdir; }
    void Subdir(std::int32_t iIndex, bool bNewValue) { entries_.at(iIndex - 1).subdir = bNewValue; }
    bool Auto(std::int32_t iIndex) const { return entries_.at(iIndex - 1).autoRestore; }
    void Auto(std::int32_t iIndex, bool bNewValue) { entries_.at(iIndex - 1).autoRestore = bNewValue; }
    std::int32_t Count() const { return static_cast<std::int32_t>(entries_.size()); }

    const std::vector<CustomEntry>& entries() const { return entries_; }

private:
    std::string name_;
    bool default_ = false;
    bool use_ = false;
    std::vector<CustomEntry> entries_;
};

class colCustom {
public:
    static constexpr int kMaxGroups = 99;

    // Appends a new empty group and returns it. Keys are not used by the program.
    clsCustom& Add(const std::string& sKey = {});
    // 1-based; nullptr for a position that does not exist.
    clsCustom* Item(long vntIndexKey);
    const clsCustom* Item(long vntIndexKey) const;
    long Count() const { return static_cast<long>(groups_.size()); }
    void Remove(long vntIndexKey);
    void clear() { groups_.clear(); }

    auto begin() { return groups_.begin(); }
    auto end() { return groups_.end(); }
    auto begin() const { return groups_.cbegin(); }
    auto end() const { return groups_.cend(); }

private:
    std::vector<clsCustom> groups_;
};

// Group choice: a group number n > 0 for group n only, or one of these.
constexpr std::int16_t kAllGroups = 0;
constexpr std::int16_t kGroupsMarkedUse = -1;  // the groups marked Use

// The entries of the chosen groups sorted by file text without regard to case
// (duplicates kept).
std::vector<CustomEntry> entriesForChoice(const colCustom& groups, std::int16_t choice);

}  // namespace tess
