/*
 * Runs the file transcription command. parseTranscribeArguments turns the arguments into options.
 * runTranscribe reads any vocabulary file, opens the audio, starts a Qt event loop and spawns run
 * on it. run awaits transcribe, which awaits recognise and then, unless disabled or empty, a local
 * cleanup. run stores the text or a failure message in an Ending and posts the loop's exit.
 * recognise measures normalisation in a separate pass first; the feeder and progress display start
 * only when the speech pipeline reports ready.
 */
#include "app/TranscribeCommand.h"

#include "app/AudioFile.h"
#include "core/async/Sleep.h"
#include "core/async/Spawn.h"
#include "core/common/DictationFailure.h"
#include "core/speech/LocalSpeech.h"
#include "core/text/LocalCleanup.h"
#include "platform/async/QtExecutor.h"
#include "platform/llm/LanguageModelFactory.h"
#include "platform/pulse/SoxrResampler.h"
#include "platform/settings/JsonFileSettingsStore.h"
#include "platform/sphinx/PocketSphinxRecognizer.h"

#include <QCoreApplication>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iostream>

namespace ovrin::app {

using async::Task;

namespace {

// The feeder stays at most this far ahead of the decoder: enough to keep it busy, far less
// than the recognizer's input may hold before it reports falling behind.
constexpr std::uint64_t feedAhead = 5 * 16000;

// Long files show how far decoding has got, when a person is watching.
constexpr double progressAfterSeconds = 5;

// Back-pressure: before sending a chunk that would put more than feedAhead samples between what
// was fed and what was decoded, the feeder waits for decoding to catch up. For example, with 90000
// samples fed and a 16000-sample chunk, it waits until 26000 are decoded. Any failure ends the
// stream with that error, so the transcription ends with it instead of waiting forever.
Task<void> feed(AudioFile& file, ChunkStream chunks, std::shared_ptr<platform::DecodingProgress> decoding) {
    try {
        FileChunks pieces(file, platform::SoxrResampler::factory());
        std::uint64_t fed = 0;
        while (auto chunk = pieces.next()) {
            // Two bytes per sample, so the byte count halved.
            const std::uint64_t samples = chunk->size() / 2;
            if (fed + samples > feedAhead) co_await decoding->waitUntilDecoded(fed + samples - feedAhead);
            chunks->send(std::move(*chunk));
            fed += samples;
        }
        chunks->finish();
    } catch (...) {
        chunks->fail(std::current_exception());
    }
}

// Runs until recognise cancels it. It checks every 0.2 seconds and rewrites the line only when the
// whole percentage changes; for example, 40000 decoded of 160000 prints 25%. Values above 100 are
// not shown.
Task<void> showProgress(std::shared_ptr<platform::DecodingProgress> decoding, double totalSamples) {
    int shown = -1;
    while (true) {
        const int percent = static_cast<int>(100.0 * static_cast<double>(decoding->decoded()) / totalSamples);
        if (percent != shown && percent <= 100) {
            shown = percent;
            std::fprintf(stderr, "\rTranscribing… %d%%", percent);
            std::fflush(stderr);
        }
        const auto interval = async::seconds(0.2);
        co_await async::sleep(interval);
    }
}

void clearProgress() {
    // Returns to the line's start and erases to its end, so later messages start on a clean line.
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
}

// A file is not live: the whole of it can be heard before the first word is decoded. A first
// pass measures the channel's normalisation over all of its speech, and decoding starts from it,
// instead of from the model's default and settling while the first sentences go by.
void normaliseOverTheWholeFile(platform::PocketSphinxRecognizer& recognizer, const std::filesystem::path& path) {
    std::optional<AudioFile> file;
    try {
        file.emplace(AudioFile::open(path));
    } catch (const AudioFileError&) {
        return;  // the decoding pass reports what is wrong with the file
    }
    FileChunks pieces(*file, platform::SoxrResampler::factory());
    // A read error ends the sequence just as the end of the file would.
    auto next = [&]() -> std::optional<std::string> {
        try {
            return pieces.next();
        } catch (const AudioFileError&) {
            return std::nullopt;
        }
    };
    if (auto mean = recognizer.measureCepstralMean(next)) recognizer.startNextSessionFrom(std::move(*mean));
}

Task<std::string> recognise(AudioFile& file, const std::filesystem::path& path, std::vector<std::string> terms) {
    auto& task = co_await async::thisTask();
    auto& executor = task.executor();
    auto decoding = std::make_shared<platform::DecodingProgress>();
    auto recognizer = std::make_shared<platform::PocketSphinxRecognizer>(platform::PocketSphinxModel::debianEnglish(),
                                                                         decoding, std::filesystem::path{},
                                                                         platform::PocketSphinxSearch::thorough);
    // Runs before the speech pipeline is built and opens the file a second time for its own pass.
    normaliseOverTheWholeFile(*recognizer, path);
    LocalSpeech speech(recognizer, platform::SoxrResampler::factory());
    speech.useVocabulary(std::move(terms));
    auto chunks = makeChunkStream();

    async::TaskHandle<void> feeder;
    async::TaskHandle<void> progress;
    // Only a terminal on standard error and a file longer than progressAfterSeconds get the
    // progress line, so redirected output gets no carriage-return lines.
    const bool showsProgress = ::isatty(STDERR_FILENO) && file.duration() > progressAfterSeconds;
    SpeechTranscribing::StatusHandler onStatus = [](const std::string& status) { std::cerr << status << '\n'; };
    SpeechTranscribing::PartialHandler onPartial;
    // Called from inside prepare. Nothing is fed or shown before the pipeline reports ready.
    SpeechTranscribing::ReadyHandler onReady = [&] {
        feeder = async::spawn(executor, feed(file, chunks, decoding));
        // The denominator is seconds times 16000; for example, a 10-second file is 160000 samples.
        if (showsProgress) progress = async::spawn(executor, showProgress(decoding, file.duration() * 16000));
    };

    std::string text;
    // The error is held rather than let out at once, so the feeder and progress are stopped, the
    // line cleared and the session cancelled before it is rethrown.
    std::exception_ptr error;
    try {
        const std::string locale = "en-US";
        co_await speech.prepare(locale, onStatus, onPartial, onReady);
        text = co_await speech.transcribe(chunks);
    } catch (...) {
        error = std::current_exception();
    }
    feeder.cancel();
    progress.cancel();
    if (showsProgress) clearProgress();
    co_await speech.cancel();
    if (error) std::rethrow_exception(error);
    co_return text;
}

Task<std::string> transcribe(AudioFile& file, const TranscribeOptions& options) {
    std::string text = co_await recognise(file, options.file, options.terms);
    // Cleanup is skipped when turned off or when nothing was recognised, so no language model is
    // made for empty text.
    if (!options.cleanup || text.empty()) co_return text;

    platform::JsonFileSettingsStore settings;
    // The cleanup model is chosen from the stored settings.
    std::shared_ptr<LanguageModel> model = platform::makeLanguageModel(settings);
    LocalCleanup cleanup(model);
    // Every argument a named local: see the g++ 12 note in docs/architecture.md.
    std::vector<std::string> terms = options.terms;
    std::optional<std::string> instructions;
    LocalCleanup::DraftHandler onDraft;
    auto result = co_await cleanup.clean(text, terms, instructions, onDraft);
    // A notice from cleanup goes to standard error; only result.text is returned for printing.
    if (result.notice) std::cerr << *result.notice << '\n';
    co_return result.text;
}

// What run leaves for runTranscribe once the loop ends: text on success, a message otherwise.
// Empty text means nothing was recognised.
struct Ending {
    std::optional<std::string> text;
    std::string error;
};

Task<void> run(AudioFile& file, const TranscribeOptions& options, Ending& ending) {
    try {
        // Only DictationFailure and std::exception are turned into messages.
        ending.text = co_await transcribe(file, options);
    } catch (const DictationFailure& failure) {
        ending.error = failure.text();
    } catch (const std::exception& failure) {
        ending.error = failure.what();
    }
    // Tasks told to stop on the way out (the feeder, the results watcher) end in jobs already
    // posted; leaving the loop after them lets each finish and free what it holds.
    auto& task = co_await async::thisTask();
    task.executor().post([] { QCoreApplication::exit(0); });
}

}  // namespace

// Walks the arguments once, and whatever is met first decides. --help returns at once, and so does
// the first unknown option, missing value or second file, with a problem. A lone "-" counts as a
// file. For example, "-x --help" gives "unknown option -x", while "--help -x" gives help.
ParsedTranscribe parseTranscribeArguments(std::span<const std::string> arguments) {
    ParsedTranscribe parsed;
    TranscribeOptions options;
    bool haveFile = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const auto& argument = arguments[i];
        if (argument == "--help" || argument == "-h") {
            parsed.help = true;
            return parsed;
        } else if (argument == "--no-cleanup") {
            options.cleanup = false;
        } else if (argument == "--term") {
            if (i + 1 == arguments.size()) {
                parsed.problem = "--term needs a term after it";
                return parsed;
            }
            options.terms.push_back(arguments[++i]);
        } else if (argument.starts_with("--term=")) {
            // 7 is the length of "--term=".
            options.terms.push_back(argument.substr(7));
        } else if (argument == "--vocabulary") {
            if (i + 1 == arguments.size()) {
                parsed.problem = "--vocabulary needs a file after it";
                return parsed;
            }
            options.vocabularyFile = arguments[++i];
        } else if (argument.starts_with("--vocabulary=")) {
            // 13 is the length of "--vocabulary=".
            options.vocabularyFile = argument.substr(13);
        } else if (argument.starts_with("-") && argument != "-") {
            parsed.problem = "unknown option " + argument;
            return parsed;
        } else if (haveFile) {
            parsed.problem = "only one file can be transcribed at a time";
            return parsed;
        } else {
            options.file = argument;
            haveFile = true;
        }
    }
    if (!haveFile) {
        parsed.problem = "no audio file given";
        return parsed;
    }
    // Options are set only on success; a problem or help leaves them empty.
    parsed.options = std::move(options);
    return parsed;
}

