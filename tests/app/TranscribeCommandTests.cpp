#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

namespace {

const std::filesystem::path testData = "/usr/share/pocketsphinx/test/data";

struct Finished {
    int status;
    std::string out;
    std::string err;
};

std::string slurp(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// `ovrin` as a person runs it, with settings of its own: no cleanup model is configured, so
// cleanup keeps to its deterministic rules and never reaches for a server on this machine.
class TranscribeCommand : public ::testing::Test {
public:
    std::filesystem::path folder = std::filesystem::temp_directory_path() / ("ovrin-app-" + std::to_string(::getpid()));

    void SetUp() override {
        std::filesystem::create_directories(folder / "config" / "ovrin");
        std::ofstream(folder / "config" / "ovrin" / "settings.json") << R"({"cleanupModelURL": ""})";
        ::setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    Finished ovrin(const std::string& arguments) {
        const auto out = folder / "out";
        const auto err = folder / "err";
        const std::string command = std::string(OVRIN_BINARY) + " " + arguments + " > '" + out.string() + "' 2> '" + err.string() + "'";
        const int status = std::system(command.c_str());
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, slurp(out), slurp(err)};
    }

    // The "go forward ten meters" recording in another rate, channel count or format.
    std::filesystem::path recording(const std::string& name, const std::string& soxOptions) {
        const auto path = folder / name;
        const std::string command = "sox -t raw -r 16000 -e signed -b 16 -c 1 '" + (testData / "goforward.raw").string() + "' " +
                                    soxOptions + " '" + path.string() + "'";
        if (std::system(command.c_str()) != 0) throw std::runtime_error("sox could not make " + name + " (is sox installed?)");
        return path;
    }
};

struct FormatRow {
    std::string name;
    std::string file;
    std::string soxOptions;
    friend void PrintTo(const FormatRow& row, std::ostream* out) { *out << row.name; }
};

class AudioFormat : public TranscribeCommand, public ::testing::WithParamInterface<FormatRow> {};

TEST_P(AudioFormat, PrintsTheSpokenText) {
    const auto file = recording(GetParam().file, GetParam().soxOptions);
    const auto run = ovrin("transcribe '" + file.string() + "' --no-cleanup");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "Go forward ten meters.\n");
}

INSTANTIATE_TEST_SUITE_P(Ovrin, AudioFormat,
                         ::testing::Values(FormatRow{"Wav16kMono", "mono.wav", "-r 16000 -c 1"},
                                           FormatRow{"Wav44kStereo", "stereo.wav", "-r 44100 -c 2"},
                                           FormatRow{"Flac48k", "speech.flac", "-r 48000 -c 1"}),
                         [](const auto& info) { return info.param.name; });

TEST_F(TranscribeCommand, CleansUpWithTheGivenTerms) {
    const auto file = recording("speech.wav", "-r 16000 -c 1");
    const auto run = ovrin("transcribe '" + file.string() + "' --term Forward --term 'ten meters'");
    EXPECT_EQ(run.status, 0) << run.err;
    // A clean sentence needs no model; the deterministic rules may only respell terms.
    EXPECT_TRUE(run.out == "Go forward ten meters.\n" || run.out == "Go Forward ten meters.\n") << run.out;
}

TEST_F(TranscribeCommand, SilenceGivesNoTextAndSaysSo) {
    const auto file = folder / "silence.wav";
    ASSERT_EQ(std::system(("sox -n -r 16000 -c 1 -b 16 '" + file.string() + "' trim 0 1.5").c_str()), 0);
    const auto run = ovrin("transcribe '" + file.string() + "'");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("no speech was recognised"), std::string::npos) << run.err;
}

struct FailureRow {
    std::string name;
    std::function<std::string(const std::filesystem::path&)> arguments;
    int status;
    std::string message;  // part of standard error
    friend void PrintTo(const FailureRow& row, std::ostream* out) { *out << row.name; }
};

class Failure : public TranscribeCommand, public ::testing::WithParamInterface<FailureRow> {};

TEST_P(Failure, ExplainsAndExitsWithAnError) {
    const auto run = ovrin(GetParam().arguments(folder));
    EXPECT_EQ(run.status, GetParam().status);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find(GetParam().message), std::string::npos) << run.err;
}

INSTANTIATE_TEST_SUITE_P(
    Ovrin, Failure,
    ::testing::Values(
        FailureRow{"MissingFile", [](const auto& folder) { return "transcribe '" + (folder / "nowhere.wav").string() + "'"; }, 1,
                   "nowhere.wav: No such file"},
        FailureRow{"Folder", [](const auto& folder) { return "transcribe '" + folder.string() + "'"; }, 1, "Is a directory"},
        FailureRow{"NotAudio",
                   [](const auto& folder) {
                       std::ofstream(folder / "notes.wav") << "These are notes, not sound.";
                       return "transcribe '" + (folder / "notes.wav").string() + "'";
                   },
                   1, "notes.wav: Not an audio file that can be read"},
        FailureRow{"EmptyRecording",
                   [](const auto& folder) {
                       const auto file = folder / "empty.wav";
                       std::system(("sox -n -r 16000 -c 1 -b 16 '" + file.string() + "' trim 0 0").c_str());
                       return "transcribe '" + file.string() + "'";
                   },
                   1, "empty.wav: Contains no audio"},
        FailureRow{"NoFileGiven", [](const auto&) { return std::string("transcribe --no-cleanup"); }, 2, "no audio file given"},
        FailureRow{"UnknownOption", [](const auto&) { return std::string("transcribe a.wav --loud"); }, 2, "unknown option --loud"},
        FailureRow{"TermWithoutText", [](const auto&) { return std::string("transcribe a.wav --term"); }, 2, "--term needs a term"},
        FailureRow{"UnknownCommand", [](const auto&) { return std::string("dictate"); }, 2, "unknown command 'dictate'"}),
    [](const auto& info) { return info.param.name; });

}  // namespace
