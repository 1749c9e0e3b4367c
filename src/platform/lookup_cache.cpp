/*
 * Answers name lookups in host folders for the DOS-to-host path mapping, keeping a per-folder
 * index while at least one LookupCacheScope is alive. Outside any scope, matchEntry lists the
 * folder on each call. Inside one, Cache maps a normalised folder path to a FolderIndex built from
 * its first listing, and noteCreated and noteRemoved patch those indexes. The scope count is kept
 * under the mutex and copied into an atomic, so every caller can return before taking the lock
 * when no scope exists. Generated short names are rebuilt lazily, after an insert or erase marks
 * them stale.
 */
#include "platform/lookup_cache.h"

#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <unordered_map>
#include <vector>

#include "platform/detail.h"
#include "platform/short_names.h"

namespace tess::platform {

namespace fs = std::filesystem;

namespace detail {

namespace {

struct DosOrder {
    // Keeps names_ in DOS order, which is the order in which rebuildShorts hands the entries to
    // shortNames.
    bool operator()(const std::string& a, const std::string& b) const { return dosNameLess(a, b); }
};

// A generated short name always holds "~"; a name without one can only be the short
// name of an 8.3 entry, which is that entry in upper case.
bool mayBeNumbered(std::string_view name) { return name.find('~') != std::string_view::npos; }

// The entries of one folder and the indexes the lookups need.
class FolderIndex {
public:
    explicit FolderIndex(const std::vector<std::string>& sorted) {
        for (const std::string& n : sorted) insert(n);
    }

    void insert(const std::string& name) {
        // A name already present changes nothing and leaves the short names valid.
        if (!names_.insert(name).second) return;
        variants_[lower(name)].insert(name);
        shortsValid_ = false;
    }

    void erase(const std::string& name) {
        if (names_.erase(name) == 0) return;
        const auto v = variants_.find(lower(name));
        // A lower-case bucket is dropped once empty, so match can always take begin() of a bucket
        // it finds.
        if (v != variants_.end() && v->second.erase(name) && v->second.empty()) variants_.erase(v);
        shortsValid_ = false;
    }

    std::optional<std::string> match(std::string_view name, NameMatch how) {
        // Case variants sorted bytewise: the first is the one DOS order puts first.
        const auto v = variants_.find(lower(name));
        const std::string* first = v == variants_.end() ? nullptr : &*v->second.begin();
        // For CaseOrShort, a case-insensitive match wins before any short name is considered.
        if (how == NameMatch::CaseOrShort && first) return *first;
        // Short names are matched in upper case for CaseOrShort; ShortOnly needs the exact
        // spelling.
        const std::string want = how == NameMatch::CaseOrShort ? upper(name) : std::string(name);
        if (!mayBeNumbered(want)) {
            // Example: "README.TXT" has no "~", so it matches only when the bucket's first
            // variant, such as "readme.txt", fits 8.3 and upper-cases to it; no other variant is
            // tried.
            if (first && fits83(*first) && upper(*first) == want) return *first;
            return std::nullopt;
        }
        // The full short-name set is regenerated at most once per batch of changes, on the first
        // lookup that needs it.
        if (!shortsValid_) rebuildShorts();
        const auto s = byShort_.find(want);
        if (s == byShort_.end()) return std::nullopt;
        return s->second;
    }

private:
    void rebuildShorts() {
        const std::vector<std::string> sorted(names_.begin(), names_.end());
        const std::vector<std::string> shorts = shortNames(sorted);
        byShort_.clear();
        // emplace keeps the first entry should two names share a short name.
        for (std::size_t i = 0; i < sorted.size(); ++i) byShort_.emplace(shorts[i], sorted[i]);
        shortsValid_ = true;
    }

