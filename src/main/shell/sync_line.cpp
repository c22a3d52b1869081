/*
 * Turns the state of a replay into one line of text and, while items are being sent, a bar.
 * show_progress chooses between sending, failures left over, and hidden, in that order, so
 * failures are not told while a pass is sending. item_name words an item from its kind and payload
 * for both visible states. The same label and bar serve every call, so each visible state sets the
 * text, the accessible name and the bar's visibility anew.
 */
#include "main/shell/sync_line.h"

#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

#include "main/kit/widget_kit.h"
#include "main/shell/failure_text.h"
#include "platform/colors.h"

namespace kelvaro {

namespace {

QString named(const Map& payload, const char16_t* key, const QString& fallback) {
    // A name made only of spaces counts as missing and gives way to the fallback.
    const QString name = payload.value(QStringView(key)).as_text().trimmed();
    return name.isEmpty() ? fallback : name;
}

}  // namespace

SyncLine::SyncLine(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("sync_line"));
    setAttribute(Qt::WA_StyledBackground);
    // The selectors match the object names set on this frame and on the label below; they must
    // change together.
    setStyleSheet(
        QStringLiteral("#sync_line{background-color:%1;border-top:1px solid %2;}"
                       "#sync_text{color:%3;}")
            .arg(css_colour(COLORS.surface), css_colour(COLORS.line), css_colour(COLORS.text)));
    // It lies over the content's bottom edge: a tap there still reaches what is under it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 6, 16, 6);
    column->setSpacing(4);
    text_ = new QLabel;
    text_->setObjectName(QStringLiteral("sync_text"));
    text_->setWordWrap(true);
    text_->setTextFormat(Qt::PlainText);
    bar_ = new QProgressBar;
    bar_->setObjectName(QStringLiteral("sync_bar"));
    bar_->setTextVisible(false);
    bar_->setFixedHeight(6);
    bar_->setAccessibleName(tr("Sending offline items"));
    column->addWidget(text_);
    column->addWidget(bar_);
    hide();
}

QString SyncLine::item_name(const QString& kind, const Map& payload) {
    if (kind == u"create_ride" || kind == u"finish_ride" || kind == u"rename_ride" ||
        kind == u"delete_ride") {
        return tr("Ride %1").arg(named(payload, u"name", tr("Trail Ride")));
    }
    if (kind == u"create_vehicle" || kind == u"vehicle_figures") {
        // The second trim removes the joining space when make or model is blank. The nickname is
        // used only when both are, and without one the outer trim leaves just "Vehicle".
        const QString vehicle = QStringList{payload.value(u"make").as_text().trimmed(),
                                            payload.value(u"model").as_text().trimmed()}
                                    .join(u' ')
                                    .trimmed();
        return tr("Vehicle %1")
            .arg(vehicle.isEmpty() ? named(payload, u"nickname", QString()) : vehicle)
            .trimmed();
    }
    if (kind == u"trail_report") return tr("Trail report");
    if (kind == u"save_trail") return tr("Saved trail");
    const QString group = named(payload, u"group_name", tr("the group"));
    if (kind == u"group_message") return tr("Message to %1").arg(group);
    if (kind == u"group_post") return tr("Update for %1").arg(group);
    return tr("Offline item");
}

bool SyncLine::show_progress(const ReplayProgress& progress) {
    // A total of 0 is kept out because a range of 0 to 0 turns a QProgressBar into a busy
    // indicator.
    if (progress.running && progress.total > 0) {
        // With 5 in total and 2 finished, the text counts 3 left and the bar stands at 2 of 5.
        const int left = progress.total - progress.finished;
        QString line = tr("Sending %n offline item(s)", nullptr, left);
        if (!progress.kind.isEmpty())
            line += QStringLiteral(" \u2022 ") + item_name(progress.kind, progress.payload);
        text_->setText(line);
        text_->setAccessibleName(line);
        bar_->setRange(0, progress.total);
        bar_->setValue(progress.finished);
        bar_->show();
        show();
        return false;
    }
    if (progress.failures.isEmpty()) {
        hide();
        return false;
    }
    const ReplayProgress::Failure& first = progress.failures.first();
    QString line =
        tr("Not sent: %1")
            .arg(FailureText::explain(item_name(first.kind, first.payload), first.answer));
    // Only the first failure is explained: with three, the line ends by counting 2 more.
    const int more = int(progress.failures.size()) - 1;
    if (more > 0) line += u' ' + tr("(and %n more)", nullptr, more);
    text_->setText(line);
    text_->setAccessibleName(line);
    bar_->hide();
    show();
    return true;
}

}  // namespace kelvaro
