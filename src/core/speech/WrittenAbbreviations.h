#pragma once

#include <string>
#include <vector>

// The recognizer's dictionary spells a few words the way they are abbreviated but without their
// full stop and in lower case: "mr smith", "dr adams", "pens paper etc". People write "Mr. Smith",
// "Dr. Adams" and "etc.", so those words are given their written form, and the name after a title
// its capital. Only words whose written form does not depend on what they stand for are
// rewritten: "st" is "St." for a street and for a saint alike, whereas "ave" may be "Ave." or the
// "ave" of a hymn and is left alone.
namespace ovrin::WrittenAbbreviations {

// The same words with abbreviations written out; words are never added, dropped or reordered.
std::vector<std::string> written(std::vector<std::string> words);

}  // namespace ovrin::WrittenAbbreviations
