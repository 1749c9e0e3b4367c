/*
 * Reads and writes typed values as text in a settings file through the profile functions. Each
 * read passes its default in text form, so a missing key gives the default after the same
 * conversion a stored value gets. Booleans are stored as True or False, doubles with 15
 * significant digits, and dates in the dd-MMM-yyyy hh:mm:ss form. A text that does not convert
 * throws IniError, naming the key, as a type mismatch or an overflow.
 */
#include "util/ini.h"

#include <cmath>
#include <cstdio>
#include <limits>

#include "platform/profile.h"
#include "util/text.h"

namespace tess {

namespace {

template <typename T>
T toInteger(const std::string& text, const std::string& key) {
    // Val, then the rounding and overflow check of an assignment to the field.
    double v = std::nearbyint(valOf(text));
    // The range check follows the rounding, so "255.4" still fits a uint8 while "300" or "-1"
    // throws an overflow.
    if (v < static_cast<double>(std::numeric_limits<T>::min()) ||
        v > static_cast<double>(std::numeric_limits<T>::max()))
        throw IniError("Overflow reading \"" + key + "\"");
    return static_cast<T>(v);
}

}  // namespace

std::string iniText(bool v) { return v ? "True" : "False"; }

std::string iniText(double v) {
    char buf[64];
    // Fifteen significant digits print 0.1 as "0.1" rather than a longer form carrying binary
    // rounding noise.
    std::snprintf(buf, sizeof buf, "%.15g", v);
    return buf;
}

Ini::Ini(platform::ProfileFiles& profiles, std::string settingsFile)
    : p_(profiles), file_(std::move(settingsFile)) {}

std::string Ini::readText(const std::string& section, const std::string& key, const std::string& def,
                          const std::string& file) {
    // All typed reads come down to this one text read.
    return p_.getString(target(file), section, key, def, kBuffer);
}

std::string Ini::read(const std::string& section, const std::string& key, const std::string& def,
                      const std::string& file) {
    return readText(section, key, def, file);
}

std::string Ini::read(const std::string& section, const std::string& key, const char* def,
                      const std::string& file) {
    // A null default reads as an empty default.
    return readText(section, key, def ? def : "", file);
}

bool Ini::read(const std::string& section, const std::string& key, bool def, const std::string& file) {
    // The default goes in as "True" or "False", the same text write stores for a bool.
    std::string t = readText(section, key, iniText(def), file);
    auto b = toBool(t);
    if (!b) throw IniError("Type mismatch reading \"" + key + "\"");
    return *b;
}

std::uint8_t Ini::read(const std::string& section, const std::string& key, std::uint8_t def,
                       const std::string& file) {
    // Integer defaults go in as decimal text and come back through the same rounding and range
    // check as a stored value.
    return toInteger<std::uint8_t>(readText(section, key, std::to_string(def), file), key);
}

std::int16_t Ini::read(const std::string& section, const std::string& key, std::int16_t def,
                       const std::string& file) {
    return toInteger<std::int16_t>(readText(section, key, std::to_string(def), file), key);
}

std::int32_t Ini::read(const std::string& section, const std::string& key, std::int32_t def,
                       const std::string& file) {
    return toInteger<std::int32_t>(readText(section, key, std::to_string(def), file), key);
}

float Ini::read(const std::string& section, const std::string& key, float def, const std::string& file) {
    double v = valOf(readText(section, key, iniText(static_cast<double>(def)), file));
    // Only magnitudes above the float maximum throw; smaller values are narrowed as they are.
    if (std::fabs(v) > std::numeric_limits<float>::max()) throw IniError("Overflow reading \"" + key + "\"");
    return static_cast<float>(v);
}

double Ini::read(const std::string& section, const std::string& key, double def, const std::string& file) {
    return valOf(readText(section, key, iniText(def), file));
}

DateTime Ini::read(const std::string& section, const std::string& key, DateTime def,
                   const std::string& file) {
    std::string t = readText(section, key, def.format(), file);
    // Numeric dates typed by hand are read in the host's day order. Dates this class writes name
    // the month, so the order does not change them.
    auto d = DateTime::parse(t, shortDateDayFirst());
    if (!d) throw IniError("Type mismatch reading \"" + key + "\"");
    return *d;
}

void Ini::write(const std::string& section, const std::string& key, const std::string& value,
                const std::string& file) {
    p_.writeString(target(file), section, key, value);
}

void Ini::write(const std::string& section, const std::string& key, const char* value,
                const std::string& file) {
    p_.writeString(target(file), section, key, value ? value : "");
}

void Ini::write(const std::string& section, const std::string& key, bool value, const std::string& file) {
    p_.writeString(target(file), section, key, iniText(value));
}

// Every integer width is written through this 64-bit overload. A bool picks its own overload and
// is written as True or False.
void Ini::write(const std::string& section, const std::string& key, std::int64_t value,
                const std::string& file) {
    p_.writeString(target(file), section, key, std::to_string(value));
}

void Ini::write(const std::string& section, const std::string& key, double value,
                const std::string& file) {
    p_.writeString(target(file), section, key, iniText(value));
}

void Ini::write(const std::string& section, const std::string& key, DateTime value,
                const std::string& file) {
    // Written in the named-month form, so a later read gives the same date under any locale's day
    // order.
    p_.writeString(target(file), section, key, value.format());
}

}  // namespace tess
