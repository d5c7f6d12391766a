#pragma once

// Stand-ins for the collaborators that are windows or X11 clients in the application: each one
// only writes down what the controller asked of it, so a test can read the user's view of a
// dictation that otherwise ran on the real microphone and recognizer.

#include "core/dictation/ShortcutMonitoring.h"
#include "core/insertion/Pasteboard.h"
#include "core/insertion/TextInserting.h"
#include "core/ui/DictationSounds.h"
#include "core/ui/RecordingOverlay.h"

#include <optional>
#include <string>
#include <vector>

namespace ovrin::test {

class OverlayRecorder final : public RecordingOverlay {
public:
    // One entry per call: the shown content, or none for hide().
    struct Event {
        std::optional<Content> shown;
    };

    void show(Content content) override { events.push_back({std::move(content)}); }
    void hide() override { events.push_back({std::nullopt}); }

    bool visible() const { return !events.empty() && events.back().shown.has_value(); }
    // The statuses shown so far, in order.
    std::vector<std::string> statuses() const {
        std::vector<std::string> all;
        for (const auto& event : events)
            if (event.shown) all.push_back(event.shown->status);
        return all;
    }

    std::vector<Event> events;
};

class InserterRecorder final : public TextInserting {
public:
    struct Insertion {
        std::string text;
        std::optional<Target> into;
        bool userEdited = false;
    };

    std::optional<Target> capture() override {
        ++captures;
        return target;
    }
    std::optional<std::string> insert(const std::string& text, const std::optional<Target>& into, bool userEdited) override {
        insertions.push_back({text, into, userEdited});
        return std::nullopt;
    }
    void cancelLearning() override {}

    // What capture() reports as the focused field: a recognisable process.
    Target target = [] {
        Target focused;
        focused.pid = 4242;
        return focused;
    }();
    int captures = 0;
    std::vector<Insertion> insertions;
};

class ShortcutRecorder final : public ShortcutMonitoring {
public:
    KeyboardAccess access() const override { return KeyboardAccess::allowed; }
    ShortcutChoice choice() const override { return choice_; }
    void setChoice(ShortcutChoice choice) override { choice_ = choice; }
    bool start() override { return true; }
    void stop() override {}
    void reset() override { ++resets; }

    int resets = 0;

private:
    ShortcutChoice choice_ = ShortcutChoice::fn;
};

class SoundRecorder final : public DictationSounds {
public:
    void playStart() override { ++starts; }
    void playStop() override { ++stops; }

    int starts = 0;
    int stops = 0;
};

class PasteboardRecorder final : public Pasteboard {
public:
    void replaceWithText(const std::string& text) override { texts.push_back(text); }

    std::vector<std::string> texts;
};

}  // namespace ovrin::test
