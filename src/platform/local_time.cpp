#include "platform/local_time.h"

#include <cstdlib>
#include <ctime>

namespace tess::platform {

void pinLocalTimeZone() {
    // ":" and a path: the zone file itself, as glibc reads it when TZ is unset.
    ::setenv("TZ", ":/etc/localtime", 0);
    ::tzset();
}

}  // namespace tess::platform
