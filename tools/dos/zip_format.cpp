/*
 * Reads ZIP archives and writes new ones. Reader::open finds the end record, and the ZIP64 records
 * when sentinel values call for them, checks it, and parses each central record into an Entry that
 * keeps its raw bytes. read then streams one entry's data, stored or deflated and optionally under
 * traditional encryption, into a sink while checking its size and CRC. writeArchive builds the
 * replacement through an atomic file: it copies each kept old entry's local span byte for byte and
 * rewrites the offset in its saved central record, appends new files through addEntry, then writes
 * the central directory and end record and commits. The old Reader must still be open while
 * writeArchive copies from it.
 */
#include "dos/zip_format.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "custom/deflate_codec.h"
#include "custom/parallel_deflate.h"
#include "dos/dos_format.h"
#include "platform/atomic_file.h"
#include "platform/files.h"

namespace tess::dos::zip {

namespace {

namespace pf = tess::platform;

// Little-endian record signatures, compared by get32 against the first four bytes of each record.
constexpr std::uint32_t kLocalSig = 0x04034b50;
constexpr std::uint32_t kCentralSig = 0x02014b50;
constexpr std::uint32_t kEndSig = 0x06054b50;
constexpr std::uint32_t kEnd64Sig = 0x06064b50;
constexpr std::uint32_t kEnd64LocatorSig = 0x07064b50;
constexpr std::uint32_t kDescriptorSig = 0x08074b50;
// Sizes of the fixed parts of local, central and end records; names, extras and comments follow
// them.
constexpr std::size_t kLocalSize = 30, kCentralSize = 46, kEndSize = 22;
// Chunk size for archive reads, inflate output, source reads and write buffering.
constexpr std::size_t kBuffer = 256 * 1024;

// A buffer of kBuffer bytes left as it is: zeroing it would cost a small file's run more
// than its compression, and only the pages used are ever touched.
std::unique_ptr<unsigned char[]> newBuffer() { return std::make_unique_for_overwrite<unsigned char[]>(kBuffer); }
constexpr std::uint16_t kMadeByDos20 = 20;  // PKZIP 2.0 on MS-DOS
// The high byte of madeBy names the host system; dosAttributes reads a Unix mode from the upper
// attribute half only when that byte is 3.
constexpr std::uint16_t kOpsysUnix = 3;

// Stores v little-endian over four existing bytes, so the string must already reach at + 4.
void set32(std::string& s, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) s[at + static_cast<std::size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
}
const unsigned char* bytes(const std::string& s) { return reinterpret_cast<const unsigned char*>(s.data()); }

// Traditional PKWARE encryption: three keys stirred by every plain byte.
class ZipCrypto {
public:
    // The keys start from fixed values and are stirred by every password byte before any data is
    // seen.
    explicit ZipCrypto(const std::string& password) : table_(get_crc_table()) {
        for (char c : password) update(static_cast<unsigned char>(c));
    }
    unsigned char decrypt(unsigned char c) {
        // The keystream byte comes from keys_[2] alone. The recovered plain byte, not the cipher
        // byte, then advances the keys, so bytes must be decrypted strictly in stream order,
        // starting with the 12-byte header.
        const std::uint32_t t = (keys_[2] | 2) & 0xFFFF;
        const auto plain = static_cast<unsigned char>(c ^ ((t * (t ^ 1)) >> 8));
        update(plain);
        return plain;
    }

private:
    std::uint32_t crc(std::uint32_t k, unsigned char c) const {
        return static_cast<std::uint32_t>(table_[(k ^ c) & 0xFF]) ^ (k >> 8);
    }
    // Order matters: key1 uses the freshly updated key0, and key2 uses the freshly updated key1.
    void update(unsigned char c) {
        keys_[0] = crc(keys_[0], c);
        keys_[1] = (keys_[1] + (keys_[0] & 0xFF)) * 134775813u + 1;
        keys_[2] = crc(keys_[2], static_cast<unsigned char>(keys_[1] >> 24));
    }
    const z_crc_t* table_;
    std::uint32_t keys_[3] = {0x12345678u, 0x23456789u, 0x34567890u};
};

// A short read counts as a failure, just as an error does.
bool preadAll(int fd, void* data, std::size_t size, std::uint64_t offset) {
    return platform::readAt(fd, data, size, offset) == static_cast<std::int64_t>(size);
}

}  // namespace

std::uint32_t Entry::dosAttributes() const {
    // The low byte of the external attributes is taken as the DOS attribute byte. For Unix-made
    // entries the mode sits in the upper 16 bits: a missing owner-write bit (0200) adds read-only
    // and type 0040000 adds directory. A zero mode is taken as not recorded. For example, mode
    // 0100444 gives read-only.
    std::uint32_t a = externalAttributes & 0xFF;
    if ((madeBy >> 8) == kOpsysUnix) {
        const std::uint32_t mode = externalAttributes >> 16;
        if (mode != 0 && !(mode & 0200)) a |= pf::AttrReadOnly;
        if ((mode & 0170000) == 0040000) a |= pf::AttrDirectory;
    }
    return a;
}

// ---------------------------------------------------------------------------------------
// Reading

Reader::~Reader() {
    if (fd_ >= 0) ::close(fd_);
}

bool Reader::fail(std::string why) {
    // Clearing entries stops a failed open from leaving a partial list; returning false lets
    // callers write return fail(...).
    error_ = std::move(why);
    entries_.clear();
    return false;
}

bool Reader::readAt(std::uint64_t offset, void* data, std::size_t size) const {
    // The bounds test never forms offset + size, so it cannot wrap: offset = size_ - 2 with size 4
    // fails the second test before any read.
    return offset <= size_ && size <= size_ - offset && preadAll(fd_, data, size, offset);
}

bool Reader::open(const fs::path& archive) {
    fd_ = ::open(archive.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) {
        // missing_ lets callers tell an absent archive from one that cannot be opened.
        missing_ = errno == ENOENT;
        return fail(missing_ ? "No such file" : std::strerror(errno));
    }
    struct stat st {};
    if (::fstat(fd_, &st) != 0) return fail(std::strerror(errno));
    if (!S_ISREG(st.st_mode)) return fail("Not a ZIP archive");
    size_ = static_cast<std::uint64_t>(st.st_size);

    // The end record: the last signature whose comment ends at most at the end of the file.
    const std::size_t tail = static_cast<std::size_t>(std::min<std::uint64_t>(size_, 0xFFFF + kEndSize));
    std::string buf(tail, '\0');
    if (tail < kEndSize || !readAt(size_ - tail, buf.data(), tail)) return fail("Not a ZIP archive");
    std::optional<std::size_t> end;
    // The scan runs backwards from the last start where 22 bytes fit, so the latest signature
    // whose stated comment fits inside the tail wins.
    for (std::size_t i = tail - kEndSize + 1; i-- > 0;) {
        const unsigned char* p = bytes(buf) + i;
        if (get32(p) == kEndSig && i + kEndSize + get16(p + 20) <= tail) {
            end = i;
            break;
        }
    }
    if (!end) return fail("Not a ZIP archive");
    const unsigned char* e = bytes(buf) + *end;
    const std::uint64_t endOffset = size_ - tail + *end;
    std::uint64_t count = get16(e + 10), cdSize = get32(e + 12), cdOffset = get32(e + 16);
    comment_.assign(buf, *end + kEndSize, get16(e + 20));
    // End-record fields: e+4 is this disk, e+6 the directory's disk, e+8 the entries here and e+10
    // the total. Any non-zero disk or a differing count means a spanned archive.
    const bool multiDisk = get16(e + 4) != 0 || get16(e + 6) != 0 || get16(e + 8) != get16(e + 10);
    // Sentinel values say the real numbers are in the ZIP64 end record. It is found through the
    // 20-byte locator just before the end record, which holds its offset at locator + 8.
    if (count == 0xFFFF || cdSize == 0xFFFFFFFF || cdOffset == 0xFFFFFFFF || get16(e + 4) == 0xFFFF) {
        unsigned char loc[20], e64[56];
        if (endOffset < 20 || !readAt(endOffset - 20, loc, 20) || get32(loc) != kEnd64LocatorSig ||
            !readAt(get64(loc + 8), e64, 56) || get32(e64) != kEnd64Sig)
            return fail("Not a ZIP archive");
        // The ZIP64 disk numbers and per-disk count get the same single-disk check as the plain
        // end record.
        if (get32(e64 + 16) != 0 || get32(e64 + 20) != 0 || get64(e64 + 24) != get64(e64 + 32))
            return fail("Multi-disk zip archives not supported");
        count = get64(e64 + 32);
        cdSize = get64(e64 + 40);
        cdOffset = get64(e64 + 48);
    } else if (multiDisk) {
        return fail("Multi-disk zip archives not supported");
    }
    // The directory must lie wholly before the end record and have room for count records of at
    // least 46 bytes each; this also bounds the reserve below.
    if (cdOffset > endOffset || cdSize > endOffset - cdOffset || count > cdSize / kCentralSize)
        return fail("Zip archive inconsistent");
    // centralOffset_ is later the limit that every entry's data must end before.
    centralOffset_ = cdOffset;

    std::string cd(static_cast<std::size_t>(cdSize), '\0');
    if (!readAt(cdOffset, cd.data(), cd.size())) return fail("Read error");
    std::size_t at = 0;
    entries_.reserve(static_cast<std::size_t>(count));
    for (std::uint64_t k = 0; k < count; ++k) {
        if (at + kCentralSize > cd.size() || get32(bytes(cd) + at) != kCentralSig)
            return fail("Zip archive inconsistent");
        const unsigned char* c = bytes(cd) + at;
        // Name, extra and comment lengths; the record is the 46 fixed bytes plus these.
        const std::size_t n = get16(c + 28), m = get16(c + 30), kk = get16(c + 32);
        const std::size_t length = kCentralSize + n + m + kk;
        if (at + length > cd.size()) return fail("Zip archive inconsistent");
        Entry x;
        x.madeBy = get16(c + 4);
        x.flags = get16(c + 8);
        x.method = get16(c + 10);
        x.dosTime = get16(c + 12);
        x.dosDate = get16(c + 14);
        x.crc = get32(c + 16);
        x.compressedSize = get32(c + 20);
        x.size = get32(c + 24);
        x.externalAttributes = get32(c + 38);
        x.localOffset = get32(c + 42);
        x.name.assign(cd, at + kCentralSize, n);
        // The raw record is kept so writeArchive can copy it unchanged apart from the local
        // offset.
        x.central.assign(cd, at, length);
        // The ZIP64 extra (id 1) holds 8-byte values only for fields set to 0xFFFFFFFF, in the
        // order size, compressed size, local offset; take consumes the next value only for such a
        // field.
        if (x.size == 0xFFFFFFFF || x.compressedSize == 0xFFFFFFFF || x.localOffset == 0xFFFFFFFF) {
            x.zip64 = true;
            const unsigned char* extra = c + kCentralSize + n;
            bool found = false;
            for (std::size_t i = 0; i + 4 <= m;) {
                const std::uint16_t id = get16(extra + i), len = get16(extra + i + 2);
                // A field running past the extra area ends the search and leaves found false.
                if (i + 4 + len > m) break;
                if (id == 0x0001) {
                    const unsigned char* f = extra + i + 4;
                    std::size_t used = 0;
                    auto take = [&](std::uint64_t& v) {
                        if (v != 0xFFFFFFFF) return true;
                        if (used + 8 > len) return false;
                        v = get64(f + used);
                        used += 8;
                        return true;
                    };
                    found = take(x.size) && take(x.compressedSize);
                    if (found && x.localOffset == 0xFFFFFFFF) {
                        // At this point used is where the offset value starts, so offsetAt is its
                        // place within the central record; writeArchive rewrites the low half
                        // there and zeroes the high half.
                        x.offsetAt = kCentralSize + n + i + 4 + used;
                        x.offset64 = true;
                    }
                    found = found && take(x.localOffset);
                    break;
                }
                i += 4 + len;
            }
            if (!found) return fail("Zip archive inconsistent");
        }
        // An entry starting at or after the central directory cannot have its data before it.
        if (x.localOffset >= cdOffset) return fail("Zip archive inconsistent");
        entries_.push_back(std::move(x));
        at += length;
    }
    return true;
}

bool Reader::dataStart(const Entry& e, std::uint64_t& at, std::string& why) const {
    // The header and, in the same read, the name the central directory gives.
    std::string h(kLocalSize + e.name.size(), '\0');
    if (!readAt(e.localOffset, h.data(), h.size()) || get32(bytes(h)) != kLocalSig) {
        why = "Entry header damaged";
        return false;
    }
    const std::size_t n = get16(bytes(h) + 26), m = get16(bytes(h) + 28);
    // The local name must match the central name byte for byte; the local extra length may differ
    // and is only skipped.
    if (n != e.name.size() || h.compare(kLocalSize, n, e.name) != 0) {
        why = "Local and central headers do not match";
        return false;
    }
    // Data begins after the local name and extra. Its length comes from the central record,
    // because the local header's size fields are never read.
    at = e.localOffset + kLocalSize + n + m;
    // This check avoids overflow in the same way as readAt, but against the start of the central
    // directory rather than the end of the file.
    if (at > centralOffset_ || e.compressedSize > centralOffset_ - at) {
        why = "Entry data runs past the end of the archive";
        return false;
    }
    return true;
}

bool Reader::localSpan(const Entry& e, std::uint64_t& begin, std::uint64_t& end, std::string& why) const {
    std::uint64_t data = 0;
    if (!dataStart(e, data, why)) return false;
    begin = e.localOffset;
    end = data + e.compressedSize;
    // Flag bit 3 means a data descriptor follows the data and belongs to the span that gets
    // copied.
    if (e.flags & 8) {
        // The descriptor: CRC and sizes, 4 or 8 bytes each, after an optional signature.
        unsigned char sig[4];
        // 12 bytes of CRC and two 32-bit sizes, or 20 with 64-bit sizes for ZIP64 entries, plus 4
        // when the optional signature is present; an unreadable signature counts as absent.
        const std::uint64_t length = (e.zip64 ? 20 : 12) + (readAt(end, sig, 4) && get32(sig) == kDescriptorSig ? 4 : 0);
        if (end + length > centralOffset_) {
            why = "Entry data runs past the end of the archive";
            return false;
        }
        end += length;
    }
    return true;
}

std::string Reader::read(const Entry& e, const std::string& password, const Sink& sink) const {
    if (e.method == 99 || (e.flags & 0x40)) return "Encryption method not supported";
    if (e.method != kStored && e.method != kDeflated) return "Compression method not supported";
    std::string why;
    std::uint64_t at = 0;
    if (!dataStart(e, at, why)) return why;
    std::uint64_t remaining = e.compressedSize;

    std::optional<ZipCrypto> crypto;
    if (e.encrypted()) {
        if (password.empty()) return "No password provided";
        unsigned char head[12];
        // The 12-byte encryption header counts within compressedSize and comes before the data.
        if (remaining < 12 || !readAt(at, head, 12)) return "Read error";
        crypto.emplace(password);
        for (unsigned char& c : head) c = crypto->decrypt(c);
        // Only the header's last byte can be checked: the high byte of dosTime when a descriptor
        // follows, otherwise the high byte of the CRC. A wrong password that matches this one byte
        // fails later at inflate or at the CRC check, unless the sink stops first.
        const auto check = static_cast<unsigned char>((e.flags & 8) ? (e.dosTime >> 8) : (e.crc >> 24));
        if (head[11] != check) return "Wrong password provided";
        at += 12;
        remaining -= 12;
    }

    z_stream zs{};
    // inflateEnd runs on every return once reset hands over zs; the pointer stays empty for stored
    // data and after a failed init.
    std::unique_ptr<z_stream, int (*)(z_stream*)> inflater(nullptr, inflateEnd);
    if (e.method == kDeflated) {
        // Negative window bits make zlib read raw deflate, with no zlib header or trailer.
        if (inflateInit2(&zs, -MAX_WBITS) != Z_OK) return "Zlib error";
        inflater.reset(&zs);
    }
    // The buffers are allocated on first use and kept for later reads; stored entries need no
    // output buffer.
    if (!in_) in_ = newBuffer();
    if (!out_ && e.method == kDeflated) out_ = newBuffer();
    unsigned char* in = in_.get();
    unsigned char* out = out_.get();
    std::uint64_t total = 0;
    uLong crc = crc32(0L, Z_NULL, 0);
    // Stored data has no end marker, so it counts as ended from the start and only the size and
    // CRC checks apply.
    bool streamEnd = e.method == kStored;
    // The size is checked before the CRC and sink see the bytes, so nothing beyond the declared
    // size reaches the sink; a sink that returns false sets stop.
    auto deliver = [&](const unsigned char* p, std::size_t n, bool& stop) -> std::string {
        total += n;
        if (total > e.size) return "Data longer than its declared size";
        crc = crc32(crc, p, static_cast<uInt>(n));
        if (!sink(reinterpret_cast<const char*>(p), n)) stop = true;
        return {};
    };
    bool stop = false;
    // Compressed bytes after the end of the deflate stream are never read.
    while (remaining > 0 && !stop && !(e.method == kDeflated && streamEnd)) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(remaining, kBuffer));
        if (!readAt(at, in, n)) return "Read error";
        at += n;
        remaining -= n;
        if (crypto)
            for (std::size_t i = 0; i < n; ++i) in[i] = crypto->decrypt(in[i]);
        if (e.method == kStored) {
            if (auto bad = deliver(in, n, stop); !bad.empty()) return bad;
            continue;
        }
        zs.next_in = in;
        zs.avail_in = static_cast<uInt>(n);
        // The loop also runs with no input left when the last call filled the whole output, since
        // inflate may hold more. zs starts zeroed, so avail_out is 0 before the first call.
        while ((zs.avail_in > 0 || zs.avail_out == 0) && !streamEnd && !stop) {
            zs.next_out = out;
            zs.avail_out = static_cast<uInt>(kBuffer);
            const int r = inflate(&zs, Z_NO_FLUSH);
            if (r == Z_STREAM_END) streamEnd = true;
            else if (r != Z_OK && r != Z_BUF_ERROR) return "Zlib error: data error";
            const std::size_t got = kBuffer - zs.avail_out;
            if (got > 0)
                if (auto bad = deliver(out, got, stop); !bad.empty()) return bad;
            // Z_BUF_ERROR with no output means inflate needs the next input chunk.
            if (r == Z_BUF_ERROR && got == 0) break;
        }
    }
    // A sink that stops early gets success without the size and CRC checks, which need the whole
    // entry.
    if (stop) return {};
    // The compressed data ran out before the deflate stream ended.
    if (!streamEnd) return "Zlib error: data error";
    if (total != e.size) return "Data shorter than its declared size";
    if (crc != e.crc) return "CRC error";
    return {};
}

