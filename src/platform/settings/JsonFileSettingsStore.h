#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "core/settings/SettingsStore.h"

namespace ovrin::platform {

// The settings as one JSON object in a file of the user's own, by default
// $XDG_CONFIG_HOME/ovrin/settings.json. Values keep their type in JSON:
//
//     { "localCleanupEnabled": true, "shortcut": "rightOption",
//       "onDeviceVocabulary.v1": { "data": "eyJ0ZXJtcyI6W10sInJldmlzaW9uIjowfQ==" } }
//
// A Boolean is a JSON Boolean, a text a JSON string, and data an object with the single member
// "data" holding the bytes in standard base64 (RFC 4648, with padding). Anything else under a key
// (a number, null, an array, another object, bad base64) reads as nothing for every type, and is
// kept as it is when other keys are written, in case a newer version put it there.
//
// Nothing is cached: every get reads the file, and every set or remove reads it, changes the one
// key and writes it back, all under an exclusive lock on the directory. So two processes (or two
// stores) never lose each other's changes to different keys, and the last writer wins on the same
// key. The file is replaced atomically (temporary file in the same directory, fsync, rename,
// fsync of the directory), so a reader or a crash sees either the old file or the new one, never
// a mix, and a failed write (read-only directory, full disk) leaves the old file as it was.
//
// A file that cannot be parsed reads as empty and stays on disk until the next successful write,
// which first keeps it as settings.json.corrupt. A file that exists but cannot be read is never
// replaced: writes fail until someone looks at it. Anything that is not a regular file (a folder,
// a named pipe, a socket, a device) counts as unreadable, and is found so at once: a named pipe is
// never waited on. A settings file that is a symbolic link (a
// dotfiles checkout) stays one: the file it points to is what gets replaced.
class JsonFileSettingsStore final : public SettingsStore {
public:
    // The settings file of this user: $XDG_CONFIG_HOME/ovrin/settings.json, or
    // $HOME/.config/ovrin/settings.json when XDG_CONFIG_HOME is unset, empty or relative.
    static std::filesystem::path defaultPath();
    // The same rule on given values (null for an unset variable); empty when neither is usable.
    static std::filesystem::path pathFor(const char* xdgConfigHome, const char* home);

    explicit JsonFileSettingsStore(std::filesystem::path file = defaultPath());

    const std::filesystem::path& path() const { return file_; }
    // Why the last get, set or remove fell short (a corrupt or unreadable file, a failed write);
    // empty when it went well.
    const std::string& lastProblem() const { return lastProblem_; }

    std::optional<bool> boolean(std::string_view key) const override;
    std::optional<std::string> text(std::string_view key) const override;
    std::optional<Data> data(std::string_view key) const override;

    bool setBoolean(std::string_view key, bool value) override;
    bool setText(std::string_view key, std::string_view value) override;
    bool setData(std::string_view key, const Data& value) override;
    bool remove(std::string_view key) override;

private:
    // The value under `key` in the file as it is now; null when the key or the file is missing.
    nlohmann::json read(std::string_view key) const;
    // Reads the file, lets `change` edit the object and writes it back if `change` returns true.
    bool update(const std::function<bool(nlohmann::json&)>& change);

    std::filesystem::path file_;
    mutable std::string lastProblem_;
};

}  // namespace ovrin::platform
