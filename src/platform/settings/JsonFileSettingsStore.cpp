#include "platform/settings/JsonFileSettingsStore.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <pwd.h>
#include <system_error>

namespace ovrin::platform {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// A settings file this large was not written by us; it is left alone rather than read into memory.
constexpr std::size_t maximumFileSize = 16 * 1024 * 1024;

constexpr std::string_view dataMember = "data";

std::string describe(int error) { return std::generic_category().message(error); }

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    // Closes now, reporting the error that close() gives: on some file systems the first sign that a
    // write did not make it.
    int close() {
        const int result = ::close(fd_);
        fd_ = -1;
        return result;
    }

private:
    int fd_;
};

// ---- base64 (RFC 4648, standard alphabet, padded) ----

constexpr std::string_view base64Alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string encodeBase64(const SettingsStore::Data& bytes) {
    std::string text;
    text.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const std::uint32_t group = bytes[i] << 16 | bytes[i + 1] << 8 | bytes[i + 2];
        text += base64Alphabet[group >> 18 & 63];
        text += base64Alphabet[group >> 12 & 63];
        text += base64Alphabet[group >> 6 & 63];
        text += base64Alphabet[group & 63];
    }
    if (const std::size_t rest = bytes.size() - i; rest > 0) {
        const std::uint32_t group = bytes[i] << 16 | (rest == 2 ? bytes[i + 1] << 8 : 0);
        text += base64Alphabet[group >> 18 & 63];
        text += base64Alphabet[group >> 12 & 63];
        text += rest == 2 ? base64Alphabet[group >> 6 & 63] : '=';
        text += '=';
    }
    return text;
}

int base64Digit(char c) {
    const auto at = base64Alphabet.find(c);
    return at == std::string_view::npos ? -1 : static_cast<int>(at);
}

// Strict: no whitespace, padding required, unused bits zero. Anything else is not our encoding.
std::optional<SettingsStore::Data> decodeBase64(std::string_view text) {
    if (text.size() % 4 != 0) return std::nullopt;
    SettingsStore::Data bytes;
    bytes.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        const int padding = last ? (text[i + 3] == '=') + (text[i + 2] == '=') : 0;
        if (padding == 1 && text[i + 2] == '=') return std::nullopt;
        std::uint32_t group = 0;
        for (int j = 0; j < 4 - padding; ++j) {
            const int digit = base64Digit(text[i + j]);
            if (digit < 0) return std::nullopt;
            group = group << 6 | static_cast<std::uint32_t>(digit);
        }
        group <<= 6 * padding;
        if (padding == 2 && (group & 0xffff) != 0) return std::nullopt;
        if (padding == 1 && (group & 0xff) != 0) return std::nullopt;
        bytes.push_back(static_cast<std::uint8_t>(group >> 16));
        if (padding < 2) bytes.push_back(static_cast<std::uint8_t>(group >> 8 & 0xff));
        if (padding < 1) bytes.push_back(static_cast<std::uint8_t>(group & 0xff));
    }
    return bytes;
}

// ---- reading ----

struct Snapshot {
    enum class State { missing, parsed, corrupt, unreadable };
    State state = State::missing;
    json object = json::object();  // the settings when parsed, else empty
    std::string bytes;             // the file as read, kept when it did not parse
    std::string problem;
};

