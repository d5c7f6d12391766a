#include "platform/data/ApplicationData.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

using ovrin::platform::applicationDataDirectory;

namespace {

// Where a program lives decides which data folder it reads: an installed copy reads the
// share/ovrin beside its bin folder, a development build the build tree's.
struct Layout {
    const char* what;
    bool installed;
    bool buildTree;
    const char* expected;  // "installed", "build" or "" for none
};

class ApplicationDataTest : public ::testing::TestWithParam<Layout> {
public:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "ovrin-data-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root = pattern;
    }
    void TearDown() override {
        std::error_code error;
        std::filesystem::remove_all(root, error);
    }

    std::filesystem::path root;
};

TEST_P(ApplicationDataTest, ChoosesTheFolderBesideTheProgramFirst) {
    const auto prefix = root / "usr";
    const auto program = prefix / "bin" / "ovrin";
    const auto installed = prefix / "share" / "ovrin";
    const auto buildTree = root / "build" / "share" / "ovrin";
    std::filesystem::create_directories(program.parent_path());
    if (GetParam().installed) std::filesystem::create_directories(installed);
    if (GetParam().buildTree) std::filesystem::create_directories(buildTree);

    const std::string expected = GetParam().expected;
    const auto wanted = expected == "installed" ? installed : expected == "build" ? buildTree : std::filesystem::path();
    EXPECT_EQ(applicationDataDirectory(program, buildTree), wanted);
}

INSTANTIATE_TEST_SUITE_P(Layouts, ApplicationDataTest,
                         ::testing::Values(Layout{"Installed", true, false, "installed"},
                                           Layout{"InstalledFromALiveBuildTree", true, true, "installed"},
                                           Layout{"DevelopmentBuild", false, true, "build"},
                                           Layout{"Neither", false, false, ""}),
                         [](const auto& info) { return std::string(info.param.what); });

TEST(ApplicationDataWithoutProgramTest, FallsBackToTheBuildTree) {
    const auto buildTree = std::filesystem::temp_directory_path();
    EXPECT_EQ(applicationDataDirectory({}, buildTree), buildTree);
}

// This very program, run from an installed bin folder by the install check, which names the
// folder it must find; run from the build tree it has nothing to compare with.
TEST(ApplicationDataOfThisProgramTest, IsTheOneBesideItsBinFolder) {
    const char* expected = std::getenv("OVRIN_EXPECTED_DATA_DIR");
    if (!expected) GTEST_SKIP() << "run by the install check, from an installed bin folder";
    EXPECT_EQ(applicationDataDirectory(), std::filesystem::path(expected));
}

}  // namespace
