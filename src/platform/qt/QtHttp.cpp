#include "platform/qt/QtHttp.h"

#include <cstdio>
#include <memory>
#include <string>

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

namespace Platform {

QtHttp::QtHttp(int stallTimeoutMs, long long maxReplyBytes)
    : _manager(std::make_unique<QNetworkAccessManager>()),
      _stallTimeoutMs(stallTimeoutMs),
      _maxReplyBytes(maxReplyBytes) {}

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

    const int stallMs = _stallTimeoutMs;
    QObject::connect(reply, &QNetworkReply::finished, reply,
                     [reply, stallMs, tooLarge, maxBytes, done = std::move(done)] {
        HttpResponse response;
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (*tooLarge) {
            response.transportFailed = true;
            response.error = "The reply was larger than " + std::to_string(maxBytes) + " bytes and was abandoned";
        } else if (!status.isValid()) {
            // No HTTP reply at all.
            response.transportFailed = true;
            if (reply->error() == QNetworkReply::OperationCanceledError ||
                reply->error() == QNetworkReply::TimeoutError) {
                char seconds[32];
                std::snprintf(seconds, sizeof seconds, "%g", stallMs / 1000.0);
                response.error = std::string("The transfer stalled for ") + seconds + " s and was abandoned (" +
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