// ---------------------------------------------------------------------------------------
// Writing

namespace {

// Sequential writes to the atomic file through a buffer, with the offset kept here.
class Output {
public:
    // Writes smaller than kBuffer gather in buf_ before reaching the file.
    explicit Output(const fs::path& target) : file_(target, pf::WriteMode::KeepPermissions) { buf_.reserve(kBuffer); }
    bool ok() const { return file_.ok(); }
    int error() const { return file_.error(); }
    // The offset counts buffered bytes too, so it is where the next write lands.
    std::uint64_t offset() const { return written_ + buf_.size(); }
    bool write(const void* data, std::size_t n) {
        const char* p = static_cast<const char*>(data);
        // Flushing first keeps bytes in order; a write of kBuffer bytes or more then bypasses the
        // buffer and goes straight to written_.
        if (buf_.size() + n > kBuffer && !flush()) return false;
        if (n >= kBuffer) {
            if (!file_.writeAt(written_, p, n)) return false;
            written_ += n;
            return true;
        }
        buf_.append(p, n);
        return true;
    }
    bool write(const std::string& s) { return write(s.data(), s.size()); }
    bool flush() {
        if (!buf_.empty() && !file_.writeAt(written_, buf_.data(), buf_.size())) return false;
        written_ += buf_.size();
        buf_.clear();
        return true;
    }
    // Rewinds to `offset` (which must be flushed), dropping what follows.
    bool rewind(std::uint64_t offset) {
        if (!flush() || !file_.truncate(offset)) return false;
        written_ = offset;
        return true;
    }
    // Flushing first matters because the patched header may still sit in the buffer; a later flush
    // would otherwise overwrite the patch with the placeholder.
    bool patch(std::uint64_t offset, const std::string& s) { return flush() && file_.writeAt(offset, s.data(), s.size()); }
    bool commit() { return flush() && file_.commit(); }

private:
    pf::AtomicFile file_;
    std::string buf_;
    std::uint64_t written_ = 0;
};

// Version needed is 10 for stored and 20 for deflate, and flags and extra length are 0. The
// header's length depends only on the name, so a placeholder with zero CRC and sizes can be
// patched in place, even when the method changes.
std::string localHeader(const NewFile& f, std::uint16_t method, std::uint32_t crc, std::uint32_t compressed,
                        std::uint32_t size) {
    std::string h;
    put32(h, kLocalSig);
    put16(h, method == kStored ? 10 : 20);
    put16(h, 0);
    put16(h, method);
    put16(h, f.stamp.time);
    put16(h, f.stamp.date);
    put32(h, crc);
    put32(h, compressed);
    put32(h, size);
    put16(h, static_cast<std::uint16_t>(f.name.size()));
    put16(h, 0);
    return h + f.name;
}

struct Written {
    std::uint16_t method;
    std::uint32_t crc, compressed, size, offset;
};

// Mirrors the local header, with madeBy set to kMadeByDos20, the caller's attributes as external
// attributes, and no extra or comment.
std::string centralRecord(const NewFile& f, const Written& w) {
    std::string c;
    put32(c, kCentralSig);
    put16(c, kMadeByDos20);
    put16(c, w.method == kStored ? 10 : 20);
    put16(c, 0);
    put16(c, w.method);
    put16(c, f.stamp.time);
    put16(c, f.stamp.date);
    put32(c, w.crc);
    put32(c, w.compressed);
    put32(c, w.size);
    put16(c, static_cast<std::uint16_t>(f.name.size()));
    put16(c, 0);  // extra
    put16(c, 0);  // comment
    put16(c, 0);  // disk
    put16(c, 0);  // internal attributes
    put32(c, f.attributes);
    put32(c, w.offset);
    return c + f.name;
}

class SourceFile {
public:
    // An open failure leaves fd_ negative for ok(), with errno still set for the caller.
    explicit SourceFile(const fs::path& p) : fd_(::open(p.c_str(), O_RDONLY | O_CLOEXEC)) {}
    ~SourceFile() {
        if (fd_ >= 0) ::close(fd_);
    }
    bool ok() const { return fd_ >= 0; }
    // Bytes read, 0 at the end, -1 on failure (errno set).
    ssize_t read(void* data, std::size_t n) {
        for (;;) {
            const ssize_t r = ::read(fd_, data, n);
            // Interrupted reads are retried, so a signal does not end a copy early.
            if (r < 0 && errno == EINTR) continue;
            return r;
        }
    }
    bool rewind() { return ::lseek(fd_, 0, SEEK_SET) == 0; }
    std::int64_t size() const {
        struct stat st {};
        // Anything that is not a regular file gives -1, which addEntry treats as an unknown size.
        return ::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode) ? static_cast<std::int64_t>(st.st_size) : -1;
    }

private:
    int fd_;
};

