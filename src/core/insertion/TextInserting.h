#pragma once

#include "core/async/Task.h"
#include "core/insertion/TextInsertionTarget.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ovrin {

// The text inserter as the dictation controller sees it: capture the destination when a
// dictation starts, paste the result into it when it ends, and report the terms learned from
// the user's correction right after a paste. Main executor only. Capture and insert talk to other
// applications, so they are tasks: the main thread never waits on an application that is slow
// to answer.
class TextInserting {
public:
    using Target = TextInsertionTarget;
    using CorrectionHandler = std::function<void(const std::string& term)>;
    using UserEdited = std::function<bool()>;

    virtual ~TextInserting() = default;

    // The focused destination now, or none when there is nothing to paste into.
    virtual async::Task<std::optional<Target>> capture() = 0;

    // Pastes `text` into `into` when that destination is still safe to use. Returns none when
    // the text was pasted, otherwise the user-facing reason, and then nothing was pasted.
    // `userEdited` says whether other input reached the system since the capture; it is asked
    // again right before the paste keys. Where the field's text is known, the text joins what is
    // before the caret (a space, a sentence continued in lower case) except for `ownCapitals`, the
    // words capitalised in their own right.
    virtual async::Task<std::optional<std::string>> insert(std::string text, std::optional<Target> into,
                                                           UserEdited userEdited,
                                                           std::vector<std::string> ownCapitals) = 0;

    // Ends the running correction watch, if any, and forgets it.
    virtual void cancelLearning() = 0;

    // Gives the user's clipboard back now when a paste still holds it: the program is ending,
    // and the lease's own timer would never run. True when the user's contents were offered
    // again just now.
    virtual bool giveBackClipboard() = 0;

    // Called with each term learned from the user's correction of a pasted dictation.
    CorrectionHandler onCorrection;

protected:
    TextInserting() = default;
    TextInserting(const TextInserting&) = delete;
    TextInserting& operator=(const TextInserting&) = delete;
};

}  // namespace ovrin
