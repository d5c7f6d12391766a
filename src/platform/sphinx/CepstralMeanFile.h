#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <vector>

namespace ovrin::platform {

// Where the live recognizer keeps the channel normalisation it has learnt, so that the first
// dictation after a start is decoded as well as the tenth: one line of text in the
// application's state folder, replaced whole (temporary file and rename) after a dictation.
class CepstralMeanFile {
public:
    explicit CepstralMeanFile(std::filesystem::path path);

    // $XDG_STATE_HOME/ovrin/cepstral-mean, else ~/.local/state/ovrin/cepstral-mean; empty when
    // neither folder can be named.
    static std::filesystem::path defaultPath();

    // The saved mean when there is one of `length` values and it is plausible; otherwise
    // nothing, and the model's own default applies.
    std::optional<std::vector<float>> load(std::size_t length) const;

    // Returns false when the file could not be written; the previous one is then left as it was.
    bool save(std::span<const float> mean) const;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

}  // namespace ovrin::platform
