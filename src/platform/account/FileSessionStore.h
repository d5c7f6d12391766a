#pragma once

#include "platform/account/SessionStore.h"

#include <filesystem>

namespace ovrin::platform {

// The session in a JSON file only its owner may read (mode 0600, in a folder of mode 0700), for
// desktops without a Secret Service. One session at a time: a sign-in to another service
// replaces it. Written whole under a temporary name, synced, then renamed, so a crash leaves the
// old session or the new one. A file that cannot be read as a session reads as none.
class FileSessionStore final : public SessionStore {
public:
    explicit FileSessionStore(std::filesystem::path folder);

    // $XDG_STATE_HOME/ovrin, else ~/.local/state/ovrin; empty when neither can be found.
    static std::filesystem::path defaultFolder();
    // The same from given values (relative ones are ignored, as the XDG rules say).
    static std::filesystem::path folderFor(const char* xdgStateHome, const char* home);

    const std::filesystem::path& file() const noexcept { return file_; }

    std::optional<StoredAccountSession> load(const std::string& serviceURL) override;
    void save(const StoredAccountSession& session) override;
    void erase(const std::string& serviceURL) override;

private:
    std::filesystem::path folder_;
    std::filesystem::path file_;
};

}  // namespace ovrin::platform
