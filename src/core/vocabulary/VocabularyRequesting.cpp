#include "core/vocabulary/VocabularyRequesting.h"

#include "core/vocabulary/VocabularyClient.h"

namespace ovrin {

async::Task<Vocabulary> ServiceVocabularyRequests::request(Url baseURL, std::string token,
                                                           std::optional<Vocabulary> saving) {
    // The transport is held for the whole call, even if this object goes first.
    auto transport = transport_;
    co_return co_await VocabularyClient::request(*transport, std::move(baseURL), std::move(token), std::move(saving));
}

}  // namespace ovrin
