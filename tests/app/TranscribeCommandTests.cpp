#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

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

// Writes `value` over `width` bytes of a file's header at `offset`, least significant first (WAV)
// or most significant first (FLAC), as a damaged or made-up header would have it.
void overwrite(const std::filesystem::path& path, std::streamoff offset, std::uint64_t value, int width,
               bool bigEndian = false) {
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(offset);
    for (int i = 0; i < width; ++i) {
        const int shift = 8 * (bigEndian ? width - 1 - i : i);
        file.put(static_cast<char>(value >> shift & 0xff));
    }
}

// Generous: a run that takes this long has hung.
constexpr int runLimitSeconds = 120;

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
        const std::string command = "timeout -s KILL " + std::to_string(runLimitSeconds) + " " +
            std::string(OVRIN_BINARY) + " " + arguments + " > '" + out.string() + "' 2> '" + err.string() + "'";
        const int status = std::system(command.c_str());
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, slurp(out), slurp(err)};
    }

    // `ovrin` running in a process of its own, for a test to stop and look into while it runs.
    class Program {
    public:
        Program(pid_t pid, std::filesystem::path out, std::filesystem::path err)
            : pid_(pid), out_(std::move(out)), err_(std::move(err)) {}
        Program(const Program&) = delete;
        Program& operator=(const Program&) = delete;
        ~Program() {
            if (pid_ > 0) {
                ::kill(pid_, SIGKILL);
                ::waitpid(pid_, nullptr, 0);
            }
        }

        // The descriptor the program reads `file` through, once it has opened it; nothing if it
        // ended first.
        std::optional<int> descriptorOf(const std::filesystem::path& file) {
            const auto target = std::filesystem::canonical(file);
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(runLimitSeconds);
            while (std::chrono::steady_clock::now() < deadline) {
                std::error_code error;
                for (const auto& entry :
                     std::filesystem::directory_iterator("/proc/" + std::to_string(pid_) + "/fd", error)) {
                    if (std::filesystem::read_symlink(entry.path(), error) == target)
                        return std::stoi(entry.path().filename().string());
                }
                if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
                    pid_ = 0;
                    return std::nullopt;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            return std::nullopt;
        }

        // Stops every thread of the program and returns once it is stopped.
        void pause() {
            int status = 0;
            ::kill(pid_, SIGSTOP);
            ::waitpid(pid_, &status, WUNTRACED);
        }
        void resume() { ::kill(pid_, SIGCONT); }

        // How far into the file the program has read through descriptor `fd`.
        std::uintmax_t position(int fd) const {
            std::ifstream info("/proc/" + std::to_string(pid_) + "/fdinfo/" + std::to_string(fd));
            std::string field;
            std::uintmax_t value = 0;
            while (info >> field >> value && field != "pos:") {}
            return value;
        }

        Finished finish() {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(runLimitSeconds);
            int status = 0;
            rusage usage{};
            while (::wait4(pid_, &status, WNOHANG, &usage) == 0) {
                if (std::chrono::steady_clock::now() > deadline)
                    return {-1, slurp(out_), "did not end: " + slurp(err_)};
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            pid_ = 0;
            peakMegabytes_ = static_cast<long>(usage.ru_maxrss) / 1024;
            return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, slurp(out_), slurp(err_)};
        }

        // The most memory the program held at once, once it has finished.
        long peakMegabytes() const { return peakMegabytes_; }

    private:
        pid_t pid_;
        std::filesystem::path out_;
        std::filesystem::path err_;
        long peakMegabytes_ = 0;
    };

    Program start(std::vector<std::string> arguments) {
        const auto out = folder / "out";
        const auto err = folder / "err";
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::dup2(::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), STDOUT_FILENO);
            ::dup2(::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), STDERR_FILENO);
            std::vector<char*> argv{const_cast<char*>("ovrin")};
            for (auto& argument : arguments) argv.push_back(argument.data());
            argv.push_back(nullptr);
            ::execv(OVRIN_BINARY, argv.data());
            std::_Exit(127);
        }
        return Program(pid, out, err);
    }

    // The "go forward ten meters" recording in another rate, channel count or format.
    std::filesystem::path recording(const std::string& name, const std::string& soxOptions) {
        const auto path = folder / name;
        const std::string command = "sox -t raw -r 16000 -e signed -b 16 -c 1 '" +
            (testData / "goforward.raw").string() + "' " + soxOptions + " '" + path.string() + "'";
        if (std::system(command.c_str()) != 0)
            throw std::runtime_error("sox could not make " + name + " (is sox installed?)");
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

TEST_F(TranscribeCommand, AFileIsNormalisedOverItsWholeLengthAsBatchDecodingDoes) {
    // A short recording whose first words, decoded from the model's default normalisation,
    // come out as "for up close"; PocketSphinx's batch decoding of it makes no error.
    const auto file = testData / "cards" / "005.wav";
    const auto run = ovrin("transcribe '" + file.string() + "' --no-cleanup");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "Eight of spades four of clubs seven of hearts.\n");
}

