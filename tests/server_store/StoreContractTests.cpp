// What every store promises, whichever database it keeps its data in: the same tests run on the
// SQLite file and on PostgreSQL.
#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "StoreBackends.h"

namespace ovrin::server {
namespace {

using namespace std::chrono_literals;
using testing::Backend;
using testing::StoreBackend;

// The number of wrong codes an attempt takes: the tests expect five incorrect verdicts, then
// tooManyFailures even for the right code.
constexpr int maximumFailures = 5;
// A fixed instant that every time in the tests is offset from, so no result depends on the clock.
const SystemTime start = SystemTime(std::chrono::milliseconds(1'800'000'000'000));

// Each test runs once per Backend, and GoogleTest builds a new fixture, and so a fresh, empty pair
// of stores, for every run.
class StoreContract : public ::testing::TestWithParam<Backend> {
protected:
    NewAttempt attempt(const std::string& id, AttemptKind kind, const std::string& email,
                       std::optional<std::string> account = std::nullopt) const {
        // The attempt is keyed by the digest of its id and expires at start + 1h, which is why a
        // verify at start + 2h finds it gone.
        return NewAttempt{sha256(id), kind, email, std::move(account), start + 1h};
    }

    // An attempt of `kind` for `email` with the code "123456" sent, verified; the session it opened.
    Verification verifyNew(AttemptKind kind, const std::string& email, const std::string& sessionName,
                           std::optional<std::string> account = std::nullopt) {
        // The attempt id comes from the session name, so each call makes a distinct attempt and
        // its code digest differs from every other call's.
        const std::string id = "attempt-" + sessionName;
        stores.accounts().createAttempt(attempt(id, kind, email, std::move(account)), start);
        // The code stays valid until start + 10min, and the verify below runs at start + 1min,
        // inside that window.
        stores.accounts().setCode(sha256(id), codeDigest(id, "123456"), start + 10min);
        // The new account id is only a proposal: a second sign-up for a known address, or a
        // sign-in, opens the existing account instead.
        return stores.accounts().verify(
            sha256(id), kind, codeDigest(id, "123456"), start + 1min, maximumFailures,
            NewSession{"ses_" + sessionName, sha256("secret-" + sessionName), start + 30 * 24h}, "acct_" + sessionName);
    }

