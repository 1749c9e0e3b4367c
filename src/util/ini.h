#pragma once
// Typed access to profile files, by default the settings file. Values are stored
// as text: strings as they are, numbers in decimal, Booleans as True/False, dates
// as "dd-MMM-yyyy hh:mm:ss". A read converts the text back to the default's type;
// a text that cannot be converted (or overflows the type) throws IniError, which
// the callers handle.

#include <cstdint>
#include <stdexcept>
#include <string>

#include "util/date_time.h"

namespace tess {

namespace platform { class ProfileFiles; }

struct IniError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class Ini {
public:
    static constexpr std::size_t kBuffer = 128;  // reads give at most 127 characters

    Ini(platform::ProfileFiles& profiles, std::string settingsFile);

    const std::string& settingsFile() const { return file_; }
    void setSettingsFile(std::string file) { file_ = std::move(file); }
    platform::ProfileFiles& profiles() { return p_; }

    // The raw text (default when missing), cut to the buffer.
    std::string readText(const std::string& section, const std::string& key,
                         const std::string& def, const std::string& file = {});

    std::string read(const std::string& section, const std::string& key, const std::string& def,
                     const std::string& file = {});
    std::string read(const std::string& section, const std::string& key, const char* def,
                     const std::string& file = {});
    bool read(const std::string& section, const std::string& key, bool def,
              const std::string& file = {});
    std::uint8_t read(const std::string& section, const std::string& key, std::uint8_t def,
                      const std::string& file = {});
    std::int16_t read(const std::string& section, const std::string& key, std::int16_t def,
                      const std::string& file = {});
    std::int32_t read(const std::string& section, const std::string& key, std::int32_t def,
                      const std::string& file = {});
    float read(const std::string& section, const std::string& key, float def,
               const std::string& file = {});
    double read(const std::string& section, const std::string& key, double def,
                const std::string& file = {});
    DateTime read(const std::string& section, const std::string& key, DateTime def,
                  const std::string& file = {});

    void write(const std::string& section, const std::string& key, const std::string& value,
               const std::string& file = {});
    void write(const std::string& section, const std::string& key, const char* value,
               const std::string& file = {});
    void write(const std::string& section, const std::string& key, bool value,
               const std::string& file = {});
    void write(const std::string& section, const std::string& key, std::int64_t value,
               const std::string& file = {});
    void write(const std::string& section, const std::string& key, int value,
               const std::string& file = {}) { write(section, key, std::int64_t{value}, file); }
    void write(const std::string& section, const std::string& key, double value,
               const std::string& file = {});
    void write(const std::string& section, const std::string& key, DateTime value,
               const std::string& file = {});

private:
    const std::string& target(const std::string& file) const { return file.empty() ? file_ : file; }
    platform::ProfileFiles& p_;
    std::string file_;
};

// Text forms used by the writes (and by the defaults of the reads).
std::string iniText(bool v);
std::string iniText(double v);  // standard conversion: "5.01", "3", "0.5"

}  // namespace tess
