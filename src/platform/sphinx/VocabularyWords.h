#pragma once

#include "core/speech/TermPronunciation.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

struct ps_decoder_s;
struct ngram_model_s;

namespace ovrin::platform {

// The phones flite's letter-to-sound rules give a lower-case word ("k", "eh1", "l", "v", "ow0");
// empty when they give none. Safe on any thread.
std::vector<std::string> letterToSound(const std::string& word);

// The user's vocabulary inside PocketSphinx decoders: each term becomes a dictionary word (when
// the dictionary lacks it) with a language-model probability of its own. Terms are wanted from
// any thread; a decoder is brought up to date by the thread that owns it, between utterances.
// Updating keeps the acoustic model and the dictionary and replaces only the language model: the
// model's own, read again, interpolated with a unigram model of the current terms. A term that
// left the vocabulary can therefore no longer be recognised.
class DecoderVocabulary {
public:
    // The language-model probability of each term, whatever words come before it. On the
    // vocabulary benchmark the terms were heard alike from 1e-5 to 1e-3, and at 1e-4 sentences
    // without terms lost nothing; the middle of the range leaves room for voices less clear than
    // synthesised ones.
    static constexpr double defaultTermProbability = 1e-4;

    explicit DecoderVocabulary(std::filesystem::path languageModel, double termProbability = defaultTermProbability);

    void want(std::vector<std::string> terms);

    // Slow (about half a second) when the terms changed since the decoder was last brought up to
    // date, nothing otherwise.
    void bringUpToDate(ps_decoder_s* decoder);

    // Whether bringUpToDate would change nothing.
    bool isUpToDate(ps_decoder_s* decoder);

    // The decoder is about to be freed.
    void forget(ps_decoder_s* decoder);

private:
    struct Applied {
        std::uint64_t generation = 0;
        // Words this decoder's dictionary got from terms, which are not the model's words.
        std::set<std::string> added;
        // The words its language model has on top of the model's own.
        std::set<std::string> inLanguageModel;
    };

    bool replaceLanguageModel(ps_decoder_s* decoder, Applied& applied, const std::vector<std::string>& terms);
    // The model's language model with the words interpolated in; null when it cannot be read.
    ngram_model_s* languageModelWith(ps_decoder_s* decoder, const std::vector<TermPronunciation::Word>& words) const;

    const std::filesystem::path languageModel_;
    const double termProbability_;
    std::mutex mutex_;
    std::vector<std::string> terms_;
    std::uint64_t generation_ = 0;
    std::map<ps_decoder_s*, Applied> decoders_;
};

}  // namespace ovrin::platform
