#pragma once

// PocketSphinx on its own, as the yardstick for our decoding: a whole recording as one utterance,
// normalised over all of it, with the same model. With `recognizerSearch` it uses the search
// settings our recognizer uses; otherwise PocketSphinx's defaults (including its second pass).
#include "platform/sphinx/PocketSphinxRecognizer.h"

#include <pocketsphinx.h>

#include <cstdint>
#include <string>
#include <vector>

namespace ovrin::test {

inline std::string sphinxBatchDecoding(const std::vector<std::int16_t>& samples, bool recognizerSearch = false) {
    const auto model = platform::PocketSphinxModel::debianEnglish();
    cmd_ln_t* config = recognizerSearch
        ? cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", model.acousticModel.c_str(), "-lm", model.languageModel.c_str(),
                      "-dict", model.dictionary.c_str(), "-fwdflat", "no", "-bestpath", "no", "-maxhmmpf", "3000",
                      "-wbeam", "1e-20", nullptr)
        : cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", model.acousticModel.c_str(), "-lm", model.languageModel.c_str(),
                      "-dict", model.dictionary.c_str(), nullptr);
    ps_decoder_t* decoder = ps_init(config);
    cmd_ln_free_r(config);
    if (!decoder) return "";
    ps_start_utt(decoder);
    ps_process_raw(decoder, samples.data(), samples.size(), FALSE, TRUE);
    ps_end_utt(decoder);
    const char* hypothesis = ps_get_hyp(decoder, nullptr);
    std::string text = hypothesis ? hypothesis : "";
    ps_free(decoder);
    return text;
}

}  // namespace ovrin::test
