#pragma once

#include "core/text/LanguageModel.h"

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

namespace ovrin::platform {

// The JSON of OpenAI-style chat completions as llama.cpp's server and Ollama both accept it:
// what we send, and the strict reading of what comes back. Objects keep their key order, since
// a server that compiles the schema into a grammar makes the model write fields in that order.

// A JSON Schema for one output type: every field required, nothing else allowed.
nlohmann::ordered_json jsonSchema(const OutputSchema& schema);

// The request for exactly one value of `type`, decoded greedily when `options.greedy`.
nlohmann::ordered_json chatCompletionRequest(const std::string& model, const std::string& instructions,
                                             const std::string& prompt, ModelOutputType type,
                                             bool includeSchemaInPrompt, const GenerationOptions& options);

// A one-token request that makes the server load the model and keep the shared prompt prefix.
nlohmann::ordered_json prewarmRequest(const std::string& model, const std::string& instructions,
                                      const std::string& promptPrefix);

// The value of `type` in an HTTP answer. Throws LanguageModelError unless the answer is status
// 200 with a complete first choice whose content is a JSON object with exactly the type's fields,
// each of its kind.
ModelOutput decodeChatCompletion(int status, std::string_view body, ModelOutputType type);

}  // namespace ovrin::platform
