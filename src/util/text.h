#pragma once
// Text and DOS path helpers. Paths are plain DOS text; nothing here touches files.

#include <string>
#include <string_view>
#include <optional>
#include <vector>

namespace tess {

std::string toUpper(std::string_view s);
std::string toLower(std::string_view s);
bool iequals(std::string_view a, std::string_view b);
// Case-insensitive find; npos when absent.
std::size_t ifind(std::string_view hay, std::string_view needle, std::size_t from = 0);

// Well-formed UTF-8: no stray or missing continuation byte, no overlong form,
// surrogate or value above U+10FFFF. Plain ASCII is.
bool isUtf8(std::string_view s);

// Repeatedly removes leading and trailing blanks and tabs.
std::string trimAll(std::string_view s);
// Splits at a delimiter; an empty text gives no element, consecutive delimiters
// give empty elements.
std::vector<std::string> split(std::string_view s, std::string_view delim);
// Words separated by runs of blanks or tabs.
std::vector<std::string> tokenize(std::string_view s);

// Appends "\" unless the text already ends with one.
std::string addBackslash(std::string_view path);
// Removes one trailing "\" only when the text is longer than 3 characters ("C:\" stays).
std::string stripBackslash(std::string_view path);
// Up to and including the last "\"; the text after it.
std::string folderPart(std::string_view path);
std::string namePart(std::string_view path);
// The text after the last of the separators (all of it when it holds none): for
// paths that may also use "/", a drive colon or an archive's own separator.
std::string_view afterLast(std::string_view path, std::string_view separators);
// Name part cut before its last "."; extension without the point (empty when none).
std::string nameWithoutExtension(std::string_view path);
std::string pathWithoutExtension(std::string_view path);
std::string extension(std::string_view path);
bool hasWildcard(std::string_view s);

// Two-digit, zero-padded number ("05").
std::string twoDigits(int n);

// VB-style conversions of profile text. Val: leading numeric prefix, 0 when none.
double valOf(std::string_view s);
// A whole decimal number, optionally signed, blanks around it allowed; nullopt
// for anything else (CInt without its rounding and its hexadecimal forms).
std::optional<long> wholeNumber(std::string_view s);
// CBool: "True"/"False" (any case) or a number (non-zero is true); nullopt otherwise.
std::optional<bool> toBool(std::string_view s);

}  // namespace tess
