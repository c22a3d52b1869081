#pragma once
// Catalogue records in display form: the trail normalisation that turns the service's trail rows
// into `TrailRow` maps, the text lines of the trail and riding-area rows, and the rows themselves
// with the operations that open their records.

#include <QCoreApplication>
#include <QDate>
#include <QStringList>
#include <functional>

#include "core/value.h"

class QFrame;
class QWidget;

namespace kelvaro {

class AppState;
class WidgetKit;
struct ScreenData;

// The trail row, riding-area row and journal post card, for any screen that lists them. Each is
// a panel holding one flat button that opens the record.
class CatalogueRows {
    Q_DECLARE_TR_FUNCTIONS(CatalogueRows)

public:
    CatalogueRows(const WidgetKit& kit, AppState& app, ScreenData& data);

    QFrame* _trail_row(const Map& trail) const;
    QFrame* _area_row(const Map& area) const;
    // Shows the first `limit` entries of `trails` (or `areas`) as the rows of `box`, in place:
    // the rows it holds take the new lines and open the new records, rows are added or taken
    // away at the end. Entries that are not maps are skipped, and count.
    void update_trail_rows(QWidget* box, const List& trails, qsizetype limit) const;
    void update_area_rows(QWidget* box, const List& areas, qsizetype limit) const;
    QFrame* _post_card(const Map& post) const;
    void _open_trail(const Map& trail) const;
    void _open_area(const Map& area) const;
    void _open_post(const Map& post) const;

private:
    // The parts a kind of row differs by.
    struct RowKind {
        std::function<QStringList(const Map& record)> lines;
        void (CatalogueRows::*open)(const Map& record) const;
    };
    QFrame* make_row(const RowKind& kind, const Map& record) const;
    // The trail row's lines, and how it suits the starred machine when there is one.
    RowKind trail_kind() const;
    void update_rows(QWidget* box, const List& records, qsizetype limit, const RowKind& kind) const;

    const WidgetKit& kit_;
    AppState& app_;
    ScreenData& data_;
};

// `TrailRow` maps for the service rows, in order; rows that are not maps and demo rows are
// skipped. Every key of a TrailRow is always present.
List normalise_trails(const List& rows);

// A record's value shown as text: numbers and booleans as text too, as the service may send
// them where a text is expected; absent, null or a container: `fallback`.
QString record_text(const Map& record, QStringView key, const QString& fallback = {});

// A trail's length in the rider's units from its "length_m"; a row without one (saved by an
// older build) shows its "distance" text as it was kept.
QString trail_distance(const Map& trail);

// The lines of a trail row and of a riding-area row, before any cutting to the width.
QStringList trail_row_lines(const Map& trail);
QStringList area_row_lines(const Map& area);

struct MachineFit;
// How `trail` suits `machine` (a garage vehicle) on `today`, by what the trail's source
// publishes: "Fits your RZR", "Not for your RZR: width 64 in, limit 50 in", "Not for your RZR:
// ATVs and dirt bikes only", "Not for your RZR: seasonal: closed 1 Dec – 15 Apr", "Check local
// rules for your RZR". "" without a machine.
QString machine_fit_text(const Map& trail, const Map& machine, const QDate& today);
// The seasonal line: "Seasonal: closed 1 Dec – 15 Apr" when the text states dates the app reads,
// else "Seasonal: " and the text as the source wrote it; "" when there is none.
QString seasonal_line(const MachineFit& fit);

}  // namespace kelvaro
