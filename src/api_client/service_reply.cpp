/*
 * Turns the pieces of one HTTP answer into the state and signals of a QNetworkReply. take_head
 * stores status and headers, take_body appends to a buffer that readData drains, and complete or
 * fail ends the reply. Both endings return at once if the reply has already finished, as it has
 * when an answer arrives after abort. Letting go early, by abort or destruction, marks the shared
 * exchange as dropped and calls on_drop.
 */
#include "api_client/service_reply.h"

#include <algorithm>

namespace kelvaro {

namespace {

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
    // Codes without a case of their own fall back by class: 502 is an unknown server error, 429 an
    // unknown content error, and anything below 400 is no error.
    if (status >= 500) return QNetworkReply::UnknownServerError;
    if (status >= 400) return QNetworkReply::UnknownContentError;
    return QNetworkReply::NoError;
}

}  // namespace

ServiceReply::ServiceReply(QNetworkAccessManager::Operation operation,
                           const QNetworkRequest& request, ServiceExchangePtr exchange,
                           QObject* parent)
    : QNetworkReply(parent), exchange_(std::move(exchange)) {
    setRequest(request);
    setUrl(request.url());
    setOperation(operation);
    QIODevice::open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

ServiceReply::~ServiceReply() {
    // Gone before its answer: the connection carrying it is not kept for the next one.
    if (!isFinished()) drop_exchange();
}

void ServiceReply::drop_exchange() {
    // The flag alone makes the pool skip the exchange while it waits in line; on_drop may be
    // unset.
    exchange_->dropped = true;
    if (on_drop) on_drop(exchange_);
}

void ServiceReply::take_head(int status, const QByteArray& reason,
                             const HttpResponseReader::Headers& headers) {
    setAttribute(QNetworkRequest::HttpStatusCodeAttribute, status);
    setAttribute(QNetworkRequest::HttpReasonPhraseAttribute, QString::fromLatin1(reason));
    for (const auto& [name, value] : headers) {
        // setRawHeader replaces the value, so a repeated name is joined with the earlier one: "a"
        // then "b" reads as "a, b".
        const QByteArray earlier = rawHeader(name);
        setRawHeader(name, earlier.isEmpty() ? value : earlier + ", " + value);
    }
    emit metaDataChanged();
}

void ServiceReply::take_body(const QByteArray& bytes, qint64 total) {
    if (bytes.isEmpty()) return;
    content_.append(bytes);
    // Counted apart from content_, which shrinks as the caller reads.
    received_ += bytes.size();
    emit readyRead();
    // A slot on readyRead may have aborted the reply, and no progress should follow its end.
    if (!isFinished()) emit downloadProgress(received_, total);
}

void ServiceReply::complete() {
    if (isFinished()) return;
    const int status = attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const NetworkError error = error_for_status(status);
    // Set before any signal, so a slot that calls abort finds the reply finished and changes
    // nothing.
    setFinished(true);
    if (error != NoError) {
        setError(error, attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString());
        emit errorOccurred(error);
    }
    emit finished();
}

void ServiceReply::fail(NetworkError error, const QString& message,
                        const QList<QSslError>& ssl_errors) {
    if (isFinished()) return;
#if QT_CONFIG(ssl)
    if (!ssl_errors.isEmpty()) emit sslErrors(ssl_errors);
#else
    (void)ssl_errors;
#endif
    setError(error, message);
    setFinished(true);
    emit errorOccurred(error);
    emit finished();
}

void ServiceReply::abort() {
    if (isFinished()) return;
    drop_exchange();
    fail(OperationCanceledError, QStringLiteral("Operation canceled"));
}

qint64 ServiceReply::bytesAvailable() const {
    return content_.size() + QNetworkReply::bytesAvailable();
}

qint64 ServiceReply::readData(char* data, qint64 max_size) {
    const qint64 count = std::min<qint64>(max_size, content_.size());
    // An empty buffer means the end of the data only once the reply has finished; before that, 0
    // tells the reader that more may come.
    if (count == 0) return isFinished() ? -1 : 0;
    std::copy_n(content_.constData(), count, data);
    content_.remove(0, qsizetype(count));
    return count;
}

}  // namespace kelvaro
