/*
 * Builds the JSON sent to an OpenAI-style chat completions endpoint and reads the reply into a
 * ModelOutput. chatCompletionRequest and prewarmRequest share messages() for the system and user
 * list. chatCompletionRequest also turns the type's OutputSchema into a JSON Schema through
 * jsonSchema and attaches it as response_format. decodeChatCompletion checks status, first choice,
 * finish reason, refusal and content in that order, then hands the content to parseStrictly and
 * decodeOutput, which hold it to the same OutputSchema that shaped the request. Each failure
 * throws LanguageModelError, most of them through fail().
 */
#include "platform/llm/ChatCompletionFormat.h"

#include <algorithm>
#include <optional>
#include <set>
#include <vector>

namespace ovrin::platform {

using nlohmann::json;
using nlohmann::ordered_json;

namespace {

ordered_json messages(const std::string& instructions, const std::string& userContent) {
    auto list = ordered_json::array();
    // Empty instructions leave out the system message entirely rather than sending one with empty
    // content.
    if (!instructions.empty()) list.push_back({{"role", "system"}, {"content", instructions}});
    list.push_back({{"role", "user"}, {"content", userContent}});
    return list;
}

// Being [[noreturn]], it can end a value-returning function without a return after it, as in
// decodeOutput.
[[noreturn]] void fail(const std::string& reason) {
    throw LanguageModelError("The local language model's answer is unusable: " + reason);
}

// Server text quoted in an error, cut short at a character boundary.
std::string excerpt(std::string text) {
    constexpr std::size_t limit = 200;
    if (text.size() <= limit) return text;
    // Bytes of the form 10xxxxxx continue a UTF-8 character, so cut steps back until text[cut]
    // starts one and the resize keeps only whole characters; if bytes 199 and 200 are the two
    // halves of "é", cut becomes 199 and 199 bytes plus the ellipsis remain.
    std::size_t cut = limit;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    text.resize(cut);
    return text + "…";
}

// Both servers explain a failure as {"error": {"message": ...}} (or a bare string).
std::string serverMessage(std::string_view body) {
    // With false as the third argument, a body that is not JSON becomes a discarded value instead
    // of an exception, which is_object rejects, so an HTML error page still yields the bare status
    // message.
    const auto parsed = json::parse(body, nullptr, false);
    if (!parsed.is_object()) return {};
    const auto error = parsed.find("error");
    if (error == parsed.end()) return {};
    // The leading ": " lets the caller append the result straight after the status number.
    if (error->is_string()) return ": " + excerpt(error->get<std::string>());
    if (error->is_object()) {
        const auto message = error->find("message");
        if (message != error->end() && message->is_string()) return ": " + excerpt(message->get<std::string>());
    }
    return {};
}

// Parses without exceptions and refuses an object that names a key twice, which a plain parse
// would settle silently by keeping one of the values.
std::optional<json> parseStrictly(std::string_view text) {
    // One key set per object still open: objects nest, so a stack keeps each key compared only
    // with its siblings in the same object.
    std::vector<std::set<std::string>> openObjects;
    bool duplicate = false;
    const json::parser_callback_t watch = [&](int, json::parse_event_t event, json& parsed) {
        switch (event) {
        case json::parse_event_t::object_start: openObjects.emplace_back(); break;
        case json::parse_event_t::object_end:
            if (!openObjects.empty()) openObjects.pop_back();
            break;
        case json::parse_event_t::key:
            // At a key event the callback's value holds the key as a string; insert reports false
            // when that object already had it.
            if (!openObjects.empty() && !openObjects.back().insert(parsed.get<std::string>()).second) {
                duplicate = true;
            }
            break;
        default: break;
        }
        // Returning true keeps every value; the callback only watches and never prunes.
        return true;
    };
    auto parsed = json::parse(text, watch, false);
    if (parsed.is_discarded() || duplicate) return std::nullopt;
    return parsed;
}

// Callers check first that every entry is a string, since get<std::string> would otherwise throw a
// json type error instead of LanguageModelError.
std::vector<std::string> textList(const json& value) {
    std::vector<std::string> list;
    for (const auto& entry : value) list.push_back(entry.get<std::string>());
    return list;
}

ModelOutput decodeOutput(const json& value, ModelOutputType type) {
    const auto& schema = outputSchema(type);
    if (!value.is_object()) fail("the content is not a JSON object.");
    // Unknown fields are refused first, then each schema field must be present and of its kind, so
    // the switch below can read with at() and get without further checks.
    for (const auto& [key, field] : value.items()) {
        const bool known = std::ranges::any_of(schema.fields, [&](const auto& f) { return f.name == key; });
        if (!known) fail("the content has a field that " + schema.typeName + " does not have.");
    }
    for (const auto& field : schema.fields) {
        const auto entry = value.find(field.name);
        if (entry == value.end()) fail("the content lacks the field \"" + field.name + "\".");
        // A text field must be a JSON string; any other kind needs an array of strings only, and
        // an empty array passes.
        const bool fits = field.kind == OutputSchema::FieldKind::text
            ? entry->is_string()
            : entry->is_array() && std::ranges::all_of(*entry, [](const json& e) { return e.is_string(); });
        if (!fits) fail("the field \"" + field.name + "\" has the wrong type.");
    }
    switch (type) {
    case ModelOutputType::editedDictation: return EditedDictation{value.at("text").get<std::string>()};
    case ModelOutputType::editedProse: return EditedProse{textList(value.at("paragraphs"))};
    case ModelOutputType::dictatedList:
        return DictatedList{value.at("introduction").get<std::string>(), textList(value.at("items")),
                            value.at("closing").get<std::string>()};
    }
    // Reached only for a ModelOutputType value outside the cases above; fail never returns, so
    // control cannot run off the end.
    fail("the requested type is unknown.");
}

}  // namespace

// Properties follow schema.fields in order, kept by ordered_json; a text field becomes
// {"type":"string","description":...}, any other field
// {"type":"array","items":{"type":"string"},"description":...}.
ordered_json jsonSchema(const OutputSchema& schema) {
    auto properties = ordered_json::object();
    auto required = ordered_json::array();
    for (const auto& field : schema.fields) {
        ordered_json property;
        if (field.kind == OutputSchema::FieldKind::text) {
            property["type"] = "string";
        } else {
            property["type"] = "array";
            property["items"] = {{"type", "string"}};
        }
        property["description"] = field.description;
        properties[field.name] = std::move(property);
        required.push_back(field.name);
    }
    ordered_json result;
    result["type"] = "object";
    result["properties"] = std::move(properties);
    result["required"] = std::move(required);
    // A full required list plus additionalProperties false allows exactly these fields, the same
    // set decodeOutput accepts.
    result["additionalProperties"] = false;
    return result;
}

ordered_json chatCompletionRequest(const std::string& model, const std::string& instructions, const std::string& prompt,
                                   ModelOutputType type, bool includeSchemaInPrompt, const GenerationOptions& options) {
    const auto& schema = outputSchema(type);
    auto schemaJson = jsonSchema(schema);
    std::string userContent = prompt;
    // The schema is appended as compact one-line text, in addition to the response_format
    // constraint set below.
    if (includeSchemaInPrompt) {
        userContent += "\n\nAnswer with a JSON object that follows this JSON Schema:\n" + schemaJson.dump();
    }

    ordered_json request;
    request["model"] = model;
    request["messages"] = messages(instructions, userContent);
    request["stream"] = false;
    if (options.greedy) {
        // Temperature 0 is greedy decoding for both servers; llama.cpp also takes top_k, which
        // Ollama's OpenAI endpoint ignores.
        request["temperature"] = 0.0;
        request["top_k"] = 1;
    }
    // An answer that hits this limit comes back with finish_reason "length", which
    // decodeChatCompletion refuses.
    request["max_tokens"] = options.maximumResponseTokens;
    // llama.cpp reuses the prefix a prewarm left in its cache; Ollama ignores the field.
    request["cache_prompt"] = true;
    ordered_json format;
    format["type"] = "json_schema";
    format["json_schema"]["name"] = schema.typeName;
    // The schema is named after the type's typeName and marked strict, asking the server to hold
    // the output to it.
    format["json_schema"]["strict"] = true;
    format["json_schema"]["schema"] = std::move(schemaJson);
    request["response_format"] = std::move(format);
    return request;
}

// Uses the same messages() as a real request with the prompt prefix as user content, so the cached
// prefix matches; one token keeps generation short and the reply carries no response_format to
// satisfy.
ordered_json prewarmRequest(const std::string& model, const std::string& instructions,
                            const std::string& promptPrefix) {
    ordered_json request;
    request["model"] = model;
    request["messages"] = messages(instructions, promptPrefix);
    request["stream"] = false;
    request["temperature"] = 0.0;
    request["max_tokens"] = 1;
    request["cache_prompt"] = true;
    return request;
}

// A non-200 status is reported with the server's own message when it sent one; only a 200 body is
// read as a completion.
ModelOutput decodeChatCompletion(int status, std::string_view body, ModelOutputType type) {
    if (status != 200) {
        throw LanguageModelError("The local language model answered with HTTP status " + std::to_string(status) +
                                 serverMessage(body) + ".");
    }
    const auto completion = json::parse(body, nullptr, false);
    if (!completion.is_object()) fail("the answer is not a JSON object.");
    const auto choices = completion.find("choices");
    if (choices == completion.end() || !choices->is_array() || choices->empty()) fail("the answer has no choices.");
    // Only the first choice is read.
    const auto& choice = choices->front();
    if (!choice.is_object()) fail("the first choice is not an object.");

    const auto finish = choice.find("finish_reason");
    // A missing or null finish_reason is accepted; any text other than "stop" is refused, and
    // "length" gets its own message.
    if (finish != choice.end() && !finish->is_null()) {
        if (!finish->is_string()) fail("the finish reason is not text.");
        const auto reason = finish->get<std::string>();
        if (reason == "length") fail("it was cut off at the token limit.");
        if (reason != "stop") fail("it stopped early (" + excerpt(reason) + ").");
    }

    const auto message = choice.find("message");
    if (message == choice.end() || !message->is_object()) fail("the first choice has no message.");
    const auto refusal = message->find("refusal");
    // A refusal counts only when it is non-empty text; null or "" is ignored.
    if (refusal != message->end() && refusal->is_string() && !refusal->get<std::string>().empty()) {
        fail("the model declined.");
    }
    const auto content = message->find("content");
    if (content == message->end() || !content->is_string()) fail("the message has no text content.");

    // The content is JSON text inside a string field, so it is parsed a second time, strictly, to
    // catch duplicated keys.
    const auto value = parseStrictly(content->get<std::string>());
    if (!value) fail("the content is not JSON.");
    return decodeOutput(*value, type);
}

}  // namespace ovrin::platform
