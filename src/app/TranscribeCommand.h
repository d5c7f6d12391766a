#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace ovrin::app {

// `ovrin transcribe FILE [--no-cleanup] [--term TERM]... [--vocabulary LIST]`: the dictation
// pipeline on a file. The file's speech goes through the same recognizer, with the same
// vocabulary, and unless told otherwise the same cleanup as a dictation; the text is printed on
// standard output.
struct TranscribeOptions {
    std::filesystem::path file;
    bool cleanup = true;
    std::vector<std::string> terms;
    // A file of more terms, one a line.
    std::optional<std::filesystem::path> vocabularyFile;
};

inline constexpr std::string_view transcribeUsage =
    "Usage: ovrin transcribe FILE [--no-cleanup] [--term TERM]... [--vocabulary LIST]\n"
    "\n"
    "Transcribes the speech in an audio file (WAV, FLAC, Ogg, AIFF and other formats libsndfile\n"
    "reads) on this computer and prints the text.\n"
    "\n"
    "  --no-cleanup   print the recognised text as it is, without cleanup\n"
    "  --term TERM    a vocabulary term: the recognizer can hear it even when its dictionary\n"
    "                 lacks it, and cleanup keeps its spelling; may be repeated\n"
    "  --vocabulary LIST\n"
    "                 a text file of vocabulary terms, one a line\n";

// The options, or why the arguments are not usable.
struct ParsedTranscribe {
    std::optional<TranscribeOptions> options;
    std::string problem;
    bool help = false;
};
ParsedTranscribe parseTranscribeArguments(std::span<const std::string> arguments);

// Runs the command; returns the process's exit status.
int runTranscribe(TranscribeOptions options);

}  // namespace ovrin::app
