#pragma once

#include <filesystem>

namespace ovrin::platform {

// The folder of the files installed with the program (info.json, the sounds): share/ovrin beside
// the program's own bin folder when it was installed, else the build tree's copy in a development
// build. Empty when neither exists.
std::filesystem::path applicationDataDirectory();

// The same choice for a program at `executable`, with `buildTreeData` as the development copy.
std::filesystem::path applicationDataDirectory(const std::filesystem::path& executable,
                                               const std::filesystem::path& buildTreeData);

}  // namespace ovrin::platform
