#include "platform/pulse/CaptureFailures.h"

#include "core/speech/SpeechTexts.h"

#include <pulse/def.h>

namespace ovrin::platform {

std::string_view captureFailureText(CaptureStep step, int serverError) {
    switch (serverError) {
    // The server let us in but not at the microphone, or never let us in: its settings decide.
    case PA_ERR_ACCESS:
    case PA_ERR_AUTHKEY: return SpeechTexts::allowMicrophoneAccess;
    default: break;
    }
    if (step == CaptureStep::connecting) {
        // Nothing listens where the server should be: there is no sound server, hence no
        // microphone. A server that was reached and then failed is a different story.
        if (serverError == PA_ERR_CONNECTIONREFUSED || serverError == PA_ERR_INVALIDSERVER)
            return SpeechTexts::noMicrophone;
        return SpeechTexts::soundServerStopped;
    }
    switch (serverError) {
    // The default source went away between being named and being opened.
    case PA_ERR_NOENTITY:
    case PA_ERR_KILLED: return SpeechTexts::noMicrophone;
    // The server cannot record the source the way it reports it.
    case PA_ERR_INVALID:
    case PA_ERR_NOTSUPPORTED: return SpeechTexts::unsupportedMicrophoneFormat;
    default: return SpeechTexts::soundServerStopped;
    }
}

}  // namespace ovrin::platform
