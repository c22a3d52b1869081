#include "offline_regions/region_files.h"

#include <QCryptographicHash>
#include <QFile>
#include <QRegularExpression>

#include "core/json.h"
#include "platform/files.h"

namespace kelvaro {

QString region_rows_path(const QString& root, const QString& id) {
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_-]{1,64}$"));
    const QString name =
        plain.match(id).hasMatch()
            ? id
            : QString::fromLatin1(
                  QCryptographicHash::hash(id.toUtf8(), QCryptographicHash::Sha256).toHex());
    return root + QLatin1Char('/') + name + QStringLiteral(".json");
}

bool write_region_rows(const QString& root, const QString& id, const RegionRows& rows) {
    const Map document{{"trails", rows.trails}, {"areas", rows.areas}};
    return write_file_atomically(region_rows_path(root, id), to_json(document));
}

std::optional<RegionRows> read_region_rows(const QString& root, const QString& id) {
    const std::optional<QByteArray> text = read_whole_file(region_rows_path(root, id));
    if (!text) return std::nullopt;
    const std::optional<Value> document = parse_json(*text);
    if (!document || !document->is_map()) return std::nullopt;
    const Map map = document->to_map();
    return RegionRows{map.list(u"trails"), map.list(u"areas")};
}

void remove_region_rows(const QString& root, const QString& id) {
    QFile::remove(region_rows_path(root, id));
}

}  // namespace kelvaro
