/*
 * Reads a ride's display name, replacing blank text with the default.
 */
#include "records/ride_view.h"

namespace kelvaro {

QString RideView::name() const {
    const QString name = ride_.text(u"name").trimmed();
    return name.isEmpty() ? kDefaultName : name;
}

}  // namespace kelvaro
