#pragma once
// A stand-in `crontab` program first on PATH, and a home whose XDG folders are
// temporary, so that no test reaches the user's real crontab, autostart folder or
// desktop. Both are undone by the destructor.

#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace tess::test {

namespace fs = std::filesystem;

// Sets environment variables for the lifetime of the object, then restores them.
class EnvironmentGuard {
public:
    EnvironmentGuard() = default;
    ~EnvironmentGuard();
    EnvironmentGuard(const EnvironmentGuard&) = delete;
    EnvironmentGuard& operator=(const EnvironmentGuard&) = delete;
    void set(const std::string& name, const std::string& value);
    void unset(const std::string& name);

private:
    void remember(const std::string& name);
    std::map<std::string, std::optional<std::string>> saved_;
};

// The stand-in keeps the table in <folder>/table and logs its arguments to
// <folder>/calls. Modes make it fail the way a real crontab can.
class CrontabStandIn {
public:
    enum class Mode { Normal, ReadFails, WriteFails };

    // folder: where the program and its table live; the folder goes first on PATH
    // (the rest of PATH is /usr/bin:/bin).
    explicit CrontabStandIn(const fs::path& folder);

    const fs::path& program() const { return program_; }
    void setMode(Mode m) const;
    // The table; nullopt when the user has none.
    std::optional<std::string> table() const;
    void setTable(const std::string& text) const;
    // Arguments of every call, one line each.
    std::string calls() const;
    // Removes the program and leaves only its folder on PATH (crontab not installed).
    void uninstall();

private:
    fs::path folder_;
    fs::path program_;
    EnvironmentGuard env_;
};

// HOME, XDG_CONFIG_HOME and XDG_DESKTOP_DIR in a temporary home below `root`.
class TemporaryHome {
public:
    explicit TemporaryHome(const fs::path& root);
    const fs::path& home() const { return home_; }
    fs::path autostart() const { return home_ / ".config" / "autostart"; }
    fs::path desktop() const { return home_ / "Desktop"; }

private:
    fs::path home_;
    EnvironmentGuard env_;
};

}  // namespace tess::test
