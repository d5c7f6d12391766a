/*
 * Keeps one account session as SessionRecord text in a single file inside a private folder. save
 * makes any missing folder levels, writes the record to a temporary file beside the target, syncs
 * it and renames it over the target. load and erase read that same file and act only when its
 * serviceURL matches the one given, though erase also removes a file that does not decode. The
 * folder comes from folderFor, and save refuses an empty one.
 */
#include "platform/account/FileSessionStore.h"

#include "platform/account/SessionRecord.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace ovrin::platform {

namespace fs = std::filesystem;

namespace {

constexpr const char* fileName = "account-session.json";

// The message holds only the path and the system's text for the error number, never any file
// contents.
[[noreturn]] void fail(const std::string& what, int error) {
    throw SessionStoreError(what + ": " + std::strerror(error));
}

// Every folder made on the way is private, ~/.local/state included.
void makeFolder(const fs::path& folder) {
    // Builds the path one component at a time: for /home/a/.local/state/ovrin it tries /, /home,
    // /home/a and so on. EEXIST on a folder already there is no failure, and only folders made
    // here get mode 0700.
    fs::path partial;
    for (const auto& part : folder) {
        partial /= part;
        if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) fail("cannot create " + partial.string(), errno);
    }
}

// write may take fewer bytes than offered, so the loop drops what was written and sends the rest.
// EINTR retries, and a count of zero becomes EIO so the loop cannot spin.
void writeAll(int fd, std::string_view contents, const std::string& name) {
    while (!contents.empty()) {
        const ssize_t count = ::write(fd, contents.data(), contents.size());
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) fail("cannot write " + name, count < 0 ? errno : EIO);
        contents.remove_prefix(static_cast<std::size_t>(count));
    }
}

void replaceAtomically(const fs::path& target, const std::string& contents) {
    // The temporary file sits in the target's folder so the rename stays on one filesystem.
    // mkostemp overwrites the six X characters in this buffer with the name it chose.
    std::string name = target.string() + ".tmp-XXXXXX";
    // mkostemp creates the file with mode 0600, so the secret is never readable by others.
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) fail("cannot create a temporary file beside " + target.string(), errno);
    try {
        writeAll(fd, contents, name);
        // Syncing before the rename keeps a crash from leaving the target name on a file whose
        // data never reached the disk.
        if (::fsync(fd) != 0) fail("cannot flush " + name, errno);
        if (::close(fd) != 0) {
            const int error = errno;
            ::unlink(name.c_str());
            fail("cannot close " + name, error);
        }
    } catch (...) {
        ::close(fd);
        ::unlink(name.c_str());
        throw;
    }
    if (::rename(name.c_str(), target.c_str()) != 0) {
        const int error = errno;
        ::unlink(name.c_str());
        fail("cannot rename " + name, error);
    }
    // Makes the rename itself survive a crash; the new file is already what every reader sees.
    const int folder = ::open(target.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
}

// A missing or unreadable file, or text that SessionRecord rejects, gives none.
std::optional<StoredAccountSession> readFile(const fs::path& file) {
    std::ifstream stream(file, std::ios::binary);
    if (!stream) return std::nullopt;
    std::ostringstream contents;
    contents << stream.rdbuf();
    return SessionRecord::decode(contents.str());
}

// If HOME is unset, this falls back to the password database entry of the real user ID. When that
// lookup fails or needs more than the 4096-byte buffer, the result is an empty string, which
// folderFor treats as absent.
std::string homeFolder() {
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    // Services started without a login environment still have a home folder.
    std::array<char, 4096> buffer{};
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir)
        return found->pw_dir;
    return {};
}

}  // namespace

FileSessionStore::FileSessionStore(fs::path folder) : folder_(std::move(folder)), file_(folder_ / fileName) {}

fs::path FileSessionStore::folderFor(const char* xdgStateHome, const char* home) {
    // Example: XDG_STATE_HOME "state" is relative and is skipped, so with home "/home/a" the
    // result is /home/a/.local/state/ovrin. Null or empty values count as unset.
    if (xdgStateHome && *xdgStateHome && fs::path(xdgStateHome).is_absolute()) return fs::path(xdgStateHome) / "ovrin";
    if (home && *home && fs::path(home).is_absolute()) return fs::path(home) / ".local" / "state" / "ovrin";
    return {};
}

fs::path FileSessionStore::defaultFolder() {
    const auto home = homeFolder();
    return folderFor(std::getenv("XDG_STATE_HOME"), home.c_str());
}

std::optional<StoredAccountSession> FileSessionStore::load(const std::string& serviceURL) {
    auto session = readFile(file_);
    // A session kept for another service reads as none, but it stays in the file.
    if (!session || session->serviceURL != serviceURL) return std::nullopt;
    return session;
}

void FileSessionStore::save(const StoredAccountSession& session) {
    if (folder_.empty()) throw SessionStoreError("no folder for the session: neither XDG_STATE_HOME nor HOME is set");
    makeFolder(folder_);
    replaceAtomically(file_, SessionRecord::encode(session));
}

void FileSessionStore::erase(const std::string& serviceURL) {
    // Another service's session stays; an unreadable file holds nobody's and goes.
    const auto session = readFile(file_);
    if (session && session->serviceURL != serviceURL) return;
    // ENOENT means there was nothing to forget.
    if (::unlink(file_.c_str()) != 0 && errno != ENOENT) fail("cannot remove " + file_.string(), errno);
}

}  // namespace ovrin::platform
