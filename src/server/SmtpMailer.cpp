/*
 * Sends mail through an SMTP relay with libcurl. The constructor initialises libcurl globally and
 * checks --smtp with libcurl's URL parser: scheme smtp or smtps, a host, and no credentials
 * inside. It also decides whether TLS must be required. send builds a fresh easy handle for each
 * message, feeds the text through readUpload and turns any transfer error into MailFailure. The
 * destructor pairs the global init with curl_global_cleanup.
 */
#include "server/SmtpMailer.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include <curl/curl.h>

#include "server/ConfigurationError.h"
#include "server/ListenAddress.h"

namespace ovrin::server {

namespace {

// These deleters let unique_ptr free each libcurl object on every exit path, including the throws
// in the constructor and in send.
struct UrlFree {
    void operator()(CURLU* url) const noexcept { curl_url_cleanup(url); }
};
struct PartFree {
    void operator()(char* part) const noexcept { curl_free(part); }
};
struct EasyFree {
    void operator()(CURL* curl) const noexcept { curl_easy_cleanup(curl); }
};
struct ListFree {
    void operator()(curl_slist* list) const noexcept { curl_slist_free_all(list); }
};

// An absent part or a failed lookup gives an empty string, which callers treat as not given: an
// empty host is rejected, an empty user accepted.
std::string urlPart(CURLU* url, CURLUPart which) {
    char* part = nullptr;
    if (curl_url_get(url, which, &part, 0) != CURLUE_OK || part == nullptr) {
        return {};
    }
    // The temporary unique_ptr frees libcurl's copy only after the returned std::string has been
    // built from it.
    return std::unique_ptr<char, PartFree>(part).get();
}

// The message, handed to libcurl piece by piece.
struct Upload {
    // Only a reference is held, so the message must outlive the transfer; send keeps it alive
    // across curl_easy_perform.
    const std::string& text;
    std::size_t sent = 0;
};

std::size_t readUpload(char* buffer, std::size_t size, std::size_t count, void* data) {
    auto& upload = *static_cast<Upload*>(data);
    // Copies no more than the buffer libcurl offers, and returns 0 once everything is sent, which
    // ends the upload. A 100-byte message with a 64-byte buffer goes as 64, then 36, then 0.
    const std::size_t length = std::min(size * count, upload.text.size() - upload.sent);
    std::memcpy(buffer, upload.text.data() + upload.sent, length);
    upload.sent += length;
    return length;
}

}  // namespace

SmtpMailer::SmtpMailer(SmtpSettings settings) : settings_(std::move(settings)) {
    // Before any other thread exists: the server makes its mailer while starting.
    curl_global_init(CURL_GLOBAL_DEFAULT);
    std::unique_ptr<CURLU, UrlFree> url(curl_url());
    if (!url || curl_url_set(url.get(), CURLUPART_URL, settings_.url.c_str(), 0) != CURLUE_OK) {
        throw ConfigurationError("--smtp expects smtp://HOST[:PORT] or smtps://HOST[:PORT], not \"" + settings_.url +
                                 "\"");
    }
    const std::string scheme = urlPart(url.get(), CURLUPART_SCHEME);
    const std::string host = urlPart(url.get(), CURLUPART_HOST);
    if ((scheme != "smtp" && scheme != "smtps") || host.empty()) {
        throw ConfigurationError("--smtp expects smtp://HOST[:PORT] or smtps://HOST[:PORT], not \"" + settings_.url +
                                 "\"");
    }
    if (!urlPart(url.get(), CURLUPART_USER).empty() || !urlPart(url.get(), CURLUPART_PASSWORD).empty()) {
        throw ConfigurationError(
            "give the relay's credentials with --smtp-user and --smtp-password-file, not in --smtp");
    }
    // libcurl returns an IPv6 host in brackets, as in "[::1]", so the brackets are stripped before
    // the loopback test.
    const std::string bareHost = host.front() == '[' ? host.substr(1, host.size() - 2) : host;
    requireTls_ = scheme == "smtp" && settings_.user && !ListenAddress{bareHost, 0}.isLoopback();
}

SmtpMailer::~SmtpMailer() { curl_global_cleanup(); }

void SmtpMailer::send(const std::string& to, const std::string& message) {
    std::unique_ptr<CURL, EasyFree> curl(curl_easy_init());
    if (!curl) {
        throw MailFailure("libcurl could not start a transfer");
    }
    const std::string sender = "<" + settings_.from + ">";
    // SMTP's MAIL FROM and RCPT TO take addresses in angle brackets.
    std::unique_ptr<curl_slist, ListFree> recipients(curl_slist_append(nullptr, ("<" + to + ">").c_str()));
    Upload upload{message};
    // The buffer must stay valid until curl_easy_perform returns. If it is still empty afterwards,
    // curl_easy_strerror supplies the text.
    char error[CURL_ERROR_SIZE] = "";
    CURL* handle = curl.get();
    curl_easy_setopt(handle, CURLOPT_URL, settings_.url.c_str());
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    // Keeps libcurl from using signals for its timeouts, which a server with several threads
    // needs.
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, error);
    // count() is multiplied by 1000 for the millisecond option: a count of 10 gives 10000 ms.
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(settings_.connectTimeout.count() * 1000));
    curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(settings_.timeout.count() * 1000));
    curl_easy_setopt(handle, CURLOPT_USE_SSL, static_cast<long>(requireTls_ ? CURLUSESSL_ALL : CURLUSESSL_TRY));
    if (settings_.user) {
        curl_easy_setopt(handle, CURLOPT_USERNAME, settings_.user->c_str());
        // A user with no password set logs in with an empty password.
        curl_easy_setopt(handle, CURLOPT_PASSWORD, settings_.password ? settings_.password->c_str() : "");
    }
    curl_easy_setopt(handle, CURLOPT_MAIL_FROM, sender.c_str());
    curl_easy_setopt(handle, CURLOPT_MAIL_RCPT, recipients.get());
    curl_easy_setopt(handle, CURLOPT_READFUNCTION, readUpload);
    curl_easy_setopt(handle, CURLOPT_READDATA, &upload);
    // With UPLOAD set, libcurl sends the message body it reads through readUpload.
    curl_easy_setopt(handle, CURLOPT_UPLOAD, 1L);
    const CURLcode result = curl_easy_perform(handle);
    if (result != CURLE_OK) {
        throw MailFailure(std::string("the relay did not take the message: ") +
                          (error[0] != '\0' ? error : curl_easy_strerror(result)));
    }
}

}  // namespace ovrin::server
