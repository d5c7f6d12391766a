#include "platform/atspi/AtspiReader.h"

#include "core/async/Completion.h"
#include "platform/atspi/AtspiReads.h"
#include "platform/atspi/FieldElements.h"

#include <unistd.h>

namespace ovrin::platform {

namespace {

// The answer to one read: the value the thread found, or `fallback` when the job never ran (the
// reader went away first) or failed, so that the waiting task always ends.
template <typename T>
class Answer {
public:
    Answer(std::shared_ptr<async::Completion<T>> box, T fallback)
        : box_(std::move(box)), fallback_(std::move(fallback)) {}
    ~Answer() { box_->finishValue(std::move(fallback_)); }
    Answer(const Answer&) = delete;
    Answer& operator=(const Answer&) = delete;

    void give(T value) { box_->finishValue(std::move(value)); }

private:
    std::shared_ptr<async::Completion<T>> box_;
    T fallback_;
};

// Runs `read(reads)` on the reader's thread and awaits its value on the caller's executor.
// Cancelling the awaiting task ends the wait at once; the read itself finishes on its own.
template <typename T, typename Read>
async::Task<T> onReaderThread(SerialThread& thread, AtspiReads& reads, T fallback, Read read) {
    auto box = async::Completion<T>::make();
    {
        auto answer = std::make_shared<Answer<T>>(box, std::move(fallback));
        thread.post([answer, &reads, read] { answer->give(read(reads)); });
    }
    auto waiting = box->waitOrCancel();
    T value = co_await waiting;
    co_return value;
}

}  // namespace

AtspiReader::AtspiReader(ReadLimits limits, std::string display)
    : reads_(std::make_unique<AtspiReads>(limits, std::move(display))) {}

AtspiReader::~AtspiReader() = default;

async::Task<bool> AtspiReader::available() {
    return onReaderThread<bool>(thread_, *reads_, false, [](AtspiReads& reads) { return reads.available(); });
}

async::Task<std::optional<std::int32_t>> AtspiReader::frontmostProcess() {
    return onReaderThread<std::optional<std::int32_t>>(thread_, *reads_, std::nullopt,
                                                       [](AtspiReads& reads) { return reads.frontmostProcess(); });
}

async::Task<std::optional<AccessibilityReading::FocusedField>> AtspiReader::focusedField(std::int32_t pid) {
    return onReaderThread<std::optional<FocusedField>>(thread_, *reads_, std::nullopt,
                                                       [pid](AtspiReads& reads) { return reads.focusedField(pid); });
}

async::Task<bool> AtspiReader::exposesTree(std::int32_t pid) {
    // An application too slow to say counts as one that shows a tree: what it hides cannot be judged.
    return onReaderThread<bool>(thread_, *reads_, true, [pid](AtspiReads& reads) { return reads.exposesTree(pid); });
}

bool AtspiReader::sameElement(const Element& first, const Element& second) const {
    return sameFieldElement(first, second);
}

std::int32_t AtspiReader::ownProcess() const { return static_cast<std::int32_t>(::getpid()); }

}  // namespace ovrin::platform
