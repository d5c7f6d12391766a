#include "core/speech/SpeechTexts.h"
#include "platform/pulse/CaptureFailures.h"

#include <pulse/def.h>

#include <gtest/gtest.h>

#include <string>

using namespace ovrin;
using namespace ovrin::platform;

namespace {

struct Row {
    std::string name;
    CaptureStep step;
    int serverError;
    std::string_view text;
    friend void PrintTo(const Row& row, std::ostream* out) { *out << row.name; }
};

class CaptureFailureText : public ::testing::TestWithParam<Row> {};

TEST_P(CaptureFailureText, NamesWhatTheUserCanDoAboutIt) {
    const auto& row = GetParam();
    EXPECT_EQ(captureFailureText(row.step, row.serverError), row.text);
}

using enum CaptureStep;

INSTANTIATE_TEST_SUITE_P(
    Steps, CaptureFailureText,
    ::testing::Values(
        // Nobody listens where the server should be: there is no microphone to speak of.
        Row{"NoServer", connecting, PA_ERR_CONNECTIONREFUSED, SpeechTexts::noMicrophone},
        Row{"NoServerAtThatAddress", connecting, PA_ERR_INVALIDSERVER, SpeechTexts::noMicrophone},
        // A server that was reached and then failed or went quiet.
        Row{"ServerHungUp", connecting, PA_ERR_CONNECTIONTERMINATED, SpeechTexts::soundServerStopped},
        Row{"ServerTooSlow", connecting, PA_ERR_TIMEOUT, SpeechTexts::soundServerStopped},
        Row{"ServerSpeaksAnotherProtocol", connecting, PA_ERR_VERSION, SpeechTexts::soundServerStopped},
        Row{"StreamLostWithTheServer", openingStream, PA_ERR_CONNECTIONTERMINATED, SpeechTexts::soundServerStopped},
        Row{"StreamRefusedForNoReason", openingStream, PA_ERR_INTERNAL, SpeechTexts::soundServerStopped},
        // The server's own settings keep us out.
        Row{"ServerDeniesUs", connecting, PA_ERR_ACCESS, SpeechTexts::allowMicrophoneAccess},
        Row{"NoCookie", connecting, PA_ERR_AUTHKEY, SpeechTexts::allowMicrophoneAccess},
        Row{"ServerDeniesTheStream", openingStream, PA_ERR_ACCESS, SpeechTexts::allowMicrophoneAccess},
        // The source went between being named and being opened.
        Row{"SourceGone", openingStream, PA_ERR_NOENTITY, SpeechTexts::noMicrophone},
        Row{"SourceKilled", openingStream, PA_ERR_KILLED, SpeechTexts::noMicrophone},
        // The server cannot record the source as it describes it.
        Row{"FormatRefused", openingStream, PA_ERR_NOTSUPPORTED, SpeechTexts::unsupportedMicrophoneFormat},
        Row{"FormatInvalid", openingStream, PA_ERR_INVALID, SpeechTexts::unsupportedMicrophoneFormat}),
    [](const auto& info) { return info.param.name; });

}  // namespace
