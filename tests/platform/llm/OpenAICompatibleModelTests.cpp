#include "TestServers.h"

#include "core/async/ManualExecutor.h"
#include "core/async/Spawn.h"
#include "platform/llm/OpenAICompatibleModel.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <thread>

using namespace ovrin;
using namespace ovrin::async;
using namespace ovrin::fakes;
using namespace std::chrono_literals;
using nlohmann::ordered_json;
using platform::OpenAICompatibleModel;

namespace {

// The session's instructions, which the request must carry as its system message.
const std::string instructions = "Edit the dictation. Keep every detail.";
// Holds no '{', so the schema-in-prompt check can find the schema text at the first brace after
// it.
const std::string prompt = "Edit this transcript as dictated content:\n\nthe demo went well";

class ModelTest : public ::testing::Test {
protected:
    // Makes a fresh session for each call and only spawns its task; nothing runs until the caller
    // drives the executor.
    TaskHandle<ModelOutput> respond(OpenAICompatibleModel& model, ModelOutputType type, bool schemaInPrompt = false) {
        auto session = model.makeSession(instructions);
        return spawn(executor, session->respond(prompt, type, schemaInPrompt, GenerationOptions{}));
    }

    // Drives the availability check to its end, so the returned bool is always final.
    bool checkAvailability(OpenAICompatibleModel& model) {
        auto handle = spawn(executor, model.checkAvailability());
        runUntilDone(executor, handle);
        return handle.get();
    }

    // Manual, so work queued from other threads runs only when a test drives it.
    ManualExecutor executor;
};

// ---- Good answers, and what the server was asked --------------------------------------------

struct GoodAnswer {
    // Used both as the test's name and by PrintTo, so a failure names its row.
    const char* name;
    ModelOutputType type;
    // When true, the user message must be the prompt, a blank line, then the same schema as in
    // response_format.
    bool schemaInPrompt;
    // Expected as the json_schema name in the request.
    const char* typeName;
    std::vector<std::pair<std::string, std::string>> fields;  // name and JSON type, in order
    // The message content the fake server returns inside a completion.
    std::string content;
    // What the content must decode to; empty strings such as DictatedList's closing are valid
    // values.
    ModelOutput expected;
    friend void PrintTo(const GoodAnswer& row, std::ostream* out) { *out << row.name; }
};

class GoodAnswers : public ModelTest, public ::testing::WithParamInterface<GoodAnswer> {};

TEST_P(GoodAnswers, AreDecodedFromARequestThatCarriesTheSchemaAndGreedySettings) {
    const auto& row = GetParam();
    FakeModelServer server;
    // Set before the model exists, so the only request gets this answer.
    server.answer(200, completionWith(row.content));
    OpenAICompatibleModel model(server.url(), "test-model");

    auto handle = respond(model, row.type, row.schemaInPrompt);
    runUntilDone(executor, handle);
    EXPECT_EQ(handle.get(), row.expected);

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    const auto& request = requests[0];
    EXPECT_EQ(server.contentTypes()[0], "application/json");
    EXPECT_EQ(request["model"], "test-model");
    // Greedy decoding: temperature 0 with top_k 1 leaves a single choice at each token.
    EXPECT_EQ(request["temperature"], 0);
    EXPECT_EQ(request["top_k"], 1);
    EXPECT_EQ(request["max_tokens"], 2048);
    EXPECT_EQ(request["stream"], false);

    const auto& messages = request["messages"];
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0], (ordered_json{{"role", "system"}, {"content", instructions}}));
    EXPECT_EQ(messages[1]["role"], "user");

    const auto& format = request["response_format"];
    EXPECT_EQ(format["type"], "json_schema");
    EXPECT_EQ(format["json_schema"]["name"], row.typeName);
    EXPECT_EQ(format["json_schema"]["strict"], true);
    const auto& schema = format["json_schema"]["schema"];
    EXPECT_EQ(schema["type"], "object");
    EXPECT_EQ(schema["additionalProperties"], false);

    // Field order matters: a server that turns the schema into a grammar has the model write the
    // fields in this order.
    const auto& described = outputSchema(row.type).fields;
    // Equal sizes let the loop below walk properties, required names and row.fields in step.
    ASSERT_EQ(schema["properties"].size(), row.fields.size());
    ASSERT_EQ(schema["required"].size(), row.fields.size());
    // The request was parsed as ordered_json, so this iterator sees the properties in the order
    // the model sent them.
    auto property = schema["properties"].begin();
    for (std::size_t i = 0; i < row.fields.size(); ++i, ++property) {
        const auto& [name, jsonType] = row.fields[i];
        EXPECT_EQ(schema["required"][i], name);
        EXPECT_EQ(property.key(), name);
        EXPECT_EQ((*property)["type"], jsonType);
        if (jsonType == "array") {
            EXPECT_EQ((*property)["items"], (ordered_json{{"type", "string"}}));
        }
        // Pairs each property with outputSchema's field at the same index, so the described fields
        // must be in the row's order.
        EXPECT_EQ((*property)["description"], described[i].description);
    }

    const std::string userContent = messages[1]["content"];
    if (!row.schemaInPrompt) {
        EXPECT_EQ(userContent, prompt);
    } else {
        // The prompt holds no brace, so the first '{' starts the schema text.
        ASSERT_TRUE(userContent.starts_with(prompt + "\n\n"));
        const auto schemaText = userContent.substr(userContent.find('{'));
        EXPECT_EQ(ordered_json::parse(schemaText), schema);
    }
}

