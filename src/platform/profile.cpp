#include "platform/profile.h"

#include <sys/stat.h>
#include <time.h>

#include <cerrno>
#include <cstdint>
#include <functional>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "platform/detail.h"
#include "platform/files.h"
#include "platform/floppy_image.h"
#include "platform/machine.h"

namespace tess::platform {

using detail::lower;
using detail::trimBlanks;

namespace {

// One line after a section header. Lines that are not keys (comments, blanks,
// text without "=") are kept only to be written back.
struct Line {
    std::string raw;
    std::string keyLower;  // meaningful when isKey
    bool isKey = false;
    bool dead = false;  // deleted key, skipped when writing
};

struct Section {
    std::string header;  // the header line as found (or as written)
    std::vector<Line> lines;
    std::unordered_map<std::string, std::size_t> keys;  // first live line of each key
    std::ptrdiff_t lastKey = -1;
    bool duplicates = false;  // some key occurs twice: deletes must look further
};

struct Model {
    std::vector<std::string> preamble;  // lines before the first section
    std::vector<Section> sections;
    std::unordered_map<std::string, std::size_t> index;  // first section of each name
    std::size_t bytes = 0;  // size hint for writing
};

bool isComment(std::string_view t) { return !t.empty() && t.front() == ';'; }

// "[name]" -> name; nullopt for anything else (including "[" without "]").
std::optional<std::string_view> headerName(std::string_view raw) {
    std::string_view t = trimBlanks(raw);
    if (t.empty() || t.front() != '[') return std::nullopt;
    std::size_t close = t.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    return trimBlanks(t.substr(1, close - 1));
}

// Key name of a key line; nullopt for comments and lines without "=".
std::optional<std::string_view> keyName(std::string_view raw) {
    std::string_view t = trimBlanks(raw);
    if (t.empty() || isComment(t)) return std::nullopt;
    std::size_t eq = t.find('=');
    if (eq == std::string_view::npos) return std::nullopt;
    return trimBlanks(t.substr(0, eq));
}

std::string valueOf(std::string_view raw) {
    std::string_view v = trimBlanks(raw.substr(raw.find('=') + 1));
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        v = v.substr(1, v.size() - 2);
    std::size_t nul = v.find('\0');  // callers see a C string
    if (nul != std::string_view::npos) v = v.substr(0, nul);
    return std::string(v);
}

void addLine(Section& s, std::string raw) {
    Line l;
    if (auto k = keyName(raw)) {
        l.isKey = true;
        l.keyLower = lower(*k);
        auto [it, inserted] = s.keys.emplace(l.keyLower, s.lines.size());
        (void)it;
        if (!inserted) s.duplicates = true;
        s.lastKey = static_cast<std::ptrdiff_t>(s.lines.size());
    }
    l.raw = std::move(raw);
    s.lines.push_back(std::move(l));
}

Model parse(const std::string& text) {
    Model m;
    m.bytes = text.size();
    for (std::string& raw : detail::splitLines(text)) {
        if (auto name = headerName(raw)) {
            m.index.emplace(lower(*name), m.sections.size());
            Section s;
            s.header = std::move(raw);
            m.sections.push_back(std::move(s));
        } else if (m.sections.empty()) {
            m.preamble.push_back(std::move(raw));
        } else {
            addLine(m.sections.back(), std::move(raw));
        }
    }
    return m;
}

std::string serialize(const Model& m) {
    std::string out;
    out.reserve(m.bytes + m.bytes / 16 + 256);
    for (const auto& l : m.preamble) out.append(l).append("\r\n");
    for (const auto& s : m.sections) {
        out.append(s.header).append("\r\n");
        for (const auto& l : s.lines)
            if (!l.dead) out.append(l.raw).append("\r\n");
    }
    return out;
}

// The last line of the file as it would be written (nullptr when empty).
const std::string* lastLine(const Model& m) {
    for (auto s = m.sections.rbegin(); s != m.sections.rend(); ++s) {
        for (auto l = s->lines.rbegin(); l != s->lines.rend(); ++l)
            if (!l->dead) return &l->raw;
        return &s->header;
    }
    return m.preamble.empty() ? nullptr : &m.preamble.back();
}

const Line* findKey(const Model& m, const std::string& section, const std::string& key) {
    auto s = m.index.find(lower(trimBlanks(section)));
    if (s == m.index.end()) return nullptr;
    const Section& sec = m.sections[s->second];
    auto k = sec.keys.find(lower(trimBlanks(key)));
    return k == sec.keys.end() ? nullptr : &sec.lines[k->second];
}

// Values are single lines; a line break inside one would change the file's layout.
std::string oneLine(const std::string& value) {
    std::string v = value.substr(0, value.find('\0'));
    for (char& c : v)
        if (c == '\r' || c == '\n') c = ' ';
    return v;
}

void setValue(Model& m, const std::string& section, const std::string& key,
              const std::string& value) {
    std::string line = key + "=" + oneLine(value);
    m.bytes += line.size() + 2;
    const std::string sLower = lower(trimBlanks(section));
    const std::string kLower = lower(trimBlanks(key));
    auto s = m.index.find(sLower);
    if (s == m.index.end()) {
        const std::string* last = lastLine(m);
        if (last && !trimBlanks(*last).empty()) {
            if (m.sections.empty()) m.preamble.emplace_back();
            else addLine(m.sections.back(), std::string());
        }
        Section sec;
        sec.header = "[" + section + "]";
        addLine(sec, std::move(line));
        m.index.emplace(sLower, m.sections.size());
        m.sections.push_back(std::move(sec));
        return;
    }
    Section& sec = m.sections[s->second];
    auto k = sec.keys.find(kLower);
    if (k != sec.keys.end()) {
        sec.lines[k->second].raw = std::move(line);
        return;
    }
    const auto pos = static_cast<std::size_t>(sec.lastKey + 1);
    Line l;
    l.raw = std::move(line);
    l.isKey = true;
    l.keyLower = kLower;
    sec.lines.insert(sec.lines.begin() + static_cast<std::ptrdiff_t>(pos), std::move(l));
    sec.keys.emplace(kLower, pos);
    sec.lastKey = static_cast<std::ptrdiff_t>(pos);
}

bool removeKey(Model& m, const std::string& section, const std::string& key) {
    auto s = m.index.find(lower(trimBlanks(section)));
    if (s == m.index.end()) return false;
    Section& sec = m.sections[s->second];
    const std::string kLower = lower(trimBlanks(key));
    auto k = sec.keys.find(kLower);
    if (k == sec.keys.end()) return false;
    const std::size_t pos = k->second;
    sec.keys.erase(k);
    sec.lines[pos].dead = true;
    sec.lines[pos].isKey = false;
    if (sec.duplicates) {
        for (std::size_t i = pos + 1; i < sec.lines.size(); ++i)
            if (sec.lines[i].isKey && sec.lines[i].keyLower == kLower) {
                sec.keys.emplace(kLower, i);
                break;
            }
    }
    if (static_cast<std::ptrdiff_t>(pos) == sec.lastKey) {
        std::ptrdiff_t i = sec.lastKey - 1;
        while (i >= 0 && !sec.lines[static_cast<std::size_t>(i)].isKey) --i;
        sec.lastKey = i;
    }
    return true;
}

struct Signature {
    std::int64_t size = -1;
    std::int64_t mtimeNs = 0;
    std::uint64_t ino = 0;
    std::uint64_t dev = 0;
    bool operator==(const Signature&) const = default;
};

Signature signatureOf(const struct stat& st) {
    Signature s;
    s.size = static_cast<std::int64_t>(st.st_size);
    s.mtimeNs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    s.ino = static_cast<std::uint64_t>(st.st_ino);
    s.dev = static_cast<std::uint64_t>(st.st_dev);
    return s;
}

// How the next replacement of a file sets its permission bits.
enum class Perm { Keep, OwnerOnly, Relax };

struct FileState {
    fs::path host;
    std::string imageDos;  // a file on an image drive: host is its working copy
    bool loaded = false;
    bool readable = false;  // false: reads give defaults, writes are refused
    Signature sig;          // size -1: the file did not exist
    Model model;
    bool dirty = false;
    bool racy = false;       // read within a timestamp tick of its last change
    std::size_t textHash = 0;  // of the text last parsed, to recheck a racy file cheaply
    unsigned checkedIn = 0;  // batch generation in which the file was last checked
};

// A file changed this recently may change again without a new timestamp.
bool recentlyChanged(const Signature& sig) {
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const std::int64_t nowNs = static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
    return nowNs - sig.mtimeNs < 20'000'000;
}

}  // namespace

struct ProfileFiles::Impl {
    const Machine& machine;
    std::unordered_map<std::string, FileState> files;    // host path -> state
    std::unordered_map<std::string, Perm> perms;         // host path -> permission rule
    int batchDepth = 0;
    bool batchFailed = false;
    unsigned generation = 1;
    long writes = 0;

