#include "main/kit/screen_controls.h"

#include <QDesktopServices>
#include <QUrl>
#include <cmath>

#include "main/kit/measures.h"
#include "platform/log.h"

namespace kelvaro {

QComboBox* make_picker(const PickerItems& items, const QString& selected, const QString& name) {
    auto* picker = new QComboBox;
    picker->setAccessibleName(name);
    picker->setFocusPolicy(Qt::NoFocus);
    picker->setMinimumHeight(46);
    int chosen = 0;
    for (const auto& [label, value] : items) {
        if (value == selected) chosen = picker->count();
        picker->addItem(label, value);
    }
    picker->setCurrentIndex(chosen);
    return picker;
}

bool open_service_link(const QString& url) {
    const QUrl link(url.trimmed(), QUrl::StrictMode);
    const QString scheme = link.scheme().toLower();
    if (link.isValid() && (scheme == u"http" || scheme == u"https") && !link.host().isEmpty()) {
        return QDesktopServices::openUrl(link);
    }
    // What the link was, without what it may carry: scheme and host when it has them.
    const QString shown = link.isValid() ? link.toString(QUrl::RemoveQuery | QUrl::RemoveFragment |
                                                         QUrl::RemoveUserInfo | QUrl::RemovePath)
                                         : QStringLiteral("(not a URL)");
    log_warning(QStringLiteral("Not opening a source link that is not a web address: ") + shown);
    return false;
}

double real_from(const QString& text) {
    return Measures::current().read_number(text).value_or(0.0);
}

}  // namespace kelvaro
