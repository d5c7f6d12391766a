/*
 * Converts a StoredAccountSession to and from a flat JSON object using nlohmann::json. decode
 * accepts only an object with exactly the five named members, all strings, and with every member
 * but email non-empty.
 */
#include "platform/account/SessionRecord.h"

#include <nlohmann/json.hpp>

namespace ovrin::platform::SessionRecord {

namespace {

// A missing member or one that is not a string gives none, so "id": 5 is rejected, not converted.
std::optional<std::string> stringAt(const nlohmann::json& object, const char* name) {
    const auto found = object.find(name);
    if (found == object.end() || !found->is_string()) return std::nullopt;
    return found->get<std::string>();
}

}  // namespace

std::string encode(const StoredAccountSession& session) {
    return nlohmann::json{{"serviceURL", session.serviceURL},
                          {"id", session.id},
                          {"secret", session.secret},
                          {"accountID", session.accountID},
                          {"email", session.email}}
        .dump();
}

std::optional<StoredAccountSession> decode(std::string_view text) {
    // Without exceptions, text that does not parse gives a discarded value. That value is not an
    // object, so the next check rejects it.
    const auto object = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
    // Requiring five members plus the five lookups below means any extra or misnamed member
    // rejects the record.
    if (!object.is_object() || object.size() != 5) return std::nullopt;
    auto serviceURL = stringAt(object, "serviceURL");
    auto id = stringAt(object, "id");
    auto secret = stringAt(object, "secret");
    auto accountID = stringAt(object, "accountID");
    auto email = stringAt(object, "email");
    if (!serviceURL || !id || !secret || !accountID || !email) return std::nullopt;
    if (serviceURL->empty() || id->empty() || secret->empty() || accountID->empty()) return std::nullopt;
    return StoredAccountSession{std::move(*serviceURL), std::move(*id), std::move(*secret), std::move(*accountID),
                                std::move(*email)};
}

}  // namespace ovrin::platform::SessionRecord
