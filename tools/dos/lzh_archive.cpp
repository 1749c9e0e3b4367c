/*
 * Reads and writes LZH archives held in host files. ArchiveReader::open walks the headers from
 * offset 0 with parseHeader, which handles levels 0, 1 and 2 and records each entry's data offset
 * and packed size. Decoding streams that byte range through RangeSource into the codec and a
 * CrcSink, which checks size and CRC-16 on the way to a stream, an OutFile or nowhere.
 * ArchiveWriter queues additions, then commit() rebuilds the whole archive into an OutFile.
 * Unmatched old entries are copied byte for byte, matching and new ones go through writeEntry, and
 * a zero byte ends the archive before the atomic rename.
 */
#include "dos/lzh_archive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <memory>

#include "dos/crc16.h"
#include "dos/dos_format.h"
#include "platform/atomic_file.h"
#include "platform/files.h"
#include "platform/lookup_cache.h"

namespace tess::lzh {
namespace fs = std::filesystem;
using dos::get16;
using dos::get32;
using dos::get64;
using dos::put16;
using dos::put32;

namespace {

// Where the fields of an entry's header lie, from its first byte. Levels 0 and 1: the base
// header is kBaseBytes + the name's length; after the name come its CRC-16 and, at level 1,
// the OS id and the size of the first extended header. The byte at kSize counts the bytes
// after the first two, and kChecksum holds their sum (mod 256). Level 2 starts with the whole
// header's 16-bit size, keeps a Unix time where the DOS stamp would be, and holds its CRC-16,
// OS id and first extended size at fixed places; its names are in extended headers only.
namespace at {
constexpr std::size_t kSize = 0;
constexpr std::size_t kChecksum = 1;
constexpr std::size_t kMethod = 2;  // 5 bytes: "-lh5-"
constexpr std::size_t kPackedSize = 7;
constexpr std::size_t kOriginalSize = 11;
constexpr std::size_t kDosTime = 15;
constexpr std::size_t kDosDate = 17;
constexpr std::size_t kUnixTime = 15;  // level 2
constexpr std::size_t kAttributes = 19;
constexpr std::size_t kLevel = 20;
constexpr std::size_t kNameLength = 21;
constexpr std::size_t kName = 22;
constexpr std::size_t kLevel2Crc = 21;
constexpr std::size_t kLevel2OsId = 23;
constexpr std::size_t kLevel2FirstExtSize = 24;
constexpr std::size_t kMethodLength = 5;
// 27 is 22 bytes up to the name, 2 for the name's CRC-16, 1 for the OS id and 2 for the first
// extended size. A 7-byte name gives a 34-byte header whose size byte is 32.
constexpr std::size_t kBaseBytes = 27;      // level 1, with the name's CRC, OS id and next size
// The smallest level-2 header, up to and including the first extended size. parseHeader also reads
// this many bytes first at every offset, which covers the fixed fields of all three levels.
constexpr std::size_t kLevel2MinBytes = 26;
}  // namespace at

// The largest value a 32-bit size field holds; any entry or source above it is refused.
constexpr std::uint64_t kMaxSize = 0xFFFFFFFFu;
// 64 KiB: the read size for copying and compressing, and the buffer size at which OutFile flushes.
constexpr std::size_t kChunk = 1 << 16;
// 27 + 230 = 257 bytes, so the size byte (total minus 2) is at most 255.
constexpr std::size_t kMaxBaseName = 230;  // keeps the level-1 header size within one byte

// Reads errno when called, so it must come straight after the failing call, before anything else
// can change errno.
std::string systemError(const std::string& what, const fs::path& path) {
    return what + " " + path.string() + ": " + std::strerror(errno);
}

// Read-only file with positioned reads; closes itself.
class InFile {
public:
    InFile() = default;
    InFile(const InFile&) = delete;
    InFile& operator=(const InFile&) = delete;
    ~InFile() {
        if (fd_ >= 0) ::close(fd_);
    }
    // Empty on success, else the reason.
    std::string open(const fs::path& path, const char* verb = "cannot open") {
        fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat st {};
        // A failed ::open and a failed fstat both report errno; a descriptor opened before fstat
        // failed stays in fd_ for the destructor to close.
        if (fd_ < 0 || ::fstat(fd_, &st) != 0) return systemError(verb, path);
        // Folders, devices and pipes are refused, so size() is a real file length and positioned
        // reads make sense.
        if (!S_ISREG(st.st_mode)) return std::string(verb) + " " + path.string() + ": not a regular file";
        size_ = static_cast<std::uint64_t>(st.st_size);
        return {};
    }
    std::uint64_t size() const { return size_; }
    // Reads up to `n` bytes at `offset`; fewer only at the end of the file.
    std::size_t readAt(std::uint64_t offset, void* dst, std::size_t n) const {
        // Positioned read through the platform layer, so the descriptor's own offset is never
        // used. A negative count is a system error and becomes an Error.
        const std::int64_t got = platform::readAt(fd_, dst, n, offset);
        if (got < 0) throw Error(std::string("read error: ") + std::strerror(errno));
        return static_cast<std::size_t>(got);
    }

private:
    int fd_ = -1;
    std::uint64_t size_ = 0;
};

// A byte range of an open file as a codec source.
class RangeSource : public ByteSource {
public:
    // Holds a reference, so the InFile must outlive the source.
    RangeSource(const InFile& file, std::uint64_t offset, std::uint64_t size)
        : file_(file), offset_(offset), left_(size) {}
    std::size_t read(std::uint8_t* dst, std::size_t n) override {
        // Clamping to the bytes left keeps the codec from reading past the entry into the next
        // header. Once left_ reaches 0, every read returns 0.
        n = static_cast<std::size_t>(std::min<std::uint64_t>(n, left_));
        const std::size_t got = file_.readAt(offset_, dst, n);
        offset_ += got;
        left_ -= got;
        return got;
    }

private:
    const InFile& file_;
    std::uint64_t offset_, left_;
};

// Buffered output with in-place patching and truncation, written through the
// platform's atomic file: the target changes only when the whole archive or file is done.
class OutFile {
public:
    // owned_ is declared before file_, so it is constructed first and file_ can bind to the object
    // it holds.
    OutFile(const fs::path& target, platform::WriteMode mode)
        : owned_(std::make_unique<platform::AtomicFile>(target, mode)), file_(*owned_) {
        // A failed temporary throws at once, so no OutFile exists without a usable file.
        if (!file_.ok()) fail("cannot create a temporary file for");
    }
    OutFile(const OutFile&) = delete;
    OutFile& operator=(const OutFile&) = delete;