    explicit Impl(const Machine& m) : machine(m) {}
    ~Impl() {
        std::error_code ec;
        if (!stagingFolder.empty()) fs::remove_all(stagingFolder, ec);
    }

    // Files on image drives are read and edited in host working copies here, and
    // each write is copied back into the image.
    fs::path stagingFolder;
    std::unordered_map<std::string, fs::path> staged;  // upper-case DOS name -> working copy

    struct Resolution {
        fs::path host;
        std::string key;  // host.string()
        std::int64_t folderMtimeNs = -1;  // of the folder when the name was looked up
        std::string imageDos;  // set for a file on an image drive
    };

    std::optional<fs::path> stagingFileFor(const std::string& dosFile) {
        if (stagingFolder.empty()) {
            std::string tmpl = (fs::temp_directory_path() / "tessaron-profileXXXXXX").string();
            if (!::mkdtemp(tmpl.data())) return std::nullopt;
            stagingFolder = tmpl;
        }
        const std::string name = detail::upper(dosFile);
        auto it = staged.find(name);
        if (it == staged.end())
            it = staged.emplace(name, stagingFolder / ("p" + std::to_string(staged.size()) + ".ini")).first;
        return it->second;
    }

    // Brings the working copy up to date with the image: false when the file is
    // there but cannot be taken out (it then reads as unreadable, never as empty).
    bool refreshFromImage(const Resolution& r) {
        std::error_code ec;
        if (!getAttributes(machine, r.imageDos)) {
            fs::remove(r.host, ec);
            return true;
        }
        const HostReadable copy(machine, r.imageDos);
        if (!copy.path()) return false;
        fs::copy_file(*copy.path(), r.host, fs::copy_options::overwrite_existing, ec);
        return !ec;
    }
    std::unordered_map<std::string, Resolution> resolutions;  // DOS name -> host file

