/*
 * Builds the sentence a screen shows when a request failed. The network's reason is tried first
 * and the body of the answer second; the first text found is put after the screen's own words. An
 * empty string means "no reason here" in each step, which is how one step hands over to the next.
 */
#include "main/shell/failure_text.h"

#include <cmath>

namespace kelvaro {

QString FailureText::transport_reason(const ApiResponse& response) {
    return transport_reason(response.failure, response.timeout_ms);
}

QString FailureText::transport_reason(TransportFailure failure, int timeout_ms) {
    switch (failure) {
        case TransportFailure::none:
            return {};
        case TransportFailure::unreachable:
            return tr("No connection to the service");
        case TransportFailure::refused:
            return tr("The service refused the connection");
        case TransportFailure::host_not_found:
            return tr("The service's address was not found");
        case TransportFailure::timed_out: {
            // Rounded to whole seconds, halves upwards: 15000 ms gives 15 and 2500 ms gives 3. The
            // number goes in as the count, so translations can choose the plural form.
            const int seconds = int(std::lround(timeout_ms / 1000.0));
            return tr("No answer within %n s", nullptr, seconds);
        }
        case TransportFailure::untrusted_certificate:
            return tr("The service's certificate is not trusted");
        case TransportFailure::tls_failed:
            return tr("No secure connection to the service could be made");
        case TransportFailure::proxy_refused:
            return tr("The proxy refused the connection");
        case TransportFailure::proxy_failed:
            return tr("The proxy did not pass the connection on");
        case TransportFailure::closed_early:
            return tr("The connection closed before the answer was complete");
    }
    // Reached only by a value outside the listed failures; it then counts as having no reason.
    return {};
}

QString FailureText::service_reason(const ApiResponse& response) {
    const Map* body = response.data.map_ptr();
    // Only a map sent with a status of 400 or more is read, so a "detail" in a successful answer
    // is never taken for an error.
    if (body == nullptr || response.status < 400) return {};
    const QString detail = body->value(u"detail").as_text().trimmed();
    if (!detail.isEmpty()) return detail;
    // Field errors come as lists of messages ({"username": ["Taken."]}); a bare text beside
    // them is data, not a reason.
    for (const auto& [field, value] : *body) {
        (void)field;
        const List* list = value.list_ptr();
        if (list == nullptr || list->empty() || !list->at(0).is_text()) continue;
        // Only the first message of a field is looked at. If it is blank, the search moves on to
        // the next field in the map's own order.
        const QString message = list->at(0).as_text().trimmed();
        if (!message.isEmpty()) return message;
    }
    return {};
}

QString FailureText::explain(const QString& what, const ApiResponse& response) {
    QString reason = transport_reason(response);
    if (reason.isEmpty()) reason = service_reason(response);
    if (reason.isEmpty()) return what;
    return what + QStringLiteral(": ") + reason;
}

}  // namespace kelvaro