Snapshot readSnapshot(const fs::path& file) {
    Snapshot snapshot;
    // O_NONBLOCK: a named pipe in the file's place would otherwise hold open() until something
    // writes to it. Whatever is not a regular file is refused below, once it is open.
    FileDescriptor fd(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd.valid()) {
        const int error = errno;
        if (error == ENOENT || error == ENOTDIR) return snapshot;
        snapshot.state = Snapshot::State::unreadable;
        snapshot.problem = "cannot open " + file.string() + ": " + describe(error);
        return snapshot;
    }
    struct stat status {};
    if (::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
        snapshot.state = Snapshot::State::unreadable;
        snapshot.problem = file.string() + " is not a regular file";
        return snapshot;
    }
    std::array<char, 8192> buffer{};
    for (;;) {
        const ssize_t count = ::read(fd.get(), buffer.data(), buffer.size());
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) {
            snapshot.state = Snapshot::State::unreadable;
            snapshot.problem = "cannot read " + file.string() + ": " + describe(errno);
            return snapshot;
        }
        if (count == 0) break;
        snapshot.bytes.append(buffer.data(), static_cast<std::size_t>(count));
        if (snapshot.bytes.size() > maximumFileSize) {
            snapshot.state = Snapshot::State::unreadable;
            snapshot.problem = file.string() + " is too large to be a settings file";
            snapshot.bytes.clear();
            return snapshot;
        }
    }
    json parsed = json::parse(snapshot.bytes, nullptr, /*allow_exceptions=*/false);
    if (!parsed.is_object()) {
        snapshot.state = Snapshot::State::corrupt;
        snapshot.problem = file.string() + " is not a JSON object; its settings are ignored";
        return snapshot;
    }
    snapshot.state = Snapshot::State::parsed;
    snapshot.object = std::move(parsed);
    snapshot.bytes.clear();
    return snapshot;
}

// ---- writing ----

bool makeDirectories(const fs::path& directory, std::string& problem) {
    std::error_code error;
    if (fs::is_directory(directory, error)) return true;
    // Built one level at a time so that every directory we create, ~/.config included, is private.
    fs::path partial;
    for (const auto& part : directory) {
        partial /= part;
        if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) {
            problem = "cannot create " + partial.string() + ": " + describe(errno);
            return false;
        }
    }
    return true;
}

bool writeAll(int fd, std::string_view contents) {
    while (!contents.empty()) {
        const ssize_t count = ::write(fd, contents.data(), contents.size());
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) return false;
        contents.remove_prefix(static_cast<std::size_t>(count));
    }
    return true;
}

// Replaces `target` with `contents` so that every reader, and the disk after a crash, sees either
// the old file or the whole new one.
bool replaceAtomically(int directoryFd, const fs::path& target, std::string_view contents, std::string& problem) {
    std::string name = target.string() + ".tmp-XXXXXX";
    FileDescriptor fd(::mkostemp(name.data(), O_CLOEXEC));
    if (!fd.valid()) {
        problem = "cannot create a temporary file beside " + target.string() + ": " + describe(errno);
        return false;
    }
    const auto fail = [&](std::string_view what) {
        problem = std::string(what) + " " + name + ": " + describe(errno);
        ::unlink(name.c_str());
        return false;
    };
    if (::fchmod(fd.get(), 0600) != 0) return fail("cannot restrict");
    if (!writeAll(fd.get(), contents)) return fail("cannot write");
    if (::fsync(fd.get()) != 0) return fail("cannot flush");
    if (fd.close() != 0) return fail("cannot close");
    if (::rename(name.c_str(), target.c_str()) != 0) return fail("cannot rename");
    // Makes the rename itself survive a crash. The new file is already what everyone reads, so a
    // file system that cannot sync directories is no reason to report the write as failed.
    ::fsync(directoryFd);
    return true;
}

// The file the settings live in: for a symbolic link, the file it points to, so that the link
// survives our rename.
fs::path resolveTarget(const fs::path& file) {
    std::error_code error;
    if (!fs::is_symlink(fs::symlink_status(file, error))) return file;
    fs::path real = fs::weakly_canonical(file, error);
    return error ? file : real;
}

std::optional<SettingsStore::Data> decodeData(const json& value) {
    if (!value.is_object() || value.size() != 1) return std::nullopt;
    const auto member = value.find(dataMember);
    if (member == value.end() || !member->is_string()) return std::nullopt;
    return decodeBase64(member->get_ref<const std::string&>());
}

}  // namespace

fs::path JsonFileSettingsStore::pathFor(const char* xdgConfigHome, const char* home) {
    // Relative values are invalid by the XDG base directory rules and are ignored.
    if (xdgConfigHome && *xdgConfigHome && fs::path(xdgConfigHome).is_absolute()) {
        return fs::path(xdgConfigHome) / "ovrin" / "settings.json";
    }
    if (home && *home && fs::path(home).is_absolute()) {
        return fs::path(home) / ".config" / "ovrin" / "settings.json";
    }
    return {};
}

