#pragma once

#include "core/common/PlatformTexts.h"

#include <string_view>

// The fixed sentences that capture and transcription report to the user. The ones that name a
// platform service differ on this system and live in PlatformTexts.h; they are repeated here
// under their role so that speech code reads from one place.
namespace ovrin::SpeechTexts {

// Capture.
inline constexpr std::string_view noMicrophone = "No microphone is available.";
inline constexpr std::string_view unsupportedMicrophoneFormat = "This microphone format is not supported.";
inline constexpr std::string_view cannotPrepareMicrophoneAudio = "Could not prepare microphone audio.";
inline constexpr std::string_view microphoneAudioNotProcessed =
    "The microphone audio could not be processed. Please try again.";
inline constexpr std::string_view captureFellBehind =
    "Audio processing could not keep up with the microphone. Please try again.";
inline constexpr std::string_view microphoneChanged =
    "The microphone changed or disconnected. Any recovered words are ready to retry.";
inline constexpr std::string_view soundServerStopped = PlatformTexts::soundServerStopped;
inline constexpr std::string_view allowMicrophoneAccess = PlatformTexts::allowMicrophoneAccess;

// Transcription.
inline constexpr std::string_view recognitionUnavailable = PlatformTexts::speechRecognitionUnavailable;
inline constexpr std::string_view cannotPrepareRecognizerFormat = PlatformTexts::speechAudioFormatUnavailable;
inline constexpr std::string_view downloadingModel = "Downloading speech model…";
inline constexpr std::string_view notPrepared = "Prepare the speech model before recording.";
inline constexpr std::string_view cannotConvertMicrophoneAudio = "Could not convert microphone audio.";
inline constexpr std::string_view conversionFailed = "Audio conversion failed.";
inline constexpr std::string_view recognitionFellBehind =
    "Speech recognition could not keep up. Try a shorter recording.";
inline constexpr std::string_view recognitionStopped = "Speech recognition stopped unexpectedly.";

// Footnotes of a dictation whose final text was to come from a local transcription server.
inline constexpr std::string_view transcriptionServerTooSlow =
    "The local transcription server didn’t answer in time. Used the built-in recognizer.";
inline constexpr std::string_view transcriptionServerFailed =
    "The local transcription server couldn’t transcribe this recording. Used the built-in recognizer.";
inline constexpr std::string_view transcriptionServerHeardNothing =
    "The local transcription server heard no speech. Used the built-in recognizer.";

}  // namespace ovrin::SpeechTexts
