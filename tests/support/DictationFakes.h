#pragma once

// Stand-ins for everything the dictation controller reaches outside itself. Each one does what
// the test scripts and remembers what it was asked, so a test can drive a whole dictation in
// virtual time and then read back the order in which things happened.

#include "core/account/AuthenticationClient.h"
#include "core/async/Channel.h"
#include "core/async/Completion.h"
#include "core/async/Task.h"
#include "core/common/DictationFailure.h"
#include "core/insertion/Pasteboard.h"
#include "core/insertion/TextInserting.h"
#include "core/service/Url.h"
#include "core/service/Vocabulary.h"
#include "core/shortcut/DesktopPermissions.h"
#include "core/shortcut/ShortcutMonitoring.h"
#include "core/speech/AudioCapturing.h"
#include "core/speech/SpeechTranscribing.h"
#include "core/text/CleanupResult.h"
#include "core/text/TranscriptCleaning.h"
#include "core/ui/DictationSounds.h"
#include "core/ui/RecordingOverlay.h"
#include "core/vocabulary/VocabularyRequesting.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace ovrin::testing {

// Settled by a test to let a waiting fake go on.
using Gate = std::shared_ptr<async::Completion<void>>;
inline Gate makeGate() { return async::Completion<void>::make(); }
inline void open(const Gate& gate) { gate->finishValue(async::Unit{}); }

class FakeMicrophone final : public AudioCapturing {
public:
    // Thrown by start() when set.
    std::exception_ptr startFailure;

    int starts = 0;
    int stops = 0;
    // The stream of the latest capture.
    ChunkStream stream;

    // False: the microphone opens only when the test calls open().
    bool opensAtOnce = true;

    ChunkStream start() override {
        ++starts;
        if (startFailure) std::rethrow_exception(startFailure);
        stream = async::Channel<AudioChunk>::make(128);
        if (opensAtOnce) open();
        return stream;
    }

    // What the capture thread does once the device is open.
    void open() const {
        if (onStarted) onStarted();
    }

    void stop() override {
        ++stops;
        if (stream) stream->finish();
    }

    bool capturing() const { return stream && !stream->isEnded(); }

    bool sendChunk(AudioChunk chunk) { return stream && stream->send(std::move(chunk)); }

    // What the capture thread does for a captured buffer.
    void reportLevels(const std::vector<float>& levels, double seconds) const {
        if (onLevels) onLevels(levels, seconds);
    }

    // What the capture thread does when the device goes away: the stream ends with the error
    // first, then the owner hears about it.
    void reportFailure(const std::string& message) const {
        if (stream) stream->fail(std::make_exception_ptr(DictationFailure::message(message)));
        if (onFailure) onFailure(message);
    }
};

class FakeSpeech final : public SpeechTranscribing {
public:
    // Script. Progress texts reported as soon as prepare starts.
    std::vector<std::string> statuses;
    // prepare waits here when set, before it lets audio flow; cancellably unless told otherwise,
    // as a component stuck in a system call would be.
    Gate prepareGate;
    bool prepareIgnoresCancellation = false;
    // Thrown by prepare after the wait, before audio may flow.
    std::exception_ptr prepareFailure;
    // False: prepare returns without ever saying audio may flow.
    bool callsReady = true;
    // Thrown by prepare once audio has begun to flow.
    std::exception_ptr failureAfterReady;
    // transcribe waits here (cancellably) after the stream ended, when set.
    Gate transcribeGate;
    std::string finalText = "hello world";
    // What finalNotice() says once transcribe has returned.
    std::optional<std::string> notice;

    // Record.
    std::optional<std::vector<std::string>> vocabulary;
    std::string locale;
    int prepares = 0;
    int transcribes = 0;
    int cancels = 0;
    std::size_t chunksRead = 0;
    bool readyFailed = false;
    StatusHandler onStatus;
    PartialHandler onPartial;
    ReadyHandler onReadyForAudio;

    void reportStatus(const std::string& text) const {
        if (onStatus) onStatus(text);
    }
    void reportPartial(const std::string& text) const {
        if (onPartial) onPartial(text);
    }

    async::Task<void> prepare(std::string requestedLocale, StatusHandler status, PartialHandler partial,
                              ReadyHandler ready) override {
        ++prepares;
        locale = requestedLocale;
        onStatus = status;
        onPartial = partial;
        onReadyForAudio = ready;
        for (const auto& text : statuses) status(text);
        if (prepareGate) {
            auto gate = prepareGate;
            if (prepareIgnoresCancellation) co_await gate->wait();
            else co_await gate->waitOrCancel();
        }
        if (prepareFailure) std::rethrow_exception(prepareFailure);
        if (callsReady) {
            try {
                ready();
            } catch (...) {
                readyFailed = true;
                throw;
            }
        }
        if (failureAfterReady) std::rethrow_exception(failureAfterReady);
    }

