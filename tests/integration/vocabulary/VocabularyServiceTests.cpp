// The vocabulary client against the real ovrin-server, started on a free loopback port with its
// own database and token file for each test.
#include "core/async/Completion.h"
#include "core/async/Spawn.h"
#include "core/common/DictationFailure.h"
#include "core/vocabulary/CloudVocabularyCache.h"
#include "core/vocabulary/VocabularyClient.h"
#include "core/vocabulary/VocabularyUpdateError.h"
#include "platform/async/QtExecutor.h"
#include "platform/http/QtHttpTransport.h"

#include "support/QtEventLoop.h"
#include "support/VocabularyServerProcess.h"

#include <QCoreApplication>
#include <QTimer>
#include <gtest/gtest.h>

#include <memory>

#include <functional>

using namespace ovrin;
using namespace ovrin::async;
using namespace std::chrono_literals;

namespace {

// One client of the service as the application makes it: the request function built from
// VocabularyClient::request with its token, counting what it sends and able to let another
// device get in before each of its saves.
struct Device {
    explicit Device(std::string credential) : token(std::move(credential)) {}

    std::string token;
    // Loads are counted when sent, loadsAnswered only after the response, and saves before
    // beforeSave runs.
    int loads = 0;
    int loadsAnswered = 0;
    int saves = 0;
    // When set, it is awaited before each save's request, so another device's save can land first.
    std::function<Task<void>()> beforeSave;
};

class VocabularyServiceTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { test::ensureCoreApplication(); }

    void SetUp() override {
        // Each line of the token file pairs a token with an account: two alice devices and one
        // bob.
        server = std::make_unique<test::VocabularyServerProcess>(
            OVRIN_SERVER_BINARY, "alice-laptop alice\nalice-phone alice\nbob-token bob\n");
        ASSERT_TRUE(server->problem().empty()) << server->problem();
        // The server's address replaces the placeholder base URL.
        baseURL = *Url::parse(server->address());
    }

    void TearDown() override { server.reset(); }

    template <typename T>
    TaskHandle<T> run(Task<T> task) {
        auto handle = spawn(executor, std::move(task));
        runUntilDone({[handle] { return handle.isDone(); }});
        return handle;
    }

    // Turns the event loop for up to 20 s until every predicate holds, so several spawned calls
    // can run at once.
    void runUntilDone(std::vector<std::function<bool()>> done) {
        const auto allDone = [&] {
            return std::all_of(done.begin(), done.end(), [](const auto& isDone) { return isDone(); });
        };
        ASSERT_TRUE(test::spinEventLoopUntil(allDone, 20s)) << "the calls did not finish";
    }

    // A value in saving makes this a save; nullopt makes it a load. Counting and beforeSave happen
    // before the real VocabularyClient::request is sent.
    static Task<Vocabulary> call(VocabularyServiceTest* test, Device* device, std::optional<Vocabulary> saving) {
        const bool isSave = saving.has_value();
        if (isSave) {
            ++device->saves;
            if (device->beforeSave) {
                auto other = device->beforeSave();
                co_await std::move(other);
            }
        } else {
            ++device->loads;
        }
        auto request = VocabularyClient::request(test->transport, test->baseURL, device->token, std::move(saving));
        auto result = co_await std::move(request);
        if (!isSave) ++device->loadsAnswered;
        co_return result;
    }

    VocabularyClient::RequestFunction requestFunction(Device& device) {
        // Captures device by reference, so the Device must outlive the returned function.
        return [this, &device](std::optional<Vocabulary> saving) { return call(this, &device, std::move(saving)); };
    }

    // Another device of the same account saving the list it just loaded with `change` applied.
    static Task<void> otherDeviceEdits(VocabularyServiceTest* test, std::string token, VocabularyEdit change) {
        // A fresh Device with no beforeSave, so the other device's own save is never interrupted.
        Device other{std::move(token)};
        auto edit = VocabularyClient::edit(std::move(change), test->requestFunction(other));
        co_await std::move(edit);
    }

    Vocabulary load(const std::string& token) {
        // A plain load that touches no Device counters.
        return run(VocabularyClient::request(transport, baseURL, token, std::nullopt)).get();
    }