TEST_F(TranscribeCommand, CleansUpWithTheGivenTerms) {
    const auto file = recording("speech.wav", "-r 16000 -c 1");
    const auto run = ovrin("transcribe '" + file.string() + "' --term Forward --term 'ten meters'");
    EXPECT_EQ(run.status, 0) << run.err;
    // A clean sentence needs no model; the deterministic rules may only respell terms.
    EXPECT_TRUE(run.out == "Go forward ten meters.\n" || run.out == "Go Forward ten meters.\n") << run.out;
}

TEST_F(TranscribeCommand, HearsATermOfTheVocabularyFileThatTheDictionaryLacks) {
    const auto file = folder / "term.wav";
    ASSERT_EQ(
        std::system(("flite -voice kal16 -t 'We shipped the new Zarvex release on Monday.' -o '" + file.string() + "'")
                        .c_str()),
        0);
    const auto list = folder / "vocabulary.txt";
    std::ofstream(list) << "Kelvo Labs\n\n  Zarvex  \n";
    const auto run = ovrin("transcribe '" + file.string() + "' --vocabulary '" + list.string() + "'");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("Zarvex"), std::string::npos) << run.out;
}

TEST_F(TranscribeCommand, SilenceGivesNoTextAndSaysSo) {
    const auto file = folder / "silence.wav";
    ASSERT_EQ(std::system(("sox -n -r 16000 -c 1 -b 16 '" + file.string() + "' trim 0 1.5").c_str()), 0);
    const auto run = ovrin("transcribe '" + file.string() + "'");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("no speech was recognised"), std::string::npos) << run.err;
}

struct LyingLengthRow {
    std::string name;
    std::string format;
    std::function<void(const std::filesystem::path&)> lie;
    friend void PrintTo(const LyingLengthRow& row, std::ostream* out) { *out << row.name; }
};

class HeaderClaimingMoreAudio : public TranscribeCommand, public ::testing::WithParamInterface<LyingLengthRow> {};

// Nothing is sized from the length a header claims: the file is read to where its audio really
// ends, in the memory any short recording takes (about 110 MB; more under the sanitizers).
TEST_P(HeaderClaimingMoreAudio, IsReadAsFarAsItsAudioGoes) {
    const auto file = recording("speech." + GetParam().format, "-r 16000 -c 1 -b 16");
    GetParam().lie(file);
    Program program = start({"transcribe", file.string(), "--no-cleanup"});
    const auto run = program.finish();
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "Go forward ten meters.\n");
    EXPECT_LT(program.peakMegabytes(), 1024);
}

INSTANTIATE_TEST_SUITE_P(Ovrin, HeaderClaimingMoreAudio,
                         ::testing::Values(LyingLengthRow{"WavDataOf4GB", "wav",
                                                          [](const auto& file) {
                                                              overwrite(file, 4, 0xffffffff, 4);   // RIFF size
                                                              overwrite(file, 40, 0xffffffff, 4);  // data size
                                                          }},
                                           // 2^36 - 1 samples, the most STREAMINFO can state: 49 days at 16 kHz.
                                           // The field shares its first byte with the sample size, all ones at 16 bits.
                                           LyingLengthRow{
                                               "FlacOf49Days", "flac",
                                               [](const auto& file) { overwrite(file, 21, 0xffffffffff, 5, true); }}),
                         [](const auto& info) { return info.param.name; });

