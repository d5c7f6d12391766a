#pragma once

#include <nlohmann/json.hpp>

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

// Strict reading of the closed JSON objects the service documents. Every failure is a
// DecodingError naming the schema and what was wrong. Internal to the service code.
namespace ovrin::json {

// Parses `text` as one JSON object whose properties are all among `allowed`.
nlohmann::json parseObject(std::string_view text, std::string_view schema,
                           std::initializer_list<std::string_view> allowed);

const nlohmann::json& required(const nlohmann::json& object, std::string_view schema, const char* property);
std::string requiredString(const nlohmann::json& object, std::string_view schema, const char* property);
// A property that must hold exactly `expected`.
void requiredFixedText(const nlohmann::json& object, std::string_view schema, const char* property,
                       std::string_view expected);
// Absent and null both read as nothing, as the service's optional properties are meant.
std::optional<std::string> optionalString(const nlohmann::json& object, std::string_view schema, const char* property);

}  // namespace ovrin::json
