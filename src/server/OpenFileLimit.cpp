/*
 * Raises the soft open-file limit toward the smaller of the hard limit and wanted, never lowers
 * it, and re-reads it so a refused setrlimit still returns the true value; soft 1024 with hard
 * 4096 gives 4096.
 */
#include "server/OpenFileLimit.h"

#include <sys/resource.h>

#include <algorithm>

namespace ovrin::server {

std::size_t raiseOpenFileLimit(std::size_t wanted) {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) {
        return 1024;
    }
    const rlim_t target = std::min<rlim_t>(limit.rlim_max, wanted);
    if (limit.rlim_cur < target) {
        limit.rlim_cur = target;
        setrlimit(RLIMIT_NOFILE, &limit);
        getrlimit(RLIMIT_NOFILE, &limit);
    }
    return static_cast<std::size_t>(limit.rlim_cur);
}

}  // namespace ovrin::server
