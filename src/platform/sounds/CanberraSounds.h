#pragma once

#include "core/log/DiagnosticLog.h"
#include "core/ui/DictationSounds.h"

#include <filesystem>
#include <memory>

namespace ovrin::platform {

// The dictation cues played through the sound server with libcanberra: "dictation-start.wav" and
// "dictation-stop.wav" from one folder, uploaded once into the server's sample cache so that a
// cue sounds the moment it is asked for, at half amplitude.
//
// Talking to the sound server can wait on it, so everything but checking the files happens on a
// thread of the object's own: playStart and playStop only hand the cue over and return. A cue
// still waiting when the next one is asked for is dropped, since only the newest one means
// anything. Without a sound server nothing plays and nothing fails; a server that comes back is
// used again from the next cue on.
class CanberraSounds final : public DictationSounds {
public:
    static constexpr std::string_view logCategory = "sounds";

    // Checks both files at once: a missing one logs "Missing dictation sound: <name>", one that is
    // not a playable WAV logs "Could not load dictation sound: <name>", and that cue stays silent
    // for the object's whole life.
    CanberraSounds(const std::filesystem::path& folder, Logger log);
    ~CanberraSounds() override;

    // Cut whichever cue is still sounding, then play this one from its beginning.
    void playStart() override;
    void playStop() override;

    class Player;

private:
    std::unique_ptr<Player> player_;
};

// The program's cues: the sounds folder of the installed files, logging to `log`.
std::shared_ptr<DictationSounds> liveDictationSounds(std::shared_ptr<DiagnosticLog> log);

}  // namespace ovrin::platform