    static std::int64_t folderMtime(const fs::path& file) {
        struct stat st {};
        fs::path folder = file.parent_path();
        if (::stat(folder.empty() ? "." : folder.c_str(), &st) != 0) return -1;
        return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    }

    const Resolution* resolve(const std::string& dosFile, bool fresh) {
        if (!fresh) {
            auto it = resolutions.find(dosFile);
            if (it != resolutions.end()) return &it->second;
        }
        std::optional<fs::path> host;
        const bool onImage = imagePathOf(machine, dosFile).has_value();
        if (onImage) {
            const auto ip = imagePathOf(machine, dosFile);
            if (!ip->mpath.empty() && !ip->root) host = stagingFileFor(dosFile);
        } else {
            host = machine.toHost(dosFile);
        }
        if (!host) {
            resolutions.erase(dosFile);
            return nullptr;
        }
        Resolution& r = resolutions[dosFile];
        r.imageDos = onImage ? dosFile : std::string();
        r.key = host->string();
        r.folderMtimeNs = folderMtime(*host);
        r.host = std::move(*host);
        return &r;
    }

    // The state of a file, brought up to date with the disk unless a batch has
    // already checked it. nullptr when the DOS path does not resolve.
    FileState* get(const std::string& dosFile) {
        const Resolution* r = resolve(dosFile, false);
        if (!r) return nullptr;
        if (batchDepth > 0) {
            auto it = files.find(r->key);
            if (it != files.end() && it->second.loaded &&
                (it->second.dirty || it->second.checkedIn == generation))
                return &it->second;
        }
        if (!r->imageDos.empty()) {
            FileState& f = files[r->key];
            f.host = r->host;
            f.imageDos = r->imageDos;
            if (!(batchDepth > 0 && f.loaded && f.dirty) && !refreshFromImage(*r)) {
                f.checkedIn = generation;
                f.model = Model{};
                f.sig = Signature{};
                f.loaded = true;
                f.readable = false;
                f.dirty = false;
                return &f;
            }
        }
        struct stat st {};
        int err = ::stat(r->host.c_str(), &st) == 0 ? 0 : errno;
        if (err == ENOENT && folderMtime(r->host) != r->folderMtimeNs) {
            // The folder changed: the name may now exist in another case.
            const std::string oldKey = r->key;
            r = resolve(dosFile, true);
            if (!r) return nullptr;
            if (r->key != oldKey) err = ::stat(r->host.c_str(), &st) == 0 ? 0 : errno;
        }
        const fs::path* host = &r->host;
        FileState& f = files[r->key];
        if (f.host.empty()) f.host = *host;
        if (batchDepth > 0 && f.loaded && f.dirty) return &f;
        f.checkedIn = generation;
        if (err != 0) {
            const bool missing = err == ENOENT;
            if (!f.loaded || f.sig.size != -1 || f.readable != missing) {
                f.model = Model{};
                f.sig = Signature{};
            }
            f.loaded = true;
            f.readable = missing;  // a missing file is an empty profile
            f.dirty = false;
            return &f;
        }
        if (!S_ISREG(st.st_mode)) {
            f.model = Model{};
            f.sig = Signature{};
            f.loaded = true;
            f.readable = false;
            f.dirty = false;
            return &f;
        }
        const Signature sig = signatureOf(st);
        if (f.loaded && f.readable && f.sig == sig && f.sig.size != -1 && !f.racy) return &f;
        auto text = detail::readTextFile(*host, err);
        f.dirty = false;
        if (!text) {
            f.loaded = true;
            f.model = Model{};
            f.sig = Signature{};
            f.readable = false;
            return &f;
        }
        const std::size_t hash = std::hash<std::string>{}(*text);
        const bool same = f.loaded && f.readable && f.racy && f.sig == sig && f.textHash == hash;
        if (!same) f.model = parse(*text);
        f.textHash = hash;
        f.loaded = true;
        f.sig = sig;
        f.racy = recentlyChanged(sig);
        f.readable = true;
        return &f;
    }

