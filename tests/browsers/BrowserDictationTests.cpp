// Whole dictations with the real ovrin program into the two browsers Debian ships, on a page of
// the test's own served on loopback: a textarea gets the words; a password input gets nothing
// wherever the browser tells the accessibility bus what its fields are (Firefox always, Chromium
// with --force-renderer-accessibility). The user's image is on the clipboard before each and must
// be there after. `make test` installs the browsers; `make test-browsers` runs only these.
#include "e2e/SharedDesktop.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace ovrin {
namespace browser_dictation_tests {
namespace {

using namespace std::chrono_literals;
using test::FixtureProcess;
using test::OvrinOnDesktop;
using test::operator+;
using test::runCommand;
using test::waitUntil;

using test::Desktop;

std::string contentsOf(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::stringstream contents;
    contents << in.rdbuf();
    return contents.str();
}

struct Browser {
    const char* name;
    // The browser's command, given its profile folder and the page's address.
    std::function<std::vector<std::string>(const std::filesystem::path& profile, const std::string& address)> command;
    const char* field;
    bool typed;
};
void PrintTo(const Browser& row, std::ostream* out) { *out << row.name; }

// A profile that asks nothing of the network: tests reach loopback only.
std::vector<std::string> firefox(const std::filesystem::path& profile, const std::string& address) {
    std::ofstream(profile / "user.js") << R"(user_pref("app.update.enabled", false);
user_pref("app.normandy.enabled", false);
user_pref("browser.shell.checkDefaultBrowser", false);
user_pref("browser.startup.homepage_override.mstone", "ignore");
user_pref("browser.safebrowsing.malware.enabled", false);
user_pref("browser.safebrowsing.phishing.enabled", false);
user_pref("browser.safebrowsing.downloads.enabled", false);
user_pref("datareporting.policy.dataSubmissionEnabled", false);
user_pref("toolkit.telemetry.enabled", false);
user_pref("extensions.update.enabled", false);
user_pref("network.captive-portal-service.enabled", false);
user_pref("network.connectivity-service.enabled", false);
user_pref("network.dns.disablePrefetch", true);
)";
    return {"firefox-esr", "--no-remote", "--new-instance", "--profile", profile.string(), address};
}

std::vector<std::string> chromium(const std::filesystem::path& profile, const std::string& address,
                                  bool accessibility) {
    std::vector<std::string> command{"chromium",
                                     "--no-sandbox",
                                     "--no-first-run",
                                     "--no-default-browser-check",
                                     "--disable-gpu",
                                     "--password-store=basic",
                                     "--disable-background-networking",
                                     "--disable-component-update",
                                     "--disable-sync",
                                     "--no-pings",
                                     "--user-data-dir=" + profile.string()};
    if (accessibility) command.push_back("--force-renderer-accessibility");
    command.push_back("--app=" + address);
    return command;
}

class DictationIntoBrowser : public ::testing::TestWithParam<Browser> {
protected:
    void SetUp() override {
        folder = Desktop::desktop->session->folder() / GetParam().name;
        ovrin = std::make_unique<OvrinOnDesktop>(*Desktop::desktop, folder);
        ASSERT_TRUE(ovrin->copyUserImage());
        page = std::make_unique<FixtureProcess>(
            std::vector<std::string>{"/usr/bin/python3", OVRIN_BROWSER_PAGE, folder.string()},
            FixtureProcess::Environment{}, folder / "page.log");
        ASSERT_TRUE(page->waitForLine("ready"));
    }

    std::string address() const {
        return "http://127.0.0.1:" + contentsOf(folder / "port") + "/page.html#" + GetParam().field;
    }
    std::string field(const std::string& id) const { return contentsOf(folder / (id + ".txt")); }


    std::filesystem::path folder;
    std::unique_ptr<OvrinOnDesktop> ovrin;
    std::unique_ptr<FixtureProcess> page;
    const std::vector<std::int16_t> speech = test::goForwardSpeech();
};

TEST_P(DictationIntoBrowser, TheFieldGetsTheWordsOrNothingAndTheClipboardComesBack) {
    const auto& browser = GetParam();
    std::filesystem::create_directories(folder / "profile");
    test::ScopedProcess running(
        test::spawnProcess(browser.command(folder / "profile", address()), folder / "browser.log"));
    // The page has loaded and reported its fields once the files are there.
    ASSERT_TRUE(waitUntil([&] { return std::filesystem::exists(folder / "password.txt"); }, 90s))
        << "the page never loaded:\n" << contentsOf(folder / "browser.log");
    ASSERT_EQ(runCommand("timeout 30 xdotool search --sync --onlyvisible --name 'Ovrin browser fields' "
                         "windowactivate --sync > /dev/null"),
              0);
    // Browsers register with the accessibility bus a moment after their window shows.
    std::this_thread::sleep_for(2s);
    const std::string before = field(browser.field);

    ovrin->dictate(speech);
    if (browser.typed) {
        EXPECT_TRUE(waitUntil([&] { return field(browser.field).find("forward ten meters") != std::string::npos; },
                              20s))
            << "the field holds: " << field(browser.field) << ovrin->log();
        EXPECT_EQ(field(browser.field).rfind(before, 0), 0u) << field(browser.field);
    } else {
        EXPECT_EQ(runCommand("timeout 20 xdotool search --sync --onlyvisible --name '^Dictation needs attention$' "
                             "> /dev/null"),
                  0)
            << "the result was not offered" << ovrin->log();
        EXPECT_EQ(field(browser.field), before) << "typed into the password input";
    }
    EXPECT_TRUE(ovrin->clipboardHoldsUserImage(8s)) << "the clipboard did not get its image back" << ovrin->log();
}

INSTANTIATE_TEST_SUITE_P(
    Browsers, DictationIntoBrowser,
    ::testing::Values(Browser{"FirefoxTextarea", firefox, "message", true},
                      Browser{"FirefoxPassword", firefox, "password", false},
                      Browser{"ChromiumAccessibleTextarea",
                              [](const auto& profile, const auto& address) { return chromium(profile, address, true); },
                              "message", true},
                      Browser{"ChromiumAccessiblePassword",
                              [](const auto& profile, const auto& address) { return chromium(profile, address, true); },
                              "password", false},
                      // Without the switch Chromium shows the bus no fields: Ovrin pastes by process alone.
                      Browser{"ChromiumTextarea",
                              [](const auto& profile, const auto& address) {
                                  return chromium(profile, address, false);
                              },
                              "message", true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace browser_dictation_tests
}  // namespace ovrin
