#pragma once
// Windows profile (INI) files: case-insensitive sections and keys, defaults,
// reads cut to the caller's buffer, CR LF, surrounding blanks ignored. Every write
// replaces the file atomically; writes made while a Batch is open are held and
// written once, when the outermost Batch closes.

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tess::platform {

class Machine;

// What a profile file holds, before it is read as one.
enum class ProfileText {
    Missing,             // no such file: an empty profile
    Readable,            // ANSI text with CR LF (or LF) line ends
    NotAFile,            // a folder or another non-file in its place
    CannotRead,          // the file exists but cannot be opened or read
    WrongEncoding,       // UTF-16/UTF-32 or a byte-order mark
    Binary,              // NUL or control bytes that no text line holds
    BareCarriageReturns, // lines ended by CR alone, which the reader would join
};

// Classifies the file without reading it as a profile. Only Missing and Readable
// give the values that were written; anything else would read as empty.
ProfileText checkProfileText(const Machine& machine, const std::string& dosFile);

// The lines of a profile file that checkProfileText does not call Readable, as far
// as they can still be made out: wide text narrowed to its 8-bit characters, a
// byte-order mark dropped, a CR alone taken as a line end. Empty for binary data or
// a file that cannot be read.
std::vector<std::string> salvageProfileLines(const Machine& machine, const std::string& dosFile);

class ProfileFiles {
public:
    explicit ProfileFiles(const Machine& machine);
    ~ProfileFiles();
    ProfileFiles(const ProfileFiles&) = delete;
    ProfileFiles& operator=(const ProfileFiles&) = delete;

    // GetPrivateProfileString: the value (blanks around it removed, one pair of
    // surrounding quotes removed) or def when the file, section or key is missing;
    // at most bufferSize - 1 characters.
    std::string getString(const std::string& dosFile, const std::string& section,
                          const std::string& key, const std::string& def,
                          std::size_t bufferSize);

    // Key names of a section in file order, each name once (empty when absent).
    std::vector<std::string> keys(const std::string& dosFile, const std::string& section);
    bool hasKey(const std::string& dosFile, const std::string& section, const std::string& key);

    // WritePrivateProfileString. False when the path cannot be resolved or written.
    bool writeString(const std::string& dosFile, const std::string& section,
                     const std::string& key, const std::string& value);
    // Removes the key's line; true when the key is absent afterwards.
    bool deleteKey(const std::string& dosFile, const std::string& section, const std::string& key);

    // true: an existing file becomes 0600 at once and every replacement is 0600.
    // false: the next replacement gets the umask default of a new file; later ones
    // keep the bits the file has. Without either, replacements keep the file's bits.
    void setOwnerOnly(const std::string& dosFile, bool ownerOnly);

    // Drops what is known of a file (after it was removed or replaced by a copy).
    void forget(const std::string& dosFile);

    // Groups writes into one replacement of each changed file. Reads inside a batch
    // see the pending values; each file is checked on disk once per batch, so a
    // batch is also the fast way to read many keys.
    class Batch {
    public:
        explicit Batch(ProfileFiles& p);
        ~Batch();  // writes when it is the outermost (unless commit() did)
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;
        // Ends the batch now: the outermost one writes every changed file. Returns ok().
        bool commit();
        // False when a write in this batch was refused or a held write failed.
        bool ok() const;
    private:
        ProfileFiles& p_;
        bool done_ = false;
    };

    // Number of file replacements made so far (for measurements).
    long writesPerformed() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

}  // namespace tess::platform