    // GetParam picks the backend for the run.
    StoreBackend stores{GetParam()};
};

TEST_P(StoreContract, ASaveLandsOnlyOnTheRevisionItWasComputedFromAndEachSaveTakesTheNextRevision) {
    VocabularyStore& store = stores.vocabularies();
    EXPECT_EQ(store.load("alice"), (StoredVocabulary{{}, 0}));

    struct Step {
        std::int64_t expected;
        std::vector<std::string> terms;
        std::optional<std::int64_t> stored;  // the new revision, or nothing for a conflict
    };
    // Traced: expecting 1 on an empty list conflicts; 0 stores revision 1; 0 again is now stale; 1
    // stores revision 2; 1 is stale; 3 is ahead; 2 stores an empty list as revision 3.
    const std::vector<Step> steps{
        {1, {"ahead"}, std::nullopt},
        {0, {"NASA", "Zoë", "東京"}, 1},
        {0, {"again from zero"}, std::nullopt},
        {1, {"Jon"}, 2},
        {1, {"stale"}, std::nullopt},
        {3, {"ahead"}, std::nullopt},
        {2, {}, 3},
    };
    // Starts equal to what an untouched list loads as, so the first conflicting step also checks
    // that a refused save left nothing behind.
    StoredVocabulary current;
    for (const auto& step : steps) {
        SCOPED_TRACE("save at " + std::to_string(step.expected));
        const auto saved = store.save("alice", step.expected, step.terms);
        if (step.stored) {
            current = StoredVocabulary{step.terms, *step.stored};
            EXPECT_EQ(saved, current);
        } else {
            EXPECT_FALSE(saved.has_value());
        }
        // Checked after each step, so a refused save is seen to leave the list as the last stored
        // save left it.
        EXPECT_EQ(store.load("alice"), current);
    }
    EXPECT_EQ(store.load("bob"), (StoredVocabulary{{}, 0})) << "accounts do not share lists";

    ASSERT_TRUE(store.save("bob", 0, {"NASA", "Zoë"}));
    const EncodedVocabulary encoded = store.loadEncoded("bob");
    EXPECT_EQ(encoded.revision, 1);
    // The encoded form is the JSON array of the terms, with non-ASCII letters kept as they are
    // rather than escaped.
    EXPECT_EQ(encoded.termsJson, R"(["NASA","Zoë"])");
}

TEST_P(StoreContract, WritersRacingFromManyThreadsLoseNoUpdate) {
    VocabularyStore& store = stores.vocabularies();
    constexpr int writers = 8;
    constexpr int savesPerWriter = 15;
    std::mutex mutex;
    std::map<std::int64_t, std::vector<std::string>> landed;
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int writer = 0; writer < writers; ++writer) {
        threads.emplace_back([&, writer] {
            for (int save = 0; save < savesPerWriter; ++save) {
                try {
                    // Each writer saves at the revision it just read, so another writer's save in
                    // between turns its save into a conflict, which is simply dropped.
                    const auto loaded = store.load("shared");
                    std::vector<std::string> terms{"writer " + std::to_string(writer), "save " + std::to_string(save)};
                    if (const auto saved = store.save("shared", loaded.revision, terms)) {
                        std::lock_guard lock(mutex);
                        // A false second from emplace means two writers were both told they got
                        // the same revision.
                        EXPECT_TRUE(landed.emplace(saved->revision, terms).second)
                            << "revision " << saved->revision << " was handed out twice";
                    }
                } catch (const StoreUnavailable&) {
                    ++failures;
                }
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(failures, 0);
    const auto final = store.load("shared");
    ASSERT_FALSE(landed.empty());
    // The revisions are unique and the last one is the final revision, so with this count equal to
    // it, the revisions 1 through final were all handed out, none skipped.
    EXPECT_EQ(final.revision, static_cast<std::int64_t>(landed.size())) << "every acknowledged save took a revision";
    EXPECT_EQ(landed.rbegin()->first, final.revision);
    EXPECT_EQ(final.terms, landed.rbegin()->second) << "the list is the last acknowledged save's";
}

TEST_P(StoreContract, ASignUpCreatesTheAccountOnceAndAddressesMatchRegardlessOfCase) {
    AccountStore& store = stores.accounts();
    // The store is fresh, so no address is known yet.
    EXPECT_FALSE(store.accountByEmail("jo@example.com"));

    // The address is given in mixed case, to show that lookups ignore case while the stored
    // address keeps it.
    const auto first = verifyNew(AttemptKind::signUp, "Jo@Example.com", "first");
    ASSERT_EQ(first.verdict, CodeVerdict::complete);
    ASSERT_TRUE(first.session);
    EXPECT_EQ(first.session->id, "ses_first");
    EXPECT_EQ(first.session->accountID, "acct_first");
    EXPECT_EQ(first.session->email, "Jo@Example.com");

    const auto found = store.accountByEmail("jo@example.COM");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->id, "acct_first");
    EXPECT_EQ(found->email, "Jo@Example.com") << "the address is kept as it was given";

    // A second sign-up for the address, started before the first finished, opens the same account.
    const auto second = verifyNew(AttemptKind::signUp, "JO@example.com", "second");
    ASSERT_EQ(second.verdict, CodeVerdict::complete);
    EXPECT_EQ(second.session->accountID, "acct_first");

    // A sign-in names its account on the attempt; the account id offered to verify is then not
    // used.
    const auto signIn = verifyNew(AttemptKind::signIn, "jo@example.com", "third", "acct_first");
    ASSERT_EQ(signIn.verdict, CodeVerdict::complete);
    EXPECT_EQ(signIn.session->accountID, "acct_first");
    EXPECT_FALSE(store.accountByEmail("other@example.com"));
}

TEST_P(StoreContract, CodesAreJudgedAgainstTheirAttemptAndWrongOnesAreCountedUpToTheLimit) {
    AccountStore& store = stores.accounts();
    const std::string id = "sia_codes";
    const NewSession session{"ses_codes", sha256("secret-codes"), start + 24h};
    // Every verify offers the same session and the account id "acct_unused"; a sign-in opens the
    // attempt's own account, as the end of the test checks.
    const auto verify = [&](const std::string& code, SystemTime now, AttemptKind kind = AttemptKind::signIn) {
        return store.verify(sha256(id), kind, codeDigest(id, code), now, maximumFailures, session, "acct_unused")
            .verdict;
    };
    // Creates acct_owner, the account that the sign-in attempts below belong to.
    ASSERT_TRUE(verifyNew(AttemptKind::signUp, "kim@example.com", "owner").session);
    store.createAttempt(attempt(id, AttemptKind::signIn, "kim@example.com", "acct_owner"), start);
    // An attempt is live only for its own kind, and an unknown digest has no live attempt.
    EXPECT_EQ(store.liveAttemptEmail(sha256(id), AttemptKind::signIn, start, maximumFailures), "kim@example.com");
    EXPECT_FALSE(store.liveAttemptEmail(sha256(id), AttemptKind::signUp, start, maximumFailures));
    EXPECT_FALSE(store.liveAttemptEmail(sha256("sia_unknown"), AttemptKind::signIn, start, maximumFailures));

    // Before any code is set, verify answers codeExpired.
    EXPECT_EQ(verify("123456", start), CodeVerdict::codeExpired) << "no code was sent yet";
    store.setCode(sha256(id), codeDigest(id, "123456"), start + 10min);
    // The verdicts for a wrong kind, a late code and an expired attempt are not counted as
    // failures: after these three, five more wrong codes are still needed to reach the limit.
    EXPECT_EQ(verify("123456", start, AttemptKind::signUp), CodeVerdict::attemptGone) << "another kind";
    // Eleven minutes is past the code's ten-minute life but inside the attempt's hour.
    EXPECT_EQ(verify("123456", start + 11min), CodeVerdict::codeExpired);
    EXPECT_EQ(verify("123456", start + 2h), CodeVerdict::attemptGone) << "the attempt itself expired";
    for (int failure = 1; failure <= maximumFailures; ++failure) {
        EXPECT_EQ(verify("654321", start), CodeVerdict::incorrect) << failure;
    }
    EXPECT_EQ(verify("123456", start), CodeVerdict::tooManyFailures) << "even the right code, after the limit";
    // An attempt at its failure limit is no longer live.
    EXPECT_FALSE(store.liveAttemptEmail(sha256(id), AttemptKind::signIn, start, maximumFailures));

    // A new code replaces the old one; a right code consumes the attempt.
    const std::string other = "sia_other";
    store.createAttempt(attempt(other, AttemptKind::signIn, "kim@example.com", "acct_owner"), start);
    store.setCode(sha256(other), codeDigest(other, "111111"), start + 10min);
    // The second code replaces the first, so "111111" is now wrong.
    store.setCode(sha256(other), codeDigest(other, "222222"), start + 10min);
    const auto verifyOther = [&](const std::string& code) {
        return store.verify(sha256(other), AttemptKind::signIn, codeDigest(other, code), start, maximumFailures,
                            session, "acct_unused");
    };
    EXPECT_EQ(verifyOther("111111").verdict, CodeVerdict::incorrect);
    const auto opened = verifyOther("222222");
    EXPECT_EQ(opened.verdict, CodeVerdict::complete);
    ASSERT_TRUE(opened.session);
    // The account is the attempt's acct_owner, not the "acct_unused" offered to verify.
    EXPECT_EQ(opened.session->accountID, "acct_owner");
    // A right code consumes the attempt, so the same code a second time finds it gone.
    EXPECT_EQ(verifyOther("222222").verdict, CodeVerdict::attemptGone) << "used";
}

TEST_P(StoreContract, GuessesSentAtOnceAreCountedOneAfterAnother) {
    AccountStore& store = stores.accounts();
    const std::string id = "sua_guesses";
    store.createAttempt(attempt(id, AttemptKind::signUp, "guess@example.com"), start);
    store.setCode(sha256(id), codeDigest(id, "123456"), start + 10min);
    std::atomic<int> incorrect{0};
    std::atomic<int> refused{0};
    std::vector<std::thread> threads;
    // None of the twelve guesses ("0" to "11") is the code, so a count that is kept one guess
    // after another gives exactly five incorrect verdicts and seven refusals.
    for (int guesser = 0; guesser < 12; ++guesser) {
        threads.emplace_back([&, guesser] {
            const auto verdict =
                store
                    .verify(sha256(id), AttemptKind::signUp, codeDigest(id, std::to_string(guesser)), start,
                            maximumFailures, NewSession{"ses_g", sha256("g"), start + 1h}, "acct_g")
                    .verdict;
            (verdict == CodeVerdict::incorrect ? incorrect : refused) += 1;
            EXPECT_TRUE(verdict == CodeVerdict::incorrect || verdict == CodeVerdict::tooManyFailures);
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(incorrect, maximumFailures);
    EXPECT_EQ(refused, 12 - maximumFailures);
}

TEST_P(StoreContract, UsesAreCountedInAWindowThatStartsWithTheFirstAndHoldAtTheLimitUnderConcurrency) {
    AccountStore& store = stores.accounts();
    const Digest key = sha256("client 192.0.2.1");
    // Traced with a limit of 3 and a 600s window that opens at the first use: the uses at 0s, 10s
    // and 20s are counted; the one at 30s finds the window full and gets its end, start + 600s.
    EXPECT_FALSE(store.countUse(key, 3, 600s, start));
    EXPECT_FALSE(store.countUse(key, 3, 600s, start + 10s));
    EXPECT_FALSE(store.countUse(key, 3, 600s, start + 20s));
    EXPECT_EQ(store.countUse(key, 3, 600s, start + 30s), start + 600s) << "full: the window's end is returned";
    EXPECT_EQ(store.countUse(key, 3, 600s, start + 599s), start + 600s);
    // At exactly start + 600s the old window is over, so this use opens a new one and is counted.
    EXPECT_FALSE(store.countUse(key, 3, 600s, start + 600s)) << "a new window";
    EXPECT_FALSE(store.countUse(sha256("another client"), 3, 600s, start + 30s)) << "keys are counted apart";

    const Digest busy = sha256("busy client");
    constexpr int limit = 20;
    std::atomic<int> counted{0};
    std::vector<std::thread> threads;
    // Eight threads making five uses each is 40 uses against a limit of 20, so exactly 20 must be
    // counted however the threads interleave.
    for (int thread = 0; thread < 8; ++thread) {
        threads.emplace_back([&] {
            for (int use = 0; use < 5; ++use) {
                if (!store.countUse(busy, limit, 600s, start)) {
                    ++counted;
                }
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(counted, limit);
}

TEST_P(StoreContract, SessionsIssueTokensUntilTheyExpireOrAreRevoked) {
    AccountStore& store = stores.accounts();
    const auto opened = verifyNew(AttemptKind::signUp, "sam@example.com", "sam");
    ASSERT_EQ(opened.verdict, CodeVerdict::complete);
    const Digest secret = sha256("secret-sam");
    const auto session = store.sessionBySecret(secret, start);
    ASSERT_TRUE(session);
    EXPECT_EQ(session->accountID, "acct_sam");
    EXPECT_EQ(session->email, "sam@example.com");
    EXPECT_FALSE(store.sessionBySecret(sha256("unknown"), start));

    const Digest token = sha256("token-1");
    // The arguments are the token's expiry, the session's new expiry and the current time; the
    // result is the session that issued the token.
    const auto issued = store.issueToken(secret, token, start + 5min, start + 60 * 24h, start);
    ASSERT_TRUE(issued);
    EXPECT_EQ(issued->id, "ses_sam");
    EXPECT_EQ(store.accountByToken(token, start + 4min), "acct_sam");
    // The expiry is exclusive: at exactly start + 5min the token no longer works.
    EXPECT_FALSE(store.accountByToken(token, start + 5min)) << "tokens expire";
    EXPECT_FALSE(store.accountByToken(sha256("token-unknown"), start));
    const Digest second = sha256("token-2");
    ASSERT_TRUE(store.issueToken(secret, second, start + 5min, start + 30 * 24h, start));
    // Revoking answers whether a live session was found, so an unknown secret, or a session that
    // is already revoked, gives false.
    EXPECT_FALSE(store.revokeSession(sha256("unknown"), start));
    EXPECT_TRUE(store.revokeSession(secret, start));
    EXPECT_FALSE(store.sessionBySecret(secret, start));
    EXPECT_FALSE(store.accountByToken(second, start)) << "revoking takes the session's tokens";
    EXPECT_FALSE(store.revokeSession(secret, start));
    // A revoked session issues no more tokens.
    EXPECT_FALSE(store.issueToken(secret, sha256("token-3"), start + 5min, start + 30 * 24h, start));

    // Issuing a token keeps a session alive; one left alone expires.
    ASSERT_EQ(verifyNew(AttemptKind::signIn, "sam@example.com", "lee", "acct_sam").verdict, CodeVerdict::complete);
    const Digest leeSecret = sha256("secret-lee");
    // The session opened with a 30-day life; issuing this token moves its expiry to start + 60
    // days.
    ASSERT_TRUE(store.issueToken(leeSecret, sha256("token-lee"), start + 5min, start + 60 * 24h, start));
    // Day 45 is past the first 30-day expiry but before the moved one.
    EXPECT_TRUE(store.sessionBySecret(leeSecret, start + 45 * 24h)) << "issuing moved the session's expiry";
    EXPECT_FALSE(store.sessionBySecret(leeSecret, start + 61 * 24h));
    // On day 61 the session has expired, so it issues nothing, even when asked for a later expiry.
    EXPECT_FALSE(
        store.issueToken(leeSecret, sha256("token-late"), start + 62 * 24h, start + 90 * 24h, start + 61 * 24h))
        << "an expired session issues nothing";
}

// The test names carry the backend's name, so a failure shows which database it ran on.
INSTANTIATE_TEST_SUITE_P(Stores, StoreContract, ::testing::Values(Backend::sqlite, Backend::postgresql),
                         [](const auto& info) { return testing::backendName(info.param); });

}  // namespace
}  // namespace ovrin::server
