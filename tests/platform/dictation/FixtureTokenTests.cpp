// Test mode's token, read from the file the launch argument names.

#include "platform/dictation/FixtureToken.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

namespace ovrin::platform {
namespace {

// One launch case; its name also names the test and its temporary folder, so it must be a valid
// test name and unique.
struct TokenFileCase {
    std::string name;
    // Lets gtest print a failing row by its name.
    friend void PrintTo(const TokenFileCase& row, std::ostream* out) { *out << row.name; }
    // "{file}" stands for a file holding `fileText`, "{fifo}" for a named pipe nobody writes to.
    std::vector<std::string> arguments;
    std::string fileText;
    // An empty optional means no token is taken from the arguments, while an empty string is the
    // result for a file that cannot be read.
    std::optional<std::string> expected;
};

class FixtureTokenTest : public ::testing::TestWithParam<TokenFileCase> {
protected:
    void SetUp() override {
        // Each row gets a folder of its own under gtest's temporary folder, so rows never share a
        // file or pipe.
        folder = std::filesystem::path(::testing::TempDir()) / ("ovrin-fixture-" + GetParam().name);
        std::filesystem::create_directories(folder);
    }
    void TearDown() override { std::filesystem::remove_all(folder); }
    std::filesystem::path folder;
};

TEST_P(FixtureTokenTest, ReadsTheTokenTheArgumentNames) {
    const auto& row = GetParam();
    const auto file = folder / "token";
    const auto fifo = folder / "fifo";
    // The file and the pipe are made for every row, whether or not its arguments use them.
    std::ofstream(file, std::ios::binary) << row.fileText;
    // A named pipe that nobody opens for writing would block a plain open for reading, so the pipe
    // row checks that reading it returns an empty token at once.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

    std::vector<std::string> arguments;
    // Placeholders become real paths; any other argument passes through unchanged.
    for (const auto& argument : row.arguments)
        arguments.push_back(argument == "{file}" ? file.string() : argument == "{fifo}" ? fifo.string() : argument);

    EXPECT_EQ(fixtureTokenFromArguments(arguments), row.expected);
}

// Only one final "\n" or "\r\n" is dropped. The flag with no value after it, or a different flag,
// gives no token, and the first occurrence of the flag wins even when a later one names a missing
// file.
INSTANTIATE_TEST_SUITE_P(
    LaunchArguments, FixtureTokenTest,
    ::testing::Values(
        TokenFileCase{
            "OneFinalLineBreakIsDropped", {"--fixture-token-file", "{file}"}, "fixture-token\n", "fixture-token"},
        TokenFileCase{"WindowsLineBreakToo", {"--fixture-token-file", "{file}"}, "fixture-token\r\n", "fixture-token"},
        TokenFileCase{
            "OnlyOneBreakIsDropped", {"--fixture-token-file", "{file}"}, "fixture-token\n\n", "fixture-token\n"},
        TokenFileCase{"NoLineBreak", {"--fixture-token-file", "{file}"}, "fixture-token", "fixture-token"},
        TokenFileCase{"ArgumentLast", {"--verbose", "--fixture-token-file"}, "fixture-token", std::nullopt},
        TokenFileCase{"UnreadableFile", {"--fixture-token-file", "/nonexistent/ovrin/token"}, "", ""},
        TokenFileCase{"NamedPipeDoesNotBlock", {"--fixture-token-file", "{fifo}"}, "", ""},
        TokenFileCase{"FirstOccurrenceCounts",
                      {"--fixture-token-file", "{file}", "--fixture-token-file", "/nonexistent/ovrin/token"},
                      "fixture-token\n",
                      "fixture-token"},
        TokenFileCase{"NoArgument", {"--fixture-token", "{file}"}, "fixture-token", std::nullopt}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace ovrin::platform
