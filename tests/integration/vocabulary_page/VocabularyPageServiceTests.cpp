// The vocabulary page's model against the real ovrin-server, started on a free loopback port with
// its own database and token file for each test, over the application's Qt transport.
#include "core/async/Spawn.h"
#include "core/settings/MemorySettingsStore.h"
#include "core/vocabulary/VocabularyClient.h"
#include "core/vocabulary/VocabularyPageModel.h"
#include "platform/async/QtExecutor.h"
#include "platform/http/QtHttpTransport.h"

#include "support/QtEventLoop.h"
#include "support/VocabularyServerProcess.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <memory>

using namespace ovrin;
using namespace std::chrono_literals;
using Model = VocabularyPageModel;
using Terms = std::vector<std::string>;

namespace {

class VocabularyPageServiceTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { test::ensureCoreApplication(); }

    void SetUp() override {
        server = std::make_unique<test::VocabularyServerProcess>(OVRIN_SERVER_BINARY,
                                                                 "alice-laptop alice\nalice-phone alice\n");
        ASSERT_TRUE(server->problem().empty()) << server->problem();
        baseURL = server->address();
    }

    void TearDown() override {
        model.reset();
        server.reset();
    }

    // Builds a fresh page model each time it is called. A second call replaces the model, which
    // the tests use to read the stored list back as a newly opened page would. Every model shares
    // the one `saved` counter and the `defaults` store.
    void open(std::string token = "alice-laptop") {
        Model::Inputs inputs;
        inputs.transport = transport;
        inputs.baseURL = baseURL;
        inputs.token = std::move(token);
        inputs.onSaved = [this] { ++saved; };
        inputs.defaults = defaults;
        model = Model::create(executor, std::move(inputs));
    }

    // Runs an action and waits until the page is no longer working.
    void act(const std::function<void(Model&)>& action) {
        action(*model);
        // The wait polls `working()` while the Qt event loop runs. If the page is still working
        // after 20 s, the ASSERT ends the test instead of letting it read a half-finished state.
        ASSERT_TRUE(test::spinEventLoopUntil([this] { return !model->working(); }, 20s)) << "the page kept working";
    }

    // What another device of the same account saves meanwhile.
    void otherDeviceSaves(Terms terms) {
        // The server's own address is parsed here, so the dereference assumes that parse succeeds.
        const auto url = *Url::parse(baseURL);
        // Passing std::nullopt reads the account's stored vocabulary with the second device's
        // token. The same call with a value sends that value back as a save.
        auto load = async::spawn(executor, VocabularyClient::request(*transport, url, "alice-phone", std::nullopt));
        ASSERT_TRUE(test::spinEventLoopUntil([&] { return load.isDone(); }, 20s));
        auto current = load.get();
        current.terms = std::move(terms);
        // The loaded copy is reused for the save so its other fields go back as they were loaded.
        // Only the terms change, and the expiry is cleared.
        current.accessExpiresAt.reset();
        auto save = async::spawn(executor, VocabularyClient::request(*transport, url, "alice-phone", current));
        ASSERT_TRUE(test::spinEventLoopUntil([&] { return save.isDone(); }, 20s));
        save.get();
    }

    std::unique_ptr<test::VocabularyServerProcess> server;
    std::string baseURL;
    platform::QtExecutor executor;
    std::shared_ptr<platform::QtHttpTransport> transport = std::make_shared<platform::QtHttpTransport>();
    std::shared_ptr<MemorySettingsStore> defaults = std::make_shared<MemorySettingsStore>();
    std::shared_ptr<Model> model;
    // Counts calls of `onSaved` across every model opened in one test.
    int saved = 0;
};

