/*
 * Carries out the application's reactions on the dictation model. Quit may end later: its state
 * sits in a shared Ending that both the busy observer and the executor's timers reach, so
 * whichever sees the last condition met calls terminate.
 */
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
    const bool gaveBack = model->giveBackClipboard();
    if (!model->busy() && !gaveBack) {
        terminate();
        return;
    }
    // Ends once the dictation has wound down and clipboard managers have had their moment, or at
    // the limit of patience.
    struct Ending {
        std::function<void()> terminate;
        DictationModel::Changes::Subscription watch;
        bool woundDown = false;
        bool handedOver = false;
        bool done = false;
        void finishWhenReady() {
            if (woundDown && handedOver) finish();
        }
        void finish() {
            // The patience timer and the ready path can both reach finish; this flag keeps
            // terminate to one call.
            if (done) return;
            done = true;
            // Stops further busy notifications once the program is ending.
            watch.reset();
            terminate();
        }
    };
    auto ending = std::make_shared<Ending>();
    ending->terminate = std::move(terminate);
    ending->woundDown = !model->busy();
    ending->handedOver = !gaveBack;
    // The observer holds the model only weakly, so a pending ending does not keep the model alive.
    std::weak_ptr<DictationModel> weak = model;
    ending->watch = model->observe([weak, ending](DictationModel::Field field) {
        auto self = weak.lock();
        // Only a busy change that leaves the model idle counts as wound down.
        if (field != DictationModel::Field::busy || !self || self->busy()) return;
        ending->woundDown = true;
        ending->finishWhenReady();
    });
    auto& executor = *model->dependencies().executor;
    if (gaveBack)
        executor.postAfter(clipboardHandover, [ending] {
            ending->handedOver = true;
            ending->finishWhenReady();
        });
    executor.postAfter(quitPatience, [ending] { ending->finish(); });
}

}  // namespace ovrin::app::reactions
