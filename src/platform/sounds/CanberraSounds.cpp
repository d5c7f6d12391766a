#include "platform/sounds/CanberraSounds.h"

#include "platform/data/ApplicationData.h"
#include "platform/sounds/CueFile.h"

#include <canberra.h>

#include <array>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace ovrin::platform {

namespace {

enum Cue { start, stop };

constexpr std::array<const char*, 2> cueNames = {"dictation-start", "dictation-stop"};
// One playback id per cue, so that cancelling a cue cuts every copy of it still sounding.
constexpr std::array<std::uint32_t, 2> playbackIds = {1, 2};
// Half amplitude, in the decibels libcanberra takes: 20 log10(0.5).
constexpr const char* halfVolume = "-6.02";

struct ProplistDeleter {
    void operator()(ca_proplist* properties) const { ca_proplist_destroy(properties); }
};
using Proplist = std::unique_ptr<ca_proplist, ProplistDeleter>;

struct ContextDeleter {
    void operator()(ca_context* context) const { ca_context_destroy(context); }
};
using Context = std::unique_ptr<ca_context, ContextDeleter>;

// The properties that name a cue to the sound server: its sample's name in the server's cache
// and the file to upload when the cache does not hold it (a server restarted since, say).
Proplist cueProperties(Cue cue, const std::filesystem::path& file) {
    ca_proplist* properties = nullptr;
    if (ca_proplist_create(&properties) != CA_SUCCESS) return nullptr;
    Proplist owned(properties);
    ca_proplist_sets(properties, CA_PROP_EVENT_ID, cueNames[cue]);
    ca_proplist_sets(properties, CA_PROP_MEDIA_FILENAME, file.c_str());
    ca_proplist_sets(properties, CA_PROP_MEDIA_ROLE, "event");
    ca_proplist_sets(properties, CA_PROP_CANBERRA_CACHE_CONTROL, "permanent");
    return owned;
}

// Failures that are the file's fault rather than the server's: retrying will not help.
bool fileIsAtFault(int result) {
    return result == CA_ERROR_CORRUPT || result == CA_ERROR_NOTSUPPORTED || result == CA_ERROR_TOOBIG;
}

// What libcanberra answers while its connection is down or being made again.
bool connectionLost(int result) {
    return result == CA_ERROR_STATE || result == CA_ERROR_DISCONNECTED || result == CA_ERROR_DESTROYED ||
        result == CA_ERROR_NOTAVAILABLE;
}

}  // namespace

// The thread that talks to the sound server, and the one cue waiting for it. The libcanberra
// context belongs to that thread alone.
class CanberraSounds::Player {
public:
    Player(std::array<std::optional<std::filesystem::path>, 2> files, Logger log)
        : files_(std::move(files)), log_(std::move(log)), thread_([this] { run(); }) {}

    ~Player() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_one();
        thread_.join();
    }

    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    void request(Cue cue) {
        {
            std::lock_guard lock(mutex_);
            pending_ = cue;
        }
        wake_.notify_one();
    }

