// Whole dictations through the controller on this desktop's real back ends, as
// liveDictationDependencies assembles them: the PulseAudio microphone (a private server whose
// microphone the test feeds), PocketSphinx with Debian's model, and the local language model
// client pointed at a loopback port where nothing answers. Only the windows and X11 clients
// (overlay, text inserter, key listener, sounds, clipboard) are the controller suite's fakes.
//
// The microphone and the recognizer run on their own threads in real time; the controller runs
// on a manual executor that the test drives until the expected state is reached, within a bound.

#include "support/BusyProcesses.h"
#include "support/DictationFakes.h"
#include "support/PrivateStateHome.h"
#include "support/DriveExecutor.h"
#include "support/PulseServer.h"
#include "support/SpeechSamples.h"

#include "core/async/ManualExecutor.h"
#include "core/common/PlatformTexts.h"
#include "core/dictation/DictationModel.h"
#include "core/dictation/DictationTexts.h"
#include "core/log/RecordingLog.h"
#include "core/settings/MemorySettingsStore.h"
#include "core/speech/SpeechTexts.h"
#include "platform/dictation/LiveDictationDependencies.h"
#include "platform/llm/LanguageModelFactory.h"
#include "platform/pulse/AudioCapture.h"
#include "platform/sphinx/PocketSphinxRecognizer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

using namespace ovrin;
using namespace std::chrono_literals;
using ovrin::test::operator+;

namespace {

namespace Texts = DictationTexts;
namespace fakes = ovrin::testing;
using Field = DictationModel::Field;

// A loopback port that refuses connections: bound, so no other process takes it meanwhile, but
// never listening.
class RefusingPort {
public:
    RefusingPort() {
        socket_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = 0;
        socklen_t length = sizeof address;
        if (socket_ < 0 || ::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("cannot reserve a loopback port");
        port_ = ntohs(address.sin_port);
    }
    ~RefusingPort() {
        if (socket_ >= 0) ::close(socket_);
    }
    RefusingPort(const RefusingPort&) = delete;
    RefusingPort& operator=(const RefusingPort&) = delete;

    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

private:
    int socket_ = -1;
    int port_ = 0;
};

// The controller as the application entry makes it from liveDictationDependencies, with
// fakes in place of the desktop's windows. No sound server is started here.
class LiveDictationTest : public ::testing::Test {
public:
    void TearDown() override {
        // The controller goes first; whatever it leaves posted still runs on this executor.
        subscription.reset();
        model.reset();
        executor.runUntilIdle();
    }

    void createController() {
        settings->setText(platform::cleanupModelURLKey, refusingModel.url());
        auto dependencies = platform::liveDictationDependencies(executor, settings, log, {});
        dependencies.shortcuts = shortcuts;
        dependencies.desktop = std::make_shared<fakes::FakeDesktop>();
        dependencies.insertion = inserter;
        dependencies.pasteboard = pasteboard;
        dependencies.sounds = sounds;
        dependencies.makeOverlay = [record = overlay](const LevelHistory&) -> std::unique_ptr<RecordingOverlay> {
            return std::make_unique<fakes::FakeOverlay>(record);
        };
        dependencies.refreshesVocabulary = false;
        model = DictationModel::create(std::move(dependencies));
        model->setToken("integration-token");
        subscription = model->observe([this](Field field) {
            if (field == Field::phase) phases.push_back(model->phase());
        });
    }

    // The microphone and the recognizer work on their own threads; their results reach the
    // controller as jobs posted here.
    template <typename Done>
    bool driveUntil(Done done, std::chrono::milliseconds limit = 5000ms) {
        return test::driveUntil(executor, done, limit);
    }

    std::string lastOverlay() const { return overlay->calls.empty() ? "none" : fakes::describe(overlay->calls.back()); }
    bool overlayVisible() const { return !overlay->calls.empty() && overlay->calls.back().shown; }

