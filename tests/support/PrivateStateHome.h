#pragma once

// The live recognizer keeps what it learned of the microphone in $XDG_STATE_HOME between runs.
// Tests that assemble it get a state folder of their own, so one run neither reads what an
// earlier one left nor writes into the user's home.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace ovrin::test {

class PrivateStateHome final : public ::testing::Environment {
public:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "ovrin-state-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) FAIL() << "no temporary state folder";
        folder_ = pattern;
        ::setenv("XDG_STATE_HOME", folder_.c_str(), 1);
    }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

private:
    std::filesystem::path folder_;
};

// Include once per test program.
inline ::testing::Environment* const privateStateHome = ::testing::AddGlobalTestEnvironment(new PrivateStateHome);

}  // namespace ovrin::test
