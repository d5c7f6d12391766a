// Where the controller's configuration comes from (settings, the test-mode launch argument) and
// what it does when the identity of the account changes.

#include "ControllerFixture.h"

#include <gmock/gmock.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <variant>

namespace ovrin::testing {
namespace {

using ::testing::IsEmpty;

// One row of the settings table: what is stored before the controller exists and what it should
// read back. `cleanup` is std::monostate when nothing is stored, a bool for a proper value, or a
// string that puts text under the boolean cleanup key. `shortcut` is the raw text stored under the
// shortcut key, if any.
struct StoredSettings {
    std::string name;
    // Prints only the row name, so gtest failure output names the case instead of dumping every
    // field.
    friend void PrintTo(const StoredSettings& row, std::ostream* out) { *out << row.name; }
    std::variant<std::monostate, bool, std::string> cleanup;
    std::optional<std::string> shortcut;
    // Goes into the dependencies. The expectations show the controller falls back to it whenever
    // no readable shortcut is stored.
    ShortcutChoice defaultShortcut;
    bool expectedCleanup;
    ShortcutChoice expectedShortcut;
};

// Each instantiated row becomes one run of the test against a freshly built controller.
class SettingsTest : public ControllerTest, public ::testing::WithParamInterface<StoredSettings> {};

// The settings are written before create(), so the new controller reads them at construction. It
// replaces the one SetUp made.
TEST_P(SettingsTest, InitialValuesComeFromTheSettings) {
    const auto& row = GetParam();
    // At most one of the two writes runs, picked by the variant's alternative; std::monostate
    // writes nothing.
    if (auto* flag = std::get_if<bool>(&row.cleanup)) settings->setBoolean(DictationModel::cleanupEnabledKey, *flag);
    if (auto* text = std::get_if<std::string>(&row.cleanup)) settings->setText(DictationModel::cleanupEnabledKey, *text);
    if (row.shortcut) settings->setText(DictationModel::shortcutKey, *row.shortcut);
    auto d = dependencies();
    d.defaultShortcut = row.defaultShortcut;
    create(std::move(d));

    EXPECT_EQ(model->cleanupEnabled(), row.expectedCleanup);
    EXPECT_EQ(model->shortcut(), row.expectedShortcut);
}

// CleanupHoldsText shows that the text "no" under the boolean key is not read as false: cleanup
// stays on, as when nothing is stored. ShortcutInvalid shows that "Fn" is not an accepted stored
// choice, so the default rightOption wins, exactly as in ShortcutAbsent. The row name becomes the
// test name, so names must be unique identifiers.
INSTANTIATE_TEST_SUITE_P(
    Controller, SettingsTest,
    ::testing::Values(
        StoredSettings{"NothingStored", {}, std::nullopt, ShortcutChoice::fn, true, ShortcutChoice::fn},
        StoredSettings{"CleanupOff", false, std::nullopt, ShortcutChoice::fn, false, ShortcutChoice::fn},
        StoredSettings{"CleanupHoldsText", std::string("no"), std::nullopt, ShortcutChoice::fn, true,
                       ShortcutChoice::fn},
        StoredSettings{"ShortcutStored", {}, "controlOptionSpace", ShortcutChoice::fn, true,
                       ShortcutChoice::controlOptionSpace},
        StoredSettings{"ShortcutInvalid", {}, "Fn", ShortcutChoice::rightOption, true, ShortcutChoice::rightOption},
        StoredSettings{"ShortcutAbsent", {}, std::nullopt, ShortcutChoice::rightOption, true,
                       ShortcutChoice::rightOption}),
    [](const auto& info) { return info.param.name; });

// Storing the same value again still writes. The second false raises writeCount by exactly one, so
// the controller does not skip unchanged assignments.
TEST_F(ControllerTest, EveryCleanupAssignmentIsWritten) {
    model->setCleanupEnabled(false);
    EXPECT_EQ(settings->boolean(DictationModel::cleanupEnabledKey), false);
    const auto writes = settings->writeCount();
    model->setCleanupEnabled(false);
    EXPECT_EQ(settings->writeCount(), writes + 1);
    model->setCleanupEnabled(true);
    EXPECT_EQ(settings->boolean(DictationModel::cleanupEnabledKey), true);
}

// One launch: the command-line arguments and the token, service URL and test-mode flag the
// controller should end up with.
struct LaunchCase {
    std::string name;
    friend void PrintTo(const LaunchCase& row, std::ostream* out) { *out << row.name; }
    // "{file}" stands for a readable file holding `fileText`.
    std::vector<std::string> arguments;
    // Empty when no token should have been read.
    std::string expectedToken;
    std::string_view expectedURL;
    bool expectedFixture;
};

// Ends with a newline. TokenKeepsItsLineBreak expects the token to equal this whole text, so the
// controller stores the file's bytes untrimmed.
const std::string fileText = "fixture-token\n";

// Gives each case its own temporary token file and removes it afterwards.
class LaunchArgumentTest : public ControllerTest, public ::testing::WithParamInterface<LaunchCase> {
protected:
    // The emptiness check skips removal when no path was ever assigned.
    void TearDown() override {
        if (!file.empty()) std::filesystem::remove(file);
    }
    std::string file;
};

TEST_P(LaunchArgumentTest, TestModeFollowsTheTokenFileArgument) {
    const auto& row = GetParam();
    // The row name is part of the path, so cases never share a file.
    file = ::testing::TempDir() + "ovrin-fixture-token-" + row.name;
    // The file is written for every case, including those whose arguments never use it.
    std::ofstream(file, std::ios::binary) << fileText;

    auto d = dependencies();
    // Only an argument exactly equal to "{file}" is swapped for the real path; all others pass
    // through unchanged.
    for (auto argument : row.arguments) d.launchArguments.push_back(argument == "{file}" ? file : argument);
    create(std::move(d));

    EXPECT_EQ(model->token(), row.expectedToken);
    EXPECT_EQ(model->baseURL(), row.expectedURL);
    EXPECT_EQ(model->fixture(), row.expectedFixture);
}

// ArgumentLast: a flag with no value after it is ignored, leaving the development URL and test
// mode off. UnreadableFile: a path that cannot be read still turns test mode on with the fixture
// URL, but with an empty token. FirstOccurrenceCounts: a second flag does not override the first.
// NoArgument: the similar flag "--fixture-token" is not recognised.
INSTANTIATE_TEST_SUITE_P(
    Controller, LaunchArgumentTest,
    ::testing::Values(
        LaunchCase{"TokenKeepsItsLineBreak", {"--fixture-token-file", "{file}"}, fileText,
                   DictationModel::fixtureServiceURL, true},
        LaunchCase{"ArgumentLast", {"--verbose", "--fixture-token-file"}, "", DictationModel::developmentServiceURL,
                   false},
        LaunchCase{"UnreadableFile", {"--fixture-token-file", "/nonexistent/ovrin/token"}, "",
                   DictationModel::fixtureServiceURL, true},
        LaunchCase{"FirstOccurrenceCounts",
                   {"--fixture-token-file", "{file}", "--fixture-token-file", "/nonexistent/ovrin/token"}, fileText,
                   DictationModel::fixtureServiceURL, true},
        LaunchCase{"NoArgument", {"--fixture-token", "{file}"}, "", DictationModel::developmentServiceURL, false}),
    [](const auto& info) { return info.param.name; });

// The file is deleted right after create(), so the token must already have been read at
// construction. The expected panel shows the listening status with the fixture detail, no spinner,
// no dismissal timer, the openOvrin title and no recovery action.
TEST_F(ControllerTest, TestModeSaysSoInTheOverlay) {
    const auto file = ::testing::TempDir() + "ovrin-fixture-token-overlay";
    std::ofstream(file, std::ios::binary) << "fixture-token";
    auto d = dependencies();
    d.launchArguments = {"--fixture-token-file", file};
    create(std::move(d));
    std::filesystem::remove(file);

    listen();
    EXPECT_EQ(describe(lastOverlayCall()),
              overlayLine(Texts::listening, Texts::fixtureDetail, false, std::nullopt, Texts::openOvrin, false));
}

// `assign` pushes a value through one identity setter. `current` is the value SetUp already left
// in the model for that setter.
struct IdentityChange {
    std::string name;
    friend void PrintTo(const IdentityChange& row, std::ostream* out) { *out << row.name; }
    std::function<void(DictationModel&, std::string)> assign;
    std::string current;
};

class IdentityChangeTest : public ControllerTest, public ::testing::WithParamInterface<IdentityChange> {};

// Re-assigning the current value keeps the learning generation and the cached vocabulary.
// Appending "2" makes a different value, which changes the generation and clears the cache's
// identity.
TEST_P(IdentityChangeTest, OnlyADifferentValueResetsLearning) {
    const auto& row = GetParam();
    syncVocabulary({"Ovrin"});
    const auto generation = model->learningGeneration();

    row.assign(*model, row.current);
    EXPECT_EQ(model->learningGeneration(), generation);
    EXPECT_TRUE(model->vocabularyCache().isAvailable(model->vocabularyIdentity(), executor.wallNow()));

    row.assign(*model, row.current + "2");
    EXPECT_NE(model->learningGeneration(), generation);
    EXPECT_EQ(model->vocabularyCache().identity(), "");
}

// The Token row relies on SetUp having set ControllerTest::token. The BaseURL row relies on the
// model starting on the development service URL.
INSTANTIATE_TEST_SUITE_P(
    Controller, IdentityChangeTest,
    ::testing::Values(IdentityChange{"Token", [](DictationModel& m, std::string v) { m.setToken(std::move(v)); },
                                     std::string(ControllerTest::token)},
                      IdentityChange{"BaseURL", [](DictationModel& m, std::string v) { m.setBaseURL(std::move(v)); },
                                     std::string(DictationModel::developmentServiceURL)}),
    [](const auto& info) { return info.param.name; });

// In hosted sign-in mode, a second report of the same session must neither change the learning
// generation nor fetch the vocabulary again. After the first report the token SetUp set no longer
// shows.
TEST_F(ControllerTest, TheSameSessionTwiceChangesNothing) {
    model->setUsesClerk(true);
    model->accountChanged("sess_1");
    executor.runUntilIdle();
    EXPECT_EQ(model->accountID(), "sess_1");
    EXPECT_EQ(model->token(), "");
    ASSERT_EQ(vocabulary->calls.size(), 1u);  // the new account's vocabulary is fetched
    const auto generation = model->learningGeneration();

    model->accountChanged("sess_1");
    executor.runUntilIdle();
    EXPECT_EQ(model->learningGeneration(), generation);
    EXPECT_EQ(vocabulary->calls.size(), 1u);
}

// Builds up state to forget: the account's vocabulary is answered and cached, and one dictation
// (not started from the shortcut) completes. Signing out then clears the account ID, phase,
// result, transcript, cleanup status and cache, and no vocabulary request follows.
TEST_F(ControllerTest, SigningOutForgetsTheAccount) {
    model->setUsesClerk(true);
    model->accountChanged("sess_1");
    executor.runUntilIdle();
    ASSERT_EQ(vocabulary->calls.size(), 1u);
    vocabulary->answer(0, vocabularyWith({"Ovrin"}));
    executor.runUntilIdle();
    listen(false);
    finish();
    ASSERT_EQ(model->lastResult(), "hello world");
    ASSERT_TRUE(model->vocabularyCache().isAvailable(model->vocabularyIdentity(), executor.wallNow()));

    model->accountChanged(std::nullopt);
    executor.runUntilIdle();

    EXPECT_EQ(model->accountID(), "");
    EXPECT_EQ(model->phase(), Texts::ready);
    EXPECT_EQ(model->lastResult(), "");
    EXPECT_EQ(model->transcript(), "");
    EXPECT_EQ(model->cleanupStatus(), std::nullopt);
    EXPECT_EQ(model->vocabularyCache().identity(), "");
    EXPECT_THAT(model->vocabularyCache().storedTerms(), IsEmpty());
    EXPECT_EQ(vocabulary->calls.size(), 1u);  // the forced refresh has no credential to use
    EXPECT_FALSE(model->vocabularyRefresh());
}

// Switching sessions while listening cancels the dictation. It ends idle in the cancelled phase,
// inserts nothing and hides the overlay, while the new session is adopted.
TEST_F(ControllerTest, AnAccountChangeCancelsTheRunningDictation) {
    model->setUsesClerk(true);
    model->accountChanged("sess_1");
    executor.runUntilIdle();
    listen();
    model->accountChanged("sess_2");
    executor.runUntilIdle();

    EXPECT_FALSE(model->busy());
    EXPECT_EQ(model->phase(), Texts::cancelled);
    EXPECT_EQ(model->accountID(), "sess_2");
    EXPECT_THAT(insertion->inserts, IsEmpty());
    EXPECT_EQ(describe(lastOverlayCall()), "hide");
}

}  // namespace
}  // namespace ovrin::testing