    bool flush(FileState& f) {
        const std::string key = f.host.string();
        Perm& perm = perms[key];
        WriteMode mode = perm == Perm::OwnerOnly ? WriteMode::OwnerOnly
                         : perm == Perm::Relax   ? WriteMode::DefaultPermissions
                                                 : WriteMode::KeepPermissions;
        auto err = writeFileAtomic(f.host, serialize(f.model), mode);
        if (!err && !f.imageDos.empty()) {
            const auto ip = imagePathOf(machine, f.imageDos);
            err = ip ? imageOf(machine, *ip->drive).copyIn(f.host, ip->mpath)
                     : std::optional<SysError>(SysError{3, "The system cannot find the path specified."});
        }
        ++writes;
        f.dirty = false;
        if (err) {
            f.loaded = false;  // the disk is the truth again
            return false;
        }
        if (perm == Perm::Relax) perm = Perm::Keep;
        struct stat st {};
        if (::stat(f.host.c_str(), &st) == 0) {
            f.sig = signatureOf(st);
            f.racy = false;  // its content is the model just written
        } else {
            f.loaded = false;
        }
        return true;
    }

    // Applies a change and writes the file now, or marks it for the batch.
    bool commitChange(FileState& f) {
        if (batchDepth > 0) {
            f.dirty = true;
            return true;
        }
        return flush(f);
    }

