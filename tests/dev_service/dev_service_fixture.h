#pragma once
// The stand-in service in-process on a free loopback port, driven by the app's own ApiClient
// over real HTTP, with the app's shared objects on real files in a temporary directory.

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpSocket>
#include <memory>

#include "api_client/api_fixture.h"
#include "dev_service.h"

namespace kelvaro::dev {

using testing::run;

struct RawAnswer {
    int status = 0;
    QByteArray body;
    QByteArray content_type;
};

// The app's shared objects from the client tests' fixture, pointed at the stand-in service
// instead of the scripted loopback peer.
class DevServiceTest : public testing::ApiTest {
protected:
    void SetUp() override {
        ApiTest::SetUp();
        start_service();
    }

    void start_service(DevService::Options options = {}) {
        dev.reset();
        options.port = 0;
        options.password_iterations = 1000;  // the digest, not its cost, is under test
        if (options.data_file.isEmpty()) options.data_file = dir.filePath("service.db");
        dev = std::make_unique<DevService>(options);
        ASSERT_TRUE(dev->start()) << dev->error_text().toStdString();
        if (client) client->base_url = dev->base_url();
    }

    // One exchange outside the app's client, for what the client never sends.
    RawAnswer raw(const QByteArray& method, const QString& path, const QByteArray& body = {},
                  const QByteArray& token = {}) {
        QNetworkRequest request(QUrl(dev->base_url() + path));
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        if (!token.isEmpty()) request.setRawHeader("Authorization", "Bearer " + token);
        QNetworkReply* reply = network.sendCustomRequest(request, method, body);
        QDeadlineTimer deadline(5000);
        while (!reply->isFinished() && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
        }
        RawAnswer answer{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                         reply->readAll(),
                         reply->header(QNetworkRequest::ContentTypeHeader).toByteArray()};
        reply->deleteLater();
        return answer;
    }

    // Bytes exactly as given on a fresh connection; the answer's status (0 when none came).
    int raw_bytes(const QByteArray& request) {
        QTcpSocket socket;
        socket.connectToHost("127.0.0.1", dev->port());
        socket.write(request);
        QByteArray answer;
        testing::wait_until([&] {
            answer += socket.readAll();
            return answer.contains("\r\n\r\n");
        });
        return answer.startsWith("HTTP/1.1 ") ? answer.mid(9, 3).toInt() : 0;
    }

    std::unique_ptr<DevService> dev;
    QNetworkAccessManager network;
};

}  // namespace kelvaro::dev
