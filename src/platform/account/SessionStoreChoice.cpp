/*
 * makeSessionStore returns a wrapper that, on its first load, save or erase, picks the keyring
 * store if the Secret Service answers within 1.5 seconds, and otherwise a file store in the
 * default folder. Every call is then forwarded to that one choice.
 */
#include "platform/account/SessionStoreChoice.h"

#include "platform/account/FileSessionStore.h"
#include "platform/account/SecretServiceSessionStore.h"

#include <mutex>

namespace ovrin::platform {

namespace {

constexpr std::chrono::milliseconds keyringAnswerLimit{1500};

class ChosenOnFirstUse final : public SessionStore {
public:
    std::optional<StoredAccountSession> load(const std::string& serviceURL) override {
        return chosen().load(serviceURL);
    }
    void save(const StoredAccountSession& session) override { chosen().save(session); }
    void erase(const std::string& serviceURL) override { chosen().erase(serviceURL); }

private:
    SessionStore& chosen() {
        // Concurrent first calls wait for a single choice. If the lambda throws, the flag stays
        // unset and the next call makes the choice again.
        std::call_once(choice_, [this] {
            if (secretServiceAnswers(keyringAnswerLimit)) store_ = std::make_unique<SecretServiceSessionStore>();
            else store_ = std::make_unique<FileSessionStore>(FileSessionStore::defaultFolder());
        });
        return *store_;
    }

    std::once_flag choice_;
    std::unique_ptr<SessionStore> store_;
};

}  // namespace

std::shared_ptr<SessionStore> makeSessionStore() { return std::make_shared<ChosenOnFirstUse>(); }

}  // namespace ovrin::platform
