#include "platform/sounds/CueFile.h"

#include <sndfile.h>

#include <system_error>

namespace ovrin::platform {

CueFile examineCueFile(const std::filesystem::path& path) {
    std::error_code error;
    if (!std::filesystem::exists(path, error)) return CueFile::missing;
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file) return CueFile::unreadable;
    sf_close(file);
    // libcanberra reads WAVs of plain 8- and 16-bit samples and nothing else, and only from the
    // file itself when it uploads it: anything else must be refused here, where it is still
    // known which cue it was.
    const int container = info.format & SF_FORMAT_TYPEMASK;
    const int samples = info.format & SF_FORMAT_SUBMASK;
    const bool plainPcm = samples == SF_FORMAT_PCM_16 || samples == SF_FORMAT_PCM_U8;
    return container == SF_FORMAT_WAV && plainPcm && info.frames > 0 && info.channels > 0 ? CueFile::playable
                                                                                          : CueFile::unreadable;
}

}  // namespace ovrin::platform