fs::path JsonFileSettingsStore::defaultPath() {
    const char* home = std::getenv("HOME");
    std::string accountHome;
    if (!home || !*home) {
        // Services started without a login environment still have a home directory.
        std::array<char, 4096> buffer{};
        passwd entry{};
        passwd* found = nullptr;
        if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir) {
            accountHome = found->pw_dir;
            home = accountHome.c_str();
        }
    }
    return pathFor(std::getenv("XDG_CONFIG_HOME"), home);
}

JsonFileSettingsStore::JsonFileSettingsStore(fs::path file) : file_(std::move(file)) {}

json JsonFileSettingsStore::read(std::string_view key) const {
    lastProblem_.clear();
    if (file_.empty()) return nullptr;
    Snapshot snapshot = readSnapshot(file_);
    lastProblem_ = snapshot.problem;
    const auto found = snapshot.object.find(key);
    return found == snapshot.object.end() ? json(nullptr) : std::move(*found);
}

std::optional<bool> JsonFileSettingsStore::boolean(std::string_view key) const {
    const json value = read(key);
    if (!value.is_boolean()) return std::nullopt;
    return value.get<bool>();
}

std::optional<std::string> JsonFileSettingsStore::text(std::string_view key) const {
    json value = read(key);
    if (!value.is_string()) return std::nullopt;
    return std::move(value.get_ref<std::string&>());
}

std::optional<SettingsStore::Data> JsonFileSettingsStore::data(std::string_view key) const {
    return decodeData(read(key));
}

bool JsonFileSettingsStore::setBoolean(std::string_view key, bool value) {
    return update([&](json& object) {
        object[std::string(key)] = value;
        return true;
    });
}

bool JsonFileSettingsStore::setText(std::string_view key, std::string_view value) {
    return update([&](json& object) {
        object[std::string(key)] = std::string(value);
        return true;
    });
}

bool JsonFileSettingsStore::setData(std::string_view key, const Data& value) {
    return update([&](json& object) {
        object[std::string(key)] = json{{std::string(dataMember), encodeBase64(value)}};
        return true;
    });
}

bool JsonFileSettingsStore::remove(std::string_view key) {
    // Forgetting a key that was never stored must not create directories or files.
    if (read(key).is_null() && lastProblem_.empty()) return true;
    return update([&](json& object) { return object.erase(std::string(key)) > 0; });
}

bool JsonFileSettingsStore::update(const std::function<bool(json&)>& change) {
    lastProblem_.clear();
    const auto fail = [this](std::string problem) {
        lastProblem_ = std::move(problem);
        return false;
    };
    if (file_.empty()) return fail("no settings file: neither XDG_CONFIG_HOME nor HOME is set");

    const fs::path target = resolveTarget(file_);
    fs::path directory = target.parent_path();
    if (directory.empty()) directory = ".";
    std::string problem;
    if (!makeDirectories(directory, problem)) return fail(std::move(problem));
    FileDescriptor directoryFd(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!directoryFd.valid()) return fail("cannot open " + directory.string() + ": " + describe(errno));
    // Serialises read-change-write with other stores and other processes, so that changes to
    // different keys are all kept. Where locking is not supported (some network file systems) the
    // write still goes ahead: a lost concurrent change beats no write at all.
    while (::flock(directoryFd.get(), LOCK_EX) != 0 && errno == EINTR) {}

    Snapshot snapshot = readSnapshot(target);
    if (snapshot.state == Snapshot::State::unreadable) return fail(std::move(snapshot.problem));
    json& object = snapshot.object;
    if (!change(object)) return true;

    std::string contents;
    try {
        contents = object.dump(2) + "\n";
    } catch (const json::exception&) {
        return fail("a key or text to store is not valid UTF-8");
    }
    if (snapshot.state == Snapshot::State::corrupt) {
        fs::path backup = target;
        backup += ".corrupt";
        if (!replaceAtomically(directoryFd.get(), backup, snapshot.bytes, problem)) return fail(std::move(problem));
    }
    if (!replaceAtomically(directoryFd.get(), target, contents, problem)) return fail(std::move(problem));
    return true;
}

}  // namespace ovrin::platform