    std::uint64_t tell() const { return written_ + buf_.size(); }

    void write(const void* data, std::size_t n) {
        const auto* p = static_cast<const std::uint8_t*>(data);
        buf_.insert(buf_.end(), p, p + n);
        // Buffers until 64 KiB, so most writes reach the file in chunks of at least that size.
        if (buf_.size() >= kChunk) flush();
    }
    void flush() {
        // Writes at offset written_ rather than at a file position, which is why truncate() must
        // reset written_.
        if (!file_.writeAt(written_, buf_.data(), buf_.size())) fail("cannot write");
        written_ += buf_.size();
        buf_.clear();
    }
    void patch(std::uint64_t offset, const void* data, std::size_t n) {
        // Flushes first so the buffer is written before the patch; otherwise a later flush of
        // stale buffered bytes could overwrite the patched range.
        flush();
        if (!file_.writeAt(offset, data, n)) fail("cannot write");
    }
    void truncate(std::uint64_t size) {
        // Flushing first and then setting written_ to the new size makes the next write continue
        // at the cut. writeEntry uses this to throw away compressed data and store instead.
        flush();
        if (!file_.truncate(size)) fail("cannot write");
        written_ = size;
    }
    void setTimes(std::int64_t unixTime) {
        // Flushes before setting the time, so no buffered data is written after the modification
        // time is set.
        flush();
        file_.setModificationTime(static_cast<std::time_t>(unixTime));
    }
    // Flushes, syncs and renames over the target.
    void commit() {
        flush();
        if (!file_.commit()) fail("cannot replace");
    }
    // Flushes and hands over the file, written but not committed.
    std::unique_ptr<platform::AtomicFile> release() {
        flush();
        return std::move(owned_);
    }

private:
    [[noreturn]] void fail(const std::string& what) {
        // Reports the AtomicFile's saved error number, not errno, together with the final target's
        // name.
        throw Error(what + " " + file_.target().string() + ": " + std::strerror(file_.error()));
    }

