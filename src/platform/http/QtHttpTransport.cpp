#include "platform/http/QtHttpTransport.h"

#include "core/async/Completion.h"
#include "core/common/CancellationError.h"
#include "core/service/HttpError.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <chrono>
#include <limits>
#include <memory>

namespace ovrin::platform {

namespace {

using std::chrono::duration_cast;
using std::chrono::milliseconds;

// Why we ended an exchange ourselves; Qt reports each of these as a cancelled operation.
enum class Abort { none, cancelled, resourceTimeout };

// What the cancellation handler and the resource timer share with the exchange. Touched only on
// the event loop's thread.
struct Exchange {
    QPointer<QNetworkReply> reply;
    Abort abort = Abort::none;

    void abortFor(Abort reason) {
        if (abort == Abort::none) abort = reason;
        if (reply) reply->abort();
    }
};

int clampedMilliseconds(async::Duration duration) {
    const auto count = duration_cast<milliseconds>(duration).count();
    return static_cast<int>(std::clamp<long long>(count, 1, std::numeric_limits<int>::max()));
}

// Errors behind which there is still an HTTP response: Qt turns 4xx and 5xx statuses into these.
bool carriesResponse(QNetworkReply::NetworkError error) {
    return error == QNetworkReply::NoError ||
        (error >= QNetworkReply::ContentAccessDenied && error <= QNetworkReply::UnknownContentError) ||
        error == QNetworkReply::ProtocolInvalidOperationError ||
        (error >= QNetworkReply::InternalServerError && error <= QNetworkReply::UnknownServerError);
}

HttpError::Kind kindOf(QNetworkReply::NetworkError error) {
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::UnknownNetworkError: return HttpError::Kind::cannotConnect;
    case QNetworkReply::TimeoutError:
    // Qt ends a transfer that made no progress for the transfer timeout as if it were aborted;
    // our own aborts are told apart before this is asked.
    case QNetworkReply::OperationCanceledError: return HttpError::Kind::timedOut;
    case QNetworkReply::RemoteHostClosedError: return HttpError::Kind::connectionLost;
    case QNetworkReply::SslHandshakeFailedError: return HttpError::Kind::secureConnection;
    default: return HttpError::Kind::other;
    }
}

QNetworkRequest networkRequest(const HttpRequest& request) {
    QNetworkRequest out(QUrl(QString::fromStdString(request.url), QUrl::StrictMode));
    for (const auto& [name, value] : request.headers) {
        out.setRawHeader(QByteArray::fromStdString(name), QByteArray::fromStdString(value));
    }
    // The redirect response is the answer: following it could carry the credential elsewhere.
    out.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    out.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    out.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    out.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    out.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    out.setTransferTimeout(clampedMilliseconds(request.requestTimeout));
    return out;
}

HttpResponse responseOf(QNetworkReply& reply) {
    HttpResponse response;
    response.status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    for (const auto& [name, value] : reply.rawHeaderPairs()) {
        response.headers.emplace_back(name.toStdString(), value.toStdString());
    }
    response.body = reply.readAll().toStdString();
    return response;
}

void finish(QNetworkReply& reply, const Exchange& exchange, const async::Resolver<HttpResponse>& resolver) {
    if (exchange.abort == Abort::cancelled) {
        resolver.reject(CancellationError());
        return;
    }
    if (exchange.abort == Abort::resourceTimeout) {
        resolver.reject(HttpError(HttpError::Kind::timedOut, "The request took longer than it is allowed to."));
        return;
    }
    const auto status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid() && carriesResponse(reply.error())) {
        resolver.resolve(responseOf(reply));
        return;
    }
    resolver.reject(HttpError(kindOf(reply.error()), "HTTP request failed: " + reply.errorString().toStdString()));
}

void start(const HttpRequest& request, const std::shared_ptr<Exchange>& exchange,
           const async::Resolver<HttpResponse>& resolver) {
    // A manager per exchange: its connections, cookie jar and authentication cache go with it,
    // so no two calls ever share a connection or anything learned from a response.
    auto* manager = new QNetworkAccessManager();
    manager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);

    const auto body = QByteArray::fromStdString(request.body);
    QNetworkReply* reply =
        manager->sendCustomRequest(networkRequest(request), QByteArray::fromStdString(request.method), body);
    exchange->reply = reply;

    auto* resourceTimer = new QTimer(manager);
    resourceTimer->setSingleShot(true);
    QObject::connect(resourceTimer, &QTimer::timeout, manager,
                     [exchange] { exchange->abortFor(Abort::resourceTimeout); });
    resourceTimer->start(clampedMilliseconds(request.resourceTimeout));

    QObject::connect(reply, &QNetworkReply::finished, manager, [reply, manager, exchange, resolver] {
        finish(*reply, *exchange, resolver);
        manager->deleteLater();
    });
}

}  // namespace

async::Task<HttpResponse> QtHttpTransport::send(HttpRequest request) {
    auto& task = co_await async::thisTask();
    task.throwIfCancelled();

    auto exchange = std::make_shared<Exchange>();
    async::Executor& executor = task.executor();
    // The handler may run on any thread; the reply belongs to the event loop's, so the abort is
    // posted there. The awaiting task itself is released at once by fromCallback.
    auto registration = task.onCancellation(
        [exchange, &executor] { executor.post([exchange] { exchange->abortFor(Abort::cancelled); }); });

    auto begin = [&request, exchange](async::Resolver<HttpResponse> resolver) { start(request, exchange, resolver); };
    auto response = co_await async::fromCallback<HttpResponse>(begin);
    co_return response;
}

}  // namespace ovrin::platform