    bool endBatch() {
        bool ok = true;
        for (auto& [key, f] : files)
            if (f.dirty && !flush(f)) ok = false;
        ++generation;
        return ok;
    }
};

ProfileFiles::ProfileFiles(const Machine& machine) : d_(std::make_unique<Impl>(machine)) {}

ProfileFiles::~ProfileFiles() {
    if (d_->batchDepth > 0) d_->endBatch();
}

std::string ProfileFiles::getString(const std::string& dosFile, const std::string& section,
                                    const std::string& key, const std::string& def,
                                    std::size_t bufferSize) {
    const std::size_t limit = bufferSize == 0 ? 0 : bufferSize - 1;
    FileState* f = d_->get(dosFile);
    const Line* l = (f && f->readable) ? findKey(f->model, section, key) : nullptr;
    std::string v = l ? valueOf(l->raw) : def.substr(0, def.find('\0'));
    if (v.size() > limit) v.resize(limit);
    return v;
}

std::vector<std::string> ProfileFiles::keys(const std::string& dosFile,
                                            const std::string& section) {
    std::vector<std::string> out;
    FileState* f = d_->get(dosFile);
    if (!f || !f->readable) return out;
    auto s = f->model.index.find(lower(trimBlanks(section)));
    if (s == f->model.index.end()) return out;
    std::unordered_set<std::string> seen;
    for (const Line& l : f->model.sections[s->second].lines)
        if (l.isKey && seen.insert(l.keyLower).second) out.emplace_back(*keyName(l.raw));
    return out;
}

bool ProfileFiles::hasKey(const std::string& dosFile, const std::string& section,
                          const std::string& key) {
    FileState* f = d_->get(dosFile);
    return f && f->readable && findKey(f->model, section, key) != nullptr;
}

bool ProfileFiles::writeString(const std::string& dosFile, const std::string& section,
                               const std::string& key, const std::string& value) {
    FileState* f = d_->get(dosFile);
    if (!f || !f->readable) {
        if (d_->batchDepth > 0) d_->batchFailed = true;
        return false;
    }
    if (f->sig.size == -1 && !f->dirty) {
        // Creating the file: its folder must exist.
        std::error_code ec;
        fs::path parent = f->host.parent_path();
        const bool folder = f->imageDos.empty()
                                ? fs::is_directory(parent.empty() ? fs::path(".") : parent, ec)
                                : folderExists(d_->machine, f->imageDos.substr(0, f->imageDos.find_last_of('\\') + 1));
        if (!folder) {
            if (d_->batchDepth > 0) d_->batchFailed = true;
            return false;
        }
    }
    setValue(f->model, section, key, value);
    return d_->commitChange(*f);
}

bool ProfileFiles::deleteKey(const std::string& dosFile, const std::string& section,
                             const std::string& key) {
    FileState* f = d_->get(dosFile);
    if (!f || !f->readable) return false;
    if (!removeKey(f->model, section, key)) return true;
    return d_->commitChange(*f);
}

void ProfileFiles::setOwnerOnly(const std::string& dosFile, bool ownerOnly) {
    const auto* r = d_->resolve(dosFile, true);
    if (!r) return;
    // Turning the rule off gives the next replacement the default bits of a new
    // file (the umask decides); later replacements keep whatever the file has.
    d_->perms[r->key] = ownerOnly ? Perm::OwnerOnly : Perm::Relax;
    if (ownerOnly) ::chmod(r->host.c_str(), S_IRUSR | S_IWUSR);
}

void ProfileFiles::forget(const std::string& dosFile) {
    auto it = d_->resolutions.find(dosFile);
    std::optional<fs::path> host;
    if (it != d_->resolutions.end()) host = it->second.host;
    else host = d_->machine.toHost(dosFile);
    d_->resolutions.erase(dosFile);
    if (host) d_->files.erase(host->string());
}

long ProfileFiles::writesPerformed() const { return d_->writes; }

ProfileText checkProfileText(const Machine& machine, const std::string& dosFile) {
    if (imagePathOf(machine, dosFile) && !getAttributes(machine, dosFile)) return ProfileText::Missing;
    const HostReadable file(machine, dosFile);
    const auto& host = file.path();
    if (!host) return imagePathOf(machine, dosFile) ? ProfileText::CannotRead : ProfileText::Missing;
    struct stat st {};
    if (::stat(host->c_str(), &st) != 0) return errno == ENOENT ? ProfileText::Missing : ProfileText::CannotRead;
    if (!S_ISREG(st.st_mode)) return ProfileText::NotAFile;
    int err = 0;
    auto text = detail::readTextFile(*host, err);
    if (!text) return err == EISDIR ? ProfileText::NotAFile : ProfileText::CannotRead;
    const std::string_view t = *text;
    auto starts = [&](std::string_view mark) { return t.substr(0, mark.size()) == mark; };
    if (starts("\xEF\xBB\xBF") || starts("\xFF\xFE") || starts("\xFE\xFF")) return ProfileText::WrongEncoding;
    std::size_t nuls = 0;
    bool control = false, bareCr = false;
    for (std::size_t i = 0; i < t.size(); ++i) {
        const auto c = static_cast<unsigned char>(t[i]);
        if (c == 0) ++nuls;
        // A CR at the very end is a line end cut short, not a line break of its own.
        else if (c == '\r' && i + 1 < t.size() && t[i + 1] != '\n') bareCr = true;
        // Tab, line ends and the DOS end-of-file mark occur in text files.
        else if (c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != 0x1A) control = true;
    }
    // Wide text without a mark: every second byte is NUL.
    if (nuls > 0 && nuls * 3 >= t.size()) return ProfileText::WrongEncoding;
    if (nuls > 0 || control) return ProfileText::Binary;
    if (bareCr) return ProfileText::BareCarriageReturns;
    return ProfileText::Readable;
}

ProfileFiles::Batch::Batch(ProfileFiles& p) : p_(p) {
    if (p_.d_->batchDepth++ == 0) {
        p_.d_->batchFailed = false;
        ++p_.d_->generation;
    }
}

ProfileFiles::Batch::~Batch() { commit(); }

bool ProfileFiles::Batch::commit() {
    if (done_) return ok();
    done_ = true;
    Impl& d = *p_.d_;
    if (--d.batchDepth == 0 && !d.endBatch()) d.batchFailed = true;
    return ok();
}

bool ProfileFiles::Batch::ok() const { return !p_.d_->batchFailed; }

}  // namespace tess::platform

