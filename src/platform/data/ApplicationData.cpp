#include "platform/data/ApplicationData.h"

#include <system_error>

namespace ovrin::platform {

std::filesystem::path applicationDataDirectory(const std::filesystem::path& executable,
                                               const std::filesystem::path& buildTreeData) {
    std::error_code error;
    // An installed program is found first, so that a copy installed from a build tree that still
    // exists reads its own files rather than the build's.
    if (!executable.empty()) {
        const auto installed = executable.parent_path().parent_path() / "share" / "ovrin";
        if (std::filesystem::is_directory(installed, error)) return installed;
    }
    if (!buildTreeData.empty() && std::filesystem::is_directory(buildTreeData, error)) return buildTreeData;
    return {};
}

std::filesystem::path applicationDataDirectory() {
    std::error_code error;
    const auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    return applicationDataDirectory(error ? std::filesystem::path() : executable, OVRIN_BUILD_DATA_DIR);
}

}  // namespace ovrin::platform
