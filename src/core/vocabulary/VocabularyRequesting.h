#pragma once

#include "core/async/Task.h"
#include "core/service/HttpTransport.h"
#include "core/service/Url.h"
#include "core/service/Vocabulary.h"

#include <memory>
#include <optional>
#include <string>

namespace ovrin {

// One load or save of the account's vocabulary, as the dictation controller asks for it. The
// controller builds its learning loop (VocabularyClient::learn) on top of this one call.
class VocabularyRequesting {
public:
    virtual ~VocabularyRequesting() = default;

    // Nothing to save: load. Returns the list the service now has. Fails as
    // VocabularyClient::request does.
    virtual async::Task<Vocabulary> request(Url baseURL, std::string token, std::optional<Vocabulary> saving) = 0;

protected:
    VocabularyRequesting() = default;
    VocabularyRequesting(const VocabularyRequesting&) = delete;
    VocabularyRequesting& operator=(const VocabularyRequesting&) = delete;
};

// The service itself, over an HTTP transport.
class ServiceVocabularyRequests final : public VocabularyRequesting {
public:
    explicit ServiceVocabularyRequests(std::shared_ptr<HttpTransport> transport) : transport_(std::move(transport)) {}

    async::Task<Vocabulary> request(Url baseURL, std::string token, std::optional<Vocabulary> saving) override;

private:
    std::shared_ptr<HttpTransport> transport_;
};

}  // namespace ovrin
