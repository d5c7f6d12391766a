#pragma once

namespace ovrin {

// The two short sounds that mark the microphone opening and closing. Playing never fails: a
// sound that could not be loaded plays nothing. Main executor only.
class DictationSounds {
public:
    virtual ~DictationSounds() = default;

    virtual void playStart() = 0;
    virtual void playStop() = 0;

protected:
    DictationSounds() = default;
    DictationSounds(const DictationSounds&) = delete;
    DictationSounds& operator=(const DictationSounds&) = delete;
};

}  // namespace ovrin
