#pragma once

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <vector>

#include "server/VocabularyStore.h"

namespace ovrin::server {

// The embedded store: one SQLite file in write-ahead-log mode, so that loads never wait for a
// save. Saves of this process queue on a mutex before they ask SQLite for its write lock:
// SQLite lets one writer in at a time anyway, and its busy handler polls with sleeps of up to
// 100 ms, which under contention starves unlucky writers; the mutex hands the lock on at once.
// The busy timeout still bounds both waits, and covers writers in other processes. Each request
// borrows a connection from a pool; a connection that failed is closed instead of going back,
// so a store that recovers (a lock released, a file restored) serves the next request.
class SqliteVocabularyStore final : public VocabularyStore {
public:
    static constexpr std::chrono::milliseconds defaultBusyTimeout{5000};

    // Touches nothing yet: the first request, or check(), opens the file.
    explicit SqliteVocabularyStore(std::filesystem::path file,
                                   std::chrono::milliseconds busyTimeout = defaultBusyTimeout);
    ~SqliteVocabularyStore() override;

    SqliteVocabularyStore(const SqliteVocabularyStore&) = delete;
    SqliteVocabularyStore& operator=(const SqliteVocabularyStore&) = delete;

    // Opens the file now, creating it and its table when missing, so that a wrong path or a
    // file that is not ours is reported at start-up rather than on the first request.
    void check();

    StoredVocabulary load(const std::string& account) override;
    // The terms as they are stored, checked to be a JSON array of strings but not decoded.
    EncodedVocabulary loadEncoded(const std::string& account) override;
    std::optional<StoredVocabulary> save(const std::string& account, std::int64_t expectedRevision,
                                         const std::vector<std::string>& terms) override;

    const std::filesystem::path& file() const noexcept { return file_; }

private:
    class Connection;

    std::unique_ptr<Connection> borrow();
    void giveBack(std::unique_ptr<Connection> connection);
    template <typename Work>
    auto withConnection(Work&& work);

    std::filesystem::path file_;
    std::chrono::milliseconds busyTimeout_;
    // One save of this process at a time (see above). A flag under a mutex rather than a
    // timed mutex, whose timed lock thread sanitizers cannot see.
    std::mutex writerMutex_;
    std::condition_variable writerDone_;
    bool writerActive_ = false;
    std::mutex mutex_;
    std::vector<std::unique_ptr<Connection>> idle_;
};

}  // namespace ovrin::server
