#include "main/app/launch_options.h"

#include <QRegularExpression>
#include <algorithm>

namespace kelvaro {

LaunchOptions parse_launch_options(const QStringList& arguments) {
    LaunchOptions options;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& name = arguments[i];
        const bool has_value = i + 1 < arguments.size();
        if (name == u"--screenshot" || name == u"--screen" || name == u"--size" ||
            name == u"--demo-ride") {
            if (!has_value) {
                options.error = name + QStringLiteral(" needs a value");
                return options;
            }
            const QString value = arguments[++i];
            if (name == u"--screenshot") {
                options.screenshot_path = value;
            } else if (name == u"--screen") {
                options.screen = value;
            } else if (name == u"--demo-ride") {
                bool ok = false;
                const double seconds = value.toDouble(&ok);
                // A day at most: the shot replays every frame of it.
                if (!ok || !(seconds > 0.0) || seconds > 86400.0) {
                    options.error = QStringLiteral("--demo-ride wants seconds, e.g. 300");
                    return options;
                }
                options.demo_ride_seconds = seconds;
            } else {
                static const QRegularExpression kSize(QStringLiteral("^(\\d{2,5})x(\\d{2,5})$"));
                const QRegularExpressionMatch match = kSize.match(value);
                if (!match.hasMatch()) {
                    options.error = QStringLiteral("--size wants WIDTHxHEIGHT, e.g. 412x915");
                    return options;
                }
                options.size = QSize(match.captured(1).toInt(), match.captured(2).toInt());
                options.size_given = true;
            }
        }
        if (name == u"--sign-in") options.sign_in = true;
        if (name.startsWith(u"kelvaro:", Qt::CaseInsensitive) || name.startsWith(u"https://") ||
            name.startsWith(u"http://")) {
            options.link = name;
            continue;
        }
        // Anything else belongs to Qt (-platform, -style ...), which has read it already.
    }
    if (!options.wants_screenshot() && (!options.screen.isEmpty())) {
        options.error = QStringLiteral("--screen is only used with --screenshot");
    }
    if (!options.wants_screenshot() && options.demo_ride_seconds > 0.0) {
        options.error = QStringLiteral("--demo-ride is only used with --screenshot");
    }
    if (!options.wants_screenshot() && options.sign_in) {
        options.error = QStringLiteral("--sign-in is only used with --screenshot");
    }
    return options;
}

QSize window_size_for(QSize wanted, QSize available) {
    if (available.isEmpty() || wanted.isEmpty()) return wanted;
    const double scale = std::min({1.0, 0.9 * available.height() / wanted.height(),
                                   0.9 * available.width() / wanted.width()});
    return QSize(int(wanted.width() * scale), int(wanted.height() * scale));
}

}  // namespace kelvaro
