#include "core/settings/MemorySettingsStore.h"

#include <gtest/gtest.h>

// The shared behaviour of every store is checked in tests/platform/settings against both the
// memory and the file store; here only what the fake adds for other components' tests.
namespace ovrin {
namespace {

TEST(MemorySettingsStore, RefusedWritesChangeNothingUntilWritesWorkAgain) {
    MemorySettingsStore store;
    ASSERT_TRUE(store.setText("shortcut", "fn"));
    ASSERT_TRUE(store.setBoolean("localCleanupEnabled", true));

    store.setFailsWrites(true);
    EXPECT_FALSE(store.setText("shortcut", "rightOption"));
    EXPECT_FALSE(store.setBoolean("localCleanupEnabled", false));
    EXPECT_FALSE(store.setData("onDeviceVocabulary.v1", {1, 2}));
    EXPECT_FALSE(store.remove("shortcut"));
    EXPECT_EQ(store.text("shortcut"), "fn");
    EXPECT_EQ(store.boolean("localCleanupEnabled"), true);
    EXPECT_EQ(store.data("onDeviceVocabulary.v1"), std::nullopt);
    EXPECT_EQ(store.writeCount(), 2u);

    store.setFailsWrites(false);
    EXPECT_TRUE(store.setText("shortcut", "rightOption"));
    EXPECT_EQ(store.text("shortcut"), "rightOption");
    EXPECT_EQ(store.writeCount(), 3u);
}

}  // namespace
}  // namespace ovrin
