/*
 * Runs one suite of tests against two SettingsStore makers, one in memory and one backed by a JSON
 * file, so each TEST_P below runs once per store. The fixture builds its store from the GetParam
 * maker when the fixture is constructed. The JSON store's file lives in a fresh temporary
 * directory and each test gets its own store instance, so no test sees values another test set.
 * The tests cover missing keys, reads through each typed getter, exact case-sensitive keys, and
 * removal.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "TemporaryDirectory.h"
#include "core/settings/MemorySettingsStore.h"
#include "platform/settings/JsonFileSettingsStore.h"

// What every SettingsStore promises, checked on the in-memory fake and on the settings file alike,
// so that code tested against the fake behaves the same with the real store.
namespace ovrin::platform {
namespace {

using Data = SettingsStore::Data;

// name becomes the test-name suffix through the name generator at the end of the file; make
// receives the fixture's temporary directory, which the in-memory maker ignores.
struct StoreKind {
    const char* name;
    std::function<std::unique_ptr<SettingsStore>(const std::filesystem::path& directory)> make;
};

// directory_ is declared before store_, so it is constructed first and its path is ready when make
// runs; members are destroyed in reverse order, so the store is gone before the directory is
// removed.
class SettingsStoreContract : public ::testing::TestWithParam<StoreKind> {
protected:
    test::TemporaryDirectory directory_;
    std::unique_ptr<SettingsStore> store_ = GetParam().make(directory_.path());
};

// One value of one type; the store must give it back through its own getter and nothing through
// the other two.
struct Stored {
    const char* name;
    std::function<bool(SettingsStore&, std::string_view key)> set;
    std::optional<bool> boolean;
    std::optional<std::string> text;
    std::optional<Data> data;
};

// ValueComesBackOnlyAsItsOwnType writes every row under one key in turn, so each set must replace
// a value of a different type; for example, after the "data" row, boolean and text on that key
// must read nullopt. "emptyText" and "emptyData" check that empty values are kept rather than read
// back as missing, and "textThatLooksLikeTrue" checks that the text "true" is never read back as a
// boolean.
const Stored storedValues[] = {
    {"true", [](SettingsStore& s, std::string_view k) { return s.setBoolean(k, true); }, true, {}, {}},
    {"false", [](SettingsStore& s, std::string_view k) { return s.setBoolean(k, false); }, false, {}, {}},
    {"text", [](SettingsStore& s, std::string_view k) { return s.setText(k, "rightOption"); }, {}, "rightOption", {}},
    {"emptyText", [](SettingsStore& s, std::string_view k) { return s.setText(k, ""); }, {}, "", {}},
    {"unicodeText",
     [](SettingsStore& s, std::string_view k) { return s.setText(k, "Grüße “’…” 🎤\n\"\\"); },
     {},
     "Grüße “’…” 🎤\n\"\\",
     {}},
    {"textThatLooksLikeTrue",
     [](SettingsStore& s, std::string_view k) { return s.setText(k, "true"); },
     {},
     "true",
     {}},
    {"data",
     [](SettingsStore& s, std::string_view k) {
         return s.setData(k, Data{0x7b, 0x00, 0xff, 0x0a});
     },
     {},
     {},
     Data{0x7b, 0x00, 0xff, 0x0a}},
    {"emptyData", [](SettingsStore& s, std::string_view k) { return s.setData(k, Data{}); }, {}, {}, Data{}},
};

// None of these keys was set, so each getter must answer nullopt rather than a default such as
// false or an empty string.
TEST_P(SettingsStoreContract, MissingKeyGivesNothingOfAnyType) {
    EXPECT_EQ(store_->boolean("localCleanupEnabled"), std::nullopt);
    EXPECT_EQ(store_->text("shortcut"), std::nullopt);
    EXPECT_EQ(store_->data("onDeviceVocabulary.v1"), std::nullopt);
}

// SCOPED_TRACE tags any failure with the row's name, and the ASSERT stops the loop when a set
// fails so that later rows do not report misleading reads.
TEST_P(SettingsStoreContract, ValueComesBackOnlyAsItsOwnType) {
    for (const Stored& value : storedValues) {
        SCOPED_TRACE(value.name);
        ASSERT_TRUE(value.set(*store_, "onDeviceVocabulary.v1"));
        EXPECT_EQ(store_->boolean("onDeviceVocabulary.v1"), value.boolean);
        EXPECT_EQ(store_->text("onDeviceVocabulary.v1"), value.text);
        EXPECT_EQ(store_->data("onDeviceVocabulary.v1"), value.data);
    }
}

// Setting "shortcut" again after writing other keys checks that the last write wins. "Shortcut"
// differs only in case and must keep its own value, and "shortcut.v1" checks that keys are not
// matched by prefix.
TEST_P(SettingsStoreContract, KeysAreIndependentAndExact) {
    ASSERT_TRUE(store_->setText("shortcut", "fn"));
    ASSERT_TRUE(store_->setText("Shortcut", "controlOptionSpace"));
    ASSERT_TRUE(store_->setBoolean("localCleanupEnabled", false));
    ASSERT_TRUE(store_->setText("shortcut", "rightOption"));

    EXPECT_EQ(store_->text("shortcut"), "rightOption");
    EXPECT_EQ(store_->text("Shortcut"), "controlOptionSpace");
    EXPECT_EQ(store_->boolean("localCleanupEnabled"), false);
    EXPECT_EQ(store_->text("shortcut.v1"), std::nullopt);
}

// remove reports success both for a key it just removed and for one that was never set, leaves
// other keys alone, and a removed key can be set again afterwards.
TEST_P(SettingsStoreContract, RemoveForgetsOneKeyOnly) {
    ASSERT_TRUE(store_->setText("shortcut", "fn"));
    ASSERT_TRUE(store_->setBoolean("localCleanupEnabled", true));

    EXPECT_TRUE(store_->remove("shortcut"));
    EXPECT_EQ(store_->text("shortcut"), std::nullopt);
    EXPECT_EQ(store_->boolean("localCleanupEnabled"), true);
    EXPECT_TRUE(store_->remove("shortcut")) << "removing what is not there succeeds";
    EXPECT_TRUE(store_->remove("neverSet"));
    EXPECT_EQ(store_->boolean("localCleanupEnabled"), true);
    ASSERT_TRUE(store_->setText("shortcut", "rightOption"));
    EXPECT_EQ(store_->text("shortcut"), "rightOption");
}

// Test names end in /Memory or /JsonFile. The JSON store is given a path under an "ovrin"
// subdirectory that the fresh temporary directory does not yet contain.
INSTANTIATE_TEST_SUITE_P(Stores, SettingsStoreContract,
                         ::testing::Values(StoreKind{"Memory",
                                                     [](const std::filesystem::path&) {
                                                         return std::make_unique<MemorySettingsStore>();
                                                     }},
                                           StoreKind{"JsonFile",
                                                     [](const std::filesystem::path& directory) {
                                                         return std::make_unique<JsonFileSettingsStore>(
                                                             directory / "ovrin" / "settings.json");
                                                     }}),
                         [](const ::testing::TestParamInfo<StoreKind>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ovrin::platform
