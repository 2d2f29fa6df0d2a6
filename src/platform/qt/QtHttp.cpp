#include "platform/qt/QtHttp.h"

#include <cstdio>
#include <memory>
#include <string>

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

namespace Platform {

QtHttp::QtHttp(int stallTimeoutMs, long long maxReplyBytes, int maxTransferMs)
    : _manager(std::make_unique<QNetworkAccessManager>()),
      _stallTimeoutMs(stallTimeoutMs),
      _maxReplyBytes(maxReplyBytes),
      _maxTransferMs(maxTransferMs) {}

namespace {

// "%g" seconds, for the error texts.
std::string Seconds(int ms) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", ms / 1000.0);
    return text;
}

// Errors that mean the transfer itself broke off (connection, proxy, framing), as opposed to
// the HTTP-level errors Qt also reports for a complete 4xx/5xx reply.
bool TransferBroke(QNetworkReply::NetworkError error) {
    return (error != QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied) ||
           error == QNetworkReply::ProtocolFailure;
}

}  // namespace

QtHttp::~QtHttp() = default;

void QtHttp::Send(HttpRequest request, HttpCallback done) {
    QUrl url(QString::fromStdString(request.url), QUrl::StrictMode);
    QNetworkRequest qrequest(url);
    qrequest.setTransferTimeout(_stallTimeoutMs);
    for (const auto& [name, value] : request.headers) {
        qrequest.setRawHeader(QByteArray::fromStdString(name), QByteArray::fromStdString(value));
    }

    QNetworkReply* reply = nullptr;
    if (request.method == "GET") {
        reply = _manager->get(qrequest);
    } else if (request.method == "POST") {
        reply = _manager->post(qrequest, QByteArray::fromStdString(request.body));
    } else {
        reply = _manager->sendCustomRequest(qrequest, QByteArray::fromStdString(request.method),
                                            QByteArray::fromStdString(request.body));
    }

    // A reply larger than any the game expects is abandoned before it fills memory.
    auto tooLarge = std::make_shared<bool>(false);
    const qint64 maxBytes = _maxReplyBytes;
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply,
                     [reply, tooLarge, maxBytes](qint64 received, qint64 total) {
                         if (!*tooLarge && (received > maxBytes || total > maxBytes)) {
                             *tooLarge = true;
                             reply->abort();
                         }
                     });

    // The whole transfer has a time limit of its own; the timer dies with the reply.
    auto overdue = std::make_shared<bool>(false);
    QTimer::singleShot(_maxTransferMs, reply, [reply, overdue] {
        if (reply->isFinished()) return;
        *overdue = true;
        reply->abort();
    });

    const int stallMs = _stallTimeoutMs;
    const int transferMs = _maxTransferMs;
    QObject::connect(reply, &QNetworkReply::finished, reply,
                     [reply, stallMs, transferMs, tooLarge, overdue, maxBytes, done = std::move(done)] {
        HttpResponse response;
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (*tooLarge) {
            response.transportFailed = true;
            response.error = "The reply was larger than " + std::to_string(maxBytes) + " bytes and was abandoned";
        } else if (*overdue) {
            response.transportFailed = true;
            response.error = "The transfer took longer than " + Seconds(transferMs) + " s and was abandoned";
        } else if (!status.isValid() || TransferBroke(reply->error())) {
            // No HTTP reply at all, or one cut off part way: whatever body came is not the reply.
            response.transportFailed = true;
            if (reply->error() == QNetworkReply::OperationCanceledError ||
                reply->error() == QNetworkReply::TimeoutError) {
                response.error = "The transfer stalled for " + Seconds(stallMs) + " s and was abandoned (" +
                                 reply->errorString().toStdString() + ")";
            } else {
                response.error = reply->errorString().toStdString();
            }
            if (response.error.empty()) response.error = "Network error";
        } else {
            response.status = status.toInt();
            for (const auto& pair : reply->rawHeaderPairs()) {
                response.headers.emplace_back(pair.first.toStdString(), pair.second.toStdString());
            }
            response.body = reply->readAll().toStdString();
        }
        reply->deleteLater();
        if (done) done(response);
    });
}

}  // namespace Platform
