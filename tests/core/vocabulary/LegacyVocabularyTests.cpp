/*
 * Checks LegacyVocabulary::terms, which reads the list kept under the onDeviceVocabulary.v1 key of
 * a settings store. An absent key, or a value stored as text rather than data, gives an empty
 * list. Well-formed data gives its terms and leaves the store unwritten. Anything other than an
 * object with exactly terms and revision raises DecodingError.
 */
#include "core/vocabulary/LegacyVocabulary.h"

#include "core/service/DecodingError.h"
#include "core/settings/MemorySettingsStore.h"

#include <gtest/gtest.h>

using namespace ovrin;

namespace {

// Copies the text byte for byte into the store's data type, so a test can store JSON as raw data.
SettingsStore::Data bytes(std::string_view text) { return SettingsStore::Data(text.begin(), text.end()); }

TEST(LegacyVocabulary, ReadsTheTermsStoredByEarlierVersionsWithoutTouchingThem) {
    MemorySettingsStore defaults;
    EXPECT_TRUE(LegacyVocabulary::terms(defaults).empty());

    defaults.setData("onDeviceVocabulary.v1", bytes(R"({"terms":["Ada","Bo"],"revision":0})"));
    // The write count is taken only after the setup write, so an unchanged count shows the read
    // itself writes nothing back.
    const auto writes = defaults.writeCount();
    EXPECT_EQ(LegacyVocabulary::terms(defaults), (std::vector<std::string>{"Ada", "Bo"}));
    EXPECT_EQ(defaults.writeCount(), writes);
}

TEST(LegacyVocabulary, StoredDataThatIsNotAVocabularyFails) {
    struct Row {
        const char* name;
        const char* stored;
    };
    const Row rows[] = {
        {"not JSON", "Ada, Bo"},
        {"no revision", R"({"terms":["Ada"]})"},
        {"an extra property", R"({"terms":["Ada"],"revision":0,"locale":"en"})"},
        {"a bare array", R"(["Ada"])"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        MemorySettingsStore defaults;
        defaults.setData("onDeviceVocabulary.v1", bytes(row.stored));
        EXPECT_THROW(LegacyVocabulary::terms(defaults), DecodingError);
    }
}

TEST(LegacyVocabulary, AValueOfAnotherTypeCountsAsNothingStored) {
    MemorySettingsStore defaults;
    // Text at the same key is not read as a vocabulary, even when its content would decode.
    defaults.setText("onDeviceVocabulary.v1", R"({"terms":["Ada"],"revision":0})");
    EXPECT_TRUE(LegacyVocabulary::terms(defaults).empty());
}

}  // namespace
