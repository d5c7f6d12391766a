#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <variant>

#include "core/settings/SettingsStore.h"

namespace ovrin {

// Settings held in memory for tests and for assemblies that must not touch the user's files.
// It can be told to refuse writes, to exercise callers' handling of a full or read-only disk.
class MemorySettingsStore final : public SettingsStore {
public:
    std::optional<bool> boolean(std::string_view key) const override;
    std::optional<std::string> text(std::string_view key) const override;
    std::optional<Data> data(std::string_view key) const override;

    bool setBoolean(std::string_view key, bool value) override;
    bool setText(std::string_view key, std::string_view value) override;
    bool setData(std::string_view key, const Data& value) override;
    bool remove(std::string_view key) override;

    // While on, every setter and remove returns false and changes nothing.
    void setFailsWrites(bool fails) { failsWrites_ = fails; }
    // Setters and removes that succeeded, so a test can tell "wrote the same value" from "didn't write".
    std::size_t writeCount() const { return writeCount_; }

private:
    using Value = std::variant<bool, std::string, Data>;

    bool store(std::string_view key, Value value);

    std::map<std::string, Value, std::less<>> values_;
    bool failsWrites_ = false;
    std::size_t writeCount_ = 0;
};

}  // namespace ovrin