private:
    void run() {
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return stopping_ || pending_; });
            if (stopping_) break;
            const Cue cue = *pending_;
            pending_.reset();
            lock.unlock();
            play(cue);
            lock.lock();
        }
        lock.unlock();
        context_.reset();
    }

    void play(Cue cue) {
        if (!context_ && !open()) return;
        int result = attempt(cue);
        // The server may have gone and come back since the context was opened: one fresh
        // connection, once per cue, so that a server that is really gone costs little. A server
        // that did not answer in time (an I/O error) is not asked again at once: that would be
        // another wait of libpulse's whole timeout.
        if (connectionLost(result)) {
            context_.reset();
            if (!open()) return;
            result = attempt(cue);
        }
        if (result != CA_SUCCESS)
            log_.debug(std::string("Could not play ") + cueNames[cue] + ": " + ca_strerror(result));
    }

    // Cuts both cues, the other one and any copy of this one still sounding, then plays this one
    // unless its file was refused.
    int attempt(Cue cue) {
        for (const auto id : playbackIds) ca_context_cancel(context_.get(), id);
        if (!files_[cue]) return CA_SUCCESS;
        const auto properties = cueProperties(cue, *files_[cue]);
        if (!properties) return CA_ERROR_OOM;
        ca_proplist_sets(properties.get(), CA_PROP_CANBERRA_VOLUME, halfVolume);
        const int result = ca_context_play_full(context_.get(), playbackIds[cue], properties.get(), nullptr, nullptr);
        if (fileIsAtFault(result)) refuse(cue);
        return fileIsAtFault(result) ? CA_SUCCESS : result;
    }

    // Connects to the sound server and uploads the cues into its cache, so that playing one is
    // only a request to the server.
    bool open() {
        ca_context* created = nullptr;
        int result = ca_context_create(&created);
        Context context(created);
        // The cues belong to the sound server; never fall back to a sound card of our own.
        if (result == CA_SUCCESS) result = ca_context_set_driver(created, "pulse");
        if (result == CA_SUCCESS)
            result =
                ca_context_change_props(created, CA_PROP_APPLICATION_NAME, "Ovrin", CA_PROP_APPLICATION_ID,
                                        "dev.ovrin.Ovrin", CA_PROP_APPLICATION_ICON_NAME, "dev.ovrin.Ovrin", nullptr);
        if (result == CA_SUCCESS) result = ca_context_open(created);
        if (result != CA_SUCCESS) {
            if (!serverMissingLogged_)
                log_.notice(std::string("No sound server for the dictation sounds: ") + ca_strerror(result));
            serverMissingLogged_ = true;
            return false;
        }
        serverMissingLogged_ = false;
        context_ = std::move(context);
        for (const Cue cue : {start, stop}) {
            if (!files_[cue]) continue;
            const auto properties = cueProperties(cue, *files_[cue]);
            // Anything else than a bad file is the server's: the cue uploads itself when played.
            if (properties && fileIsAtFault(ca_context_cache_full(context_.get(), properties.get()))) refuse(cue);
        }
        return true;
    }

    void refuse(Cue cue) {
        log_.error(std::string("Could not load dictation sound: ") + cueNames[cue]);
        files_[cue].reset();
    }

    std::array<std::optional<std::filesystem::path>, 2> files_;
    Logger log_;
    Context context_;
    bool serverMissingLogged_ = false;

    std::mutex mutex_;
    std::condition_variable wake_;
    std::optional<Cue> pending_;
    bool stopping_ = false;
    // Last, so that it starts once everything it uses exists.
    std::thread thread_;
};

CanberraSounds::CanberraSounds(const std::filesystem::path& folder, Logger log) {
    std::array<std::optional<std::filesystem::path>, 2> files;
    for (const Cue cue : {start, stop}) {
        const auto file = folder / (std::string(cueNames[cue]) + ".wav");
        switch (examineCueFile(file)) {
        case CueFile::playable: files[cue] = file; break;
        case CueFile::missing: log.error(std::string("Missing dictation sound: ") + cueNames[cue]); break;
        case CueFile::unreadable: log.error(std::string("Could not load dictation sound: ") + cueNames[cue]); break;
        }
    }
    player_ = std::make_unique<Player>(std::move(files), std::move(log));
}

CanberraSounds::~CanberraSounds() = default;

void CanberraSounds::playStart() { player_->request(start); }
void CanberraSounds::playStop() { player_->request(stop); }

std::shared_ptr<DictationSounds> liveDictationSounds(std::shared_ptr<DiagnosticLog> log) {
    // The sounds keep the log they write to.
    struct Owned {
        explicit Owned(std::shared_ptr<DiagnosticLog> log)
            : log(std::move(log)), sounds(applicationDataDirectory() / "sounds",
                                          this->log ? Logger(*this->log, std::string(dictationLogSubsystem),
                                                             std::string(CanberraSounds::logCategory))
                                                    : Logger()) {}
        std::shared_ptr<DiagnosticLog> log;
        CanberraSounds sounds;
    };
    auto owned = std::make_shared<Owned>(std::move(log));
    return std::shared_ptr<DictationSounds>(owned, &owned->sounds);
}

}  // namespace ovrin::platform
