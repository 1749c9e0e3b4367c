#pragma once
// The registry: a REGEDIT4 text file in the program folder. Keys are full paths
// such as "HKEY_LOCAL_MACHINE\Software\Corvane\Tessaron\CurrentVersion"; only
// string values are kept. Every change replaces the file atomically.

#include <filesystem>
#include <optional>
#include <string>

namespace tess::platform {

class RegistryFile {
public:
    explicit RegistryFile(std::filesystem::path hostFile);

    // nullopt when the key or value is missing (or the file unreadable).
    std::optional<std::string> readString(const std::string& key, const std::string& name) const;
    bool writeString(const std::string& key, const std::string& name, const std::string& value);
    bool deleteValue(const std::string& key, const std::string& name);

    const std::filesystem::path& path() const { return file_; }

private:
    std::filesystem::path file_;
};

}  // namespace tess::platform