TEST_F(VocabularyPageServiceTest, LoadsAddsRenamesRemovesAndUndoes) {
    // The server is seeded before the page opens, so the first refresh starts from a known list.
    otherDeviceSaves({"Ada", "Cy"});
    open();
    act([](Model& m) { m.refresh(); });
    EXPECT_EQ(model->terms(), (Terms{"Ada", "Cy"}));
    EXPECT_FALSE(model->failure());

    // The comma operator runs both calls inside one action, so `act` waits once for the combined
    // work.
    act([](Model& m) { m.setDraft("Bo"), m.add(); });
    EXPECT_EQ(model->message(), "Term added.");
    act([](Model& m) { m.startEditing("Cy"), m.setEditedText("Cyd"), m.commitEdit(); });
    EXPECT_EQ(model->message(), "Term updated.");
    act([](Model& m) { m.remove("Ada"); });
    EXPECT_EQ(model->message(), "Term removed.");
    // The removed row stays visible and is marked `removed` so it can still be undone. The visible
    // rows are alphabetical: Ada, Bo, Cyd.
    EXPECT_EQ(model->visibleTerms(), (Terms{"Ada", "Bo", "Cyd"}));
    EXPECT_EQ(model->rowKind("Ada"), Model::RowKind::removed);
    act([](Model& m) { m.undo(); });
    EXPECT_EQ(model->message(), "Term restored.");
    // Four saves happen: add, rename, remove and undo each save once.
    EXPECT_EQ(saved, 4);

    open();
    act([](Model& m) { m.refresh(); });
    // A fresh page shows the stored order, which differs from the alphabetical visible rows
    // checked above.
    EXPECT_EQ(model->terms(), (Terms{"Cyd", "Bo", "Ada"}));
}

TEST_F(VocabularyPageServiceTest, AnEditMeetingAChangeFromAnotherDeviceIsJudgedOnTheNewList) {
    otherDeviceSaves({"Ada", "Bo"});
    open();
    act([](Model& m) { m.refresh(); });
    // The other device drops Ada after the page has loaded, so the page's list is now stale when
    // the edit is committed.
    otherDeviceSaves({"Bo"});
    act([](Model& m) { m.startEditing("Ada"), m.setEditedText("Ada L."), m.commitEdit(); });
    EXPECT_EQ(model->rowFailure("Ada"),
              "This term changed elsewhere. Cancel editing, refresh, then add your revised term.");
    // The refused edit keeps its text so the user can re-enter it as a new term.
    EXPECT_EQ(model->editedText(), "Ada L.");

    otherDeviceSaves({"Bo", "Cy"});
    // The page is not refreshed, yet "cy" is refused against the other device's new "Cy". The
    // duplicate check ignores case, and the draft survives the refusal.
    act([](Model& m) { m.cancelEditing(), m.setDraft("cy"), m.add(); });
    EXPECT_EQ(model->failure(), "That term is already in your vocabulary.");
    EXPECT_EQ(model->draft(), "cy");
}

TEST_F(VocabularyPageServiceTest, ImportsTheLegacyList) {
    const std::string json = R"({"terms":["ada","Old","Older"],"revision":0})";
    // The legacy list is planted under the settings key the page reads, as JSON bytes.
    defaults->setData("onDeviceVocabulary.v1", SettingsStore::Data(json.begin(), json.end()));
    otherDeviceSaves({"Ada"});
    open();
    act([](Model& m) { m.refresh(); });
    // "ada" is not offered for import because it matches the stored "Ada" when case is ignored.
    EXPECT_EQ(model->legacyTerms(), (Terms{"Old", "Older"}));
    act([](Model& m) { m.importLegacyTerms(); });
    // Imported terms follow the existing ones, and the whole import counts as a single save.
    EXPECT_EQ(model->terms(), (Terms{"Ada", "Old", "Older"}));
    EXPECT_TRUE(model->legacyTerms().empty());
    EXPECT_EQ(model->message(), "Preview vocabulary imported.");
    EXPECT_EQ(saved, 1);
}

TEST_F(VocabularyPageServiceTest, FailuresReadAsThePageSaysThem) {
    // A token the server's token file does not hold reads as an expired session, and the page's
    // content becomes `loadFailed`.
    open("someone-else");
    act([](Model& m) { m.refresh(); });
    EXPECT_EQ(model->failure(), "Your session expired. Sign in again.");
    EXPECT_EQ(model->content(), Model::Content::loadFailed);

    // Once the server is stopped, the new page cannot connect and reports the unreachable message
    // instead.
    server->stop();
    open();
    act([](Model& m) { m.refresh(); });
    EXPECT_EQ(model->failure(), "Couldn’t reach your vocabulary. Your changes haven’t been saved. Try again.");
}

}  // namespace