    void useVocabulary(std::vector<std::string> terms) override { vocabulary = std::move(terms); }
    std::optional<std::string> finalNotice() const override { return transcribes > 0 ? notice : std::nullopt; }

    async::Task<std::string> transcribe(ChunkStream chunks) override {
        ++transcribes;
        while (true) {
            auto chunk = co_await chunks->next();
            if (!chunk) break;
            ++chunksRead;
        }
        if (transcribeGate) {
            auto gate = transcribeGate;
            co_await gate->waitOrCancel();
        }
        co_return finalText;
    }

    async::Task<void> cancel() override {
        ++cancels;
        co_return;
    }
};

// What every cleanup session of a test shares: its script and what the sessions were asked.
struct CleanupScript {
    // None: the transcript comes back as it was, as "unchanged".
    std::optional<CleanupResult> result;
    // Cleaning waits here when set. Not cancellable, as a model answer that is already on its
    // way: the controller has to notice for itself that the dictation moved on.
    Gate gate;

    struct Call {
        std::string transcript;
        std::vector<std::string> vocabulary;
    };
    int sessionsMade = 0;
    std::vector<std::string> prepared;
    std::vector<Call> cleaned;
};

class FakeCleanup final : public TranscriptCleaning {
public:
    explicit FakeCleanup(std::shared_ptr<CleanupScript> script) : script_(std::move(script)) {}

    void prepare(std::string_view transcript) override { script_->prepared.emplace_back(transcript); }

    async::Task<CleanupResult> cleanTranscript(std::string transcript, std::vector<std::string> vocabulary) override {
        auto script = script_;
        script->cleaned.push_back(CleanupScript::Call{transcript, vocabulary});
        if (script->gate) {
            auto gate = script->gate;
            co_await gate->wait();
        }
        if (script->result) co_return *script->result;
        co_return CleanupResult{transcript, std::nullopt, CleanupOutcome::unchanged};
    }

private:
    std::shared_ptr<CleanupScript> script_;
};

struct InsertCall {
    std::string text;
    std::optional<std::int32_t> destinationPid;  // none: no destination was handed over
    bool userEdited = false;
};

class FakeInsertion final : public TextInserting {
public:
    std::optional<Target> target = []() {
        Target target;
        target.pid = 4242;
        return target;
    }();
    // Returned by insert: none pastes, a message refuses.
    std::optional<std::string> refusal;

    int captures = 0;
    int learningCancels = 0;
    std::vector<InsertCall> inserts;

    // When set, capture answers only once the test finishes it, as a slow application would.
    std::shared_ptr<async::Completion<std::optional<Target>>> pendingCapture;
    bool captureFails = false;

    async::Task<std::optional<Target>> capture() override {
        ++captures;
        if (captureFails) throw std::runtime_error("the accessibility bus went away");
        if (pendingCapture) co_return co_await pendingCapture->wait();
        co_return target;
    }

    async::Task<std::optional<std::string>> insert(std::string text, std::optional<Target> into, UserEdited userEdited,
                                                   std::vector<std::string> /*ownCapitals*/) override {
        inserts.push_back(InsertCall{text, into ? std::optional(into->pid) : std::nullopt, userEdited()});
        co_return refusal;
    }

    void cancelLearning() override { ++learningCancels; }
    bool giveBackClipboard() override {
        ++clipboardsGivenBack;
        return holdsClipboard;
    }
    // Whether a paste still holds the clipboard, so that giving it back offers the user's again.
    bool holdsClipboard = false;
    int clipboardsGivenBack = 0;

    // The correction watch learned a term from the user's edit.
    void learned(const std::string& term) const {
        if (onCorrection) onCorrection(term);
    }
};

class FakePasteboard final : public Pasteboard {
public:
    std::vector<std::string> texts;
    std::vector<PasteboardItem> items;
    std::uint64_t changes = 0;
    std::uint64_t reads = 0;
    // When set, copyItems cannot fetch a representation.
    bool unreadable = false;
    bool refusesOffer = false;

    void replaceWithText(const std::string& text) override {
        texts.push_back(text);
        items = {PasteboardItem{{{"text/plain;charset=utf-8", text}}}};
    }
    std::uint64_t changeCount() const override { return changes; }
    async::Task<std::optional<std::vector<PasteboardItem>>> copyItems() override {
        if (unreadable) co_return std::nullopt;
        co_return items;
    }
    bool offerText(const std::string& text) override {
        if (refusesOffer) return false;
        items = {PasteboardItem{{{"text/plain;charset=utf-8", text}}}};
        return true;
    }
    std::uint64_t offerReads() const override { return reads; }
    void restoreItems(const std::vector<PasteboardItem>& saved) override { items = saved; }
    // Another program copies something.
    void copiedElsewhere(std::string text) {
        items = {PasteboardItem{{{"text/plain", std::move(text)}}}};
        ++changes;
    }
};

