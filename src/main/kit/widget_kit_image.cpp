// Remote images: fetched on every render (nothing is cached), shown when they decode, and
// otherwise silently left out.
#include <QImage>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPixmap>
#include <QPointer>
#include <QUrl>

#include "main/kit/widget_kit.h"

namespace kelvaro {

QNetworkAccessManager* WidgetKit::network() const {
    if (options_.network) return options_.network;
    if (!own_network_->manager) own_network_->manager = std::make_unique<QNetworkAccessManager>();
    return own_network_->manager.get();
}

QString WidgetKit::service_root(const QString& base_url) {
    QUrl url(base_url);
    QStringList segments = url.path().split(u'/', Qt::SkipEmptyParts);
    for (int i = 0; i < 2 && !segments.isEmpty(); ++i) segments.removeLast();
    url.setPath(segments.isEmpty() ? QString() : u'/' + segments.join(u'/'));
    url.setQuery(QString());
    url.setFragment(QString());
    return url.toString();
}

void WidgetKit::_load_remote_image(const QString& url, QLabel* view) const {
    if (url.isEmpty() || !view) return;
    QString address = url;
    if (address.startsWith(u'/')) {
        const QString base = options_.service_base_url ? options_.service_base_url() : QString();
        address = service_root(base) + address;
    }
    const QUrl target(address);
    // Image addresses come from service data: only web fetches, never local files or other
    // schemes the network stack would also open.
    const QString scheme = target.scheme().toLower();
    if (!target.isValid() || (scheme != u"http" && scheme != u"https")) return;
    QNetworkRequest request(target);
    QNetworkReply* reply = network()->get(request);
    if (!reply) return;
    QPointer<QLabel> shown(view);
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, shown] {
        reply->deleteLater();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status < 200 || status > 299 || !shown) return;
        QByteArray content_type;
        for (const auto& [name, value] : reply->rawHeaderPairs()) {
            // Qt folds repeated headers into one comma-joined value; the last one counts.
            if (name.toLower() == "content-type") content_type = value.split(',').last().toLower();
        }
        const QByteArray body = reply->readAll();
        QImage image;
        if (!image.loadFromData(body, content_type.contains("png") ? "PNG" : "JPEG")) return;
        shown->setPixmap(QPixmap::fromImage(image));
    });
}

}  // namespace kelvaro
