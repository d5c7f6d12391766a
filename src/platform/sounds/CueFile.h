#pragma once

#include <filesystem>

namespace ovrin::platform {

enum class CueFile {
    // A WAV of 8- or 16-bit samples with at least one frame: what the sound server's cache takes.
    playable,
    missing,
    // There, but not a WAV the cue player can play: damaged, empty or of another sample format.
    unreadable,
};

// What is at `path`, read from its header alone.
CueFile examineCueFile(const std::filesystem::path& path);

}  // namespace ovrin::platform