namespace tess::platform {

std::vector<std::string> salvageProfileLines(const Machine& machine, const std::string& dosFile) {
    const ProfileText kind = checkProfileText(machine, dosFile);
    if (kind != ProfileText::Readable && kind != ProfileText::WrongEncoding &&
        kind != ProfileText::BareCarriageReturns)
        return {};
    const HostReadable file(machine, dosFile);
    int err = 0;
    auto text = file.path() ? detail::readTextFile(*file.path(), err) : std::nullopt;
    if (!text) return {};
    std::string t = std::move(*text);
    if (t.rfind("\xEF\xBB\xBF", 0) == 0) t.erase(0, 3);
    if (kind == ProfileText::WrongEncoding) {
        // UTF-16 in either byte order (UTF-32 too): keep the bytes that are not NUL
        // padding; a byte-order mark goes with them.
        std::string narrow;
        for (char c : t)
            if (c != '\0') narrow += c;
        if (narrow.rfind("\xFF\xFE", 0) == 0 || narrow.rfind("\xFE\xFF", 0) == 0) narrow.erase(0, 2);
        t = std::move(narrow);
    }
    for (char& c : t)
        if (c == '\r') c = '\n';
    std::vector<std::string> lines;
    for (std::string& l : detail::splitLines(t))
        if (!l.empty()) lines.push_back(std::move(l));
    return lines;
}

}  // namespace tess::platform
