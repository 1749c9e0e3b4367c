#pragma once
// Pins the local time zone for the life of the process. With TZ unset, glibc looks at
// /etc/localtime again on every mktime, and libzip converts the time of every entry of
// an archive it opens that way: a restore of thousands of files paid a stat per entry
// per handle. With TZ naming the same file the zone is read once; like any TZ set by
// the user, a change of zone while the process runs is then not seen. A TZ already set
// is left as it is. Call first thing in main, before any thread starts.

namespace tess::platform {

void pinLocalTimeZone();

}  // namespace tess::platform
