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
    // A trail row holds its first line twice ("geometry" and in "geometry_parts"): the file
    // keeps it once, and a read shares it again, which halves what the map screen parses.
    List trails;
    trails.reserve(rows.trails.size());
    for (const Value& entry : rows.trails) {
        const Map* trail = entry.map_ptr();
        if (!trail) continue;
        Map kept;
        for (const auto& [key, value] : *trail)
            if (key != u"geometry" || !trail->contains(u"geometry_parts")) kept.insert(key, value);
        trails.append(kept);
    }
    const Map document{{"trails", trails}, {"areas", rows.areas}};
    return write_file_atomically(region_rows_path(root, id), to_json(document));
}

std::optional<RegionRows> read_region_rows(const QString& root, const QString& id) {
    const std::optional<QByteArray> text = read_whole_file(region_rows_path(root, id));
    if (!text) return std::nullopt;
    const std::optional<Value> document = parse_json(*text);
    if (!document || !document->is_map()) return std::nullopt;
    const Map map = document->to_map();
    // Rows go to the map screen's lists as they are: a damaged file gives only its objects.
    const auto objects = [&map](QStringView key) {
        List kept;
        for (const Value& entry : map.list(key))
            if (entry.is_map()) kept.append(entry);
        return kept;
    };
    List trails = objects(u"trails");
    for (qsizetype i = 0; i < trails.size(); ++i) {
        Map* trail = trails[i].map_ptr();
        if (!trail || trail->contains(u"geometry") || !trail->contains(u"geometry_parts")) continue;
        const List parts = trail->list(u"geometry_parts");
        trail->insert(QStringLiteral("geometry"), parts.empty() ? List{} : parts.at(0).to_list());
    }
    return RegionRows{trails, objects(u"areas")};
}

void remove_region_rows(const QString& root, const QString& id) {
    QFile::remove(region_rows_path(root, id));
}

}  // namespace kelvaro
