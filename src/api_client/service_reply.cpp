#include "api_client/service_reply.h"

#include <QUrl>
#include <algorithm>

#include "api_client/http_response_reader.h"

namespace kelvaro {

namespace {

QByteArray host_header(const QUrl& url) {
    QByteArray host = url.host(QUrl::FullyEncoded).toLatin1();
    if (host.contains(':')) host = '[' + host + ']';
    const int default_port = url.scheme() == u"https" ? 443 : 80;
    if (url.port(default_port) != default_port) host += ':' + QByteArray::number(url.port());
    return host;
}

QByteArray request_target(const QUrl& url) {
    QByteArray target =
        url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
    if (target.isEmpty() || target.startsWith('?')) target.prepend('/');
    return target;
}

// The error Qt's own replies report for an HTTP status, so callers that look at `error()` see the
// usual values.
QNetworkReply::NetworkError error_for_status(int status) {
    switch (status) {
        case 401:
            return QNetworkReply::AuthenticationRequiredError;
        case 403:
            return QNetworkReply::ContentAccessDenied;
        case 404:
            return QNetworkReply::ContentNotFoundError;
        case 405:
            return QNetworkReply::ContentOperationNotPermittedError;
        case 409:
            return QNetworkReply::ContentConflictError;
        case 410:
            return QNetworkReply::ContentGoneError;
        case 500:
            return QNetworkReply::InternalServerError;
        case 501:
            return QNetworkReply::OperationNotImplementedError;
        case 503:
            return QNetworkReply::ServiceUnavailableError;
        default:
            break;
    }
    if (status >= 500) return QNetworkReply::UnknownServerError;
    if (status >= 400) return QNetworkReply::UnknownContentError;
    return QNetworkReply::NoError;
}

}  // namespace

ServiceReply::ServiceReply(QNetworkAccessManager::Operation operation,
                           const QNetworkRequest& request, const QByteArray& verb,
                           const QByteArray& body, QObject* parent)
    : QNetworkReply(parent), head_request_(verb == "HEAD") {
    setRequest(request);
    setUrl(request.url());
    setOperation(operation);
    QIODevice::open(QIODevice::ReadOnly | QIODevice::Unbuffered);

    const QUrl url = request.url();
    wire_ = verb + ' ' + request_target(url) + " HTTP/1.1\r\nHost: " + host_header(url) + "\r\n";
    for (const QByteArray& name : request.rawHeaderList()) {
        if (name.compare("Content-Length", Qt::CaseInsensitive) == 0 ||
            name.compare("Host", Qt::CaseInsensitive) == 0) {
            continue;
        }
        wire_ += name + ": " + request.rawHeader(name) + "\r\n";
    }
    if (!body.isEmpty() || (verb != "GET" && verb != "HEAD")) {
        wire_ += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    }
    wire_ += "\r\n";
    wire_ += body;
}

void ServiceReply::take_head(const HttpResponseReader& reader) {
    setAttribute(QNetworkRequest::HttpStatusCodeAttribute, reader.status());
    setAttribute(QNetworkRequest::HttpReasonPhraseAttribute, QString::fromLatin1(reader.reason()));
    for (const auto& [name, value] : reader.headers()) {
        const QByteArray earlier = rawHeader(name);
        setRawHeader(name, earlier.isEmpty() ? value : earlier + ", " + value);
    }
    emit metaDataChanged();
}

void ServiceReply::take_body(const QByteArray& bytes, qint64 total) {
    if (bytes.isEmpty()) return;
    content_.append(bytes);
    received_ += bytes.size();
    emit readyRead();
    if (!isFinished()) emit downloadProgress(received_, total);
}

void ServiceReply::complete() {
    if (isFinished()) return;
    const int status = attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const NetworkError error = error_for_status(status);
    setFinished(true);
    if (error != NoError) {
        setError(error, attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString());
        emit errorOccurred(error);
    }
    emit finished();
}

void ServiceReply::fail(NetworkError error, const QString& message) {
    if (isFinished()) return;
    setError(error, message);
    setFinished(true);
    emit errorOccurred(error);
    emit finished();
}

void ServiceReply::abort() {
    if (isFinished()) return;
    if (on_abort) on_abort(this);
    fail(OperationCanceledError, QStringLiteral("Operation canceled"));
}

qint64 ServiceReply::bytesAvailable() const {
    return content_.size() + QNetworkReply::bytesAvailable();
}

qint64 ServiceReply::readData(char* data, qint64 max_size) {
    const qint64 count = std::min<qint64>(max_size, content_.size());
    if (count == 0) return isFinished() ? -1 : 0;
    std::copy_n(content_.constData(), count, data);
    content_.remove(0, qsizetype(count));
    return count;
}

}  // namespace kelvaro