    std::unique_ptr<test::VocabularyServerProcess> server;
    Url baseURL = *Url::parse("http://127.0.0.1");
    platform::QtExecutor executor;
    platform::QtHttpTransport transport;
};

template <typename T>
std::string failureText(const TaskHandle<T>& handle) {
    try {
        handle.get();
        return "no failure";
    } catch (const DictationFailure& failure) {
        return failure.text();
    } catch (const VocabularyUpdateError& error) {
        return std::string(error.description());
    } catch (const std::exception& error) {
        return std::string("other: ") + error.what();
    }
}

TEST_F(VocabularyServiceTest, LoadsSavesAndReloadsTheAccountsList) {
    const auto empty = load("alice-laptop");
    EXPECT_TRUE(empty.terms.empty());

    Device laptop{"alice-laptop"};
    // The spaces around the term are trimmed, and the revision goes up.
    const auto saved =
        run(VocabularyClient::edit(VocabularyEdit::add("  Ada Lovelace "), requestFunction(laptop))).get();
    EXPECT_EQ(saved.terms, std::vector<std::string>{"Ada Lovelace"});
    EXPECT_GT(saved.revision, empty.revision);

    // Another device of the account sees it; another account does not.
    const auto reloaded = load("alice-phone");
    EXPECT_EQ(reloaded.terms, saved.terms);
    EXPECT_EQ(reloaded.revision, saved.revision);
    EXPECT_TRUE(load("bob-token").terms.empty());

    // The service allows reuse for a while, so the copy serves dictation.
    const auto now = std::chrono::system_clock::now();
    // A cache made now for the identity "identity" hands back the saved terms for that same
    // identity and time.
    const CloudVocabularyCache cache(reloaded, "identity", now);
    EXPECT_EQ(cache.terms("identity", now), saved.terms);
}

TEST_F(VocabularyServiceTest, AnUnknownTokenMeansTheSessionExpired) {
    const std::string expired(VocabularyClient::sessionExpiredMessage);
    // "stolen" is not in the token file, and both a load and a save report the session-expired
    // message.
    EXPECT_EQ(failureText(run(VocabularyClient::request(transport, baseURL, "stolen", std::nullopt))), expired);
    const Vocabulary list{{"Ada"}, 1, std::nullopt};
    EXPECT_EQ(failureText(run(VocabularyClient::request(transport, baseURL, "stolen", list))), expired);
}

TEST_F(VocabularyServiceTest, ASaveAtAStaleRevisionIsAConflict) {
    const auto first = load("alice-laptop");
    // Saves at the current revision, after which the phone's save at that same revision is stale
    // and refused.
    Vocabulary change{{"Ada"}, first.revision, std::nullopt};
    run(VocabularyClient::request(transport, baseURL, "alice-laptop", change)).get();
    change.terms = {"Bo"};
    const auto stale = run(VocabularyClient::request(transport, baseURL, "alice-phone", change));
    EXPECT_EQ(failureText(stale), VocabularyUpdateError::conflictDescription);
    EXPECT_EQ(load("alice-laptop").terms, std::vector<std::string>{"Ada"});
}

TEST_F(VocabularyServiceTest, TwoDevicesRacingBothGetTheirTermSaved) {
    // Neither device saves before both have loaded, so both save against the same revision and
    // exactly one of them meets a conflict, reloads, and applies its edit again.
    Device laptop{"alice-laptop"};
    Device phone{"alice-phone"};
    auto bothLoaded = Completion<void>::make();
    // Whichever device reaches its save second finds both loads answered and finishes the shared
    // completion. Both saves then go out against the same revision.
    const auto waitForBoth = [bothLoaded, &laptop, &phone]() -> Task<void> {
        // Counted when the answer is in: a load still on its way could see the other's save.
        if (laptop.loadsAnswered + phone.loadsAnswered >= 2) bothLoaded->finishValue(Unit{});
        co_await bothLoaded->wait();
    };
    laptop.beforeSave = waitForBoth;
    phone.beforeSave = waitForBoth;

    auto fromLaptop = spawn(executor, VocabularyClient::edit(VocabularyEdit::add("Ada"), requestFunction(laptop)));
    auto fromPhone = spawn(executor, VocabularyClient::edit(VocabularyEdit::add("Bo"), requestFunction(phone)));
    runUntilDone({[&] { return fromLaptop.isDone(); }, [&] { return fromPhone.isDone(); }});

    const auto laptopSaw = fromLaptop.get();
    const auto phoneSaw = fromPhone.get();
    // The three loads are the two first loads plus one reload by the device that met the conflict.
    // The three saves are the two first saves plus its retry.
    EXPECT_EQ(laptop.loads + phone.loads, 3);
    EXPECT_EQ(laptop.saves + phone.saves, 3);
    // Sorted because which device wins the race is not fixed.
    auto final = load("alice-laptop").terms;
    std::sort(final.begin(), final.end());
    EXPECT_EQ(final, (std::vector<std::string>{"Ada", "Bo"}));
    EXPECT_EQ(std::max(laptopSaw.revision, phoneSaw.revision), load("alice-laptop").revision);
}

