#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace ovrin {

// Where a long unbroken stretch of speech is cut into shorter utterances for the decoder. The
// decoder's work per partial result and the memory it holds grow with the length of the
// utterance it is in, and someone dictating without pausing for breath never lets it end one,
// so the recognizer closes the utterance itself, best where no word is being spoken:
//
//   - from `pauseAfter` into the piece, at the end of a pause (every frame quiet for `pause`),
//     the gap between two phrases, longer than the closure of a stop consonant inside a word;
//   - from `quietAfter`, at any short quiet (`quiet` frames), most often a gap between words;
//   - at `cap`, wherever the speech is.
//
// A frame is quiet when it is at most `quietAboveFloorDb` louder than the quietest frame of the
// stretch so far (the channel's noise floor; digital silence counts as `lowestFloorDb`). The
// floor is kept across seams: a piece is part of the same stretch. It only measures; the
// recognizer closes and reopens its utterance.
class UtteranceSeams {
public:
    // 10 ms of 16 kHz mono audio, the decoder's frame rate.
    static constexpr std::size_t frameSamples = 160;

    struct Limits {
        std::size_t pauseAfter = 2000;  // frames: 20 s
        std::size_t pause = 15;         // 0.15 s
        std::size_t quietAfter = 2500;  // 25 s
        std::size_t quiet = 3;          // 0.03 s
        std::size_t cap = 3000;         // 30 s
        double quietAboveFloorDb = 10;
        double lowestFloorDb = -75;
    };

    UtteranceSeams();
    explicit UtteranceSeams(Limits limits) : limits_(limits) {}

    // Loudness of a frame of 16-bit samples in dB below full scale; digital silence is -100.
    static double levelDb(std::span<const std::int16_t> frame);

    // One more frame of the current piece, by its level: true when the piece should close after
    // it. The next frame starts a new piece.
    bool closesAfter(double levelDb);

    // The next samples of the stretch, framed across calls: how many of them belong to the
    // current piece when it should close within them, else nothing. The samples after a seam
    // are not looked at: they start the next piece and are passed again.
    std::optional<std::size_t> seamWithin(std::span<const std::int16_t> samples);

    // The stretch ended: the next one starts with no floor and an empty piece.
    void startStretch();

private:
    Limits limits_;
    std::optional<double> floorDb_;
    std::size_t frames_ = 0;  // in the current piece
    std::size_t quietRun_ = 0;
    std::int16_t pending_[frameSamples] = {};
    std::size_t pendingCount_ = 0;
};

}  // namespace ovrin