int runTranscribe(TranscribeOptions options) {
    // Each non-blank line becomes a term, trimmed of spaces, tabs and carriage returns at both
    // ends; for example, "  Qt Creator\r" becomes "Qt Creator". File terms come after those given
    // with --term.
    if (options.vocabularyFile) {
        std::ifstream list(*options.vocabularyFile);
        if (!list) {
            std::cerr << "ovrin: cannot read the vocabulary file " << options.vocabularyFile->string() << '\n';
            return 1;
        }
        for (std::string line; std::getline(list, line);) {
            const auto first = line.find_first_not_of(" \t\r");
            if (first == std::string::npos) continue;
            options.terms.push_back(line.substr(first, line.find_last_not_of(" \t\r") - first + 1));
        }
    }
    std::optional<AudioFile> file;
    try {
        // The file is opened before any Qt object exists, so a bad file exits with status 1
        // without starting the loop.
        file.emplace(AudioFile::open(options.file));
    } catch (const AudioFileError& error) {
        std::cerr << "ovrin: " << error.what() << '\n';
        return 1;
    }

    // QCoreApplication keeps references to argc and argv, so both must outlive it; as locals here
    // they last until the function returns.
    int argc = 1;
    char name[] = "ovrin";
    char* argv[] = {name, nullptr};
    QCoreApplication application(argc, argv);
    platform::QtExecutor executor;
    Ending ending;
    async::spawn(executor, run(*file, options, ending));
    // Returns when run posts its exit.
    QCoreApplication::exec();

    if (!ending.text) {
        std::cerr << "ovrin: " << ending.error << '\n';
        return 1;
    }
    // Hearing no speech is not a failure: a message goes to standard error, nothing goes to
    // standard output, and the status is 0.
    if (ending.text->empty()) {
        std::cerr << "ovrin: no speech was recognised in " << options.file.string() << '\n';
        return 0;
    }
    std::cout << *ending.text << '\n';
    return 0;
}

}  // namespace ovrin::app