    std::unique_ptr<platform::AtomicFile> owned_;
    platform::AtomicFile& file_;
    std::vector<std::uint8_t> buf_;
    std::uint64_t written_ = 0;
};

// Adapts OutFile to the codec's sink interface; the bytes go through OutFile's buffer.
class OutFileSink : public ByteSink {
public:
    explicit OutFileSink(OutFile& f) : f_(f) {}
    void write(const std::uint8_t* data, std::size_t n) override { f_.write(data, n); }

private:
    OutFile& f_;
};

// Counts and checksums the bytes passing through and forwards them to next_ when it is not null.
// With null it only measures, which test() relies on.
class CrcSink : public ByteSink {
public:
    explicit CrcSink(ByteSink* next) : next_(next) {}
    void write(const std::uint8_t* data, std::size_t n) override {
        crc.update(data, n);
        size += n;
        if (next_) next_->write(data, n);
    }
    Crc16 crc;
    std::uint64_t size = 0;

private:
    ByteSink* next_;
};

// Throws as soon as the stream reports failure, so a failed write stops decoding at once.
class StreamSink : public ByteSink {
public:
    explicit StreamSink(std::ostream& out) : out_(out) {}
    void write(const std::uint8_t* data, std::size_t n) override {
        out_.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(n));
        if (!out_) throw Error("cannot write the extracted data");
    }

private:
    std::ostream& out_;
};

// Maps '/' and the byte 0xFF, the folder separator that build() writes into folder extended
// headers, to '\'. So DOCS, 0xFF, A.TXT becomes DOCS\A.TXT.
std::string normaliseSeparators(std::string s) {
    for (char& c : s)
        if (c == '/' || static_cast<unsigned char>(c) == 0xFF) c = '\\';
    return s;
}

std::string offsetText(std::uint64_t offset) { return " at offset " + std::to_string(offset); }

// Parses the header at `offset`; returns false at the end-of-archive mark or the end of the file.
bool parseHeader(const InFile& file, std::uint64_t offset, Entry& e, std::uint64_t& next) {
    // Enough for the fixed fields of every level; a shorter read is accepted only if it reaches
    // the name field.
    std::uint8_t b[at::kLevel2MinBytes];
    const std::size_t got = file.readAt(offset, b, sizeof b);
    // Nothing read means the file ends here; a size byte of 0 is the end-of-archive mark that
    // commit() writes.
    if (got == 0 || b[at::kSize] == 0) return false;
    // Fewer than 22 bytes cannot hold the method, sizes, level and name length.
    if (got < at::kName) throw Error("damaged archive (truncated header" + offsetText(offset) + ")");
    // Reset, so no field from the previous entry survives when the caller reuses one Entry.
    e = Entry{};
    e.headerOffset = offset;
    e.headerLevel = b[at::kLevel];
    std::string fileName, dirName;
    std::uint64_t extTotal = 0;

    // Applies one extended header. ext[0] is its type, its last two bytes are the next header's
    // size, and len is what lies between. Types not listed are skipped.
    auto applyExt = [&](const std::uint8_t* ext, std::size_t size) {
        const std::uint8_t type = ext[0];
        const std::uint8_t* data = ext + 1;
        const std::size_t len = size - 3;
        switch (type) {
        case 0x01: fileName.assign(reinterpret_cast<const char*>(data), len); break;
        case 0x02: dirName.assign(reinterpret_cast<const char*>(data), len); break;
        case 0x40:
            if (len >= 1) e.attributes = data[0];
            break;
        case 0x42:  // 64-bit sizes (level 2 only: level 1 sizes include its extended headers)
            if (len >= 16 && e.headerLevel == 2) {
                e.packedSize = get64(data);
                e.originalSize = get64(data + 8);
            }
            break;
        default: break;  // comments, Unix and Windows details: not needed here
        }
    };

    if (e.headerLevel == 0 || e.headerLevel == 1) {
        // The size byte excludes the first two bytes (itself and the checksum). A level-1 header
        // with a 7-byte name has size 32 and total 34, and total is at most 257, which fits h.
        const std::size_t total = static_cast<std::size_t>(b[at::kSize]) + 2;
        std::uint8_t h[257 + 2];
        if (file.readAt(offset, h, total) != total)
            throw Error("damaged archive (truncated header" + offsetText(offset) + ")");
        unsigned sum = 0;
        // Checksum: the sum of bytes 2 to total-1, modulo 256; extended headers are not covered.
        for (std::size_t i = 2; i < total; ++i) sum += h[i];
        if ((sum & 0xFF) != h[at::kChecksum]) throw Error("damaged archive (header checksum error" + offsetText(offset) + ")");
        const std::size_t nameLen = h[at::kNameLength];
        // 22 bytes, then the name and its CRC-16; level 1 also needs the OS id and the 2-byte
        // first extended size.
        const std::size_t minTotal = at::kName + nameLen + 2 + (e.headerLevel == 1 ? 3 : 0);
        if (total < minTotal) throw Error("damaged archive (bad header size" + offsetText(offset) + ")");
        e.method.assign(reinterpret_cast<const char*>(h + at::kMethod), at::kMethodLength);
        e.packedSize = get32(h + at::kPackedSize);
        e.originalSize = get32(h + at::kOriginalSize);
        e.dosTime = get16(h + at::kDosTime);
        e.dosDate = get16(h + at::kDosDate);
        e.attributes = h[at::kAttributes];
        fileName.assign(reinterpret_cast<const char*>(h + at::kName), nameLen);
        e.crc = get16(h + at::kName + nameLen);
        // Level 0 may end right after the CRC, so the OS id is read only when a byte follows;
        // otherwise osId stays 0.
        if (total > at::kName + nameLen + 2) e.osId = static_cast<char>(h[at::kName + nameLen + 2]);
        std::uint64_t pos = offset + total;
        if (e.headerLevel == 1) {
            // Level 1: extended headers follow the base header and count in the "skip size".
            std::size_t extSize = get16(h + total - 2);
            std::vector<std::uint8_t> ext;
            while (extSize != 0) {
                if (extSize < 3) throw Error("damaged archive (bad extended header" + offsetText(pos) + ")");
                extTotal += extSize;
                // Checked before the subtraction below, so packedSize cannot wrap below zero.
                if (extTotal > e.packedSize)
                    throw Error("damaged archive (extended headers larger than the entry" + offsetText(offset) + ")");
                ext.resize(extSize);
                if (file.readAt(pos, ext.data(), extSize) != extSize)
                    throw Error("damaged archive (truncated header" + offsetText(pos) + ")");
                applyExt(ext.data(), extSize);
                pos += extSize;
                extSize = get16(ext.data() + extSize - 2);
            }
            // Level 1 counts extended headers in the packed size; removing them leaves the size of
            // the compressed data alone. A field of 108 with one 8-byte folder header gives 100.
            e.packedSize -= extTotal;
        }
        // Data begins after the last extended header.
        e.dataOffset = pos;
    } else if (e.headerLevel == 2) {
        // Level 2 stores the size of the whole header, extended headers included, as 16 bits at
        // offset 0.
        const std::size_t total = get16(b);
        if (total < at::kLevel2MinBytes) throw Error("damaged archive (bad header size" + offsetText(offset) + ")");
        std::vector<std::uint8_t> h(total);
        if (file.readAt(offset, h.data(), total) != total)
            throw Error("damaged archive (truncated header" + offsetText(offset) + ")");
        e.method.assign(reinterpret_cast<const char*>(&h[at::kMethod]), at::kMethodLength);
        e.packedSize = get32(&h[at::kPackedSize]);
        e.originalSize = get32(&h[at::kOriginalSize]);
        // The Unix time is converted to a DOS stamp, so entries of every level carry the same date
        // fields.
        const dos::DosStamp stamp = dos::toDosStamp(static_cast<std::time_t>(get32(&h[at::kUnixTime])));
        e.dosDate = stamp.date;
        e.dosTime = stamp.time;
        e.crc = get16(&h[at::kLevel2Crc]);
        e.osId = static_cast<char>(h[at::kLevel2OsId]);
        // Extended headers begin at offset 26, right after the first size at 24, and each must lie
        // wholly inside the header.
        std::size_t pos = at::kLevel2FirstExtSize;
        std::size_t extSize = get16(&h[pos]);
        pos += 2;
        std::size_t crcAt = 0;
        bool hasCrc = false;
        while (extSize != 0) {
            if (extSize < 3 || pos + extSize > total)
                throw Error("damaged archive (bad extended header" + offsetText(offset + pos) + ")");
            // Type 0x00 carries the header's CRC-16 after its type byte; 5 bytes are the least
            // that hold type, CRC and next size.
            if (h[pos] == 0x00 && extSize >= 5) {
                hasCrc = true;
                crcAt = pos + 1;
            }
            applyExt(&h[pos], extSize);
            pos += extSize;
            extSize = get16(&h[pos - 2]);
        }
        if (hasCrc) {
            const std::uint16_t stored = get16(&h[crcAt]);
            // The CRC is taken over the whole header with its own CRC field set to zero, so those
            // two bytes are cleared before checking.
            h[crcAt] = h[crcAt + 1] = 0;
            if (crc16(h.data(), h.size()) != stored)
                throw Error("damaged archive (header CRC error" + offsetText(offset) + ")");
        }
        // Level 2's packed size excludes the headers, so data starts right after total bytes.
        e.dataOffset = offset + total;
    } else if (e.headerLevel == 3) {
        throw Error("unsupported archive (header level 3" + offsetText(offset) + ")");
    } else {
        throw Error("damaged archive (unknown header level " + std::to_string(e.headerLevel) + offsetText(offset) + ")");
    }

    fileName = normaliseSeparators(fileName);
    dirName = normaliseSeparators(dirName);
    // The folder part gets a trailing separator, so joining gives DOCS\A.TXT whether or not it was
    // stored with one.
    if (!dirName.empty() && dirName.back() != '\\') dirName += '\\';
    e.name = dirName + fileName;
    if (e.isDirectory())
        while (!e.name.empty() && e.name.back() == '\\') e.name.pop_back();
    // Only the level-2 64-bit size header can carry values this large.
    if (e.packedSize > kMaxSize || e.originalSize > kMaxSize)
        throw Error("damaged archive (entry " + e.name + " declares a size over 4 GiB)");
    // Written as a subtraction after the first test, so a huge packed size cannot overflow a sum.
    if (e.dataOffset > file.size() || e.packedSize > file.size() - e.dataOffset)
        throw Error("damaged archive (entry " + e.name + " runs past the end of the file)");
    // The next header follows the packed data; at level 1 the extended headers were already
    // stepped over through dataOffset.
    next = e.dataOffset + e.packedSize;
    return true;
}

}  // namespace

