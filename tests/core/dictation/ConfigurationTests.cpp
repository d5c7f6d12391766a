// Where the controller's configuration comes from (settings, the test-mode launch argument) and
// what it does when the identity of the account changes.

#include "ControllerFixture.h"

#include <gmock/gmock.h>

#include <functional>
#include <variant>

namespace ovrin::testing {
namespace {

using ::testing::IsEmpty;

// One row of the settings table. `cleanup` is std::monostate for nothing stored, a bool for a
// proper value, or a string that puts text under the boolean key. `shortcut` is raw stored text,
// if any.
struct StoredSettings {
    std::string name;
    // Printing only the name keeps gtest failure output readable.
    friend void PrintTo(const StoredSettings& row, std::ostream* out) { *out << row.name; }
    std::variant<std::monostate, bool, std::string> cleanup;
    std::optional<std::string> shortcut;
    // The fallback the expectations show is used when no readable shortcut is stored.
    ShortcutChoice defaultShortcut;
    bool expectedCleanup;
    ShortcutChoice expectedShortcut;
};

class SettingsTest : public ControllerTest, public ::testing::WithParamInterface<StoredSettings> {};

// The settings are written before create(), so the freshly built controller reads them at
// construction.
TEST_P(SettingsTest, InitialValuesComeFromTheSettings) {
    const auto& row = GetParam();
    // Exactly one write, or none for std::monostate, depending on which alternative the row holds.
    if (auto* flag = std::get_if<bool>(&row.cleanup)) settings->setBoolean(DictationModel::cleanupEnabledKey, *flag);
    if (auto* text = std::get_if<std::string>(&row.cleanup))
        settings->setText(DictationModel::cleanupEnabledKey, *text);
    if (row.shortcut) settings->setText(DictationModel::shortcutKey, *row.shortcut);
    auto d = dependencies();
    d.defaultShortcut = row.defaultShortcut;
    create(std::move(d));

    EXPECT_EQ(model->cleanupEnabled(), row.expectedCleanup);
    EXPECT_EQ(model->shortcut(), row.expectedShortcut);
}

// CleanupHoldsText: text under the boolean key is not read as false, so cleanup stays on.
// ShortcutInvalid: "Fn" is rejected as a stored choice and the default rightOption is used,
// matching ShortcutAbsent. Row names become test names and must be unique identifiers.
INSTANTIATE_TEST_SUITE_P(
    Controller, SettingsTest,
    ::testing::Values(
        StoredSettings{"NothingStored", {}, std::nullopt, ShortcutChoice::fn, true, ShortcutChoice::fn},
        StoredSettings{"CleanupOff", false, std::nullopt, ShortcutChoice::fn, false, ShortcutChoice::fn},
        StoredSettings{"CleanupHoldsText", std::string("no"), std::nullopt, ShortcutChoice::fn, true,
                       ShortcutChoice::fn},
        StoredSettings{
            "ShortcutStored", {}, "controlOptionSpace", ShortcutChoice::fn, true, ShortcutChoice::controlOptionSpace},
        StoredSettings{"ShortcutInvalid", {}, "Fn", ShortcutChoice::rightOption, true, ShortcutChoice::rightOption},
        StoredSettings{
            "ShortcutAbsent", {}, std::nullopt, ShortcutChoice::rightOption, true, ShortcutChoice::rightOption}),
    [](const auto& info) { return info.param.name; });

// A keyboard layout change moves the default key; a key the user chose stays where they put it.
TEST_F(ControllerTest, ANewDefaultKeyIsFollowedOnlyWhileTheUserNeverChoseOne) {
    // `stored` is the text under the shortcut key before creation (none when std::nullopt).
    // `expected` is the shortcut after the new default arrives.
    struct Case {
        const char* name;
        std::optional<std::string> stored;
        ShortcutChoice expected;
    };
    // Only a readable stored choice pins the key. An absent or unreadable one lets the new default
    // controlOptionSpace take over.
    const Case cases[] = {
        {"nothing stored", std::nullopt, ShortcutChoice::controlOptionSpace},
        {"an unreadable choice", std::string("Fn"), ShortcutChoice::controlOptionSpace},
        {"the user's Right Alt", std::string("rightOption"), ShortcutChoice::rightOption},
    };
    // The cases share one fixture, so each pass rebuilds everything it depends on.
    for (const auto& [name, stored, expected] : cases) {
        // Fresh store and shortcuts fake per case, so one case's stored text and watched key never
        // leak into the next.
        settings = std::make_shared<MemorySettingsStore>();
        shortcuts = std::make_shared<FakeShortcuts>();
        // Starts the listener on the old default, so the check below shows it moved, or
        // deliberately stayed.
        shortcuts->watched = ShortcutChoice::rightOption;
        if (stored) settings->setText(DictationModel::shortcutKey, *stored);
        auto d = dependencies();
        d.defaultShortcut = ShortcutChoice::rightOption;
        create(std::move(d));
        // Baseline taken after create(), so only writes caused by followDefaultShortcut would
        // count.
        const auto writes = settings->writeCount();

        // The shortcut the model reports and the key the listener watches must agree. Adopting a
        // default stores nothing, so a later launch still treats the key as never chosen.
        model->followDefaultShortcut(ShortcutChoice::controlOptionSpace);
        EXPECT_EQ(model->shortcut(), expected) << name;
        EXPECT_EQ(shortcuts->watched, expected) << name << ": the listener hears the key in use";
        EXPECT_EQ(settings->writeCount(), writes) << name << ": a default is never stored";
    }
}

// Repeating false still raises writeCount by one: every assignment is written, even an unchanged
// one.
TEST_F(ControllerTest, EveryCleanupAssignmentIsWritten) {
    model->setCleanupEnabled(false);
    EXPECT_EQ(settings->boolean(DictationModel::cleanupEnabledKey), false);
    const auto writes = settings->writeCount();
    model->setCleanupEnabled(false);
    EXPECT_EQ(settings->writeCount(), writes + 1);
    model->setCleanupEnabled(true);
    EXPECT_EQ(settings->boolean(DictationModel::cleanupEnabledKey), true);
}

// `fixtureToken` is std::nullopt for a normal launch, or the token text for test mode. That text
// is empty when the token could not be read.
struct TestModeCase {
    std::string name;
    friend void PrintTo(const TestModeCase& row, std::ostream* out) { *out << row.name; }
    std::optional<std::string> fixtureToken;
    std::string expectedToken;
    std::string_view expectedURL;
    bool expectedFixture;
};

class TestModeTest : public ControllerTest, public ::testing::WithParamInterface<TestModeCase> {};

// The token arrives already read through the dependencies, so no file is involved here.
TEST_P(TestModeTest, TestModeFollowsTheFixtureToken) {
    const auto& row = GetParam();
    auto d = dependencies();
    d.fixtureToken = row.fixtureToken;
    create(std::move(d));

    EXPECT_EQ(model->token(), row.expectedToken);
    EXPECT_EQ(model->baseURL(), row.expectedURL);
    EXPECT_EQ(model->fixture(), row.expectedFixture);
}

// WithToken uses the given token against the fixture URL. UnreadableTokenFile still selects the
// fixture URL with test mode on, but with no token. NotInTestMode keeps the development URL and
// the empty token.
INSTANTIATE_TEST_SUITE_P(
    Controller, TestModeTest,
    ::testing::Values(TestModeCase{"WithToken", "fixture-token", "fixture-token", DictationModel::fixtureServiceURL,
                                   true},
                      // An unreadable token file still means test mode: the dictation then asks to sign in.
                      TestModeCase{"UnreadableTokenFile", "", "", DictationModel::fixtureServiceURL, true},
                      TestModeCase{"NotInTestMode", std::nullopt, "", DictationModel::developmentServiceURL, false}),
    [](const auto& info) { return info.param.name; });

// The listening panel carries the fixture detail, no spinner, no dismissal timer, the openOvrin
// title and no recovery action.
TEST_F(ControllerTest, TestModeSaysSoInTheOverlay) {
    auto d = dependencies();
    d.fixtureToken = "fixture-token";
    create(std::move(d));

    listen();
    EXPECT_EQ(describe(lastOverlayCall()),
              overlayLine(Texts::listening, Texts::fixtureDetail, false, std::nullopt, Texts::openOvrin, false));
}

// `assign` pushes a value through one identity setter. `current` is the value SetUp already left
// in the model.
struct IdentityChange {
    std::string name;
    friend void PrintTo(const IdentityChange& row, std::ostream* out) { *out << row.name; }
    std::function<void(DictationModel&, std::string)> assign;
    std::string current;
};

class IdentityChangeTest : public ControllerTest, public ::testing::WithParamInterface<IdentityChange> {};

// Assigning the current value keeps both the learning generation and the cache. Appending "2"
// makes a different value, which changes the generation and clears the cache's identity.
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

// The Token row relies on SetUp's ControllerTest::token. The BaseURL row relies on the development
// service URL being the starting base URL.
INSTANTIATE_TEST_SUITE_P(
    Controller, IdentityChangeTest,
    ::testing::Values(IdentityChange{"Token", [](DictationModel& m, std::string v) { m.setToken(std::move(v)); },
                                     std::string(ControllerTest::token)},
                      IdentityChange{"BaseURL", [](DictationModel& m, std::string v) { m.setBaseURL(std::move(v)); },
                                     std::string(DictationModel::developmentServiceURL)}),
    [](const auto& info) { return info.param.name; });

// In hosted sign-in mode, the first report adopts the session and fetches its vocabulary once. The
// repeat changes neither the learning generation nor the call count.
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

// Fills the state first: the answered vocabulary is cached and one dictation (not started from the
// shortcut) finishes with a result. Signing out must then clear account, phase, result,
// transcript, cleanup status and cache, and send no vocabulary request.
TEST_F(ControllerTest, SigningOutForgetsTheAccount) {
    model->setUsesClerk(true);
    model->accountChanged("sess_1");
    executor.runUntilIdle();
    ASSERT_EQ(vocabulary->calls.size(), 1u);
    vocabulary->answer(0, vocabularyWith({"Ovrin"}));
    executor.runUntilIdle();
    // false marks this dictation as not started from the shortcut.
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
    EXPECT_FALSE(model->refreshingVocabulary());
}

// A new session mid-dictation cancels it: idle, cancelled phase, nothing inserted, overlay hidden,
// and the new session ID adopted.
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
