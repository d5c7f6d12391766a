#include "app/TranscribeCommand.h"

#include <iostream>
#include <string>
#include <vector>

namespace {

constexpr std::string_view usage =
    "Usage: ovrin COMMAND ...\n"
    "\n"
    "Commands:\n"
    "  transcribe FILE [--no-cleanup] [--term TERM]...   print the speech in an audio file as text\n"
    "\n"
    "Run 'ovrin COMMAND --help' for a command's options.\n";

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    if (arguments.empty()) {
        std::cerr << usage;
        return 2;
    }
    const std::string& command = arguments.front();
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
        if (!parsed.options) {
            std::cerr << "ovrin transcribe: " << parsed.problem << "\n\n" << ovrin::app::transcribeUsage;
            return 2;
        }
        return ovrin::app::runTranscribe(*parsed.options);
    }
    std::cerr << "ovrin: unknown command '" << command << "'\n\n" << usage;
    return 2;
}
