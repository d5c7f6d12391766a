/*
 * Tests `OnThisComputerVocabulary`, which keeps a vocabulary in an SQLite file and answers
 * vocabulary requests through its own transport. Each test talks to it the way a client would:
 * `VocabularyClient::request` goes to the class's `baseURL` with the class's token, driven to
 * completion on a `ManualExecutor`. `NoNetwork` is the transport handed in for everything else. It
 * records each URL it gets and then fails, so its URL list shows which requests left this
 * computer. Each `open()` builds a new instance on the same file, as a new run of the program
 * would.
 */
#include "app/local/OnThisComputerVocabulary.h"

#include "core/async/ManualExecutor.h"
#include "core/async/Spawn.h"
#include "core/common/DictationFailure.h"
#include "core/service/HttpError.h"
#include "core/vocabulary/VocabularyClient.h"
#include "core/vocabulary/VocabularyUpdateError.h"
#include "support/DriveExecutor.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

using namespace ovrin;

namespace {

// Answers nothing: the test fails if a request meant for this computer reaches the network.
class NoNetwork final : public HttpTransport {
public:
    async::Task<HttpResponse> send(HttpRequest request) override {
        urls.push_back(request.url);
        throw HttpError(HttpError::Kind::cannotConnect, "no network in this test");
        // Never reached; its presence makes `send` a coroutine body.
        co_return HttpResponse{};
    }
    std::vector<std::string> urls;
};

class OnThisComputerVocabularyTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The folder name carries the process id and the test name, so parallel runs and separate
        // tests never share a database; `remove_all` clears what an earlier crashed run left.
        folder = std::filesystem::temp_directory_path() /
            ("ovrin-local-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(folder);
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    // Every call opens the same file with the same `NoNetwork`, so a second call stands in for the
    // next run of the program.
    std::unique_ptr<app::OnThisComputerVocabulary> open() {
        return std::make_unique<app::OnThisComputerVocabulary>(folder / "nested" / "vocabulary.sqlite3", network);
    }

    template <typename T>
    async::TaskHandle<T> run(async::Task<T> task) {
        // `ManualExecutor` runs nothing by itself; `driveUntil` steps it until the task is done,
        // and the expectation fails if it never finishes.
        auto handle = async::spawn(executor, std::move(task));
        EXPECT_TRUE(test::driveUntil(executor, [&] { return handle.isDone(); }));
        return handle;
    }

    Vocabulary request(app::OnThisComputerVocabulary& local, std::optional<Vocabulary> saving,
                       std::optional<std::string> token = std::nullopt) {
        // A `saving` of nullopt reads the list and a `Vocabulary` writes it; the token defaults to
        // the instance's own unless a test passes another.
        const auto url = *Url::parse(std::string(app::OnThisComputerVocabulary::baseURL));
        return run(VocabularyClient::request(*local.transport(), url, token.value_or(local.token()), std::move(saving)))
            .get();
    }

    std::filesystem::path folder;
    std::shared_ptr<NoNetwork> network = std::make_shared<NoNetwork>();
    async::ManualExecutor executor;
};

TEST_F(OnThisComputerVocabularyTest, KeepsTheListAcrossRunsWithoutTheNetwork) {
    {
        auto local = open();
        const auto empty = request(*local, std::nullopt);
        EXPECT_TRUE(empty.terms.empty());
        // The save carries the revision just read, and the store answers with that revision plus
        // one.
        const auto saved = request(*local, Vocabulary{{"Ovrin", "PostgreSQL"}, empty.revision, std::nullopt});
        EXPECT_EQ(saved.terms, (std::vector<std::string>{"Ovrin", "PostgreSQL"}));
        EXPECT_EQ(saved.revision, empty.revision + 1);
    }
    // A new run has a new token, and the same list.
    auto local = open();
    const auto reloaded = request(*local, std::nullopt);
    EXPECT_EQ(reloaded.terms, (std::vector<std::string>{"Ovrin", "PostgreSQL"}));
    // No URL reached `NoNetwork`, so both runs were served entirely on this computer.
    EXPECT_TRUE(network->urls.empty());
}

TEST_F(OnThisComputerVocabularyTest, RefusesAStaleSaveAndAnotherToken) {
    auto local = open();
    const auto first = request(*local, std::nullopt);
    request(*local, Vocabulary{{"one"}, first.revision, std::nullopt});
    const auto url = *Url::parse(std::string(app::OnThisComputerVocabulary::baseURL));

    // `first.revision` is already one behind after the save above, so this save is stale.
    auto stale = run(VocabularyClient::request(*local->transport(), url, local->token(),
                                               Vocabulary{{"two"}, first.revision, std::nullopt}));
    EXPECT_THROW(stale.get(), VocabularyUpdateError);

    auto stranger = run(VocabularyClient::request(*local->transport(), url, "not-the-token", std::nullopt));
    EXPECT_THROW(stranger.get(), DictationFailure);
    // Neither refused request changed the stored list.
    EXPECT_EQ(request(*local, std::nullopt).terms, std::vector<std::string>{"one"});
}

TEST_F(OnThisComputerVocabularyTest, SendsOtherAddressesToTheNetwork) {
    auto local = open();
    HttpRequest elsewhere;
    elsewhere.method = "GET";
    elsewhere.url = "http://127.0.0.1:8787/v1/vocabulary";
    // Port 8787 is not the local address, so the transport passes the request on to `NoNetwork`,
    // which throws.
    auto handle = run(local->transport()->send(elsewhere));
    EXPECT_THROW(handle.get(), HttpError);
    // A longer port that merely starts like the local address is not the local address either.
    elsewhere.url = "http://127.0.0.1:00/v1/vocabulary";
    EXPECT_THROW(run(local->transport()->send(elsewhere)).get(), HttpError);
    // Both requests went to the network, one each.
    EXPECT_EQ(network->urls.size(), 2u);
}

TEST_F(OnThisComputerVocabularyTest, EveryRunHasItsOwnToken) {
    auto first = open();
    auto second = open();
    // The token is 64 characters long, and two instances opened on the same file still get
    // different tokens.
    EXPECT_EQ(first->token().size(), 64u);
    EXPECT_NE(first->token(), second->token());
}

}  // namespace
