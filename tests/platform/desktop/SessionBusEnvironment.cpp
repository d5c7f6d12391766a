#include "PrivateSessionBus.h"

#include <gtest/gtest.h>

namespace {

// Before any test: every test here talks to the private bus and nothing of the machine's.
[[maybe_unused]] const auto* const sessionBus = ::testing::AddGlobalTestEnvironment(new ovrin::test::PrivateSessionBus);

}  // namespace
