#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ovrin {

// The user's persistent settings: a small typed key-value store. Each key holds one value of one
// type (Boolean, text or data); a get of the wrong type answers nothing, exactly as a missing key
// does, so callers fall back to their defaults without telling "absent" from "unusable" apart.
// It holds preferences only: no secrets, nothing large, nothing a caller cannot do without.
//
// Used from the main thread only. Setters report whether the value was stored durably. A failed
// write is not an error anyone can act on where it happens (the caller keeps the value in its own
// state for this session), so it is a return value to look at or ignore, never an exception.
class SettingsStore {
public:
    using Data = std::vector<std::uint8_t>;

    virtual ~SettingsStore() = default;

    virtual std::optional<bool> boolean(std::string_view key) const = 0;
    virtual std::optional<std::string> text(std::string_view key) const = 0;
    virtual std::optional<Data> data(std::string_view key) const = 0;

    // Replaces whatever the key held, whatever its type.
    virtual bool setBoolean(std::string_view key, bool value) = 0;
    virtual bool setText(std::string_view key, std::string_view value) = 0;
    virtual bool setData(std::string_view key, const Data& value) = 0;

    // Removing a key that is not there succeeds.
    virtual bool remove(std::string_view key) = 0;

protected:
    SettingsStore() = default;
    SettingsStore(const SettingsStore&) = default;
    SettingsStore& operator=(const SettingsStore&) = default;
};

}  // namespace ovrin
