/*
 * Keeps settings in memory in an ordered map from key to a variant of the three value types. Every
 * setter funnels through store, and remove makes the same check: while writes are refused nothing
 * changes and false is returned, otherwise each call succeeds and bumps the write count.
 */
#include "core/settings/MemorySettingsStore.h"

namespace ovrin {

namespace {

template <typename T, typename Map>
std::optional<T> lookUp(const Map& values, std::string_view key) {
    // The map's transparent comparator lets a string_view key be looked up without building a
    // string.
    auto found = values.find(key);
    if (found == values.end()) return std::nullopt;
    // A key holding another type answers nothing, exactly as a missing key does.
    if (const T* value = std::get_if<T>(&found->second)) return *value;
    return std::nullopt;
}

}  // namespace

std::optional<bool> MemorySettingsStore::boolean(std::string_view key) const { return lookUp<bool>(values_, key); }

std::optional<std::string> MemorySettingsStore::text(std::string_view key) const {
    return lookUp<std::string>(values_, key);
}

std::optional<SettingsStore::Data> MemorySettingsStore::data(std::string_view key) const {
    return lookUp<Data>(values_, key);
}

bool MemorySettingsStore::setBoolean(std::string_view key, bool value) { return store(key, value); }

bool MemorySettingsStore::setText(std::string_view key, std::string_view value) {
    return store(key, std::string(value));
}

bool MemorySettingsStore::setData(std::string_view key, const Data& value) { return store(key, value); }

bool MemorySettingsStore::remove(std::string_view key) {
    if (failsWrites_) return false;
    if (auto found = values_.find(key); found != values_.end()) values_.erase(found);
    // Counted even when the key was absent, since that removal still succeeds.
    ++writeCount_;
    return true;
}

bool MemorySettingsStore::store(std::string_view key, Value value) {
    if (failsWrites_) return false;
    // Replaces any earlier value under the key, whatever its type.
    values_.insert_or_assign(std::string(key), std::move(value));
    ++writeCount_;
    return true;
}

}  // namespace ovrin
