/*
 * Decodes the list stored under settingsKey as a vocabulary and returns its terms.
 */
#include "core/vocabulary/LegacyVocabulary.h"

#include "core/service/Vocabulary.h"

namespace ovrin::LegacyVocabulary {

std::vector<std::string> terms(const SettingsStore& defaults) {
    const auto data = defaults.data(settingsKey);
    if (!data) return {};
    // The stored bytes are viewed in place as text, without a copy.
    const std::string_view json(reinterpret_cast<const char*>(data->data()), data->size());
    return Vocabulary::decode(json).terms;
}

}  // namespace ovrin::LegacyVocabulary