// Before each laptop save, the phone saves a new term, so all three laptop saves are stale. The
// edit gives up after three loads and three saves, and only the phone's terms remain.
TEST_F(VocabularyServiceTest, ThreeConflictsInARowGiveUp) {
    Device laptop{"alice-laptop"};
    int otherEdits = 0;
    laptop.beforeSave = [this, &otherEdits]() -> Task<void> {
        ++otherEdits;
        auto edit = otherDeviceEdits(this, "alice-phone", VocabularyEdit::add("Phone " + std::to_string(otherEdits)));
        co_await std::move(edit);
    };
    const auto handle = run(VocabularyClient::edit(VocabularyEdit::add("Ada"), requestFunction(laptop)));
    EXPECT_EQ(failureText(handle), VocabularyUpdateError::conflictDescription);
    EXPECT_EQ(laptop.loads, 3);
    EXPECT_EQ(laptop.saves, 3);
    EXPECT_EQ(load("alice-laptop").terms, (std::vector<std::string>{"Phone 1", "Phone 2", "Phone 3"}));
}

TEST_F(VocabularyServiceTest, AnAddThatAnotherDeviceMadeFirstFailsAsADuplicateOnReload) {
    Device laptop{"alice-laptop"};
    laptop.beforeSave = [this, &laptop]() -> Task<void> {
        // saves is already 1 during the first beforeSave, so only the first save lets the phone
        // in.
        if (laptop.saves > 1) co_return;
        auto edit = otherDeviceEdits(this, "alice-phone", VocabularyEdit::add("ovrin"));
        co_await std::move(edit);
    };
    // The phone's "ovrin" makes the first save conflict. The reload then finds "Ovrin" already
    // present, differing only in case, so the edit stops as a duplicate with one save and two
    // loads.
    const auto handle = run(VocabularyClient::edit(VocabularyEdit::add("Ovrin"), requestFunction(laptop)));
    EXPECT_EQ(failureText(handle), VocabularyEdit::duplicateMessage);
    EXPECT_EQ(laptop.loads, 2);
    EXPECT_EQ(laptop.saves, 1);
    EXPECT_EQ(load("alice-laptop").terms, std::vector<std::string>{"ovrin"});
}

TEST_F(VocabularyServiceTest, LearningFixesCapitalisationAndNeverSendsAnOverLongTerm) {
    Device laptop{"alice-laptop"};
    run(VocabularyClient::edit(VocabularyEdit::add("iphone"), requestFunction(laptop))).get();
    const auto before = load("alice-laptop");

    Device learner{"alice-laptop"};
    // An 81-character term makes no request at all, and the revision stays the same.
    run(VocabularyClient::learn(std::string(81, 'x'), requestFunction(learner))).get();
    EXPECT_EQ(learner.loads + learner.saves, 0);
    EXPECT_EQ(load("alice-laptop").revision, before.revision);

    // Learning "iPhone" replaces the stored "iphone" with the new capitalisation.
    run(VocabularyClient::learn("iPhone", requestFunction(learner))).get();
    EXPECT_EQ(load("alice-laptop").terms, std::vector<std::string>{"iPhone"});
}

}  // namespace