    async::ManualExecutor executor;
    RefusingPort refusingModel;
    std::shared_ptr<MemorySettingsStore> settings = std::make_shared<MemorySettingsStore>();
    std::shared_ptr<RecordingLog> log = std::make_shared<RecordingLog>();
    std::shared_ptr<fakes::FakeShortcuts> shortcuts = std::make_shared<fakes::FakeShortcuts>();
    std::shared_ptr<fakes::FakeInsertion> inserter = std::make_shared<fakes::FakeInsertion>();
    std::shared_ptr<fakes::FakePasteboard> pasteboard = std::make_shared<fakes::FakePasteboard>();
    std::shared_ptr<fakes::FakeSounds> sounds = std::make_shared<fakes::FakeSounds>();
    std::shared_ptr<fakes::OverlayRecord> overlay = std::make_shared<fakes::OverlayRecord>();
    std::vector<std::string> phases;
    std::shared_ptr<DictationModel> model;
    DictationModel::Changes::Subscription subscription;
};

// The same, with a sound server of the test's own whose default source is a microphone the
// test speaks into.
//
// The source runs at 16 kHz mono unless a test says otherwise. Its pipe hands each read on as one
// buffer, and the reads are small: about 6 ms of audio at 48 kHz stereo, 40 ms at 16 kHz mono,
// where a device is asked for 4096 frames (85 ms at 48 kHz). The capture gathers them into
// tenths of a second, and the streams hold 40 seconds of audio, which covers the recognizer's
// decoder load the microphone is already open through. Resampling and downmixing of device
// formats are tested with the capture itself (tests/platform/pulse).
class MicrophoneDictationTest : public LiveDictationTest {
public:
    static constexpr int microphoneRate = 16000;
    // What the source runs at: speech is repeated sample by sample and channel by channel to it.
    int sourceRate = microphoneRate;
    int sourceChannels = 1;

    void SetUp() override {
        ASSERT_TRUE(platform::PocketSphinxModel::debianEnglish().isInstalled())
            << "the pocketsphinx-en-us package is not installed";
        ASSERT_TRUE(std::filesystem::exists(test::pocketsphinxTestData / "goforward.raw"))
            << "the pocketsphinx-testdata package is not installed";
        std::filesystem::create_directories(folder);
        try {
            server = std::make_unique<test::PulseServer>(sourceRate, sourceChannels);
        } catch (const std::exception& error) {
            FAIL() << error.what();
        }
        createController();
    }

    void TearDown() override {
        LiveDictationTest::TearDown();
        server.reset();
        std::filesystem::remove_all(folder);
    }

    // The span of captured audio the controller's level history covers: the meter timeline
    // grows by each buffer's duration while buffers follow each other closely.
    double heardSeconds() const {
        const auto& samples = model->levels().samples();
        return samples.empty() ? 0 : samples.back().time - samples.front().time;
    }

    // Speaks into the microphone a buffer at a time, as a device delivers it: no
    // piece before its moment in real time, nor before the controller has heard (through its
    // level meter) nearly everything before it. The pipe source hands on whatever it is fed at
    // once, so without the clock seconds of speech would arrive in a fraction of one. Stops
    // early when the dictation leaves "Listening".
    void speak(const std::vector<std::int16_t>& speech, std::chrono::milliseconds buffer = 100ms) {
        const auto piece = static_cast<std::size_t>(microphoneRate * buffer.count() / 1000);
        const auto begin = std::chrono::steady_clock::now();
        double fed = 0;
        for (std::size_t at = 0; at < speech.size(); at += piece) {
            const auto due = begin +
                std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(fed));
            ASSERT_TRUE(driveUntil([&] { return std::chrono::steady_clock::now() >= due; }));
            const auto end = std::min(at + piece, speech.size());
            std::vector<float> samples;
            const int repeats = sourceRate / microphoneRate * sourceChannels;
            for (std::size_t i = at; i < end; ++i)
                samples.insert(samples.end(), repeats, static_cast<float>(speech[i]) / 32768.0f);
            server->feed(samples);
            fed += static_cast<double>(end - at) / microphoneRate;
            // What the resampler holds back and the last level's share of its buffer stay unheard.
            ASSERT_TRUE(driveUntil([&] { return heardSeconds() + 0.12 >= fed || model->phase() != Texts::listening; }))
                << "heard " << heardSeconds() << " s of " << fed << " s";
            ASSERT_EQ(model->phase(), Texts::listening) << model->error().value_or("");
        }
    }