    std::set<std::string, DosOrder> names_;
    std::unordered_map<std::string, std::set<std::string>> variants_;  // lower case -> the names
    std::unordered_map<std::string, std::string> byShort_;
    bool shortsValid_ = false;
};

struct Cache {
    std::mutex mu;
    // Nesting depth; changed only under mu.
    int scopes = 0;
    std::unordered_map<std::string, FolderIndex> folders;  // by normal host path
};

Cache& cache() {
    static Cache c;
    return c;
}

// Mirrors Cache::scopes so matchEntry, noteCreated and noteRemoved can test for a scope without
// the mutex.
std::atomic<int> activeScopes{0};

// True when lexical normalisation would leave an absolute path as it is, but for a
// trailing slash: no empty, "." or ".." part, no leading "//".
bool isPlainAbsolute(std::string_view s) {
    // Examples: "/a/b/" is plain (the empty part at the end is allowed), "/a/./b" and "//a" are
    // not, and "/" is.
    if (s.empty() || s[0] != '/') return false;
    for (std::size_t at = 0; at < s.size();) {
        std::size_t next = s.find('/', at + 1);
        if (next == std::string_view::npos) next = s.size();
        const std::string_view part = s.substr(at + 1, next - at - 1);
        if ((part.empty() && next != s.size()) || part == "." || part == "..") return false;
        at = next;
    }
    return true;
}

// Example: "/x/../y/" normalises to "/y"; trailing slashes are removed but "/" stays as it is.
std::string keyOf(const std::string& p) {
    // The writers note every file they make; most paths are plain already.
    std::string s = isPlainAbsolute(p) ? p : fs::path(p).lexically_normal().string();
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
}

// The uncached path. For CaseOrShort it picks the bytewise smallest case-insensitive match, which
// agrees with FolderIndex's choice. Short names are generated for the whole listing on each call.
std::optional<std::string> matchListed(const std::vector<std::string>& names, std::string_view name, NameMatch how) {
    if (how == NameMatch::CaseOrShort) {
        const std::string* match = nullptr;
        for (const auto& n : names)
            if (iequals(n, name) && (!match || n < *match)) match = &n;
        if (match) return *match;
    }
    const std::vector<std::string> shorts = shortNames(names);
    const std::string want = how == NameMatch::CaseOrShort ? upper(name) : std::string(name);
    for (std::size_t i = 0; i < names.size(); ++i)
        if (shorts[i] == want) return names[i];
    return std::nullopt;
}

}  // namespace

std::optional<std::string> matchEntry(const fs::path& folder, std::string_view name, NameMatch how) {
    bool ok = false;
    // The acquire load pairs with the release stores made by the scope constructor and destructor.
    if (activeScopes.load(std::memory_order_acquire) == 0) {
        const std::vector<std::string> names = listFolder(folder, ok);
        if (!ok) return std::nullopt;
        return matchListed(names, name, how);
    }
    Cache& c = cache();
    std::lock_guard lock(c.mu);
    const std::string key = keyOf(folder.native());
    auto it = c.folders.find(key);
    if (it == c.folders.end()) {
        const std::vector<std::string> names = listFolder(folder, ok);
        if (!ok) return std::nullopt;  // not kept: it may become readable
        it = c.folders.emplace(key, FolderIndex(names)).first;
    }
    return it->second.match(name, how);
}

}  // namespace detail

// Example: "/h/a/b/c" inserts "c" into the index of /h/a/b, "b" into /h/a, "a" into /h and "h"
// into /. Only folders already indexed are touched; others are listed fresh when first looked up.
void noteCreated(const std::string& path) {
    if (detail::activeScopes.load(std::memory_order_acquire) == 0) return;
    std::string folder = detail::keyOf(path);
    detail::Cache& c = detail::cache();
    std::lock_guard lock(c.mu);
    // Every level, for create_directories made the missing parents too.
    for (std::size_t slash = folder.rfind('/'); slash != std::string::npos && slash + 1 < folder.size();
         slash = folder.rfind('/')) {
        const std::string name = folder.substr(slash + 1);
        folder.resize(slash == 0 ? 1 : slash);
        const auto it = c.folders.find(folder);
        if (it != c.folders.end()) it->second.insert(name);
    }
}

void noteRemoved(const fs::path& path) {
    if (detail::activeScopes.load(std::memory_order_acquire) == 0) return;
    detail::Cache& c = detail::cache();
    std::lock_guard lock(c.mu);
    // The path is removed both as a folder of its own (its index is dropped) and as an entry of
    // its parent's index.
    const fs::path p(detail::keyOf(path.native()));
    c.folders.erase(p.string());
    const auto it = c.folders.find(p.parent_path().string());
    if (it != c.folders.end()) it->second.erase(p.filename().string());
}

LookupCacheScope::LookupCacheScope() {
    detail::Cache& c = detail::cache();
    std::lock_guard lock(c.mu);
    // The first scope starts with no indexes, and the last one drops them, so nothing learnt in
    // one operation outlives it.
    if (c.scopes++ == 0) c.folders.clear();
    detail::activeScopes.store(c.scopes, std::memory_order_release);
}

LookupCacheScope::~LookupCacheScope() {
    detail::Cache& c = detail::cache();
    std::lock_guard lock(c.mu);
    if (--c.scopes == 0) c.folders.clear();
    detail::activeScopes.store(c.scopes, std::memory_order_release);
}

}  // namespace tess::platform
