/*
 * Tests VocabularyClient's request, edit and learn against the in-memory FakeVocabularyService,
 * with a ManualExecutor that runs work only when the test drains it. request turns one HTTP
 * exchange into a Vocabulary or a typed failure. edit and learn call it through a RequestFunction
 * that binds the fixture's service, base URL and token; they load, change the list, save at the
 * loaded revision, and reload and retry on a conflict for at most three attempts. outcomeOf folds
 * each result into one string so that table rows can be compared.
 */
#include "core/vocabulary/VocabularyClient.h"

#include "FakeVocabularyService.h"
#include "core/async/ManualExecutor.h"
#include "core/async/Spawn.h"
#include "core/common/DictationFailure.h"
#include "core/service/APIConnection.h"
#include "core/service/DecodingError.h"
#include "core/service/HttpError.h"
#include "core/vocabulary/VocabularyUpdateError.h"

#include <gtest/gtest.h>

using namespace ovrin;
using namespace ovrin::async;
using ovrin::testing::FakeVocabularyService;

namespace {

// How a call ended, as one comparable text.
template <typename T>
std::string outcomeOf(const TaskHandle<T>& handle) {
    // A task still parked on a held answer is reported without calling get, so get is only called
    // on finished handles.
    if (!handle.isDone()) return "still running";
    try {
        // Any exception type not caught below propagates out of outcomeOf and fails the test.
        handle.get();
        return "ok";
    } catch (const DictationFailure& failure) {
        return "failure: " + failure.text();
    } catch (const VocabularyUpdateError&) {
        return "conflict";
    } catch (const DecodingError&) {
        return "decoding error";
    } catch (const HttpError&) {
        return "http error";
    } catch (const CancellationError&) {
        return "cancelled";
    }
}

// Built from the client's own message constants, so the expected outcomes follow any change of
// wording.
const std::string sessionExpired = "failure: " + std::string(VocabularyClient::sessionExpiredMessage);
const std::string loadFailed = "failure: " + std::string(VocabularyClient::loadFailedMessage);
const std::string saveFailed = "failure: " + std::string(VocabularyClient::saveFailedMessage);

class VocabularyClientTest : public ::testing::Test {
protected:
    // A nullopt argument asks for a load (GET); a list asks for a save (PUT) of that list.
    VocabularyClient::RequestFunction requestFunction() {
        return [this](std::optional<Vocabulary> saving) {
            return VocabularyClient::request(service, baseURL, token, std::move(saving));
        };
    }

    template <typename T>
    TaskHandle<T> run(Task<T> task) {
        // Drains the executor once; a task waiting on a held answer is returned unfinished, which
        // outcomeOf reports as still running.
        auto handle = spawn(executor, std::move(task));
        executor.runUntilIdle();
        return handle;
    }

    TaskHandle<Vocabulary> edit(VocabularyEdit change) {
        return run(VocabularyClient::edit(std::move(change), requestFunction()));
    }
    TaskHandle<void> learn(std::string term) {
        return run(VocabularyClient::learn(std::move(term), requestFunction()));
    }

