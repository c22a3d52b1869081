// The catalogue rows (trail, riding area, journal post) and the operations that open them.
#include "main/shell/catalogue_rows.h"

#include <QCoreApplication>
#include <QLocale>
#include <QVBoxLayout>
#include <algorithm>

#include "app_state/app_state.h"
#include "main/kit/kit_controls.h"
#include "main/kit/measures.h"
#include "main/kit/widget_kit.h"
#include "main/shell/screen_data.h"
#include "main/shell/service_words.h"
#include "records/machine_fit.h"
#include "records/vehicle_view.h"

namespace kelvaro {

namespace {

const QString kBullet = QStringLiteral("  \u2022  ");

// Shared by the trail, area and post rows. The button has to end up inside the panel, because
// update_rows later finds it there with findChild.
QFrame* row_panel(const WidgetKit& kit, QPushButton* button) {
    button->setFocusPolicy(Qt::NoFocus);
    button->setProperty("flat_tone", "text");
    QFrame* panel = kit._panel();
    WidgetKit::add(panel, button);
    return panel;
}

// Rows an offline region keeps, listed without coverage.
QString saved_mark(const Map& row) {
    // Rows without the mark give an empty string, so callers can append the result without testing
    // it.
    return row.boolean(u"saved_offline")
               ? kBullet + QCoreApplication::translate("CatalogueRows", "SAVED")
               : QString();
}

}  // namespace

// An empty text still counts as a value: a record whose name is "" shows "" and not the fallback.
QString record_text(const Map& record, QStringView key, const QString& fallback) {
    const Value value = record.value(key);
    if (value.is_text() || value.is_number() || value.is_bool()) return value.as_text();
    return fallback;
}

// A length of zero, a negative one or one that is not a number falls through to the kept
// "distance" text, and without that to "UNKNOWN".
QString trail_distance(const Map& trail) {
    const Value length = trail.value(u"length_m");
    if (length.is_number() && length.to_real() > 0.0) return WidgetKit::_distance(length.to_real());
    return record_text(trail, u"distance", QCoreApplication::translate("CatalogueRows", "UNKNOWN"));
}

// Gives two lines, the name and then source, distance, access and the saved mark. trail_kind adds
// a third line when there is a starred machine to judge the trail by.
QStringList trail_row_lines(const Map& trail) {
    const QString source =
        trail.boolean(u"is_official")
            ? QStringLiteral("USDA MVUM")
            : QCoreApplication::translate("CatalogueRows", "UNVERIFIED MAP DATA");
    return {
        record_text(trail, u"name", QCoreApplication::translate("CatalogueRows", "Mapped trail")),
        source + kBullet + trail_distance(trail) +
            QCoreApplication::translate("CatalogueRows", "  \u2022  ACCESS ") +
            service_word(ServiceValue::access,
                         record_text(trail, u"status",
                                     QCoreApplication::translate("CatalogueRows", "UNKNOWN")))
                .toUpper() +
            saved_mark(trail)};
}

namespace {

// The nickname wins over the model; a machine with neither is called "machine", so the sentences
// built around the name still read.
QString machine_name(const Map& machine) {
    const VehicleView view(machine);
    if (!view.nickname().isEmpty()) return view.nickname();
    if (!view.model().isEmpty()) return view.model();
    return QCoreApplication::translate("CatalogueRows", "machine");
}

// "ATVs", "dirt bikes": a published class as riders say it of many; others as published.
QString many_of(const QString& type) {
    // The choice is made on what vehicle_class returns, not on the published spelling; a type it
    // does not turn into one of these four keeps its own wording.
    const QString known = vehicle_class(type);
    if (known == u"ATV") return QCoreApplication::translate("CatalogueRows", "ATVs");
    if (known == u"UTV") return QCoreApplication::translate("CatalogueRows", "UTVs");
    if (known == u"DIRT BIKE") return QCoreApplication::translate("CatalogueRows", "dirt bikes");
    if (known == u"4X4") return QCoreApplication::translate("CatalogueRows", "4x4s");
    return type;
}

// "ATVs and dirt bikes only", "ATVs, UTVs and dirt bikes only".
QString only_text(const QStringList& types) {
    QStringList names;
    for (const QString& type : types) names << many_of(type);
    // value(0) gives an empty string for an empty list, where indexing would be out of range.
    QString listed = names.value(0);
    if (names.size() > 1) {
        // All names but the last are joined with commas and the last follows "and": for ATVs, UTVs
        // and dirt bikes, mid(0, 2) gives "ATVs, UTVs" and the result is "ATVs, UTVs and dirt
        // bikes".
        listed = QCoreApplication::translate("CatalogueRows", "%1 and %2")
                     .arg(names.mid(0, names.size() - 1).join(QStringLiteral(", ")), names.last());
    }
    QString text = QCoreApplication::translate("CatalogueRows", "%1 only").arg(listed);
    // Names such as "dirt bikes" start in lower case, but here they open the phrase: "Dirt bikes
    // only".
    if (!text.isEmpty()) text[0] = text[0].toUpper();
    return text;
}

QString closure_text(const SeasonalClosure& closure) {
    const QLocale locale;
    const auto day = [&locale](int month, int day_of_month) {
        // A closure has no year, yet QDate needs one. 2000 is a leap year, so 29 February is a
        // valid date too, and the format leaves the year out.
        return locale.toString(QDate(2000, month, day_of_month), u"d MMM");
    };
    return QCoreApplication::translate("CatalogueRows", "Seasonal: closed %1 – %2")
        .arg(day(closure.from_month, closure.from_day), day(closure.to_month, closure.to_day));
}

}  // namespace

// Dates that were read win over the source's text. Text made of spaces alone counts as none and
// gives "".
QString seasonal_line(const MachineFit& fit) {
    if (fit.closure) return closure_text(*fit.closure);
    const QString text = fit.seasonal_text.trimmed();
    if (text.isEmpty()) return QString();
    return QCoreApplication::translate("CatalogueRows", "Seasonal: %1").arg(text);
}

QString machine_fit_text(const Map& trail, const Map& machine, const QDate& today) {
    // No starred machine means no line at all; trail_kind leaves out an empty result.
    if (machine.empty()) return QString();
    const MachineFit fit = machine_fit(trail, machine, today);
    const QString name = machine_name(machine);
    const Measures measures = Measures::current();
    // Three verdicts have a complete sentence and return at once. Only not_for goes on below the
    // switch, where the failed checks are collected; a verdict added without a case of its own
    // would end up there as well.
    switch (fit.verdict()) {
        case MachineFit::Verdict::fits:
            return QCoreApplication::translate("CatalogueRows", "Fits your %1").arg(name);
        case MachineFit::Verdict::check_rules:
            return QCoreApplication::translate("CatalogueRows", "Check local rules for your %1")
                .arg(name);
        // Both values go into one arg call, which fills the places in a single pass, so a nickname
        // that happens to contain "%1" is not filled in again.
        case MachineFit::Verdict::check_width:
            return QCoreApplication::translate("CatalogueRows",
                                               "Width limit %1: add your %2's width in the garage")
                .arg(measures.width(fit.limit_cm), name);
        case MachineFit::Verdict::not_for:
            break;
    }
    // Each failed check adds its own reason, in the order type, width, season. A machine that
    // fails the first two reads like "Not for your RZR: ATVs only; width 64 in, limit 50 in".
    QStringList reasons;
    if (fit.type == MachineFit::Check::fails) reasons << only_text(fit.allowed_types);
    if (fit.width == MachineFit::Check::fails) {
        reasons << QCoreApplication::translate("CatalogueRows", "width %1, limit %2")
                       .arg(measures.width(fit.machine_width_cm), measures.width(fit.limit_cm));
    }
    if (fit.season == MachineFit::Check::fails) reasons << seasonal_line(fit);
    return QCoreApplication::translate("CatalogueRows", "Not for your %1: %2")
        .arg(name, reasons.join(QStringLiteral("; ")));
}

QStringList area_row_lines(const Map& area) {
    // The record holds kilometres and rough_distance takes metres, so 12.5 becomes 12500. A record
    // without a numeric distance shows the state's name in its place.
    const Value km = area.value(u"distance_km");
    const QString distance =
        km.is_number() ? Measures::current().rough_distance(km.to_real() * 1000.0).toUpper() +
                             QCoreApplication::translate("CatalogueRows", " AWAY")
                       : QCoreApplication::translate("CatalogueRows", "ARKANSAS");
    return {record_text(area, u"name", QCoreApplication::translate("CatalogueRows", "Riding area")),
            record_text(area, u"kind_label",
                        QCoreApplication::translate("CatalogueRows", "Riding area"))
                    .toUpper() +
                kBullet +
                record_text(area, u"access_label",
                            QCoreApplication::translate("CatalogueRows", "Public access"))
                    .toUpper(),
            distance + kBullet +
                record_text(area, u"source_name",
                            QCoreApplication::translate("CatalogueRows", "SOURCE VERIFIED"))
                    .toUpper() +
                saved_mark(area)};
}

// Kit, app state and screen data are held by reference and must outlive this object.
CatalogueRows::CatalogueRows(const WidgetKit& kit, AppState& app, ScreenData& data)
    : kit_(kit), app_(app), data_(data) {}

// The click handler keeps its own copy of the record, so the row opens what it shows even after
// the list it came from was replaced. The connection ends with the button, but it calls through
// this object, which must therefore outlive its rows.
QFrame* CatalogueRows::make_row(const RowKind& kind, const Map& record) const {
    auto* button = new ElideButton(kind.lines(record));
    QObject::connect(button, &QPushButton::clicked, button,
                     [this, open = kind.open, record] { (this->*open)(record); });
    return row_panel(kit_, button);
}

CatalogueRows::RowKind CatalogueRows::trail_kind() const {
    // The starred machine and today's date are read each time the lines are made, not when the
    // kind is created. Changing the machine alters a row only when its lines are made again.
    return {[this](const Map& trail) {
                QStringList lines = trail_row_lines(trail);
                const Map machine = data_.default_machine ? data_.default_machine() : Map{};
                const QString fit = machine_fit_text(trail, machine, kit_._today());
                if (!fit.isEmpty()) lines << fit;
                return lines;
            },
            &CatalogueRows::_open_trail};
}

QFrame* CatalogueRows::_trail_row(const Map& trail) const {
    return make_row(trail_kind(), trail);
}

QFrame* CatalogueRows::_area_row(const Map& area) const {
    return make_row({area_row_lines, &CatalogueRows::_open_area}, area);
}

void CatalogueRows::update_trail_rows(QWidget* box, const List& trails, qsizetype limit) const {
    update_rows(box, trails, limit, trail_kind());
}

void CatalogueRows::update_area_rows(QWidget* box, const List& areas, qsizetype limit) const {
    update_rows(box, areas, limit, {area_row_lines, &CatalogueRows::_open_area});
}

// Fills the existing rows from the top, appends those still needed and removes the surplus. `i`
// counts entries and `kept` counts filled rows; they part where an entry is not a map. With three
// rows, a limit of 4 and a second entry that is no map, entries 1, 3 and 4 fill the three rows and
// nothing is removed.
void CatalogueRows::update_rows(QWidget* box, const List& records, qsizetype limit,
                                const RowKind& kind) const {
    // The box must have a layout that holds nothing but row widgets: positions in it are taken as
    // row numbers, and the widget of each item is used without a null check.
    QLayout* rows = box->layout();
    int kept = 0;
    for (qsizetype i = 0; i < std::min(limit, records.size()); ++i) {
        const Map* record = records.at(i).map_ptr();
        if (!record) continue;
        ElideButton* button = kept < rows->count()
                                  ? rows->itemAt(kept)->widget()->findChild<ElideButton*>()
                                  : nullptr;
        if (button) {
            button->set_lines(kind.lines(*record));
            // Drops the handler that holds the previous record. Without this, one tap would open
            // the old record and then the new one.
            QObject::disconnect(button, &QPushButton::clicked, nullptr, nullptr);
            QObject::connect(button, &QPushButton::clicked, button,
                             [this, open = kind.open, record = *record] { (this->*open)(record); });
        } else {
            QFrame* row = make_row(kind, *record);
            WidgetKit::add(box, row);
            // Qt does not show a child at once when it joins a parent that is already visible. In
            // a box not yet shown, the row appears together with the box.
            if (box->isVisible()) row->show();
        }
        ++kept;
    }
    // Surplus rows go from the end, so the rows filled above keep their places. With no usable
    // records this empties the box.
    while (rows->count() > kept) {
        QLayoutItem* item = rows->takeAt(rows->count() - 1);
        if (QWidget* row = item->widget()) {
            row->hide();
            // Later, so a row whose press is being handled outlives it.
            row->deleteLater();
        }
        // takeAt hands over the layout item, and deleting it leaves the widget alone, which is why
        // the two are released separately.
        delete item;
    }
}

// Title and excerpt share one wrapping button, split by a line break. Like the other rows, the
// handler keeps its own copy of the post.
QFrame* CatalogueRows::_post_card(const Map& post) const {
    auto* button = new WrapButton(
        record_text(post, u"title",
                    QCoreApplication::translate("CatalogueRows", "Journal article")) +
        u'\n' + record_text(post, u"excerpt", QString()));
    QObject::connect(button, &QPushButton::clicked, button, [this, post] { _open_post(post); });
    return row_panel(kit_, button);
}

// The record is stored before navigating, so that it is in place for whatever the change of screen
// sets off. The trail lives in the app state, while areas and posts live in the screen data.
void CatalogueRows::_open_trail(const Map& trail) const {
    app_.selected_trail = trail;
    app_.navigate(QStringLiteral("trail_detail"));
}

void CatalogueRows::_open_area(const Map& area) const {
    data_.selected_area = area;
    app_.navigate(QStringLiteral("riding_area_detail"));
}

void CatalogueRows::_open_post(const Map& post) const {
    data_.selected_post = post;
    app_.navigate(QStringLiteral("journal_detail"));
}

}  // namespace kelvaro
