#pragma once

// The one desktop of the end-to-end program, shared by its suites as applications share a
// user's desktop: made before the first test and ended after the last.
#include "support/OvrinOnDesktop.h"

#include <gtest/gtest.h>

namespace ovrin::test {

class Desktop : public ::testing::Environment {
public:
    static inline DictationDesktop* desktop = nullptr;
    void SetUp() override { desktop = new DictationDesktop(); }
    void TearDown() override {
        delete desktop;
        desktop = nullptr;
    }
};

// Registered once for the whole program, whichever suites include this.
inline const auto* const desktopEnvironment = ::testing::AddGlobalTestEnvironment(new Desktop);

}  // namespace ovrin::test
