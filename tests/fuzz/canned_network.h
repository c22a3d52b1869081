#pragma once
// A network access manager that answers every request at once from a script of (status, body)
// answers, so the client's whole reading path runs on fuzzer bytes without sockets. An answer
// with status 0 is a network failure; past the end of the script every answer is an empty 404.

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QTimer>
#include <deque>

namespace kelvaro::fuzz {

struct CannedAnswer {
    int status = 404;
    QByteArray body;
};

class CannedReply final : public QNetworkReply {
public:
    CannedReply(QNetworkAccessManager::Operation operation, const QNetworkRequest& request,
                CannedAnswer answer, QObject* parent)
        : QNetworkReply(parent), body_(std::move(answer.body)) {
        setOperation(operation);
        setRequest(request);
        setUrl(request.url());
        if (answer.status > 0) {
            setAttribute(QNetworkRequest::HttpStatusCodeAttribute, answer.status);
        } else {
            setError(QNetworkReply::ConnectionRefusedError, QStringLiteral("refused"));
            body_.clear();
        }
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
        // Delivered from the event loop, as a real reply is.
        QTimer::singleShot(0, this, [this] { finish(); });
    }

    void abort() override {
        if (isFinished()) return;
        setError(QNetworkReply::OperationCanceledError, QStringLiteral("aborted"));
        body_.clear();
        finish();
    }
    qint64 bytesAvailable() const override {
        return qint64(body_.size()) - offset_ + QIODevice::bytesAvailable();
    }
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char* data, qint64 max) override {
        const qint64 n = std::min<qint64>(max, qint64(body_.size()) - offset_);
        if (n <= 0) return isFinished() ? -1 : 0;
        std::memcpy(data, body_.constData() + offset_, size_t(n));
        offset_ += n;
        return n;
    }

private:
    void finish() {
        if (isFinished()) return;
        emit metaDataChanged();
        if (!body_.isEmpty()) {
            emit readyRead();
            emit downloadProgress(body_.size(), body_.size());
        }
        if (isFinished()) return;  // aborted by a listener
        setFinished(true);
        emit finished();
    }

    QByteArray body_;
    qint64 offset_ = 0;
};

class CannedNetwork final : public QNetworkAccessManager {
public:
    std::deque<CannedAnswer> answers;
    int requests = 0;

protected:
    QNetworkReply* createRequest(Operation operation, const QNetworkRequest& request,
                                 QIODevice*) override {
        ++requests;
        CannedAnswer answer;
        if (!answers.empty()) {
            answer = std::move(answers.front());
            answers.pop_front();
        }
        return new CannedReply(operation, request, std::move(answer), this);
    }
};

}  // namespace kelvaro::fuzz
