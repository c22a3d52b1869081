/*
 * Turns a resource name into a path to open, trying the overlay directory first and the built-in
 * `:/` tree second. The root sits in one function-local static that the setter replaces, so a
 * change affects later lookups, not paths already returned.
 */
#include "platform/resources.h"

#include <QFileInfo>

namespace kelvaro {

namespace {

QString& overlay_root() {
    static QString root;
    return root;
}

QString relative_name(const QString& name) {
    qsizetype start = 0;
    // ":/assets/a.png" and "/assets/a.png" both become "assets/a.png".
    if (name.startsWith(QLatin1Char(':'))) start = 1;
    while (start < name.size() && name.at(start) == QLatin1Char('/')) ++start;
    return name.mid(start);
}

}  // namespace

QString resource_path(const QString& name) {
    const QString relative = relative_name(name);
    const QString& root = overlay_root();
    if (!root.isEmpty()) {
        const QString candidate = root + QLatin1Char('/') + relative;
        if (QFileInfo::exists(candidate)) return candidate;
    }
    return QStringLiteral(":/") + relative;
}

void set_resource_overlay_root(const QString& root) {
    QString cleaned = root;
    while (cleaned.endsWith(QLatin1Char('/'))) cleaned.chop(1);
    overlay_root() = cleaned;
}

QString resource_overlay_root() {
    return overlay_root();
}

}  // namespace kelvaro