    ManualExecutor executor;
    FakeVocabularyService service;
    Url baseURL = *Url::parse("http://127.0.0.1:8787/api/");
    std::string token = "sess_123";
};

TEST_F(VocabularyClientTest, RequestTurnsEachOutcomeIntoAValueOrTheRightFailure) {
    const auto json = &FakeVocabularyService::json;
    // The list sent by the save rows; the answer is scripted, so its contents never reach the
    // fake's stored state.
    const Vocabulary list{{"Ada"}, 4, std::nullopt};
    struct Row {
        const char* name;
        bool saving;
        HttpResponse response;
        std::string expected;
    };
    // Only a documented status with its documented code becomes a typed failure: 401 needs
    // unauthorized, and a save's 409 needs vocabulary_conflict. A mismatched code or an extra
    // property is a DecodingError, and so is a 503 with an HTML body. A bare 500, a redirect and a
    // 409 on a load all become the generic load or save failure.
    const Row rows[] = {
        {"load 200", false, json(200, R"({"terms":["Ada"],"revision":4})"), "ok"},
        {"load 401", false, json(401, R"({"code":"unauthorized","message":"expired"})"), sessionExpired},
        {"load 503", false, json(503, R"({"code":"unavailable","message":"later"})"), loadFailed},
        {"load 500", false, HttpResponse{500, {}, "oops"}, loadFailed},
        {"load 302 is not followed", false, HttpResponse{302, {{"Location", "https://elsewhere.example/"}}, ""},
         loadFailed},
        {"load 409 is not documented for loads", false, json(409, R"({"code":"vocabulary_conflict","message":"x"})"),
         loadFailed},
        {"load 200 with an extra property", false, json(200, R"({"terms":[],"revision":1,"owner":"me"})"),
         "decoding error"},
        {"load 401 with another code", false, json(401, R"({"code":"expired","message":"x"})"), "decoding error"},
        {"load 503 that is not JSON", false, HttpResponse{503, {{"Content-Type", "text/html"}}, "<h1>down</h1>"},
         "decoding error"},
        {"save 200", true, json(200, R"({"terms":["Ada"],"revision":5})"), "ok"},
        {"save 401", true, json(401, R"({"code":"unauthorized","message":"expired"})"), sessionExpired},
        {"save 409", true, json(409, R"({"code":"vocabulary_conflict","message":"stale"})"), "conflict"},
        {"save 503", true, json(503, R"({"code":"unavailable","message":"later"})"), saveFailed},
        {"save 500", true, HttpResponse{500, {}, ""}, saveFailed},
        {"save 400", true, json(400, R"({"code":"bad_request","message":"too long"})"), saveFailed},
        {"save 409 with another code", true, json(409, R"({"code":"unavailable","message":"x"})"), "decoding error"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // With a scripted answer, send returns it before looking at the method or body, so each
        // row tests only how request reads that answer.
        service.scripted = {row.response};
        std::optional<Vocabulary> saving;
        if (row.saving) saving = list;
        const auto handle = run(VocabularyClient::request(service, baseURL, token, saving));
        EXPECT_EQ(outcomeOf(handle), row.expected);
    }
}

TEST_F(VocabularyClientTest, RequestPassesTransportFailuresOnUnchanged) {
    // failNext makes send throw this error instead of answering, so the test can see that request
    // rethrows it with its kind and text unchanged.
    service.failNext = std::make_exception_ptr(HttpError(HttpError::Kind::timedOut, "The request timed out."));
    const auto handle = run(VocabularyClient::request(service, baseURL, token, std::nullopt));
    try {
        handle.get();
        FAIL() << "expected the transport's failure";
    } catch (const HttpError& error) {
        EXPECT_EQ(error.kind(), HttpError::Kind::timedOut);
        EXPECT_STREQ(error.what(), "The request timed out.");
    }
}

// The base URL ends in a slash, so v1/vocabulary is appended under the api path instead of
// replacing it.
TEST_F(VocabularyClientTest, RequestSendsTheCredentialToTheOperationUnderTheBasePath) {
    service.terms = {"Ada"};
    service.revision = 7;
    service.accessExpiresAt = "2025-01-31T12:00:00.000Z";
    // The fake adds accessExpiresAt to load answers when it has one, and the client carries it
    // into the third field of the Vocabulary.
    const auto loaded = run(VocabularyClient::request(service, baseURL, token, std::nullopt)).get();
    EXPECT_EQ(loaded, (Vocabulary{{"Ada"}, 7, "2025-01-31T12:00:00.000Z"}));

    ASSERT_EQ(service.requests.size(), 1u);
    const auto& request = service.requests.front();
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.url, "http://127.0.0.1:8787/api/v1/vocabulary");
    EXPECT_EQ(headerValue(request.headers, "authorization"), "Bearer sess_123");
    EXPECT_EQ(headerValue(request.headers, "Accept"), "application/json");
    // Both timeouts are fixed by the client: 15 seconds per request and 20 for the whole resource.
    EXPECT_EQ(request.requestTimeout, ovrin::async::seconds(15));
    EXPECT_EQ(request.resourceTimeout, ovrin::async::seconds(20));
}

TEST_F(VocabularyClientTest, RequestRefusesAnInvalidEndpointWithoutSendingAnything) {
    // Plain HTTP to a host other than the loopback address is refused with APIConnection's text
    // before anything reaches the transport.
    baseURL = *Url::parse("http://api.example.com");
    const auto handle = run(VocabularyClient::request(service, baseURL, token, std::nullopt));
    EXPECT_EQ(outcomeOf(handle), "failure: " + std::string(APIConnection::invalidEndpointMessage));
    EXPECT_TRUE(service.requests.empty());
}

// Removing an absent term leaves the loaded list as it was, so edit returns that load, expiry
// included, and sends no PUT.
TEST_F(VocabularyClientTest, EditThatChangesNothingReturnsTheLoadedListWithoutSaving) {
    service.terms = {"Ada", "Bo"};
    service.revision = 9;
    service.accessExpiresAt = "2025-01-31T12:00:00.000Z";
    const auto handle = edit(VocabularyEdit::remove("Cy"));
    EXPECT_EQ(handle.get(), (Vocabulary{{"Ada", "Bo"}, 9, "2025-01-31T12:00:00.000Z"}));
    EXPECT_EQ(service.loads(), 1);
    EXPECT_EQ(service.saves(), 0);
}

// The added term arrives trimmed. The save carries the revision it loaded (3), and the fake
// answers with revision 4.
TEST_F(VocabularyClientTest, EditSavesWithTheLoadedRevisionAndWithoutTheExpiry) {
    service.terms = {"Ada"};
    service.revision = 3;
    service.accessExpiresAt = "2025-01-31T12:00:00.000Z";
    const auto stored = edit(VocabularyEdit::add(" Bo ")).get();
    EXPECT_EQ(stored.terms, (std::vector<std::string>{"Ada", "Bo"}));
    EXPECT_EQ(stored.revision, 4);

    ASSERT_EQ(service.saves(), 1);
    const auto& save = service.requests.back();
    // Compared as exact text, so the key order (revision before terms), the indentation and the
    // absence of the loaded expiry are all checked.
    EXPECT_EQ(save.body, "{\n  \"revision\": 3,\n  \"terms\": [\n    \"Ada\",\n    \"Bo\"\n  ]\n}");
    EXPECT_EQ(headerValue(save.headers, "Content-Type"), "application/json; charset=utf-8");
}

// Trace: the fake starts at revision 1. Save one sends 1, the other device moves it to 2, and the
// answer is 409. The reload sees 2, save two sends 2, the other device moves it to 3, and the
// answer is again 409. The reload sees 3 and save three succeeds. The new term is applied to each
// fresh list, so it lands after both other terms.
TEST_F(VocabularyClientTest, EditReappliesTheChangeToTheFreshListAfterEachConflict) {
    service.terms = {"Ada"};
    int otherSaves = 0;
    service.beforeSave = [&](FakeVocabularyService& fake) {
        if (otherSaves < 2) {
            ++otherSaves;
            auto terms = fake.terms;
            terms.push_back("Other " + std::to_string(otherSaves));
            fake.otherDeviceSaves(terms);
        }
    };
    const auto stored = edit(VocabularyEdit::add("Bo")).get();
    EXPECT_EQ(stored.terms, (std::vector<std::string>{"Ada", "Other 1", "Other 2", "Bo"}));
    EXPECT_EQ(service.loads(), 3);
    EXPECT_EQ(service.saves(), 3);
    // Each attempt carried the revision it had just loaded.
    const auto bodies = service.savedBodies();
    EXPECT_EQ(bodies[0]["revision"], 1);
    EXPECT_EQ(bodies[1]["revision"], 2);
    EXPECT_EQ(bodies[2]["revision"], 3);
}

// The other device saves before every attempt, so all three saves are stale and the edit ends with
// VocabularyUpdateError after three loads and three saves.
TEST_F(VocabularyClientTest, EditGivesUpAfterTheThirdConflictInARow) {
    service.terms = {"Ada"};
    service.beforeSave = [](FakeVocabularyService& fake) { fake.otherDeviceSaves(fake.terms); };
    const auto handle = edit(VocabularyEdit::add("Bo"));
    EXPECT_EQ(outcomeOf(handle), "conflict");
    EXPECT_EQ(service.loads(), 3);
    EXPECT_EQ(service.saves(), 3);
}

TEST_F(VocabularyClientTest, AnAddThatBecomesADuplicateOnReloadFailsWithoutSavingAgain) {
    service.terms = {"Ada"};
    service.beforeSave = [](FakeVocabularyService& fake) {
        // send records the PUT before beforeSave runs, so saves() is already 1 during the first
        // save; that save becomes stale.
        if (fake.saves() == 1) fake.otherDeviceSaves({"Ada", "ovrin"});
    };
    // The reload contains a lower-case spelling of the term being added, so the edit refuses it as
    // a duplicate and no second save goes out.
    const auto handle = edit(VocabularyEdit::add("Ovrin"));
    EXPECT_EQ(outcomeOf(handle), "failure: " + std::string(VocabularyEdit::duplicateMessage));
    EXPECT_EQ(service.loads(), 2);
    EXPECT_EQ(service.saves(), 1);
    EXPECT_EQ(service.terms, (std::vector<std::string>{"Ada", "ovrin"}));
}

// The rules are checked against the first load, so a refused edit never sends a save.
TEST_F(VocabularyClientTest, ARuleRefusalOnTheFirstLoadSendsNoSave) {
    service.terms = {"NASA"};
    const auto handle = edit(VocabularyEdit::add("nasa"));
    EXPECT_EQ(outcomeOf(handle), "failure: " + std::string(VocabularyEdit::duplicateMessage));
    EXPECT_EQ(service.saves(), 0);
}

TEST_F(VocabularyClientTest, CancellingAnEditDuringTheLoadAbandonsTheCallAndSavesNothing) {
    // Holding answers parks the load inside the fake. Cancelling the edit unwinds that wait with
    // CancellationError, which the fake counts as abandoned. A later release must not revive the
    // edit, so no save follows.
    service.holdsAnswers = true;
    auto handle = spawn(executor, VocabularyClient::edit(VocabularyEdit::add("Bo"), requestFunction()));
    executor.runUntilIdle();
    ASSERT_EQ(service.loads(), 1);
    handle.cancel();
    executor.runUntilIdle();
    EXPECT_EQ(outcomeOf(handle), "cancelled");
    EXPECT_EQ(service.abandoned, 1);
    service.release();
    executor.runUntilIdle();
    EXPECT_EQ(service.saves(), 0);
}

TEST_F(VocabularyClientTest, LearnOfATermTooLongOrEmptyMakesNoRequest) {
    // Terms that learn cannot store (81 units, or empty) end it successfully without a single
    // request.
    for (const std::string& term : {std::string(81, 'x'), std::string()}) {
        SCOPED_TRACE(term.size());
        EXPECT_EQ(outcomeOf(learn(term)), "ok");
    }
    EXPECT_TRUE(service.requests.empty());
}

TEST_F(VocabularyClientTest, LearnSavesOnlyWhenTheMergeChangesTheList) {
    struct Row {
        const char* name;
        std::vector<std::string> before;
        std::string term;
        std::vector<std::string> after;
        int saves;
    };
    // Fifty terms, the capacity at which learn neither appends nor saves.
    std::vector<std::string> full;
    for (int i = 0; i < 50; ++i) full.push_back("t" + std::to_string(i));
    const Row rows[] = {
        {"fixes the case of an existing term", {"Ada", "iphone"}, "iPhone", {"Ada", "iPhone"}, 1},
        {"appends a new term", {"Ada"}, "Bo", {"Ada", "Bo"}, 1},
        {"already spelled so", {"iPhone"}, "iPhone", {"iPhone"}, 0},
        {"full list", full, "new", full, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Clearing the log makes loads and saves count this row alone. The fake's revision keeps
        // rising across rows, which is harmless because each learn loads first.
        service.requests.clear();
        service.terms = row.before;
        EXPECT_EQ(outcomeOf(learn(row.term)), "ok");
        EXPECT_EQ(service.terms, row.after);
        EXPECT_EQ(service.loads(), 1);
        EXPECT_EQ(service.saves(), row.saves);
    }
}

// First half: every save is stale, so learn gives up with a conflict after three loads and three
// saves.
TEST_F(VocabularyClientTest, LearnRetriesConflictsThreeTimesInAll) {
    service.terms = {"Ada"};
    service.beforeSave = [](FakeVocabularyService& fake) { fake.otherDeviceSaves(fake.terms); };
    EXPECT_EQ(outcomeOf(learn("Bo")), "conflict");
    EXPECT_EQ(service.loads(), 3);
    EXPECT_EQ(service.saves(), 3);

    service.requests.clear();
    // saves() includes the request being judged, so saves one and two are made stale and the third
    // succeeds: three attempts in all, not three retries after the first.
    service.beforeSave = [](FakeVocabularyService& fake) {
        if (fake.saves() < 3) fake.otherDeviceSaves(fake.terms);
    };
    EXPECT_EQ(outcomeOf(learn("Bo")), "ok");
    EXPECT_EQ(service.terms, (std::vector<std::string>{"Ada", "Bo"}));
    EXPECT_EQ(service.saves(), 3);
}

TEST_F(VocabularyClientTest, LearnPassesOtherFailuresOn) {
    // A 401 on the load ends learn with the session-expired failure before any save; only
    // conflicts are retried.
    service.scripted = {FakeVocabularyService::json(401, R"({"code":"unauthorized","message":"x"})")};
    EXPECT_EQ(outcomeOf(learn("Bo")), sessionExpired);
    EXPECT_EQ(service.saves(), 0);
}

}  // namespace
