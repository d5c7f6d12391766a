#pragma once

#include "core/async/Task.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace ovrin {

// The three shapes a cleanup model may answer in. Which one is asked for depends on the
// transcript's profile; a model that answers in any other shape has failed.
struct EditedDictation {
    std::string text;
    friend bool operator==(const EditedDictation&, const EditedDictation&) = default;
};
struct EditedProse {
    std::vector<std::string> paragraphs;
    friend bool operator==(const EditedProse&, const EditedProse&) = default;
};
struct DictatedList {
    std::string introduction;
    std::vector<std::string> items;
    std::string closing;
    friend bool operator==(const DictatedList&, const DictatedList&) = default;
};
using ModelOutput = std::variant<EditedDictation, EditedProse, DictatedList>;

enum class ModelOutputType { editedDictation, editedProse, dictatedList };

// How an output type is described to a model: field names, kinds and the descriptions the
// model reads. Back ends turn this into whatever schema language they speak.
struct OutputSchema {
    enum class FieldKind { text, textList };
    struct Field {
        std::string name;
        FieldKind kind;
        std::string description;
    };
    std::string typeName;
    std::vector<Field> fields;
};

const OutputSchema& outputSchema(ModelOutputType type);

// Why a model gave no usable answer: unreachable, refused, failed, or answered with anything but
// the requested type. Never shown to the user; the caller falls back to the deterministic rules.
class LanguageModelError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct GenerationOptions {
    bool greedy = true;  // deterministic: always the most likely token
    int maximumResponseTokens = 2048;
};

// One conversation with a local model, created with fixed instruction text.
class LanguageModelSession {
public:
    virtual ~LanguageModelSession() = default;

    // Starts loading the model and processing `promptPrefix` so that a later respond() whose
    // prompt begins with it answers sooner. Fire and forget: returns at once, never fails.
    virtual void prewarm(const std::string& promptPrefix) = 0;

    // Asks for exactly one value of `type`. Fails with LanguageModelError when the model refuses,
    // errs, cannot be reached or answers with anything but that type; fails with the
    // cancellation error when the awaiting task is cancelled.
    virtual async::Task<ModelOutput> respond(std::string prompt, ModelOutputType type, bool includeSchemaInPrompt,
                                             GenerationOptions options) = 0;
};

// A local text model. Speech and text never leave the computer: back ends only talk to
// processes on this machine.
class LanguageModel {
public:
    virtual ~LanguageModel() = default;

    // What is known right now, without waiting: for code that must not block, such as
    // warming up a session on every partial transcript. May start a background re-check.
    virtual bool lastKnownAvailable() = 0;

    // A fresh check, bounded well under a second.
    virtual async::Task<bool> checkAvailability() = 0;

    virtual std::shared_ptr<LanguageModelSession> makeSession(std::string instructions) = 0;
};

}  // namespace ovrin