class FakeSounds final : public DictationSounds {
public:
    std::vector<std::string> played;
    void playStart() override { played.emplace_back("start"); }
    void playStop() override { played.emplace_back("stop"); }
    long plays(std::string_view sound) const { return std::count(played.begin(), played.end(), sound); }
};

struct OverlayCall {
    bool shown = false;  // false: hidden
    RecordingOverlay::Content content;
};

// One overlay call as a line: what the user sees, whether the meter or the spinner is up, how
// long it stays, and what its button says.
inline std::string describe(const OverlayCall& call) {
    if (!call.shown) return "hide";
    const auto& content = call.content;
    std::ostringstream out;
    out << content.status << " | " << content.detail << " | " << (content.processing ? "spinner" : "still") << " | ";
    if (content.dismissAfter) out << "for " << *content.dismissAfter << " s";
    else out << "stays";
    out << " | " << content.recoveryTitle << (content.recover ? " | action" : "");
    return out.str();
}

// The controller owns its overlay, so the record lives apart from it.
struct OverlayRecord {
    std::vector<OverlayCall> calls;
};

class FakeOverlay final : public RecordingOverlay {
public:
    explicit FakeOverlay(std::shared_ptr<OverlayRecord> record) : record_(std::move(record)) {}
    void show(Content content) override { record_->calls.push_back(OverlayCall{true, std::move(content)}); }
    void hide() override { record_->calls.push_back(OverlayCall{false, {}}); }

private:
    std::shared_ptr<OverlayRecord> record_;
};

class FakeDesktop final : public DesktopPermissions {
public:
    bool settingsOpen = true;
    int accessibilityRequests = 0;
    int settingsOpened = 0;
    int reveals = 0;
    std::string path = "/usr/bin/ovrin";

    void enableAccessibility() override { ++accessibilityRequests; }
    bool openAccessibilitySettings() override {
        ++settingsOpened;
        return settingsOpen;
    }
    void revealApplication() override { ++reveals; }
    std::string applicationPath() const override { return path; }
};

class FakeShortcuts final : public ShortcutMonitoring {
public:
    ShortcutChoice watched = ShortcutChoice::fn;
    bool listens = true;
    KeyboardAccess keyboard = KeyboardAccess::allowed;
    int starts = 0;
    int stops = 0;
    int resets = 0;

    KeyboardAccess access() const override { return keyboard; }
    ShortcutChoice choice() const override { return watched; }
    void setChoice(ShortcutChoice choice) override { watched = choice; }
    bool start() override {
        ++starts;
        return listens;
    }
    void stop() override { ++stops; }
    void reset() override { ++resets; }

    void act(DictationGesture::Action action) const {
        if (onAction) onAction(action);
    }
};

// Every request waits until the test answers it. The wait ignores cancellation, as a network
// answer already on its way does: the controller must drop a late answer by itself.
class FakeVocabulary final : public VocabularyRequesting {
public:
    struct Call {
        std::string baseURL;
        std::string token;
        std::optional<Vocabulary> saving;
        std::shared_ptr<async::Completion<Vocabulary>> answer;
    };
    std::deque<Call> calls;

    async::Task<Vocabulary> request(Url baseURL, std::string token, std::optional<Vocabulary> saving) override {
        auto answer = async::Completion<Vocabulary>::make();
        calls.push_back(Call{baseURL.text(), token, saving, answer});
        co_return co_await answer->wait();
    }

    void answer(std::size_t index, Vocabulary vocabulary) {
        calls.at(index).answer->finishValue(std::move(vocabulary));
    }
    void fail(std::size_t index, std::exception_ptr error) { calls.at(index).answer->finishError(std::move(error)); }
    bool answered(std::size_t index) const { return calls.at(index).answer->isSettled(); }
};

class FakeAuthentication final : public AuthenticationClient {
public:
    std::optional<std::string> session;
    bool complete = true;
    std::optional<std::string> token = "session-token";
    // sessionToken waits here (cancellably) when set.
    Gate tokenGate;
    int tokenRequests = 0;
    std::shared_ptr<async::Channel<AuthenticationEvent>> stream = async::Channel<AuthenticationEvent>::make(16);

    std::optional<std::string> currentSessionID() const override { return session; }
    bool signInComplete() const override { return complete; }
    async::Task<std::optional<std::string>> sessionToken() override { return tokenFor(this); }
    std::shared_ptr<async::Channel<AuthenticationEvent>> events() override { return stream; }

private:
    static async::Task<std::optional<std::string>> tokenFor(FakeAuthentication* self) {
        ++self->tokenRequests;
        if (self->tokenGate) {
            auto gate = self->tokenGate;
            co_await gate->waitOrCancel();
        }
        co_return self->token;
    }
};

}  // namespace ovrin::testing