WriteResult failed(int systemError, std::string why) { return WriteResult{false, systemError, std::move(why)}; }

// The limit keeps every written 32-bit value below 0xFFFFFFFF, which Reader::open would take as a
// ZIP64 sentinel.
constexpr std::uint64_t kLimit32 = 0xFFFFFFFEu;  // larger needs ZIP64, which PKZIP 2.x cannot read

// One new entry at out.offset(): deflated, or stored when asked or when deflating grows it.
WriteResult addEntry(Output& out, const NewFile& f, std::uint16_t method, int level, Written& w, unsigned char* in,
                     unsigned char* zbuf) {
    WriteResult r;
    SourceFile src(f.source);
    if (!src.ok()) return failed(errno, "Can't open " + f.source.string() + ": " + describeErrno(errno));
    // The offset is checked before writing, because the central record stores it in 32 bits.
    if (out.offset() > kLimit32) return failed(EFBIG, "Archive too large");
    w.offset = static_cast<std::uint32_t>(out.offset());
    // The placeholder header has zero CRC and sizes and is patched once the data is written.
    if (!out.write(localHeader(f, method, 0, 0, 0))) return failed(out.error(), describeErrno(out.error()));
    const std::uint64_t dataAt = out.offset();

    std::uint64_t size = 0, compressed = 0;
    uLong crc = crc32(0L, Z_NULL, 0);
    // copyStored resets size and CRC so it can run again after a deflated attempt is rewound.
    auto copyStored = [&]() -> bool {
        size = 0;
        crc = crc32(0L, Z_NULL, 0);
        for (;;) {
            const ssize_t n = src.read(in, kBuffer);
            if (n < 0) return false;
            if (n == 0) return true;
            size += static_cast<std::uint64_t>(n);
            crc = crc32(crc, in, static_cast<uInt>(n));
            if (!out.write(in, static_cast<std::size_t>(n))) return false;
        }
    };
    auto readFailed = [&](int err) { return failed(err, "Can't read " + f.source.string() + ": " + describeErrno(err)); };

    w.method = method;
    // Only deflate needs the size; -1 (unknown) sends the file down the ParallelDeflate path.
    const std::int64_t listed = method == kDeflated ? src.size() : -1;
    if (method == kDeflated && listed >= 0 && listed <= static_cast<std::int64_t>(kWholeDeflateLimit)) {
        // A file that fits in memory is deflated whole, by the same deflater as the
        // custom archives; one that grew since it was measured is cut there.
        std::vector<unsigned char> data(static_cast<std::size_t>(listed)), packed;
        std::size_t got = 0;
        while (got < data.size()) {
            const ssize_t n = src.read(data.data() + got, data.size() - got);
            if (n < 0) return readFailed(errno);
            if (n == 0) break;
            got += static_cast<std::size_t>(n);
        }
        // A file that shrank ends where the read hit end of file.
        data.resize(got);
        WholeDeflater deflater(level);
        if (!deflater.deflate(data.data(), data.size(), packed)) return failed(ENOMEM, "Not enough memory");
        size = got;
        crc = crc32Of(data.data(), data.size());
        compressed = packed.size();
        if (!out.write(packed.data(), packed.size())) return failed(out.error(), describeErrno(out.error()));
    } else if (method == kDeflated) {
        // A larger file is deflated in blocks on every core; the blocks join into one
        // raw deflate stream, as one deflate would write it.
        ParallelDeflate pd({{f.source.string(), listed}}, level, std::max(1u, ParallelDeflate::workersFor(0)));
        if (const int e = pd.begin(0)) return readFailed(e);
        std::int64_t taken = 0;
        for (;;) {
            const std::int64_t n = pd.read(0, zbuf, kBuffer, taken);
            if (n < 0) return readFailed(pd.failure());
            if (n == 0) break;
            compressed += static_cast<std::uint64_t>(n);
            if (!out.write(zbuf, static_cast<std::size_t>(n))) return failed(out.error(), describeErrno(out.error()));
        }
        // taken, filled in through pd.read, is the count of source bytes consumed and becomes the
        // entry size.
        size = static_cast<std::uint64_t>(taken);
        crc = pd.crc(0);
    } else if (!copyStored()) {
        return out.ok() ? readFailed(errno) : failed(out.error(), describeErrno(out.error()));
    } else {
        compressed = size;
    }
    // An empty file always lands here: any deflate output is at least as long as its 0 bytes, so
    // it is stored with no data.
    if (method == kDeflated && compressed >= size) {  // not worth it: stored instead
        // The compressed bytes after dataAt are truncated and the source is read again from its
        // start, so the stored copy reflects the file as it is at that moment.
        if (!out.rewind(dataAt) || !src.rewind()) return failed(out.error(), describeErrno(out.error()));
        method = w.method = kStored;
        if (!copyStored()) return out.ok() ? readFailed(errno) : failed(out.error(), describeErrno(out.error()));
        compressed = size;
    }
    // The sizes are checked only after the data is out; returning here leaves the partly written
    // output uncommitted.
    if (size > kLimit32 || compressed > kLimit32) return failed(EFBIG, f.source.string() + ": File too large");
    w.crc = static_cast<std::uint32_t>(crc);
    w.size = static_cast<std::uint32_t>(size);
    w.compressed = static_cast<std::uint32_t>(compressed);
    // The header has the same length as the placeholder, so the patch overwrites only the
    // placeholder.
    if (!out.patch(w.offset, localHeader(f, method, w.crc, w.compressed, w.size)))
        return failed(out.error(), describeErrno(out.error()));
    return r;
}

}  // namespace

