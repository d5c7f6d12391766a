#include "platform/transcription/LocalTranscriptionServer.h"

#include "core/service/MultipartForm.h"

#include <nlohmann/json.hpp>

namespace ovrin::platform {

namespace {

constexpr std::string_view transcriptionsPath = "/v1/audio/transcriptions";

std::string transcriptionsURL(std::string_view baseURL) {
    const auto endpoint = LoopbackEndpoint::parse(baseURL);
    if (!endpoint) {
        throw TranscriptionServerError("The transcription server address \"" + std::string(baseURL) +
                                       "\" is not an http:// address on this computer.");
    }
    const std::string host = endpoint->host == "::1" ? "[::1]" : endpoint->host;
    return "http://" + host + ":" + std::to_string(endpoint->port) + endpoint->path(transcriptionsPath);
}

std::string textOf(const HttpResponse& response) {
    if (response.status != 200) {
        throw TranscriptionServerError("The local transcription server answered with status " +
                                       std::to_string(response.status) + ".");
    }
    // Parsing without exceptions means a body that is not JSON becomes a discarded value, which is
    // not an object, so it ends in the same "no text" error as a JSON answer without a string
    // "text".
    const auto json = nlohmann::json::parse(response.body, nullptr, false);
    if (!json.is_object() || !json.contains("text") || !json["text"].is_string())
        throw TranscriptionServerError("The local transcription server's answer has no text.");
    return json["text"].get<std::string>();
}

}  // namespace

LocalTranscriptionServer::LocalTranscriptionServer(std::string_view baseURL, std::string model,
                                                   std::shared_ptr<HttpTransport> transport)
    : url_(transcriptionsURL(baseURL)), model_(std::move(model)), transport_(std::move(transport)) {}

async::Task<std::string> LocalTranscriptionServer::transcribe(std::string wavFile, std::string prompt,
                                                              async::Duration limit) {
    MultipartForm form;
    form.addFile("file", "dictation.wav", "audio/wav", std::move(wavFile));
    form.addField("model", model_);
    if (!prompt.empty()) form.addField("prompt", std::move(prompt));
    form.addField("response_format", "json");
    auto encoded = form.encode();
    // A long dictation is megabytes: the body is the one copy kept while the server works.
    form.parts.clear();

    HttpRequest request;
    request.method = "POST";
    request.url = url_;
    request.headers = {{"Content-Type", std::move(encoded.contentType)}, {"Accept", "application/json"}};
    request.body = std::move(encoded.body);
    // The caller's own limit decides; these only end an exchange nobody waits for any more.
    request.requestTimeout = limit + async::seconds(1);
    request.resourceTimeout = limit + async::seconds(1);

    // The local copy keeps the transport alive for as long as this coroutine is suspended on the
    // exchange.
    auto transport = transport_;
    auto exchange = transport->send(std::move(request));
    const HttpResponse response = co_await std::move(exchange);
    co_return textOf(response);
}

}  // namespace ovrin::platform