// The last argument names each instance after its row's name field.
INSTANTIATE_TEST_SUITE_P(
    OpenAICompatibleModel, GoodAnswers,
    ::testing::Values(
        GoodAnswer{"EditedDictationWithTheSchemaInThePrompt",
                   ModelOutputType::editedDictation,
                   true,
                   "EditedDictation",
                   {{"text", "string"}},
                   R"({"text": "The demo went well."})",
                   EditedDictation{"The demo went well."}},
        GoodAnswer{"EditedProse",
                   ModelOutputType::editedProse,
                   false,
                   "EditedProse",
                   {{"paragraphs", "array"}},
                   R"({"paragraphs": ["Hi Sam,", "The demo went well.", "Thanks, Ana"]})",
                   EditedProse{{"Hi Sam,", "The demo went well.", "Thanks, Ana"}}},
        GoodAnswer{"DictatedList",
                   ModelOutputType::dictatedList,
                   false,
                   "DictatedList",
                   {{"introduction", "string"}, {"items", "array"}, {"closing", "string"}},
                   R"({"introduction": "My packing list:", "items": ["A raincoat", "Wool socks"], "closing": ""})",
                   DictatedList{"My packing list:", {"A raincoat", "Wool socks"}, ""}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Bad answers --------------------------------------------------------------------------------

struct BadAnswer {
    const char* name;
    ModelOutputType type;
    int status;
    // The raw response body, which some rows set to something other than a completion.
    std::string body;
    const char* reason;  // part of the error's text, so a row fails for its own fault
    friend void PrintTo(const BadAnswer& row, std::ostream* out) { *out << row.name; }
};

class BadAnswers : public ModelTest, public ::testing::WithParamInterface<BadAnswer> {};

// Any other exception type escapes the catch and fails the test on its own.
TEST_P(BadAnswers, FailWithTheModelError) {
    const auto& row = GetParam();
    FakeModelServer server;
    server.answer(row.status, row.body);
    OpenAICompatibleModel model(server.url(), "test-model");

    auto handle = respond(model, row.type);
    runUntilDone(executor, handle);
    try {
        handle.get();
        ADD_FAILURE() << "the answer was accepted";
    } catch (const LanguageModelError& error) {
        EXPECT_THAT(error.what(), ::testing::HasSubstr(row.reason));
    }
    // Exactly one request: a bad answer is not retried.
    EXPECT_EQ(server.requests().size(), 1u);
}

// Short names keep each row of the table on a line or two.
const auto dictation = ModelOutputType::editedDictation;
const auto prose = ModelOutputType::editedProse;
const auto list = ModelOutputType::dictatedList;

// These rows show the parse rules: a repeated key, a code fence or prose is "not JSON"; a null
// content with a refusal reads "declined"; a finish_reason of "length" names the token limit; and
// an error status carries the server's message after the status when one is given.
INSTANTIATE_TEST_SUITE_P(
    OpenAICompatibleModel, BadAnswers,
    ::testing::Values(
        BadAnswer{"ExtraField", dictation, 200, completionWith(R"({"text": "Hi.", "note": "I fixed it."})"),
                  "a field that EditedDictation does not have"},
        BadAnswer{"MissingField", list, 200, completionWith(R"({"introduction": "", "items": ["Milk"]})"),
                  "lacks the field \"closing\""},
        BadAnswer{"RepeatedField", dictation, 200, completionWith(R"({"text": "Hi.", "text": "Hello."})"), "not JSON"},
        BadAnswer{"AnswerForAnotherType", prose, 200, completionWith(R"({"text": "Hi."})"),
                  "a field that EditedProse does not have"},
        BadAnswer{"ContentNotJson", dictation, 200, completionWith("The demo went well."), "not JSON"},
        BadAnswer{"ContentInACodeFence", dictation, 200, completionWith("```json\n{\"text\": \"Hi.\"}\n```"),
                  "not JSON"},
        BadAnswer{"ContentNotAnObject", dictation, 200, completionWith(R"(["Hi."])"), "not a JSON object"},
        BadAnswer{"TextFieldIsANumber", dictation, 200, completionWith(R"({"text": 5})"),
                  "\"text\" has the wrong type"},
        BadAnswer{"ListFieldIsText", prose, 200, completionWith(R"({"paragraphs": "Hi."})"),
                  "\"paragraphs\" has the wrong type"},
        BadAnswer{"ListEntryIsNull", list, 200,
                  completionWith(R"({"introduction": "", "items": ["Milk", null], "closing": ""})"),
                  "\"items\" has the wrong type"},
        BadAnswer{"CutOffAtTheTokenLimit", dictation, 200, completionWith(R"({"text": "Hi."})", "length"),
                  "token limit"},
        BadAnswer{"Refused", dictation, 200,
                  R"({"choices": [{"index": 0, "finish_reason": "stop",
                      "message": {"role": "assistant", "content": null, "refusal": "I can't help."}}]})",
                  "declined"},
        BadAnswer{"EmptyChoices", dictation, 200, R"({"object": "chat.completion", "choices": []})", "no choices"},
        BadAnswer{"BodyNotJson", dictation, 200, "<html>Loading model</html>", "answer is not a JSON object"},
        BadAnswer{"ServerError", dictation, 500, R"({"error": {"code": 500, "message": "model crashed"}})",
                  "HTTP status 500: model crashed"},
        BadAnswer{"ModelNotFound", dictation, 404, R"({"error": {"message": "model \"x\" not found"}})",
                  "HTTP status 404"},
        BadAnswer{"Busy", dictation, 503, R"({"error": {"message": "Loading model"}})",
                  "HTTP status 503: Loading model"}),
    [](const auto& info) { return std::string(info.param.name); });

