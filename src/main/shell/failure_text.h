#pragma once
// What a screen says when a request to the service failed: the service's own words when it sent
// some ("detail", or the first field error), the reason the network gave when no answer came,
// and the screen's own text otherwise.

#include <QCoreApplication>
#include <QString>

#include "api_client/api_client.h"

namespace kelvaro {

class FailureText {
    Q_DECLARE_TR_FUNCTIONS(FailureText)

public:
    // The reason an exchange got no answer, in words; "" when it got one.
    static QString transport_reason(const ApiResponse& response);
    static QString transport_reason(TransportFailure failure, int timeout_ms);
    // The service's "detail", else the first message of its field errors; "" when the body of
    // a refusal holds none.
    static QString service_reason(const ApiResponse& response);
    // `what` ("Could not post the update"), followed by the reason when one is known:
    // "Could not post the update: No answer within 15 s".
    static QString explain(const QString& what, const ApiResponse& response);
};

}  // namespace kelvaro
