/*
 * Describes each model output type as a schema of named text or text-list fields, with the
 * instructions the model reads for each field. Each of the three schemas is built once, on first
 * use, and the same object is returned on every later call. Back ends read it when they ask a
 * session for a typed answer.
 */
#include "core/text/LanguageModel.h"

namespace ovrin {

// Function-local statics are initialised once even when several threads call this at the same
// time, so the returned reference stays valid for the whole program.
const OutputSchema& outputSchema(ModelOutputType type) {
    using Kind = OutputSchema::FieldKind;
    static const OutputSchema editedDictation{
        "EditedDictation",
        {{"text", Kind::text,
          "The complete edited dictation, not a summary, answer, or explanation. Preserve meaning and uncertainty."}}};
    static const OutputSchema editedProse{
        "EditedProse",
        {{"paragraphs", Kind::textList,
          "The complete edited message as paragraphs in order. Each paragraph is a separate array entry. A spoken new "
          "paragraph starts another entry. Keep a greeting and sign-off in their own entries. Never include literal "
          "new paragraph controls unless they are being discussed."}}};
    static const OutputSchema dictatedList{
        "DictatedList",
        {{"introduction", Kind::text,
          "The speaker's introductory words, if any. Empty if there is no introduction. Do not invent a title."},
         {"items", Kind::textList,
          "One complete dictated item per entry, in order, with no bullet or number prefix. Keep every item's details "
          "and multiword names together."},
         {"closing", Kind::text,
          "Any dictated prose AFTER the list that is not a list item. Empty when none. Do not invent a closing."}}};
    // Each type name and field name matches the struct of the same name in ModelOutput.
    switch (type) {
    case ModelOutputType::editedDictation: return editedDictation;
    case ModelOutputType::editedProse: return editedProse;
    case ModelOutputType::dictatedList: return dictatedList;
    }
    // Reached only for a value outside the enumeration; it answers with the plain-text schema.
    return editedDictation;
}

}  // namespace ovrin
