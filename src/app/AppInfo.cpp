/*
 * Turns the installed JSON description of the deployment into an AppInfo by reading the file whole
 * and then parsing it, and chooses the account mode from that AppInfo and the test flag.
 */
#include "app/AppInfo.h"

#include "core/account/PublishableKey.h"

#include <nlohmann/json.hpp>

#include <fstream>
#include <sstream>

namespace ovrin::app {

namespace {

// Only a string value counts; a number, null or object under the key reads as absent.
std::optional<std::string> textAt(const nlohmann::json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string()) return std::nullopt;
    return found->get<std::string>();
}

}  // namespace

AppInfo AppInfo::parse(std::string_view json) {
    // Parsing with exceptions off yields a discarded value instead of throwing, so malformed text
    // falls to the empty AppInfo below.
    const auto object = nlohmann::json::parse(json, nullptr, false);
    if (!object.is_object()) return {};
    return AppInfo{textAt(object, "ClerkPublishableKey"), textAt(object, "DictationAPIURL"),
                   textAt(object, "CFBundleShortVersionString")};
}

AppInfo AppInfo::read(const std::filesystem::path& file) {
    std::ifstream stream(file, std::ios::binary);
    if (!stream) return {};
    std::ostringstream text;
    text << stream.rdbuf();
    return parse(text.str());
}

AccountMode accountMode(bool testMode, const AppInfo& info) {
    if (testMode) return AccountMode::testAccount;
    // A key that names no host could never reach a service: the program then works as without one.
    if (info.publishableKey && publishable_key::accountServiceHost(*info.publishableKey))
        return AccountMode::accountService;
    return AccountMode::onThisComputer;
}

}  // namespace ovrin::app
