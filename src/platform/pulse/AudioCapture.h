#pragma once

#include "core/async/Executor.h"
#include "core/speech/AudioCapturing.h"
#include "core/speech/PCMEncoder.h"

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <stdexcept>

namespace ovrin::platform {

// An error the sound server reported, in its own words.
class SoundServerError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The default microphone through the PulseAudio client API (PipeWire answers it too). Each
// capture opens its own connection on its own thread, records the default source at the rate
// it runs at, and converts every buffer to a chunk on that thread. When the default source
// changes, disappears, or the server moves or drops the recording, the capture ends with the
// configuration-change failure: the words so far came from one microphone, and silently
// carrying on with another would mix them.
class AudioCapture final : public AudioCapturing {
public:
    // Chunks that may wait for the consumer; one more means it has stalled.
    static constexpr std::size_t chunkCapacity = 128;
    // The buffer size asked of the server, in frames at the source's rate.
    static constexpr std::size_t requestedFrames = 4096;
    // How long the server may take to answer before the microphone counts as missing.
    static constexpr std::chrono::milliseconds serverTimeout{3000};

    // `mainExecutor` is where configuration changes are handled; it must outlive the capture.
    explicit AudioCapture(async::Executor& mainExecutor);
    ~AudioCapture() override;

    ChunkStream start() override;
    void stop() override;

    // Whether capture may start: the sound server answers and has a default source. There is no
    // permission prompt on this platform. Blocks for at most serverTimeout.
    static bool isAuthorized();

    bool isCapturing() const { return engine_ != nullptr; }
    // The format the running capture reads the source in.
    std::optional<CaptureFormat> inputFormat() const;

    // One running capture; defined and used inside the implementation only.
    struct Engine;

private:
    void configurationChanged(const std::shared_ptr<Engine>& engine);

    async::Executor& executor_;
    std::shared_ptr<Engine> engine_;
    // Lets handlers posted from the server's thread find out whether this object still exists.
    std::shared_ptr<AudioCapture*> self_;
};

}  // namespace ovrin::platform