WriteResult writeArchive(const fs::path& target, const Reader* old, const std::vector<bool>& keep,
                         const std::vector<NewFile>& added, std::uint16_t method, int level) {
    WriteResult r;
    Output out(target);
    if (!out.ok()) return failed(out.error(), describeErrno(out.error()));
    std::string central;
    std::uint64_t count = 0;

    if (old) {
        const auto buf = newBuffer();
        const auto& entries = old->entries();
        for (std::size_t i = 0; i < entries.size(); ++i) {
            // An empty keep keeps every old entry; otherwise keep[i] decides for entry i.
            if (!keep.empty() && !keep[i]) continue;
            const Entry& e = entries[i];
            std::uint64_t begin = 0, end = 0;
            std::string why;
            // The local header, data and any descriptor are copied raw, so kept entries are
            // neither inflated nor decrypted.
            if (!old->localSpan(e, begin, end, why)) return failed(0, e.name + ": " + why);
            const std::uint64_t offset = out.offset();
            if (offset > kLimit32) return failed(EFBIG, "Archive too large");
            for (std::uint64_t at = begin; at < end;) {
                const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(end - at, kBuffer));
                if (!old->readAt(at, buf.get(), n)) return failed(EIO, "Read error");
                if (!out.write(buf.get(), n)) return failed(out.error(), describeErrno(out.error()));
                at += n;
            }
            std::string record = e.central;
            // Only the local offset changes in the copied central record. For a ZIP64 offset the
            // high half is zeroed, which the check against kLimit32 above makes exact.
            set32(record, e.offsetAt, static_cast<std::uint32_t>(offset));
            if (e.offset64) set32(record, e.offsetAt + 4, 0);
            central += record;
            ++count;
        }
    }
    // in and zbuf are shared by every added entry.
    const auto in = newBuffer(), zbuf = newBuffer();
    for (const NewFile& f : added) {
        Written w{};
        if (WriteResult a = addEntry(out, f, method, level, w, in.get(), zbuf.get()); !a.ok) return a;
        central += centralRecord(f, w);
        ++count;
    }
    const std::uint64_t cdOffset = out.offset();
    // 0xFFFF entries or 0xFFFFFFFF sizes would read back as ZIP64 sentinels, so more than 0xFFFE
    // entries is refused.
    if (count > 0xFFFE || cdOffset > kLimit32 || central.size() > kLimit32)
        return failed(EFBIG, "Archive too large");
    std::string end;
    put32(end, kEndSig);
    // Disk numbers are 0 and the same count is written for this disk and in total, so Reader::open
    // sees a single-disk archive.
    put16(end, 0);
    put16(end, 0);
    put16(end, static_cast<std::uint16_t>(count));
    put16(end, static_cast<std::uint16_t>(count));
    put32(end, static_cast<std::uint32_t>(central.size()));
    put32(end, static_cast<std::uint32_t>(cdOffset));
    // The old archive's comment is carried over; a fresh archive gets none.
    const std::string comment = old ? old->comment() : std::string();
    put16(end, static_cast<std::uint16_t>(comment.size()));
    // commit runs last, after the directory and end record; every earlier failure returns without
    // reaching it.
    if (!out.write(central) || !out.write(end + comment) || !out.commit())
        return failed(out.error(), describeErrno(out.error()));
    return r;
}

}  // namespace tess::dos::zip
