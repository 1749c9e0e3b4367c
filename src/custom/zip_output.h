#pragma once
// A ZIP archive opened for writing whose new contents libzip writes through the
// platform's atomic file instead of a temporary of its own: the archive is replaced
// only by zip_close, a failed or cancelled close leaves the old one as it was, and a
// killed process leaves only a temporary the next start recognises and removes.

#include <zip.h>

#include <filesystem>
#include <functional>

namespace tess {

// Runs a job (here: the commit, a sync of the whole archive) and returns when it is done.
using RunAside = std::function<void(const std::function<void()>&)>;

// zip_open for an archive that will be written (ZIP_CREATE, ZIP_TRUNCATE, ...).
// nullptr on failure with the libzip error code in errorCode. The commit goes
// through runAside when one is given.
zip_t* openZipForWriting(const std::filesystem::path& host, int flags, int& errorCode, RunAside runAside = {});

}  // namespace tess
