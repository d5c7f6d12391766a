/*
 * Delivers each message as its own file in one folder. send() writes it to a hidden .part file,
 * syncs it to disk and renames it to a .eml name, and it removes the partial file on any failure.
 * The constructor checks the folder up front, so a bad folder is reported before any message is
 * sent.
 */
#include "server/MailFolder.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "server/ConfigurationError.h"
#include "server/Secrets.h"

namespace ovrin::server {

namespace {

// Names sort in the order the messages were written.
std::string messageName() {
    // Microseconds since the epoch in decimal: numbers with the same digit count sort as text in
    // numeric order, and the random suffix keeps two messages from the same microsecond apart.
    const auto now =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    return std::to_string(now) + "-" + randomHex(6);
}

void writeAll(int descriptor, const std::string& text) {
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t count = ::write(descriptor, text.data() + written, text.size() - written);
        // An interrupted write is retried, and a short one carries on from where it stopped.
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            throw MailFailure(std::string("writing a message: ") + std::strerror(errno));
        }
        written += static_cast<std::size_t>(count);
    }
}

}  // namespace

MailFolder::MailFolder(std::filesystem::path folder) : folder_(std::move(folder)) {
    std::error_code error;
    if (!std::filesystem::is_directory(folder_, error)) {
        std::filesystem::create_directories(folder_, error);
        if (error) {
            throw ConfigurationError("cannot create the mail folder " + folder_.string() + ": " + error.message());
        }
        std::filesystem::permissions(folder_, std::filesystem::perms::owner_all, error);
    }
    // Checked even for a folder that already existed, because an existing folder may not be
    // writable by this process.
    if (::access(folder_.c_str(), W_OK | X_OK) != 0) {
        throw ConfigurationError("cannot write to the mail folder " + folder_.string());
    }
}

void MailFolder::send(const std::string&, const std::string& message) {
    const std::string name = messageName();
    // The leading dot and the .part suffix keep the partial file apart from finished .eml files.
    const auto partial = folder_ / ("." + name + ".part");
    const auto final = folder_ / (name + ".eml");
    // O_EXCL makes the open fail rather than reuse a file that already has this name.
    const int descriptor = ::open(partial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (descriptor < 0) {
        throw MailFailure("creating a message in " + folder_.string() + ": " + std::strerror(errno));
    }
    try {
        writeAll(descriptor, message);
        // Synced before the rename, so the .eml name appears only for data already on disk.
        if (::fsync(descriptor) != 0) {
            throw MailFailure(std::string("writing a message: ") + std::strerror(errno));
        }
    } catch (...) {
        ::close(descriptor);
        ::unlink(partial.c_str());
        throw;
    }
    ::close(descriptor);
    if (::rename(partial.c_str(), final.c_str()) != 0) {
        // Saved first because unlink may change errno.
        const int error = errno;
        ::unlink(partial.c_str());
        throw MailFailure("renaming a message in " + folder_.string() + ": " + std::strerror(error));
    }
}

}  // namespace ovrin::server
