/*
 * Keeps a learnt cepstral mean as one line of text. `load` reads only the first line and leaves
 * parsing and the length check to `CepstralMean::parse`. `save` writes a uniquely named temporary
 * file beside the target and renames it over the target, so the old line stays in place if writing
 * fails.
 */
#include "platform/sphinx/CepstralMeanFile.h"

#include "core/speech/CepstralMean.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>

namespace ovrin::platform {

namespace fs = std::filesystem;

CepstralMeanFile::CepstralMeanFile(fs::path path) : path_(std::move(path)) {}

fs::path CepstralMeanFile::defaultPath() {
    const char* state = std::getenv("XDG_STATE_HOME");
    // Empty or relative values are skipped; for example, XDG_STATE_HOME=/s gives
    // /s/ovrin/cepstral-mean.
    if (state && *state && fs::path(state).is_absolute()) return fs::path(state) / "ovrin" / "cepstral-mean";
    const char* home = std::getenv("HOME");
    if (home && *home && fs::path(home).is_absolute())
        return fs::path(home) / ".local" / "state" / "ovrin" / "cepstral-mean";
    return {};
}

std::optional<std::vector<float>> CepstralMeanFile::load(std::size_t length) const {
    std::ifstream in(path_);
    if (!in) return std::nullopt;
    std::string line;
    std::getline(in, line);
    return CepstralMean::parse(line, length);
}

bool CepstralMeanFile::save(std::span<const float> mean) const {
    if (path_.empty()) return false;
    std::error_code error;
    // The error is ignored here: a folder that could not be made shows up as a failed stream
    // below.
    fs::create_directories(path_.parent_path(), error);
    // Two sessions may end at once, each on its own thread: each writes a file of its own.
    static std::atomic<unsigned> written{0};
    // The process id and counter keep names apart across processes and concurrent saves, e.g.
    // "cepstral-mean.tmp-4321-2".
    const fs::path temporary = path_.string() + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(++written);
    {
        std::ofstream out(temporary, std::ios::trunc);
        out << CepstralMean::format(mean) << '\n';
        out.flush();
        // This also catches a file that failed to open.
        if (!out) {
            fs::remove(temporary, error);
            return false;
        }
    }
    // Replaces any existing file at the target in one step.
    fs::rename(temporary, path_, error);
    if (!error) return true;
    fs::remove(temporary, error);
    return false;
}

}  // namespace ovrin::platform