// Nothing listens on a ClosedPort, so the connection is refused at once rather than timing out.
TEST_F(ModelTest, AnswerFailsWhenNothingListens) {
    ClosedPort port;
    OpenAICompatibleModel model(port.url(), "test-model");
    auto handle = respond(model, ModelOutputType::editedDictation);
    runUntilDone(executor, handle);
    EXPECT_THROW(handle.get(), LanguageModelError);
}

// ---- Slow answers -------------------------------------------------------------------------------

TEST_F(ModelTest, CancellingTheAwaitingTaskReleasesItAtOnceAndHangsUp) {
    SilentServer server;
    // A ten-minute response limit rules out the timeout as the reason the task ends.
    OpenAICompatibleModel model(server.url(), "test-model", {.response = 10min});
    auto handle = respond(model, ModelOutputType::editedDictation);
    // Runs only what is ready, which sends the request without waiting for an answer.
    executor.runUntilIdle();
    // Waits until the whole request has arrived, so the cancellation reaches a request in flight.
    ASSERT_TRUE(server.waitForRequest());

    handle.cancel();
    executor.runUntilIdle();
    EXPECT_TRUE(handle.endedCancelled());
    // With a ten-minute limit, only the cancellation can close the connection this soon.
    EXPECT_TRUE(server.waitForClientToHangUp());
}

TEST_F(ModelTest, AnswerSlowerThanTheLimitFails) {
    SilentServer server;
    // 200 ms against a server that never answers; runUntilDone still allows serverGuard for the
    // failure to arrive.
    OpenAICompatibleModel model(server.url(), "test-model", {.response = 200ms});
    auto handle = respond(model, ModelOutputType::editedDictation);
    runUntilDone(executor, handle);
    EXPECT_THROW(handle.get(), LanguageModelError);
}

// ---- Availability ------------------------------------------------------------------------------

