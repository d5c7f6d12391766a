// Keeping the account's vocabulary cached, and saving the terms learned from corrections. The
// fake service answers only when told to, so the tests can let answers arrive late: after a
// newer refresh, after a reset, after the account changed.

#include "ControllerFixture.h"

#include "core/async/Sleep.h"

#include <gmock/gmock.h>

namespace ovrin::testing {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The base address expected on every vocabulary call in these tests; the default model sends its
// calls there.
const std::string serviceURL{DictationModel::developmentServiceURL};

// Hands out its token only after one second on the executor's clock, so no request can go out
// before executor.advance covers that second.
async::Task<std::string> tokenAfterAWait(std::string token) {
    co_await async::sleep(async::seconds(1));
    co_return token;
}

// After one second it throws the account-link sign-in message instead of returning a token.
async::Task<std::string> signedOutProvider() {
    co_await async::sleep(async::seconds(1));
    throw DictationFailure::message(std::string(AccountLink::signInToSync));
}

// Trace: call 0 goes out at time 0. A second unforced refresh while call 0 runs is dropped. After
// the answer, the cache holds "Ovrin" under the model's identity. At 59 seconds a refresh is still
// dropped, and at 60 seconds a second call goes out.
TEST_F(ControllerTest, UnforcedRefreshRunsAtMostOnceAMinute) {
    model->refreshVocabulary(false);
    executor.runUntilIdle();
    ASSERT_EQ(vocabulary->calls.size(), 1u);
    EXPECT_EQ(vocabulary->calls[0].baseURL, serviceURL);
    EXPECT_EQ(vocabulary->calls[0].token, token);
    EXPECT_EQ(vocabulary->calls[0].saving, std::nullopt);
    EXPECT_TRUE(model->refreshingVocabulary());

    model->refreshVocabulary(false);  // one is running
    executor.runUntilIdle();
    EXPECT_EQ(vocabulary->calls.size(), 1u);

    // answer(i, …) completes the i-th recorded call, so answers can be delivered in any order and
    // at any time.
    vocabulary->answer(0, vocabularyWith({"Ovrin"}));
    executor.runUntilIdle();
    EXPECT_FALSE(model->refreshingVocabulary());
    EXPECT_EQ(model->vocabularyCache().identity(), model->vocabularyIdentity());
    EXPECT_THAT(model->vocabularyCache().terms(model->vocabularyIdentity(), executor.wallNow()), ElementsAre("Ovrin"));

    executor.advance(async::seconds(59));
    model->refreshVocabulary(false);  // the last one is less than a minute old
    executor.runUntilIdle();
    EXPECT_EQ(vocabulary->calls.size(), 1u);

    executor.advance(async::seconds(1));
    model->refreshVocabulary(false);
    executor.runUntilIdle();
    EXPECT_EQ(vocabulary->calls.size(), 2u);
}

// A forced refresh starts call 1 even though call 0 is still running. Call 0's late "stale" answer
// must be discarded: the cache stays unavailable and refreshing stays true until call 1 answers
// with "fresh".
TEST_F(ControllerTest, AForcedRefreshReplacesARunningOne) {
    model->refreshVocabulary(false);
    executor.runUntilIdle();
    model->refreshVocabulary(true);
    executor.runUntilIdle();
    ASSERT_EQ(vocabulary->calls.size(), 2u);

    // The replaced refresh answers first: too late to count, and the newer one keeps running.
    vocabulary->answer(0, vocabularyWith({"stale"}));
    executor.runUntilIdle();
    EXPECT_FALSE(model->vocabularyCache().isAvailable(model->vocabularyIdentity(), executor.wallNow()));
    EXPECT_TRUE(model->refreshingVocabulary());

    vocabulary->answer(1, vocabularyWith({"fresh"}));
    executor.runUntilIdle();
    EXPECT_THAT(model->vocabularyCache().terms(model->vocabularyIdentity(), executor.wallNow()), ElementsAre("fresh"));
    EXPECT_FALSE(model->refreshingVocabulary());
}

// The earlier terms stay in the cache, and the notice is the fixed could-not-sync text rather than
// the service's own message. The dictation phase stays ready.
TEST_F(ControllerTest, AFailedRefreshKeepsTheCacheAndSaysSo) {
    syncVocabulary({"Ovrin"});
    model->refreshVocabulary(true);
    executor.runUntilIdle();
    // calls.size() - 1 targets the forced refresh, since syncVocabulary has already recorded its
    // own call.
    vocabulary->fail(vocabulary->calls.size() - 1,
                     std::make_exception_ptr(DictationFailure::message("Couldn’t load vocabulary. Please try again.")));
    executor.runUntilIdle();

    EXPECT_EQ(model->vocabularyNotice(), std::optional<std::string>(Texts::vocabularyCouldNotSync));
    EXPECT_THAT(model->vocabularyCache().terms(model->vocabularyIdentity(), executor.wallNow()), ElementsAre("Ovrin"));
    EXPECT_FALSE(model->refreshingVocabulary());
    EXPECT_EQ(model->phase(), Texts::ready);
}

// Three gates, each blocking even a forced refresh: an address that does not parse, a model
// created without a token, and refreshesVocabulary turned off. In the last case even start(false),
// which begins a dictation, makes no vocabulary call.
TEST_F(ControllerTest, RefreshNeedsACredentialAValidAddressAndTheSwitchOn) {
    model->setBaseURL("not a url");
    model->refreshVocabulary(true);
    executor.runUntilIdle();
    EXPECT_TRUE(vocabulary->calls.empty());
    EXPECT_FALSE(model->refreshingVocabulary());

    create();  // signed out
    model->refreshVocabulary(true);
    executor.runUntilIdle();
    EXPECT_TRUE(vocabulary->calls.empty());

    auto switchedOff = dependencies();
    switchedOff.refreshesVocabulary = false;
    create(std::move(switchedOff));
    model->setToken(std::string(token));
    model->refreshVocabulary(true);
    model->start(false);
    executor.runUntilIdle();
    EXPECT_TRUE(vocabulary->calls.empty());
}

// The provider is asked for a token for each request. The call is recorded only once advancing one
// second lets tokenAfterAWait finish.
TEST_F(ControllerTest, TheTokenProviderGivesTheTokenForEachRequest) {
    model->setTokenProvider([] { return tokenAfterAWait("fresh-session-token"); });
    model->refreshVocabulary(true);
    executor.advance(async::seconds(1));
    ASSERT_EQ(vocabulary->calls.size(), 1u);
    EXPECT_EQ(vocabulary->calls[0].token, "fresh-session-token");
}

// The provider's exception ends the refresh before any call is made and becomes the same
// could-not-sync notice that a failed call gives.
TEST_F(ControllerTest, ATokenProviderFailureBecomesTheSyncNotice) {
    model->setTokenProvider([] { return signedOutProvider(); });
    model->refreshVocabulary(true);
    executor.advance(async::seconds(1));
    EXPECT_TRUE(vocabulary->calls.empty());
    EXPECT_EQ(model->vocabularyNotice(), std::optional<std::string>(Texts::vocabularyCouldNotSync));
    EXPECT_FALSE(model->refreshingVocabulary());
}

// resetLearning ends the running refresh at once. A late answer then stores neither an identity
// nor terms, and a late failure sets no notice.
TEST_F(ControllerTest, ALateRefreshAfterAResetStoresNothing) {
    model->refreshVocabulary(true);
    executor.runUntilIdle();
    model->resetLearning();
    EXPECT_FALSE(model->refreshingVocabulary());
    vocabulary->answer(0, vocabularyWith({"Ovrin"}));
    executor.runUntilIdle();
    EXPECT_EQ(model->vocabularyCache().identity(), "");
    EXPECT_THAT(model->vocabularyCache().storedTerms(), IsEmpty());

    model->refreshVocabulary(true);
    executor.runUntilIdle();
    model->resetLearning();
    vocabulary->fail(1,
                     std::make_exception_ptr(DictationFailure::message("Couldn’t load vocabulary. Please try again.")));
    executor.runUntilIdle();
    EXPECT_EQ(model->vocabularyNotice(), std::nullopt);
    EXPECT_FALSE(model->refreshingVocabulary());
}

// Besides the cache, the reset clears the last result, the transcript and the notice, and changes
// learningGeneration. It also restarts the refresh throttle, so an unforced refresh right after
// syncVocabulary's call still goes out, giving 2 calls.
TEST_F(ControllerTest, ResetForgetsEverythingOfTheAccount) {
    syncVocabulary({"Ovrin"});
    listen(false);
    finish();
    ASSERT_EQ(model->lastResult(), "hello world");
    const auto generation = model->learningGeneration();

    model->resetLearning();
    EXPECT_NE(model->learningGeneration(), generation);
    EXPECT_EQ(model->lastResult(), "");
    EXPECT_EQ(model->transcript(), "");
    EXPECT_EQ(model->vocabularyCache().identity(), "");
    EXPECT_EQ(model->vocabularyNotice(), std::nullopt);
    // The minute between unforced refreshes starts afresh for the next account.
    model->refreshVocabulary(false);
    executor.runUntilIdle();
    EXPECT_EQ(vocabulary->calls.size(), 2u);
}

// Learning needs a cache that is available right now. Before any load, and again 301 seconds after
// a sync, when the cached copy has expired, the term is dropped. Only the sync's single call is
// ever made.
TEST_F(ControllerTest, TermsAreLearnedOnlyWhileTheVocabularyIsSynced) {
    insertion->learned("Kubernetes");  // nothing loaded yet
    EXPECT_THAT(model->learnedTerms(), IsEmpty());
    EXPECT_FALSE(model->savingLearnedTerms());

    syncVocabulary({"Ovrin"});
    executor.advance(async::seconds(301));  // the cached copy has expired
    insertion->learned("Kubernetes");
    EXPECT_THAT(model->learnedTerms(), IsEmpty());
    executor.runUntilIdle();
    EXPECT_EQ(vocabulary->calls.size(), 1u);
}

// The duplicate "alpha" is kept once. Adding term1 through term50 fills the queue to 50: "alpha"
// stays first and term49 is last, so term50 is the one left out. No runUntilIdle runs here, so
// nothing has left the queue yet.
TEST_F(ControllerTest, TheQueueHoldsFiftyDistinctTerms) {
    syncVocabulary({});
    insertion->learned("alpha");
    insertion->learned("alpha");
    EXPECT_THAT(model->learnedTerms(), ElementsAre("alpha"));

    for (int index = 1; index <= 50; ++index) insertion->learned("term" + std::to_string(index));
    ASSERT_EQ(model->learnedTerms().size(), 50u);
    EXPECT_EQ(model->learnedTerms().front(), "alpha");
    EXPECT_EQ(model->learnedTerms().back(), "term49");
    EXPECT_TRUE(model->savingLearnedTerms());
}

// Saving takes three calls. Call 1 is a plain load, with saving unset, that fetches the current
// revision, 4. Call 2 saves the loaded terms plus the new one against that revision. Call 3 is the
// forced refresh that brings the saved list back. Nothing is logged along the way.
TEST_F(ControllerTest, TheSaverSavesALearnedTermThenRefreshes) {
    syncVocabulary({"Ovrin"});
    insertion->learned("Kubernetes");
    executor.runUntilIdle();
    EXPECT_THAT(model->learnedTerms(), IsEmpty());

    ASSERT_EQ(vocabulary->calls.size(), 2u);
    EXPECT_EQ(vocabulary->calls[1].saving, std::nullopt);
    EXPECT_EQ(vocabulary->calls[1].token, token);
    EXPECT_EQ(vocabulary->calls[1].baseURL, serviceURL);
    vocabulary->answer(1, vocabularyWith({"Ovrin"}, 4));
    executor.runUntilIdle();

    ASSERT_EQ(vocabulary->calls.size(), 3u);
    ASSERT_TRUE(vocabulary->calls[2].saving);
    EXPECT_THAT(vocabulary->calls[2].saving->terms, ElementsAre("Ovrin", "Kubernetes"));
    EXPECT_EQ(vocabulary->calls[2].saving->revision, 4);
    vocabulary->answer(2, vocabularyWith({"Ovrin", "Kubernetes"}, 5));
    executor.runUntilIdle();

    // The saved term is fetched back at once by a forced refresh.
    ASSERT_EQ(vocabulary->calls.size(), 4u);
    EXPECT_EQ(vocabulary->calls[3].saving, std::nullopt);
    vocabulary->answer(3, vocabularyWith({"Ovrin", "Kubernetes"}, 5));
    executor.runUntilIdle();
    EXPECT_THAT(model->vocabularyCache().terms(model->vocabularyIdentity(), executor.wallNow()),
                ElementsAre("Ovrin", "Kubernetes"));
    EXPECT_FALSE(model->savingLearnedTerms());
    EXPECT_THAT(log->messages(DictationModel::logCategory), IsEmpty());
}

// The load that prepares "alpha"'s save fails. One notice is logged under the "vocabulary"
// category, "alpha" is dropped without a retry, and "beta" starts its own load (call 2) and then
// its save (call 3), which holds only "Ovrin" and "beta".
TEST_F(ControllerTest, AFailedSaveIsLoggedAndTheNextTermStillGoes) {
    syncVocabulary({"Ovrin"});
    insertion->learned("alpha");
    insertion->learned("beta");
    executor.runUntilIdle();
    ASSERT_EQ(vocabulary->calls.size(), 2u);
    vocabulary->fail(1, std::make_exception_ptr(DictationFailure::message("Your session expired. Sign in again.")));
    executor.runUntilIdle();

    EXPECT_THAT(log->messages(DictationModel::logCategory), ElementsAre(Texts::learningFailedLog));
    EXPECT_THAT(log->entries(),
                Contains(LogEntry{std::string(dictationLogSubsystem), "vocabulary", LogLevel::notice,
                                  std::string(Texts::learningFailedLog)}));
    ASSERT_EQ(vocabulary->calls.size(), 3u);  // "beta": loaded afresh; "alpha" is not retried
    vocabulary->answer(2, vocabularyWith({"Ovrin"}, 2));
    executor.runUntilIdle();
    ASSERT_EQ(vocabulary->calls.size(), 4u);
    ASSERT_TRUE(vocabulary->calls[3].saving);
    EXPECT_THAT(vocabulary->calls[3].saving->terms, ElementsAre("Ovrin", "beta"));

    // Learning never touches the dictation's state.
    EXPECT_EQ(model->phase(), Texts::ready);
    EXPECT_EQ(model->error(), std::nullopt);
}

// The reset arrives while the load for "Kubernetes" is pending. Saving stops at once, and the late
// answer starts neither a save nor a refresh and logs nothing.
TEST_F(ControllerTest, ALateSaveAfterAResetStoresNothing) {
    syncVocabulary({"Ovrin"});
    insertion->learned("Kubernetes");
    executor.runUntilIdle();
    ASSERT_EQ(vocabulary->calls.size(), 2u);

    model->resetLearning();
    EXPECT_FALSE(model->savingLearnedTerms());
    vocabulary->answer(1, vocabularyWith({"Ovrin"}, 4));
    executor.runUntilIdle();

    EXPECT_EQ(vocabulary->calls.size(), 2u);  // no save, no refresh
    EXPECT_THAT(model->learnedTerms(), IsEmpty());
    EXPECT_FALSE(model->savingLearnedTerms());
    EXPECT_THAT(log->messages(DictationModel::logCategory), IsEmpty());
}

}  // namespace
}  // namespace ovrin::testing