// The program is stopped once it has the file open, the file is cut short, and the program is
// let go on: it must fail rather than print the text of what was left.
TEST_F(TranscribeCommand, FileCutShortWhileBeingReadEndsInAnError) {
    const auto file = folder / "long.wav";
    // Five minutes: reading runs at most seconds ahead of decoding, so the program cannot have
    // read it all in the moment between opening it and being stopped.
    ASSERT_EQ(std::system(("sox -n -r 16000 -c 1 -b 16 '" + file.string() + "' trim 0 300").c_str()), 0);
    const auto size = std::filesystem::file_size(file);

    Program program = start({"transcribe", file.string(), "--no-cleanup"});
    const std::optional<int> fd = program.descriptorOf(file);
    ASSERT_TRUE(fd) << "the program never opened the file";
    program.pause();
    ASSERT_LT(program.position(*fd), size) << "the program read the whole file before it could be stopped";
    std::filesystem::resize_file(file, 44 + 32000);  // the header and a second of audio
    program.resume();

    const auto run = program.finish();
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("long.wav: Was cut short while it was being read"), std::string::npos) << run.err;
}

TEST_F(TranscribeCommand, SettingsFileThatIsANamedPipeIsPassedOverAndKept) {
    const auto settings = folder / "config" / "ovrin" / "settings.json";
    std::filesystem::remove(settings);
    ASSERT_EQ(::mkfifo(settings.c_str(), 0600), 0);
    const auto file = recording("speech.wav", "-r 16000 -c 1");

    // Cleanup reads the settings; a pipe nothing writes to would hold that read forever. Read as
    // unreadable, they leave cleanup its default model address on loopback, where nothing answers
    // in tests: the deterministic rules still give the text.
    const auto run = ovrin("transcribe '" + file.string() + "'");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out, "");
    EXPECT_TRUE(std::filesystem::is_fifo(settings)) << "left for its owner to look at";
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
        FailureRow{"MissingFile",
                   [](const auto& folder) { return "transcribe '" + (folder / "nowhere.wav").string() + "'"; }, 1,
                   "nowhere.wav: No such file"},
        FailureRow{"Folder", [](const auto& folder) { return "transcribe '" + folder.string() + "'"; }, 1,
                   "Is a directory"},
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
        FailureRow{"NamedPipe",
                   [](const auto& folder) {
                       // Nothing ever writes to it: opening it the ordinary way would wait forever.
                       ::mkfifo((folder / "pipe.wav").c_str(), 0600);
                       return "transcribe '" + (folder / "pipe.wav").string() + "'";
                   },
                   1, "pipe.wav: Is a named pipe, not an audio file"},
        FailureRow{"Device", [](const auto&) { return std::string("transcribe /dev/zero"); }, 1,
                   "/dev/zero: Is a device, not an audio file"},
        FailureRow{"SampleRateNoRecordingHas",
                   [](const auto& folder) {
                       const auto file = folder / "fast.wav";
                       std::system(("sox -n -r 16000 -c 1 -b 16 '" + file.string() + "' trim 0 1.25").c_str());
                       overwrite(file, 24, 2'000'000'000, 4);  // a 40 kB file would ask for gigabytes per chunk
                       return "transcribe '" + file.string() + "'";
                   },
                   1, "fast.wav: Has a sample rate of 2000000000 Hz, which no recording has (1 Hz to 768 kHz)"},
        FailureRow{"ChannelsNoRecordingHas",
                   [](const auto& folder) {
                       const auto file = folder / "wide.wav";
                       std::system(("sox -n -r 16000 -c 1 -b 16 '" + file.string() + "' trim 0 1.25").c_str());
                       overwrite(file, 22, 1000, 2);  // channels
                       overwrite(file, 32, 2000, 2);  // bytes per frame, as a consistent header says
                       return "transcribe '" + file.string() + "'";
                   },
                   1, "wide.wav: Has 1000 channels, which no recording has (1 to 256)"},
        FailureRow{"NoFileGiven", [](const auto&) { return std::string("transcribe --no-cleanup"); }, 2,
                   "no audio file given"},
        FailureRow{"UnknownOption", [](const auto&) { return std::string("transcribe a.wav --loud"); }, 2,
                   "unknown option --loud"},
        FailureRow{"TermWithoutText", [](const auto&) { return std::string("transcribe a.wav --term"); }, 2,
                   "--term needs a term"},
        FailureRow{"VocabularyWithoutFile", [](const auto&) { return std::string("transcribe a.wav --vocabulary"); }, 2,
                   "--vocabulary needs a file"},
        FailureRow{"VocabularyFileMissing",
                   [](const auto& folder) {
                       return "transcribe a.wav --vocabulary '" + (folder / "missing.txt").string() + "'";
                   },
                   1, "cannot read the vocabulary file"},
        FailureRow{"UnknownCommand", [](const auto&) { return std::string("dictate"); }, 2,
                   "unknown command 'dictate'"}),
    [](const auto& info) { return info.param.name; });

}  // namespace
