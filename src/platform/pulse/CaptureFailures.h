#pragma once

#include <string_view>

namespace ovrin::platform {

// How far a capture had come when the sound server refused it.
enum class CaptureStep {
    // Reaching the server and logging in.
    connecting,
    // Asking for the default source and opening a recording stream on it.
    openingStream,
};

// The sentence the user is told when the sound server fails a capture with the PulseAudio error
// `serverError` (a PA_ERR_ code) at `step`. The server's own words are for the diagnostic log:
// they name sockets and protocol states, which tell the user nothing they can act on.
std::string_view captureFailureText(CaptureStep step, int serverError);

}  // namespace ovrin::platform
