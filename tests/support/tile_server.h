#pragma once
// A loopback XYZ tile server for map tests, on top of LoopbackService. It serves
// "/tiles/<z>/<x>/<y>.png" as real 256-pixel PNG tiles, each filled with a colour of its own
// and labelled "z/x/y" in its top-left corner, so a test can read which tile landed where.
// On demand, for every tile or for one, it answers 404 (with a good PNG body, so only the
// status can tell), a JPEG body, nothing (the connection drops) or not yet (held).
//
//   TileServer tiles;
//   ASSERT_TRUE(tiles.listen());
//   settings.tile_url = tiles.url_template();
//   tiles.answer_tile("3/1/2", TileServer::Answer::NotFound);

#include <QColor>
#include <QHash>
#include <QObject>
#include <QStringList>

#include "http/loopback_service.h"

namespace kelvaro {

class TileServer : public QObject {
    Q_OBJECT
public:
    enum class Answer { Png, NotFound, Jpeg, Drop, Hold, Busy };

    explicit TileServer(QObject* parent = nullptr);

    bool listen();
    // "http://127.0.0.1:<port>/tiles/{z}/{x}/{y}.png"
    QString url_template() const;

    // How every tile without an answer of its own is served; Png at start.
    void answer_all(Answer answer) { default_answer_ = answer; }
    void answer_tile(const QString& key, Answer answer) { answers_.insert(key, answer); }

    // "z/x/y" of every tile request, in the order received.
    QStringList requested_keys() const;
    qsizetype request_count(const QString& key) const;
    // Runs the event loop until `count` tile requests arrived in all.
    bool wait_for_requests(qsizetype count, int timeout_ms = 5000);

    LoopbackService& service() { return service_; }

    static QColor tile_color(int z, qint64 x, qint64 y);
    static QImage tile_image(int z, qint64 x, qint64 y);
    static QByteArray png_tile(int z, qint64 x, qint64 y);
    static QByteArray jpeg_tile(int z, qint64 x, qint64 y);

private:
    LoopbackResponse serve(const LoopbackRequest& request);

    LoopbackService service_;
    Answer default_answer_ = Answer::Png;
    QHash<QString, Answer> answers_;
};

}  // namespace kelvaro
