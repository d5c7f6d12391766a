#include "TestServers.h"

#include "core/async/ManualExecutor.h"
#include "core/async/Spawn.h"
#include "core/settings/MemorySettingsStore.h"
#include "core/text/UnavailableLanguageModel.h"
#include "platform/llm/LanguageModelFactory.h"
#include "platform/llm/OpenAICompatibleModel.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>

using namespace ovrin;
using namespace ovrin::async;
using namespace ovrin::fakes;
using namespace std::chrono_literals;
using platform::makeLanguageModel;

namespace {

TEST(LanguageModelFactory, WithoutSettingsUsesTheLlamaCppDefaultAddress) {
    MemorySettingsStore settings;
    // Made, not used: this machine may well run a server on that port.
    auto model = makeLanguageModel(settings);
    EXPECT_NE(dynamic_cast<platform::OpenAICompatibleModel*>(model.get()), nullptr);
}

struct NameRow {
    const char* name;
    std::optional<std::string> setting;
    std::string sent;
    friend void PrintTo(const NameRow& row, std::ostream* out) { *out << row.name; }
};

class ModelNames : public ::testing::TestWithParam<NameRow> {};

TEST_P(ModelNames, AreSentToTheConfiguredServer) {
    FakeModelServer server;
    server.answer(200, completionWith(R"({"text": "Hi."})"));
    MemorySettingsStore settings;
    settings.setText(platform::cleanupModelURLKey, server.url() + "/v1");
    if (GetParam().setting) settings.setText(platform::cleanupModelNameKey, *GetParam().setting);

    ManualExecutor executor;
    auto model = makeLanguageModel(settings);
    auto handle =
        spawn(executor,
              model->makeSession("Edit.")->respond("hi", ModelOutputType::editedDictation, false, GenerationOptions{}));
    runUntilDone(executor, handle);
    EXPECT_EQ(handle.get(), ModelOutput(EditedDictation{"Hi."}));
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0]["model"], GetParam().sent);
}

INSTANTIATE_TEST_SUITE_P(LanguageModelFactory, ModelNames,
                         ::testing::Values(NameRow{"Configured", "llama3.2:3b", "llama3.2:3b"},
                                           NameRow{"Unset", std::nullopt, "default"}, NameRow{"Empty", "", "default"}),
                         [](const auto& info) { return std::string(info.param.name); });

struct UnusableURL {
    const char* name;
    const char* url;
    friend void PrintTo(const UnusableURL& row, std::ostream* out) { *out << row.name; }
};

class UnusableURLs : public ::testing::TestWithParam<UnusableURL> {};

TEST_P(UnusableURLs, GiveAModelThatIsNeverAvailable) {
    MemorySettingsStore settings;
    settings.setText(platform::cleanupModelURLKey, GetParam().url);
    auto model = makeLanguageModel(settings);
    ASSERT_NE(dynamic_cast<UnavailableLanguageModel*>(model.get()), nullptr);
    EXPECT_FALSE(model->lastKnownAvailable());

    ManualExecutor executor;
    auto available = spawn(executor, model->checkAvailability());
    auto session = model->makeSession("Edit.");
    session->prewarm("Edit this transcript as dictated content:\n\n");
    auto answer = spawn(executor, session->respond("hi", ModelOutputType::editedDictation, false, GenerationOptions{}));
    executor.runUntilIdle();
    EXPECT_FALSE(available.get());
    EXPECT_THROW(answer.get(), LanguageModelError);
}

INSTANTIATE_TEST_SUITE_P(LanguageModelFactory, UnusableURLs,
                         ::testing::Values(UnusableURL{"OtherMachine", "http://192.0.2.1:8080"},
                                           UnusableURL{"Malformed", "not an address"}, UnusableURL{"Empty", ""}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
