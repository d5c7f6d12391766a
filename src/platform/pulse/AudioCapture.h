#pragma once

#include "core/async/Executor.h"
#include "core/log/DiagnosticLog.h"
#include "core/speech/AudioCapturing.h"
#include "core/speech/PCMEncoder.h"
#include "core/speech/Resampler.h"

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>

namespace ovrin::platform {

// The default microphone through the PulseAudio client API (PipeWire answers it too). Each
// capture opens its own connection on its own thread, records the default source at the rate
// it runs at, and converts every buffer to a chunk on that thread. When the default source
// changes, disappears, or the server moves or drops the recording, the capture ends with the
// configuration-change failure: the words so far came from one microphone, and silently
// carrying on with another would mix them.
//
// start() only hands the work to the capture's thread, so no caller ever waits on the server;
// what the server does wrong, early or late, ends the stream with a sentence for the user, and
// the server's own account of it goes to the diagnostic log.
//
// The stream holds chunkStreamSeconds of audio for its consumer; when that fills up the
// consumer has stalled, and the stream fails with the falling-behind sentence.
class AudioCapture final : public AudioCapturing {
public:
    // The buffer size asked of the server, in frames at the source's rate. Servers may deliver
    // smaller ones (PipeWire delivers its period); chunks are gathered to a tenth of a second
    // either way.
    static constexpr std::size_t requestedFrames = 4096;
    // How long the server may take from start() to an open recording before it counts as not
    // answering.
    static constexpr std::chrono::milliseconds serverTimeout{3000};
    // Where the diagnostic lines of capture are filed.
    static constexpr std::string_view logCategory = "microphone";

    // `mainExecutor` is where a capture that ends is stopped; it must outlive the capture.
    // `log` may be null. The resampler factory is there for tests; captures use libsoxr.
    AudioCapture(async::Executor& mainExecutor, std::shared_ptr<DiagnosticLog> log = nullptr,
                 ResamplerFactory makeResampler = nullptr);
    ~AudioCapture() override;

    ChunkStream start() override;
    void stop() override;

    // From start() to stop(), including while the recording is still being opened.
    bool isCapturing() const { return engine_ != nullptr; }
    // The format the running capture reads the source in, once its recording is open.
    std::optional<CaptureFormat> inputFormat() const;

    // One capture; defined and used inside the implementation only.
    class Engine;

private:
    void ended(const std::shared_ptr<Engine>& engine, const std::string& text);

    async::Executor& executor_;
    std::shared_ptr<DiagnosticLog> log_;
    ResamplerFactory makeResampler_;
    std::shared_ptr<Engine> engine_;
    // Lets handlers posted from the server's thread find out whether this object still exists.
    std::shared_ptr<AudioCapture*> self_;
};

}  // namespace ovrin::platform
