#pragma once
// While a LookupCacheScope lives, the DOS-to-host lookups of Machine keep what they
// learn about a host folder (its entries, which of them a name matches without
// regard to case, the generated short names) instead of listing the folder again for
// every name they do not find there, so extracting N files into one folder costs N
// lookups, not N listings. The platform's own writers (atomic files, createDirectory,
// deleteFile, moveFile, removeDirectory) keep the cached folders right as they change
// them; what other programs change meanwhile is not seen, so a scope covers one
// operation and no more. Scopes nest; the cache goes with the outermost. Thread-safe.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tess::platform {

class LookupCacheScope {
public:
    LookupCacheScope();
    ~LookupCacheScope();
    LookupCacheScope(const LookupCacheScope&) = delete;
    LookupCacheScope& operator=(const LookupCacheScope&) = delete;
};

namespace detail {

// How a name not found exactly in a folder matches one of its entries.
enum class NameMatch {
    CaseOrShort,  // an entry equal without regard to case (the bytewise first), else by short name
    ShortOnly,    // an entry whose generated short name is the name exactly
};

// The entry of `folder` that `name` matches, listing the folder (or, inside a scope,
// using what is cached of it). nullopt when none matches or the folder cannot be read.
std::optional<std::string> matchEntry(const std::filesystem::path& folder, std::string_view name, NameMatch how);

}  // namespace detail

// What was made or removed under a host path, reported by whoever did it (the
// platform's writers do so themselves); no-ops outside a scope. A created path also
// adds its parent folders, which create_directories may have made with it.
void noteCreated(const std::string& path);
void noteRemoved(const std::filesystem::path& path);

}  // namespace tess::platform