bool isSafeName(const std::string& name) {
    if (name.empty() || name[0] == '\\' || name[0] == '/') return false;
    for (const char c : name)
        if (static_cast<unsigned char>(c) < 0x20 || c == ':') return false;
    // Splits on both separators and rejects any component that is exactly two dots. The loop runs
    // once past the last separator, so a\..\b and a lone .. are caught, while a..b is kept.
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t stop = name.find_first_of("\\/", start);
        if (stop == std::string::npos) stop = name.size();
        if (name.compare(start, stop - start, "..") == 0 && stop - start == 2) return false;
        start = stop + 1;
    }
    return true;
}

bool sameName(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    // Folds '/' to '\' and ASCII lower case to upper, so docs/a.txt matches DOCS\A.TXT; all other
    // bytes must match exactly.
    auto fold = [](char c) {
        if (c == '/') return '\\';
        return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    };
    for (std::size_t i = 0; i < a.size(); ++i)
        if (fold(a[i]) != fold(b[i])) return false;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Reading

bool ArchiveReader::open(const fs::path& archive) {
    // Cleared first, so a failed open leaves nothing from an earlier archive.
    path_ = archive;
    entries_.clear();
    error_.clear();
    try {
        InFile file;
        if (auto why = file.open(archive); !why.empty()) {
            error_ = why;
            return false;
        }
        fileSize_ = file.size();
        std::uint64_t offset = 0;
        Entry e;
        std::uint64_t next = 0;
        // Stops at the end of the file even without an end mark; a damaged header throws and is
        // caught below.
        while (offset < fileSize_ && parseHeader(file, offset, e, next)) {
            entries_.push_back(std::move(e));
            offset = next;
        }
        return true;
    } catch (const std::exception& ex) {
        error_ = archive.filename().string() + ": " + ex.what();
        // One bad header discards the whole list, so callers never see a partial archive.
        entries_.clear();
        return false;
    }
}

// Linear search with sameName; if names repeat, the first match wins.
const Entry* ArchiveReader::find(const std::string& name) const {
    for (const auto& e : entries_)
        if (sameName(e.name, name)) return &e;
    return nullptr;
}

bool ArchiveReader::decodeTo(const Entry& entry, ByteSink& sink) {
    error_.clear();
    try {
        // Folders have no data: success without touching the sink or checking a CRC.
        if (entry.isDirectory()) return true;
        const auto method = methodFromId(entry.method);
        if (!method) throw Error("unsupported method " + entry.method);
        InFile file;
        // Reopens the archive by path for each entry, so the reader holds no descriptor between
        // calls.
        if (auto why = file.open(path_); !why.empty()) throw Error(why);
        // Checked again because the file may have changed since open() read the headers.
        if (entry.dataOffset > file.size() || entry.packedSize > file.size() - entry.dataOffset)
            throw Error("damaged archive (entry runs past the end of the file)");
        RangeSource src(file, entry.dataOffset, entry.packedSize);
        // Wraps the caller's sink so size and CRC are measured on exactly the bytes delivered.
        CrcSink crc(&sink);
        decode(*method, src, entry.packedSize, entry.originalSize, crc);
        // Size is checked before the CRC, so a short stream is reported as the wrong size.
        if (crc.size != entry.originalSize) throw Error("damaged data (wrong size)");
        if (crc.crc.value() != entry.crc) throw Error("CRC error (damaged data)");
        return true;
    } catch (const std::exception& ex) {
        error_ = entry.name + ": " + ex.what();
        return false;
    }
}

bool ArchiveReader::extract(const Entry& entry, std::ostream& out) {
    StreamSink sink(out);
    return decodeTo(entry, sink);
}

bool ArchiveReader::test(const Entry& entry) {
    // A CrcSink with no next sink measures and discards; decodeTo wraps it in its own CrcSink for
    // the check.
    CrcSink discard(nullptr);
    return decodeTo(entry, discard);
}

bool ArchiveReader::extractToFile(const Entry& entry, const fs::path& target) {
    error_.clear();
    try {
        if (entry.isDirectory()) {
            std::error_code ec;
            // noteCreated runs only when create_directories made something; an existing folder is
            // accepted through is_directory.
            if (fs::create_directories(target, ec)) platform::noteCreated(target.native());
            if (ec || !fs::is_directory(target)) throw Error("cannot create the folder " + target.string());
            return true;
        }
        // On a null result, extractToPendingFile has already set error_, so it is returned as is.
        auto file = extractToPendingFile(entry, target);
        if (!file) return false;
        if (!file->commit()) throw Error("cannot replace " + file->target().string() + ": " + std::strerror(file->error()));
        return true;
    } catch (const std::exception& ex) {
        error_ = entry.name + ": " + ex.what();
        return false;
    }
}

std::unique_ptr<platform::AtomicFile> ArchiveReader::extractToPendingFile(const Entry& entry, const fs::path& target) {
    error_.clear();
    try {
        // Folders are refused here because only extractToFile creates them.
        if (entry.isDirectory()) throw Error("a folder, not a file");
        // An extracted file takes the umask default, whatever file it replaces.
        OutFile out(target.parent_path().empty() ? fs::path(".") / target : target,
                    platform::WriteMode::DefaultPermissions);
        OutFileSink sink(out);
        // On a decode failure decodeTo has set error_, and since commit() is never called, the
        // target is left as it was.
        if (!decodeTo(entry, sink)) return nullptr;
        // The time is set only when the DOS stamp converts; otherwise the file keeps its own time.
        if (const auto t = dos::fromDosStamp(dos::DosStamp{entry.dosDate, entry.dosTime})) out.setTimes(*t);
        return out.release();
    } catch (const std::exception& ex) {
        error_ = entry.name + ": " + ex.what();
        return nullptr;
    }
}

// ---------------------------------------------------------------------------------------------
// Writing

ArchiveWriter::ArchiveWriter(fs::path archive) : archive_(std::move(archive)) {}

void ArchiveWriter::addFile(const std::string& nameInArchive, const fs::path& hostSource, std::uint8_t attributes,
                            std::uint16_t dosDate, std::uint16_t dosTime) {
    // Separators are normalised before comparing, so a/b and A\B replace each other.
    const std::string name = normaliseSeparators(nameInArchive);
    // A later addition of the same name wins.
    std::erase_if(additions_, [&](const Addition& a) { return sameName(a.name, name); });
    // The surviving addition moves to the end, so appended entries follow the last call made for
    // each name.
    additions_.push_back(Addition{name, hostSource, attributes, dosDate, dosTime});
}

namespace {

// Level-1 header for a new entry; sizes, method, CRC and checksum are patched in afterwards.
struct NewHeader {
    // The level-1 header as written, followed by the folder extended header when there is one.
    std::vector<std::uint8_t> bytes;
    std::size_t nameLen = 0;
    // Bytes of extended headers, which finish() adds to the packed size field.
    std::uint32_t extTotal = 0;

    void build(const std::string& name, std::uint8_t attributes, std::uint16_t dosDate, std::uint16_t dosTime) {
        const std::size_t slash = name.rfind('\\');
        const std::string dir = slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
        const std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
        if (!isSafeName(name)) throw Error("not a relative name without \"..\": " + name);
        if (base.empty()) throw Error("cannot store an entry without a file name: " + name);
        if (base.size() > kMaxBaseName) throw Error("file name too long for the archive: " + name);
        // Keeps the folder header's size, dir plus 3, far inside 16 bits.
        if (dir.size() > 4096) throw Error("folder name too long for the archive: " + name);
        nameLen = base.size();
        const std::size_t total = at::kBaseBytes + nameLen;
        bytes.assign(total, 0);
        bytes[at::kSize] = static_cast<std::uint8_t>(total - 2);
        // Placeholder method; finish() writes the real one once compression is decided.
        std::memcpy(&bytes[at::kMethod], "-lh0-", at::kMethodLength);
        put16(&bytes[at::kDosTime], dosTime);
        put16(&bytes[at::kDosDate], dosDate);
        bytes[at::kAttributes] = attributes;
        bytes[at::kLevel] = 1;
        bytes[at::kNameLength] = static_cast<std::uint8_t>(nameLen);
        std::memcpy(&bytes[at::kName], base.data(), nameLen);
        // The OS id follows the name's CRC slot, which stays zero until finish().
        bytes[at::kName + nameLen + 2] = 'M';
        if (!dir.empty()) {
            // Folder part in its extended header, separators as 0xFF.
            const std::size_t size = dir.size() + 3;
            put16(&bytes[total - 2], static_cast<std::uint16_t>(size));
            bytes.push_back(0x02);
            for (const char c : dir) bytes.push_back(c == '\\' ? 0xFF : static_cast<std::uint8_t>(c));
            bytes.push_back(0);
            bytes.push_back(0);
            extTotal = static_cast<std::uint32_t>(size);
        }
    }

    void finish(const std::string& method, std::uint64_t packed, std::uint64_t original, std::uint16_t crc) {
        std::memcpy(&bytes[at::kMethod], method.data(), at::kMethodLength);
        // Level 1's packed size includes the extended headers, matching the subtraction in
        // parseHeader: 100 data bytes and an 8-byte folder header store 108.
        put32(&bytes[at::kPackedSize], static_cast<std::uint32_t>(packed + extTotal));
        put32(&bytes[at::kOriginalSize], static_cast<std::uint32_t>(original));
        put16(&bytes[at::kName + nameLen], crc);
        // The checksum covers only the base header, bytes 2 to total-1. It is computed last, so it
        // includes the patched fields, and the cast keeps the sum modulo 256.
        const std::size_t base = static_cast<std::size_t>(bytes[at::kSize]) + 2;
        unsigned sum = 0;
        for (std::size_t i = 2; i < base; ++i) sum += bytes[i];
        bytes[at::kChecksum] = static_cast<std::uint8_t>(sum);
    }
};

// Reads a host file chunk by chunk.
class SourceFile {
public:
    explicit SourceFile(const fs::path& path) : path_(path) {
        if (auto why = file_.open(path, "cannot read"); !why.empty()) throw Error(why);
        // Anything over 4 GiB is refused before any byte is compressed.
        if (file_.size() > kMaxSize) throw Error(path.string() + " is too large for an LZH archive (4 GiB at most)");
    }
    std::uint64_t size() const { return file_.size(); }
    // Reads at an explicit offset, so the same file can be read again from 0 when compression is
    // given up.
    std::size_t read(std::uint64_t offset, std::uint8_t* dst, std::size_t n) { return file_.readAt(offset, dst, n); }

private:
    fs::path path_;
    InFile file_;
};

void writeEntry(OutFile& out, const std::string& name, const fs::path& source, std::uint8_t attributes,
                std::uint16_t dosDate, std::uint16_t dosTime, Method method) {
    NewHeader header;
    header.build(name, attributes, dosDate, dosTime);
    // The header goes out with placeholders now and is patched at headerAt once sizes and CRC are
    // known. Its length never changes, so the patch covers it exactly.
    const std::uint64_t headerAt = out.tell();
    out.write(header.bytes.data(), header.bytes.size());
    const std::uint64_t dataAt = out.tell();

    SourceFile src(source);
    const std::uint64_t expected = src.size();
    std::vector<std::uint8_t> buf(kChunk);
    Crc16 crc;
    std::uint64_t original = 0;
    // Empty files are always stored.
    bool store = method == Method::Lh0 || expected == 0;
    if (!store) {
        OutFileSink sink(out);
        Encoder enc(method, sink);
        for (;;) {
            // original doubles as the read offset and counts the bytes fed to the encoder.
            const std::size_t n = src.read(original, buf.data(), buf.size());
            if (!n) break;
            crc.update(buf.data(), n);
            enc.write(buf.data(), n);
            original += n;
            // Checked while reading because the file can grow after its size was taken.
            if (original > kMaxSize) throw Error(source.string() + " is too large for an LZH archive (4 GiB at most)");
            if (enc.bytesOut() >= expected) break;  // not shrinking: stored instead
        }
        // The encoder is finished only while its output is still below the file size.
        if (enc.bytesOut() < expected) enc.finish();
        // Stores when the finished output is not smaller than the input, or when the bytes read
        // differ from the size seen at open. A 1000-byte file whose output reaches 1000 bytes is
        // stored with a packed size of 1000.
        store = enc.bytesOut() >= original || original != expected;
    }
    if (store) {
        // Cuts off whatever the encoder wrote, then rereads the source from offset 0 and copies it
        // unchanged with a fresh CRC.
        out.truncate(dataAt);
        crc = Crc16{};
        original = 0;
        for (;;) {
            const std::size_t n = src.read(original, buf.data(), buf.size());
            if (!n) break;
            crc.update(buf.data(), n);
            out.write(buf.data(), n);
            original += n;
            if (original > kMaxSize) throw Error(source.string() + " is too large for an LZH archive (4 GiB at most)");
        }
        method = Method::Lh0;
    }
    const std::uint64_t packed = out.tell() - dataAt;
    // The stored field adds extTotal, so the limit applies to the sum.
    if (packed + header.extTotal > kMaxSize) throw Error(source.string() + " is too large for an LZH archive");
    header.finish(methodId(method), packed, original, crc.value());
    // Overwrites the placeholder header in place; the data bytes are already in the output.
    out.patch(headerAt, header.bytes.data(), header.bytes.size());
}

// Copies bytes verbatim at explicit offsets; a short read means the archive shrank after it was
// parsed.
void copyRaw(const InFile& from, std::uint64_t offset, std::uint64_t size, OutFile& out) {
    std::vector<std::uint8_t> buf(kChunk);
    while (size) {
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(size, buf.size()));
        const std::size_t got = from.readAt(offset, buf.data(), want);
        if (got != want) throw Error("the archive changed while it was being updated");
        out.write(buf.data(), got);
        offset += got;
        size -= got;
    }
}

}  // namespace