    // A shortcut dictation up to the open microphone.
    void startListening() {
        model->start(true);
        // Loading the decoder takes about half a second; the microphone may open before that.
        ASSERT_TRUE(driveUntil([&] { return model->phase() == Texts::listening || !model->busy(); }, 20s))
            << model->phase();
        ASSERT_EQ(model->phase(), Texts::listening) << model->error().value_or("");
        ASSERT_TRUE(model->recording());
        // The microphone opens on its own thread, a moment after "Listening"; what the test
        // said before then would be lost.
        ASSERT_TRUE(driveUntil([&] { return !server->pactlOutput("list short source-outputs").empty(); }, 20s))
            << "the microphone never opened";
    }

    std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("ovrin-live-dictation-" + std::to_string(::getpid()));
    std::unique_ptr<test::PulseServer> server;
};

struct SpokenRow {
    std::string name;
    std::function<std::vector<std::int16_t>(const std::filesystem::path& folder)> speech;
    std::string text;
    std::string cleanupStatus;
    std::optional<std::string> cleanupNotice;
    friend void PrintTo(const SpokenRow& row, std::ostream* out) { *out << row.name; }
};

class SpokenDictation : public MicrophoneDictationTest, public ::testing::WithParamInterface<SpokenRow> {};

TEST_P(SpokenDictation, IsRecognisedCleanedAndPastedWhereTheUserWas) {
    const auto& row = GetParam();
    const auto speech = row.speech(folder);
    startListening();
    EXPECT_EQ(sounds->plays("start"), 1);
    EXPECT_EQ(sounds->plays("stop"), 0);
    EXPECT_EQ(lastOverlay(), "Listening | Release to finish · Esc to cancel | still | stays | Open Ovrin");

    speak(speech);
    ASSERT_FALSE(HasFailure());
    model->stop();
    EXPECT_EQ(model->phase(), Texts::finishing);
    EXPECT_FALSE(model->recording());
    ASSERT_TRUE(driveUntil([&] { return !model->busy(); }, 10s)) << "still " << model->phase();

    EXPECT_EQ(model->error(), std::nullopt);
    EXPECT_EQ(model->phase(), Texts::pasteSent);
    ASSERT_EQ(inserter->inserts.size(), 1u);
    EXPECT_EQ(inserter->inserts[0].text, row.text);
    ASSERT_TRUE(inserter->inserts[0].destinationPid.has_value())
        << "the destination captured at start was not handed back";
    EXPECT_EQ(*inserter->inserts[0].destinationPid, inserter->target->pid);
    EXPECT_FALSE(inserter->inserts[0].userEdited);
    EXPECT_EQ(inserter->captures, 1);
    EXPECT_TRUE(pasteboard->texts.empty()) << "the paste went through; the clipboard is not the user's to lose";
    EXPECT_EQ(model->transcript(), row.text);
    EXPECT_EQ(model->lastResult(), row.text);
    EXPECT_EQ(model->cleanupStatus(), row.cleanupStatus);
    EXPECT_EQ(model->cleanupNotice(), row.cleanupNotice);

    // Progress texts of the speech component may come between these two; nothing after.
    ASSERT_FALSE(phases.empty());
    EXPECT_EQ(phases.front(), Texts::starting);
    const auto listening = std::find(phases.begin(), phases.end(), Texts::listening);
    EXPECT_EQ(std::vector<std::string>(listening, phases.end()),
              (std::vector<std::string>{"Listening", "Finishing…", "Cleaning up…", "Done", "Paste sent"}));

    // The meter drew the speech.
    const auto& levels = model->levels().samples();
    ASSERT_FALSE(levels.empty());
    EXPECT_TRUE(std::any_of(levels.begin(), levels.end(), [](const auto& sample) { return sample.level > 0.1; }));

    EXPECT_EQ(sounds->plays("start"), 1);
    EXPECT_EQ(sounds->plays("stop"), 1);
    EXPECT_EQ(lastOverlay(), "hide");
    EXPECT_FALSE(model->recording());
    EXPECT_EQ(model->localSpeech(), nullptr);
    // The recording stream is gone from the sound server.
    EXPECT_TRUE(driveUntil([&] { return server->pactlOutput("list short source-outputs").empty(); }))
        << server->pactlOutput("list short source-outputs");
}

INSTANTIATE_TEST_SUITE_P(
    LiveDictation, SpokenDictation,
    ::testing::Values(
        // A clean sentence takes cleanup's fast path: the model is never asked, so it being
        // unreachable says nothing.
        SpokenRow{"PlainSentence",
                  [](const auto&) {
                      return test::readRaw(test::pocketsphinxTestData / "goforward.raw") + test::silence(0.3);
                  },
                  "Go forward ten meters.", std::string(Texts::cleanupMadeNoChanges), std::nullopt},
        // A correction cue needs the model, which does not answer: the recognised text is kept.
        SpokenRow{"SentenceForTheModel",
                  [](const auto& folder) {
                      return test::silence(0.3) +
                          test::speak("Actually we need more time to finish the project.", folder) + test::silence(0.3);
                  },
                  "Actually we need more time to finish the project.", std::string(Texts::cleanupSkipped),
                  std::string(PlatformTexts::cleanupModelNotReady)}),
    [](const auto& info) { return info.param.name; });

// A laptop compiling in the background (four processes as busy as they can be, on a machine
// with two cores) and a microphone that delivers buffers of 20 ms or less (PipeWire's period is
// about 21 ms). The decoder is loaded while the microphone is already open, so its first seconds
// wait in the streams too.
class BusyMicrophoneDictation : public MicrophoneDictationTest {
public:
    void SetUp() override {
        // A device's own format, converted by the capture: the source's pipe then hands on
        // buffers of about 6 ms, smaller still than PipeWire's period.
        sourceRate = 48000;
        sourceChannels = 2;
        MicrophoneDictationTest::SetUp();
    }
};

TEST_F(BusyMicrophoneDictation, SmallBuffersOnABusyMachineArriveWhole) {
    const auto speech = test::readRaw(test::pocketsphinxTestData / "goforward.raw") + test::silence(0.5) +
        test::readRaw(test::pocketsphinxTestData / "something.raw") + test::silence(0.3);
    test::BusyProcesses busy(4);
    ASSERT_EQ(busy.running(), 4u);
    startListening();
    speak(speech, 20ms);
    ASSERT_FALSE(HasFailure());
    model->stop();
    ASSERT_TRUE(driveUntil([&] { return !model->busy(); }, 60s)) << "still " << model->phase();

    EXPECT_EQ(model->error(), std::nullopt);
    ASSERT_EQ(inserter->inserts.size(), 1u);
    EXPECT_EQ(inserter->inserts[0].text, "Go forward ten meters. Go somewhere and do something.");
}

TEST_F(MicrophoneDictationTest, UnpluggingTheMicrophoneStopsTheDictationAndOffersRecovery) {
    startListening();
    speak(test::readRaw(test::pocketsphinxTestData / "goforward.raw"));
    ASSERT_FALSE(HasFailure());

    ASSERT_EQ(server->unplug(), 0);
    ASSERT_TRUE(driveUntil([&] { return !model->busy(); }, 10s))
        << "the controller did not notice; still " << model->phase();

    EXPECT_EQ(model->phase(), Texts::couldNotFinish);
    EXPECT_EQ(model->error(), std::string(SpeechTexts::microphoneChanged));
    EXPECT_FALSE(model->recording());
    EXPECT_TRUE(inserter->inserts.empty());
    EXPECT_EQ(model->lastResult(), "");
    EXPECT_EQ(sounds->plays("start"), 1);
    EXPECT_EQ(sounds->plays("stop"), 1);
    // No words were kept, so the panel sends the user back to the application.
    EXPECT_EQ(lastOverlay(), "Dictation stopped | Open Ovrin to try again | still | for 20 s | Open Ovrin | action");
    EXPECT_EQ(std::count(phases.begin(), phases.end(), Texts::couldNotFinish), 1);
}

TEST_F(MicrophoneDictationTest, ASoundServerThatDiesStopsTheDictationWithItsOwnSentence) {
    startListening();
    speak(test::readRaw(test::pocketsphinxTestData / "goforward.raw"));
    ASSERT_FALSE(HasFailure());

    server->crash();
    ASSERT_TRUE(driveUntil([&] { return !model->busy(); }, 10s))
        << "the controller did not notice; still " << model->phase();

    // The sound server's failure, not the speech model's.
    EXPECT_EQ(model->phase(), Texts::couldNotFinish);
    EXPECT_EQ(model->error(), std::string(SpeechTexts::soundServerStopped));
    EXPECT_FALSE(model->recording());
    EXPECT_TRUE(inserter->inserts.empty());
}

// A sound server that hangs holds up neither the key press nor the microphone's start, and the
// dictation ends in the sound server's words once it has had its time.
TEST_F(MicrophoneDictationTest, AFrozenSoundServerHoldsUpNothingAndEndsTheDictationWithItsOwnSentence) {
    // The controller's own microphone and monitor, to time them one call at a time.
    auto dependencies = platform::liveDictationDependencies(executor, settings, log, {});
    server->freeze();
    bool granted = false;
    EXPECT_LT(test::timeOf([&] { granted = dependencies.microphoneAccessGranted(); }, *server), 200ms);
    EXPECT_TRUE(granted) << "a server that does not answer is not known to lack a microphone";
    EXPECT_LT(test::timeOf([&] { dependencies.microphone->start(); }, *server), 200ms);
    EXPECT_LT(test::timeOf([&] { dependencies = {}; }, *server), 200ms)
        << "a capture and a monitor waiting on the server go at once";

    // The key press itself: "Starting…" at once, whatever the server does.
    EXPECT_LT(test::timeOf([&] { model->start(true); }, *server), 200ms);
    EXPECT_EQ(model->phase(), Texts::starting);
    ASSERT_TRUE(driveUntil([&] { return !model->busy(); }, platform::AudioCapture::serverTimeout + 10s))
        << "still " << model->phase();
    EXPECT_EQ(model->phase(), Texts::couldNotFinish);
    EXPECT_EQ(model->error(), std::string(SpeechTexts::soundServerStopped));
    EXPECT_TRUE(inserter->inserts.empty());
    server->thaw();
}

// Without a sound server there is no microphone to use. The variable names a socket nobody
// serves before the controller (and its microphone) exists.
class DictationWithoutSoundServer : public LiveDictationTest {
public:
    void SetUp() override {
        const auto missing = std::filesystem::temp_directory_path() / "ovrin-no-pulse" / "missing";
        ::setenv("PULSE_SERVER", ("unix:" + missing.string()).c_str(), 1);
        createController();
    }
};

TEST_F(DictationWithoutSoundServer, AShortcutDictationIsRefusedBeforeAnythingStarts) {
    model->start(true);
    EXPECT_FALSE(model->busy());
    EXPECT_EQ(model->phase(), Texts::microphoneAccessNeeded);
    EXPECT_EQ(model->error(), std::string(Texts::useRecordOnceForMicrophone));
    EXPECT_EQ(lastOverlay(),
              "Microphone access needed | Press Record in Ovrin to allow access. | still | stays | Open Ovrin");
    EXPECT_EQ(inserter->captures, 0);
    EXPECT_EQ(shortcuts->resets, 1) << "a key still held must not finish a dictation that never started";

    executor.runUntilIdle();
    EXPECT_FALSE(model->busy());
    EXPECT_EQ(model->phase(), Texts::microphoneAccessNeeded);
    EXPECT_EQ(sounds->plays("start"), 0);
}

TEST_F(DictationWithoutSoundServer, APageDictationAsksAndFailsWithTheSoundSettingsSentence) {
    model->start(false);
    ASSERT_TRUE(driveUntil([&] { return !model->busy(); })) << "still " << model->phase();
    EXPECT_EQ(model->phase(), Texts::couldNotFinish);
    EXPECT_EQ(model->error(), std::string(PlatformTexts::allowMicrophoneAccess));
    EXPECT_EQ(sounds->plays("start"), 0);
    EXPECT_EQ(sounds->plays("stop"), 0);
    EXPECT_FALSE(overlayVisible());
}

}  // namespace
