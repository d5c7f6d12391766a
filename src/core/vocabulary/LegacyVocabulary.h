#pragma once

#include "core/settings/SettingsStore.h"

#include <string>
#include <string_view>
#include <vector>

// The list that earlier versions of the application kept in the user's settings, read so that
// the vocabulary page can offer to import it into the account. Only ever read: the key is never
// written or removed.
namespace ovrin::LegacyVocabulary {

inline constexpr std::string_view settingsKey = "onDeviceVocabulary.v1";

// The stored terms; none when nothing is stored under the key. Stored data that is not a JSON
// vocabulary object (the service's closed schema) throws DecodingError.
std::vector<std::string> terms(const SettingsStore& defaults);

}  // namespace ovrin::LegacyVocabulary