bool ArchiveWriter::commit() {
    error_.clear();
    try {
        ArchiveReader old;
        InFile oldFile;
        std::error_code ec;
        // A missing archive is treated as empty, so commit() creates it. An existing one is parsed
        // for its entries and opened raw for copying.
        const bool haveOld = fs::exists(archive_, ec);
        if (haveOld) {
            if (!old.open(archive_)) throw Error("cannot update " + old.error());
            if (auto why = oldFile.open(archive_); !why.empty()) throw Error(why);
        }
        OutFile out(archive_.parent_path().empty() ? fs::path(".") / archive_ : archive_,
                    platform::WriteMode::KeepPermissions);

        // Marks which additions are already out, so each is written once even when several old
        // entries share its name.
        std::vector<bool> written(additions_.size(), false);
        auto addAt = [&](std::size_t i) {
            const Addition& a = additions_[i];
            writeEntry(out, a.name, a.source, a.attributes, a.dosDate, a.dosTime, method_);
            written[i] = true;
        };
        // Old entries keep their order; a matched one is replaced by its addition at the same
        // position.
        for (const Entry& e : old.entries()) {
            const auto it = std::find_if(additions_.begin(), additions_.end(),
                                         [&](const Addition& a) { return sameName(a.name, e.name); });
            if (it == additions_.end()) {
                // The whole stored entry, from its header to the end of its data with extended
                // headers included, is copied without decoding.
                copyRaw(oldFile, e.headerOffset, e.dataOffset + e.packedSize - e.headerOffset, out);
                continue;
            }
            const auto i = static_cast<std::size_t>(it - additions_.begin());
            if (!written[i]) addAt(i);  // a second old entry of that name is dropped
        }
        // Additions that matched nothing are appended in the order they were queued.
        for (std::size_t i = 0; i < additions_.size(); ++i)
            if (!written[i]) addAt(i);
        // A single zero byte is the end-of-archive mark where parseHeader stops.
        const std::uint8_t end = 0;
        out.write(&end, 1);
        out.commit();
        // Cleared only after a successful rename. On failure the additions stay queued, so
        // commit() can be tried again.
        additions_.clear();
        return true;
    } catch (const std::exception& ex) {
        error_ = ex.what();
        return false;
    }
}

bool addFile(const fs::path& archive, const std::string& nameInArchive, const fs::path& hostSource,
             std::uint8_t attributes, std::uint16_t dosDate, std::uint16_t dosTime, std::string& error) {
    // A fresh writer per call: the archive is rebuilt once for this single file, with the default
    // method.
    ArchiveWriter writer(archive);
    writer.addFile(nameInArchive, hostSource, attributes, dosDate, dosTime);
    if (writer.commit()) return true;
    error = writer.error();
    return false;
}

}  // namespace tess::lzh
