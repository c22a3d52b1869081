/*
 * Reads vehicle fields as text, bridging newer and older key names.
 */
#include "records/vehicle_view.h"

namespace kelvaro {

QString VehicleView::type_label(const QString& fallback) const {
    QString label = type();
    if (label.isEmpty()) label = fallback;
    return label.replace(u'_', u' ');
}

QString VehicleView::shown(QStringView key) const {
    const Value value = vehicle_.value(key);
    return value.is_null() ? QString() : value.as_text();
}

QString VehicleView::first_of(QStringView key, QStringView older_key) const {
    const Value value = vehicle_.value(key);
    // The older key is consulted only when the newer value is null; if both are null the result is
    // empty.
    return value.is_null() ? shown(older_key) : value.as_text();
}

}  // namespace kelvaro
