#include "app/AppReactions.h"

namespace ovrin::app::reactions {

void windowShown(DictationModel& model) {
    model.refreshShortcuts();
    model.dismissOverlay();
    model.refreshVocabulary(true);
}

void becameActive(DictationModel& model) {
    if (!model.busy()) model.refreshShortcuts();
    model.refreshVocabulary(true);
}

void openWindow(DictationModel& model, const std::function<void()>& bringWindowForward) {
    bringWindowForward();
    model.dismissOverlay();
}

void quit(const std::shared_ptr<DictationModel>& model, std::function<void()> terminate) {
    model->cancel();
    // A paste in the last seconds still holds the user's clipboard; nothing will run its timer.
    model->giveBackClipboard();
    if (!model->busy()) {
        terminate();
        return;
    }
    struct Ending {
        std::function<void()> terminate;
        DictationModel::Changes::Subscription watch;
        bool done = false;
        void finish() {
            if (done) return;
            done = true;
            watch.reset();
            terminate();
        }
    };
    auto ending = std::make_shared<Ending>();
    ending->terminate = std::move(terminate);
    std::weak_ptr<DictationModel> weak = model;
    ending->watch = model->observe([weak, ending](DictationModel::Field field) {
        auto self = weak.lock();
        if (field == DictationModel::Field::busy && self && !self->busy()) ending->finish();
    });
    model->dependencies().executor->postAfter(quitPatience, [ending] { ending->finish(); });
}

}  // namespace ovrin::app::reactions