TEST_F(ModelTest, AvailableWhenTheServerListsItsModels) {
    FakeModelServer server;
    OpenAICompatibleModel model(server.url(), "test-model");
    EXPECT_TRUE(checkAvailability(model));
    EXPECT_TRUE(model.lastKnownAvailable());
    // One GET of /v1/models and no chat request: availability comes from the model list alone.
    EXPECT_EQ(server.modelListings(), 1);
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(ModelTest, UnavailableWhenNothingListens) {
    ClosedPort port;
    OpenAICompatibleModel model(port.url(), "test-model");
    EXPECT_FALSE(checkAvailability(model));
    EXPECT_FALSE(model.lastKnownAvailable());
}

// The check has to give up within its own default limit, since runUntilDone allows only
// serverGuard.
TEST_F(ModelTest, UnavailableWhenTheServerNeverAnswers) {
    SilentServer server;
    OpenAICompatibleModel model(server.url(), "test-model");
    EXPECT_FALSE(checkAvailability(model));
}

TEST_F(ModelTest, LastKnownAvailabilityIsRefreshedInTheBackgroundAtMostOncePerInterval) {
    FakeModelServer server;
    // An hour between refreshes, so the polling below cannot start a second listing.
    OpenAICompatibleModel model(server.url(), "test-model", {.availabilityRefresh = 1h});
    // The first call finds nothing known, returns false and starts a listing in the background.
    EXPECT_FALSE(model.lastKnownAvailable()) << "nothing was known when asked";
    ASSERT_TRUE(server.waitForModelListings(1));

    // The listing finishes on another thread, so the loop polls until the cached value turns true
    // or serverGuard passes.
    const auto deadline = std::chrono::steady_clock::now() + serverGuard;
    while (!model.lastKnownAvailable() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    EXPECT_TRUE(model.lastKnownAvailable());
    // Still one listing after many calls in the loop, because the interval has not passed.
    EXPECT_EQ(server.modelListings(), 1);
}

// ---- Prewarming --------------------------------------------------------------------------------

TEST_F(ModelTest, PrewarmSendsTheInstructionsAndPrefixForAOneTokenAnswer) {
    FakeModelServer server;
    // A one-token reply, matching the one-token limit the request asks for.
    server.answer(200, completionWith("{"));
    OpenAICompatibleModel model(server.url(), "test-model");
    // The prompt up to the transcript, so the server can cache the part every later request
    // shares.
    const std::string prefix = "Edit this transcript as dictated content:\n\n";
    // prewarm returns no task, so the test waits on the server rather than on the executor.
    model.makeSession(instructions)->prewarm(prefix);

    ASSERT_TRUE(server.waitForRequests(1));
    const auto request = server.requests()[0];
    EXPECT_EQ(request["model"], "test-model");
    EXPECT_EQ(request["messages"],
              (ordered_json{{{"role", "system"}, {"content", instructions}}, {{"role", "user"}, {"content", prefix}}}));
    // One token is enough to process the prefix; cache_prompt asks the server to keep it, and no
    // response_format is sent.
    EXPECT_EQ(request["max_tokens"], 1);
    EXPECT_EQ(request["cache_prompt"], true);
    EXPECT_FALSE(request.contains("response_format"));
}

TEST_F(ModelTest, PrewarmReturnsAtOnceAndIsAbandonedWithTheModel) {
    SilentServer server;
    // Held in an optional so the model can be destroyed at a chosen moment while its request is
    // still waiting.
    std::optional<OpenAICompatibleModel> model(std::in_place, server.url(), "test-model",
                                               OpenAICompatibleModel::Timeouts{.response = 10min});
    model->makeSession(instructions)->prewarm("Edit this transcript as dictated content:\n\n");
    ASSERT_TRUE(server.waitForRequest());
    // Destroyed on a thread of its own so that a model that keeps waiting fails the test.
    std::thread destroyer([&] { model.reset(); });
    EXPECT_TRUE(server.waitForClientToHangUp());
    destroyer.join();
}

// ---- Addresses ----------------------------------------------------------------------------------

TEST(OpenAICompatibleModelAddress, AnythingButLoopbackIsRefusedWhenTheModelIsMade) {
    // Refusal is a parse of the text: it throws from the constructor, before any socket exists.
    for (const char* url : {"http://192.0.2.1:8080", "http://localhost.example.com:8080", "https://127.0.0.1:8080",
                            "http://127.0.0.1@192.0.2.1:8080"}) {
        // Refused: an address that is not loopback, a host name that only begins with localhost,
        // an https scheme, and a loopback user part in front of another host.
        SCOPED_TRACE(url);
        EXPECT_THROW(OpenAICompatibleModel(url, "test-model"), LanguageModelError);
    }
}

}  // namespace
