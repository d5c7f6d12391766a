#pragma once

#include "core/speech/SpeechRecognizer.h"
#include "core/speech/UtteranceSeams.h"
#include "platform/sphinx/DecodingProgress.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ovrin::platform {

// Where a PocketSphinx model lives: the acoustic model folder, the language model and the
// pronunciation dictionary.
struct PocketSphinxModel {
    std::filesystem::path acousticModel;
    std::filesystem::path languageModel;
    std::filesystem::path dictionary;

    // The US English model of Debian's pocketsphinx-en-us package.
    static PocketSphinxModel debianEnglish();

    // All three are present (the acoustic model with its model definition).
    bool isInstalled() const;
};

// How hard the decoder searches: in one fast pass for a dictation, whose words are wanted as
// they are spoken and whose final text the moment the key is released; with the library's full
// search (a second pass over each utterance and the best path through its word lattice) for a
// file, where no one waits on each word.
enum class PocketSphinxSearch { live, thorough };

// On-device recognition with PocketSphinx, for US English only. Each session decodes on a
// worker thread of its own, fed through a small bounded queue; the end of each stretch of
// speech (the decoder's voice activity detection hears half a second of silence) gives a final
// result written as a sentence, and every change of the hypothesis in between gives a partial
// one. A stretch longer than about 20 seconds is decoded as several utterances, closed at quiet
// frames, so that neither the time per partial result nor the memory grows with it; the results
// do not show the seams. There is nothing to download: without the model the recognizer is
// unavailable.
//
// Decoders take about half a second to load, so the recognizer keeps one idle decoder for the
// next session instead of freeing it; its channel normalisation (the cepstral mean it has learnt)
// carries over to that session. With a `cepstralMeanFile`, the normalisation also outlives the
// run: a freshly loaded decoder starts from the saved mean, and each session saves the mean it
// ended with.
class PocketSphinxRecognizer final : public SpeechRecognizer {
public:
    static constexpr std::string_view locale = "en-US";

    explicit PocketSphinxRecognizer(PocketSphinxModel model = PocketSphinxModel::debianEnglish(),
                                    std::shared_ptr<DecodingProgress> progress = nullptr,
                                    std::filesystem::path cepstralMeanFile = {},
                                    PocketSphinxSearch search = PocketSphinxSearch::live);
    ~PocketSphinxRecognizer() override;

    // 16-bit mono PCM at 16 kHz, piece by piece; nothing at the end.
    using AudioSource = std::function<std::optional<std::string>()>;

    // The cepstral mean the decoder's live normalisation arrives at once it has heard all the
    // speech of a recording: where it would start from had it decoded the recording before.
    // Nothing when the model cannot be loaded or the recording holds no speech. Blocks while it
    // reads.
    std::optional<std::vector<float>> measureCepstralMean(const AudioSource& audio);

    // The next session starts from this mean instead of the one the decoder has.
    void startNextSessionFrom(std::vector<float> cepstralMean);

    // From the next session on, long stretches of speech are decoded as pieces closed where these
    // limits say instead of the usual ones.
    void closeLongUtterancesBy(UtteranceSeams::Limits limits);

    bool isAvailable() override;
    // "en-US" for any English locale of the United States or none: "en", "en_US", "en-us".
    async::Task<std::optional<std::string>> supportedLocale(std::string locale) override;
    std::shared_ptr<SpeechAnalyzer> makeAnalyzer(const std::string& locale) override;
    // Always null: the model comes with the package.
    std::shared_ptr<ModelInstallation> installationRequest(const std::string& locale) override;
    // Terms the dictionary lacks become words of their own from the next session on; the
    // session's thread adds them before it starts decoding.
    void useVocabulary(std::vector<std::string> terms) override;
    // Loads the idle decoder and gives it the vocabulary on a thread of its own, as soon as no
    // session is decoding, so that the next session starts on a ready one.
    void prepareAhead() override;
    // Whether the next session would start on a loaded decoder that has the vocabulary.
    bool isReadyForNextSession() const;

    struct Decoders;  // the model's decoders, shared with the sessions' threads

private:
    PocketSphinxModel model_;
    std::shared_ptr<DecodingProgress> progress_;
    std::shared_ptr<Decoders> decoders_;
};

}  // namespace ovrin::platform
