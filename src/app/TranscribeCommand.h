#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace ovrin::app {

// `ovrin transcribe FILE [--no-cleanup] [--term TERM]...`: the dictation pipeline on a file.
// The file's speech goes through the same recognizer and, unless told otherwise, the same
// cleanup as a dictation; the text is printed on standard output.
struct TranscribeOptions {
    std::filesystem::path file;
    bool cleanup = true;
    std::vector<std::string> terms;
};

inline constexpr std::string_view transcribeUsage =
    "Usage: ovrin transcribe FILE [--no-cleanup] [--term TERM]...\n"
    "\n"
    "Transcribes the speech in an audio file (WAV, FLAC, Ogg, AIFF and other formats libsndfile\n"
    "reads) on this computer and prints the text.\n"
    "\n"
    "  --no-cleanup   print the recognised text as it is, without cleanup\n"
    "  --term TERM    a vocabulary term whose spelling cleanup keeps; may be repeated\n";

// The options, or why the arguments are not usable.
struct ParsedTranscribe {
    std::optional<TranscribeOptions> options;
    std::string problem;
    bool help = false;
};
ParsedTranscribe parseTranscribeArguments(std::span<const std::string> arguments);

// Runs the command; returns the process's exit status.
int runTranscribe(const TranscribeOptions& options);

}  // namespace ovrin::app
