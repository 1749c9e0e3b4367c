#pragma once
// LZH archives as LHA 2.x writes and reads them: entries with header levels 0, 1 and 2 are
// read; new entries are written with level-1 headers (-lh5-, or -lh0- when compression does not
// pay). Archive files are never modified in place: an update is written to a temporary file in
// the same folder and renamed over the archive.
//
// Nothing here throws: failures return false and leave a readable text in error().

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "dos/lzh_codec.h"
#include "platform/atomic_file.h"

namespace tess::lzh {

struct Entry {
    std::string name;    // as stored, with the path separators normalised to '\'
    std::string method;  // "-lh5-", "-lh0-", "-lhd-" (a folder), ...
    std::uint64_t packedSize = 0;
    std::uint64_t originalSize = 0;
    std::uint16_t dosTime = 0;
    std::uint16_t dosDate = 0;
    std::uint8_t attributes = 0;
    std::uint16_t crc = 0;  // CRC-16 of the original data
    int headerLevel = 0;
    char osId = 0;          // 'M' for MS-DOS, 'U' for Unix, 0 when the header has none
    std::uint64_t headerOffset = 0;  // where the entry's header starts
    std::uint64_t dataOffset = 0;    // where its packed data starts

    bool isDirectory() const { return method == "-lhd-"; }
};

// False for names that would leave the extraction folder: empty, absolute, with a drive letter
// (or any ':'), with a ".." component, or with control characters.
bool isSafeName(const std::string& name);

// Case-insensitive (ASCII) name comparison, as DOS compares file names.
bool sameName(const std::string& a, const std::string& b);

class ArchiveReader {
public:
    // Reads every header; false (with error()) for a missing, unreadable or damaged archive.
    bool open(const std::filesystem::path& archive);
    const std::vector<Entry>& entries() const { return entries_; }
    const Entry* find(const std::string& name) const;

    // Decodes one entry and checks its CRC. Folders produce no data.
    bool extract(const Entry& entry, std::ostream& out);
    // Writes the entry's data to `target` through a temporary file beside it, so a failure
    // leaves any earlier file of that name untouched; sets the file's modification time from
    // the entry's DOS date and time. A folder entry creates the folder `target`.
    bool extractToFile(const Entry& entry, const std::filesystem::path& target);
    // The same for a file entry, but the file is handed back written and not yet committed
    // (for a batch); nullptr with error() on failure.
    std::unique_ptr<platform::AtomicFile> extractToPendingFile(const Entry& entry,
                                                               const std::filesystem::path& target);
    // Decodes and checks the entry without keeping the data.
    bool test(const Entry& entry);

    const std::string& error() const { return error_; }
    const std::filesystem::path& path() const { return path_; }

private:
    bool decodeTo(const Entry& entry, ByteSink& sink);

    std::filesystem::path path_;
    std::uint64_t fileSize_ = 0;
    std::vector<Entry> entries_;
    std::string error_;
};

// Collects additions and writes them in one pass on commit(); names must pass isSafeName().
// Entries already in the archive
// are copied as they are (not recompressed); an added name that matches an existing entry
// (ignoring case) replaces it in place; other additions are appended in the order given.
class ArchiveWriter {
public:
    explicit ArchiveWriter(std::filesystem::path archive);

    // Compression for the added files; -lh0- stores. -lh6-/-lh7- exist for interchange tests.
    void setMethod(Method method) { method_ = method; }
    void addFile(const std::string& nameInArchive, const std::filesystem::path& hostSource,
                 std::uint8_t attributes, std::uint16_t dosDate, std::uint16_t dosTime);

    bool commit();
    const std::string& error() const { return error_; }

private:
    struct Addition {
        std::string name;
        std::filesystem::path source;
        std::uint8_t attributes;
        std::uint16_t dosDate, dosTime;
    };
    std::filesystem::path archive_;
    Method method_ = Method::Lh5;
    std::vector<Addition> additions_;
    std::string error_;
};

// One-call form of ArchiveWriter for a single file; `error` receives the text on failure.
bool addFile(const std::filesystem::path& archive, const std::string& nameInArchive,
             const std::filesystem::path& hostSource, std::uint8_t attributes, std::uint16_t dosDate,
             std::uint16_t dosTime, std::string& error);

}  // namespace tess::lzh
