#include "platform/sphinx/VocabularyWords.h"

#include "core/speech/TermPronunciation.h"

#include <flite/flite.h>
#include <pocketsphinx.h>
#include <sphinxbase/ckd_alloc.h>
#include <sphinxbase/logmath.h>
#include <sphinxbase/ngram_model.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <locale>
#include <optional>
#include <sstream>

// The name PocketSphinx gives the search it builds from the configured language model, the one
// our decoders use; its header keeps it private. (Asking with ps_get_search leaks an iterator.)
constexpr const char* defaultSearch = "_default";

// The US English lexicon of libflite_cmulex; its header is not installed.
extern "C" cst_lexicon* cmu_lex_init(void);

namespace ovrin::platform {

std::vector<std::string> letterToSound(const std::string& word) {
    // The lexicon is built once and is not meant for two threads at a time.
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    static cst_lexicon* lexicon = cmu_lex_init();
    std::vector<std::string> phones;
    if (!lexicon || word.empty()) return phones;
    cst_val* found = lex_lookup(lexicon, word.c_str(), nullptr, nullptr);
    for (const cst_val* at = found; at; at = val_cdr(at))
        if (const char* phone = val_string(val_car(at))) phones.emplace_back(phone);
    if (found) delete_val(found);
    return phones;
}

namespace {

// A language model in ARPA text in which every word is equally likely.
std::string uniformUnigrams(const std::vector<TermPronunciation::Word>& words) {
    std::ostringstream arpa;
    arpa.imbue(std::locale::classic());
    arpa << "\\data\\\nngram 1=" << words.size() << "\n\n\\1-grams:\n";
    for (const auto& word : words)
        arpa << std::log10(1.0 / static_cast<double>(words.size())) << ' ' << word.name << "\n";
    arpa << "\n\\end\\\n";
    return arpa.str();
}

// The library reads language models from files only: the text goes through a temporary one.
ngram_model_t* readLanguageModel(ps_decoder_t* decoder, const std::string& arpa) {
    std::error_code error;
    std::filesystem::path folder = std::filesystem::temp_directory_path(error);
    if (error) folder = "/tmp";
    std::string path = (folder / "ovrin-vocabulary-XXXXXX").string();
    const int file = ::mkstemp(path.data());
    if (file < 0) return nullptr;
    const bool written = ::write(file, arpa.data(), arpa.size()) == static_cast<ssize_t>(arpa.size());
    ::close(file);
    // The model takes a reference of its own to the decoder's log tables.
    ngram_model_t* model =
        written ? ngram_model_read(ps_get_config(decoder), path.c_str(), NGRAM_ARPA, ps_get_logmath(decoder)) : nullptr;
    ::unlink(path.c_str());
    return model;
}

}  // namespace

DecoderVocabulary::DecoderVocabulary(std::filesystem::path languageModel, double termProbability)
    : languageModel_(std::move(languageModel)), termProbability_(termProbability) {}

void DecoderVocabulary::want(std::vector<std::string> terms) {
    std::lock_guard lock(mutex_);
    if (terms == terms_) return;
    terms_ = std::move(terms);
    ++generation_;
}

void DecoderVocabulary::forget(ps_decoder_t* decoder) {
    std::lock_guard lock(mutex_);
    decoders_.erase(decoder);
}

bool DecoderVocabulary::isUpToDate(ps_decoder_t* decoder) {
    std::lock_guard lock(mutex_);
    const auto found = decoders_.find(decoder);
    return found == decoders_.end() ? terms_.empty() : found->second.generation == generation_;
}

void DecoderVocabulary::bringUpToDate(ps_decoder_t* decoder) {
    std::vector<std::string> terms;
    std::uint64_t generation = 0;
    Applied applied;
    {
        std::lock_guard lock(mutex_);
        generation = generation_;
        const auto found = decoders_.find(decoder);
        if (found != decoders_.end()) {
            if (found->second.generation == generation) return;
            applied = found->second;
        } else if (terms_.empty()) {
            // A freshly loaded decoder has the model's words and no others.
            decoders_[decoder].generation = generation;
            return;
        }
        terms = terms_;
    }
    // A failed update is tried again before the next session.
    if (replaceLanguageModel(decoder, applied, terms)) applied.generation = generation;
    std::lock_guard lock(mutex_);
    decoders_[decoder] = std::move(applied);
}

bool DecoderVocabulary::replaceLanguageModel(ps_decoder_t* decoder, Applied& applied,
                                             const std::vector<std::string>& terms) {
    // Words added for earlier terms are not the model's: a term that was part of a phrase
    // before is pronounced afresh when it stands alone.
    auto dictionary = [&](const std::string& word) -> std::optional<std::string> {
        if (applied.added.contains(word)) return std::nullopt;
        char* phones = ps_lookup_word(decoder, word.c_str());
        if (!phones) return std::nullopt;
        std::string pronunciation(phones);
        ckd_free(phones);
        return pronunciation;
    };
    const auto words = TermPronunciation::wordsFor(terms, dictionary, letterToSound);
    std::set<std::string> wanted;
    for (const auto& word : words) wanted.insert(word.name);
    if (wanted == applied.inLanguageModel) return true;

    // Read first: a decoder whose new language model cannot be read keeps the one it has.
    ngram_model_t* model = languageModelWith(decoder, words);
    if (!model) return false;
    for (const auto& word : words) {
        if (applied.added.contains(word.name) || dictionary(word.name)) continue;
        // This also adds the word to the language model in use, which is about to be replaced.
        ps_add_word(decoder, word.name.c_str(), word.phones.c_str(), FALSE);
        if (dictionary(word.name)) applied.added.insert(word.name);
    }
    // The decoder holds a reference of its own to the model it searches with.
    const bool replaced = ps_set_lm(decoder, defaultSearch, model) == 0 && ps_set_search(decoder, defaultSearch) == 0;
    ngram_model_free(model);
    if (replaced) applied.inLanguageModel = std::move(wanted);
    return replaced;
}

ngram_model_t* DecoderVocabulary::languageModelWith(ps_decoder_t* decoder,
                                                    const std::vector<TermPronunciation::Word>& words) const {
    ngram_model_t* base =
        ngram_model_read(ps_get_config(decoder), languageModel_.c_str(), NGRAM_AUTO, ps_get_logmath(decoder));
    if (!base || words.empty()) return base;
    ngram_model_t* terms = readLanguageModel(decoder, uniformUnigrams(words));
    if (!terms) {
        ngram_model_free(base);
        return nullptr;
    }
    // The terms are a language model of their own, interpolated with the model's: adding words
    // to the model's unigrams in place corrupts its bigram index once a few have been added.
    // Together the terms take the share of the probability that gives each `termProbability_`.
    const auto share = std::min(0.5, termProbability_ * static_cast<double>(words.size()));
    ngram_model_t* models[] = {base, terms};
    const char* names[] = {"model", "vocabulary"};
    const float32 weights[] = {static_cast<float32>(1.0 - share), static_cast<float32>(share)};
    // The set holds references of its own to both models.
    ngram_model_t* set = ngram_model_set_init(ps_get_config(decoder), models, const_cast<char**>(names), weights, 2);
    ngram_model_free(base);
    ngram_model_free(terms);
    return set;
}

}  // namespace ovrin::platform
