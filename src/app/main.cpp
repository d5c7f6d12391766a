/*
 * Picks between the dictation application and a one-shot command from the first argument. No
 * arguments, or a leading option, start the application. A help word prints the usage, transcribe
 * parses its own options and runs, and anything else is rejected with exit code 2.
 */
#include "app/OvrinApp.h"
#include "app/TranscribeCommand.h"

#include <iostream>
#include <string>
#include <vector>

namespace {

constexpr std::string_view usage =
    "Usage: ovrin [--fixture-token-file FILE]\n"
    "       ovrin COMMAND ...\n"
    "\n"
    "Without a command, starts the dictation application (or brings its window forward).\n"
    "\n"
    "Commands:\n"
    "  transcribe FILE [--no-cleanup] [--term TERM]...   print the speech in an audio file as text\n"
    "\n"
    "Run 'ovrin COMMAND --help' for a command's options.\n";

}  // namespace

int main(int argc, char** argv) {
    // Skips the program name; argc and argv still reach runApplication unchanged.
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    // Options, or nothing at all, start the application; its launch options are its own.
    if (arguments.empty() || (arguments.front().starts_with("--") && arguments.front() != "--help"))
        return ovrin::app::runApplication(argc, argv, arguments);
    const std::string& command = arguments.front();
    // '--help' arrives here because the option test above excludes it; '-h' arrives because it
    // lacks the double dash.
    if (command == "--help" || command == "-h" || command == "help") {
        std::cout << usage;
        return 0;
    }
    if (command == "transcribe") {
        const auto parsed = ovrin::app::parseTranscribeArguments(std::span(arguments).subspan(1));
        if (parsed.help) {
            std::cout << ovrin::app::transcribeUsage;
            return 0;
        }
        // A parse failure prints the problem and the command's usage and exits with 2, the same
        // code as an unknown command.
        if (!parsed.options) {
            std::cerr << "ovrin transcribe: " << parsed.problem << "\n\n" << ovrin::app::transcribeUsage;
            return 2;
        }
        return ovrin::app::runTranscribe(*parsed.options);
    }
    std::cerr << "ovrin: unknown command '" << command << "'\n\n" << usage;
    return 2;
}
