#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace ovrin::app {

// What info.json, installed with the program, says about this deployment.
struct AppInfo {
    // The account service's publishable key, when the deployment has an account service.
    std::optional<std::string> publishableKey;
    // The vocabulary service's address for signed-in accounts.
    std::optional<std::string> dictationAPIURL;
    // The program's version; none when the file does not say.
    std::optional<std::string> version;

    // Reads the JSON object; a key whose value is not text counts as absent, and text that is
    // not a JSON object gives an empty AppInfo (the program then runs on its defaults).
    static AppInfo parse(std::string_view json);
    // The file's content; an empty AppInfo when it is missing or unreadable.
    static AppInfo read(const std::filesystem::path& file);
};

// Where the vocabulary lives and who the user is, decided once at start-up.
enum class AccountMode {
    // Started with a test token file: the local test service, no sign-in.
    testAccount,
    // The deployment names an account service: dictation asks the user to sign in.
    accountService,
    // No account service: the vocabulary is kept on this computer and nobody signs in.
    onThisComputer,
};

AccountMode accountMode(bool testMode, const AppInfo& info);

}  // namespace ovrin::app
