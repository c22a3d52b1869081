/*
 * Builds the JSON answers and checks request bodies before a handler works with them. A body
 * passes through read_body, which parses it, and read_map_body, which insists on a map, to
 * with_fields, which wraps that map in a FieldReader for the handler. The reader's getters do not
 * stop at a bad field: they note a message through fail() and still return, so one 400 can list
 * the errors of several fields. A handler must therefore check ok() before it uses the values and
 * answer with error_response() when it is false.
 */
#include "server/service_wire.h"

#include "core/json.h"

namespace kelvaro::dev {

HttpResponse json_response(int status, const Value& body) {
    HttpResponse response;
    response.status = status;
    response.body = to_json(body);
    return response;
}

HttpResponse detail_response(int status, const QString& detail) {
    return json_response(status, Map{{"detail", detail}});
}

HttpResponse not_found() {
    return detail_response(404, QStringLiteral("Not found."));
}

HttpResponse forbidden(const QString& detail) {
    return detail_response(403, detail);
}

HttpResponse unauthorized() {
    HttpResponse response =
        detail_response(401, QStringLiteral("Authentication credentials were not provided or "
                                            "are no longer valid."));
    // HTTP wants a 401 to name the scheme the client should authenticate with.
    response.headers.append(qMakePair(QByteArray("WWW-Authenticate"), QByteArray("Bearer")));
    return response;
}

HttpResponse method_not_allowed(const QString& method) {
    return detail_response(405, QStringLiteral("Method \"%1\" not allowed.").arg(method));
}

// Everything goes out as one page: count is the length of this list, and the null links tell the
// client there is nothing more to fetch.
HttpResponse list_response(const List& items) {
    return json_response(
        200,
        Map{{"count", items.size()}, {"next", nullptr}, {"previous", nullptr}, {"results", items}});
}

// A body of nothing but whitespace counts as empty too. `error` is written only on failure, so it
// means something only when the result is nullopt.
std::optional<Value> read_body(const HttpRequest& request, HttpResponse* error) {
    if (request.body.trimmed().isEmpty()) return Value(Map{});
    JsonError parse_error;
    auto value = parse_json(request.body, &parse_error);
    if (!value) {
        *error = detail_response(
            400, QStringLiteral("JSON parse error at byte %1.").arg(parse_error.offset));
    }
    return value;
}

// Valid JSON of another kind, such as [1, 2], gets its own 400 here, apart from the parse error
// that read_body reports.
std::optional<Map> read_map_body(const HttpRequest& request, HttpResponse* error) {
    auto value = read_body(request, error);
    if (!value) return std::nullopt;
    if (!value->is_map()) {
        *error = detail_response(400, QStringLiteral("Expected a JSON object."));
        return std::nullopt;
    }
    return value->to_map();
}

HttpResponse with_fields(const HttpRequest& request,
                         const std::function<HttpResponse(FieldReader&)>& handle) {
    HttpResponse error;
    auto body = read_map_body(request, &error);
    if (!body) return error;
    // The reader lives only for this call, and its errors are not looked at afterwards: a handler
    // that skips ok() would answer as if the fields were good.
    FieldReader fields(*body);
    return handle(fields);
}

void FieldReader::fail(const QString& key, const QString& message) {
    // The first message for a field wins; later ones are dropped. It sits in a list, as in
    // {"name": ["This field is required."]}.
    if (!errors_.contains(key)) errors_.insert(key, List{message});
}

// The text comes back untrimmed, and also when it is blank or too long, so only errors_ shows that
// it was refused. Blank text is an error only for a required field. Length counts UTF-16 units, so
// an emoji outside the basic plane takes two.
QString FieldReader::text(const QString& key, bool required, qsizetype max_length,
                          const QString& fallback) {
    const Value* value = body_.find(key);
    if (!value || value->is_null()) {
        if (required) fail(key, QStringLiteral("This field is required."));
        return fallback;
    }
    if (!value->is_text()) {
        fail(key, QStringLiteral("Not a valid string."));
        return fallback;
    }
    const QString out = value->to_text();
    if (required && out.trimmed().isEmpty()) {
        fail(key, QStringLiteral("This field may not be blank."));
    } else if (out.size() > max_length) {
        fail(key,
             QStringLiteral("Ensure this field has no more than %1 characters.").arg(max_length));
    }
    return out;
}

// An optional field that is absent and one of the wrong type both give nullopt; only the latter
// leaves an error.
std::optional<double> FieldReader::number(const QString& key, bool required) {
    const Value* value = body_.find(key);
    if (!value || value->is_null()) {
        if (required) fail(key, QStringLiteral("This field is required."));
        return std::nullopt;
    }
    if (!value->is_number()) {
        fail(key, QStringLiteral("A valid number is required."));
        return std::nullopt;
    }
    return value->to_real();
}

// Both bounds are allowed: with 1 and 5, the value 5 passes and 6 is refused. The field is never
// required here, so a caller that needs it must test for nullopt itself.
std::optional<qint64> FieldReader::whole(const QString& key, qint64 min, qint64 max) {
    const Value* value = body_.find(key);
    if (!value || value->is_null()) return std::nullopt;
    if (!value->is_int()) {
        fail(key, QStringLiteral("A valid integer is required."));
        return std::nullopt;
    }
    const qint64 out = value->to_int();
    if (out < min || out > max) {
        fail(key, QStringLiteral("Ensure this value is between %1 and %2.").arg(min).arg(max));
        return std::nullopt;
    }
    return out;
}

std::optional<bool> FieldReader::boolean(const QString& key) {
    const Value* value = body_.find(key);
    if (!value || value->is_null()) return std::nullopt;
    if (!value->is_bool()) {
        fail(key, QStringLiteral("Must be a valid boolean."));
        return std::nullopt;
    }
    return value->to_bool();
}

// One bad item refuses the whole list rather than being left out: a text of 100 UTF-16 units
// passes, one of 101 does not.
std::optional<QStringList> FieldReader::texts(const QString& key, qsizetype max_items) {
    const Value* value = body_.find(key);
    if (!value || value->is_null()) return std::nullopt;
    if (!value->is_list() || value->to_list().size() > max_items) {
        fail(key, QStringLiteral("Expected a list of at most %1 strings.").arg(max_items));
        return std::nullopt;
    }
    QStringList out;
    for (const Value& item : value->to_list()) {
        if (!item.is_text() || item.to_text().size() > 100) {
            fail(key, QStringLiteral("Expected a list of short strings."));
            return std::nullopt;
        }
        out.append(item.to_text());
    }
    return out;
}

std::optional<Map> FieldReader::location(const QString& key, bool required) {
    const Value* value = body_.find(key);
    if (!value || value->is_null()) {
        if (required) fail(key, QStringLiteral("This field is required."));
        return std::nullopt;
    }
    const Map map = value->to_map();
    const Value lng = map.value(u"longitude");
    const Value lat = map.value(u"latitude");
    if (!value->is_map() || !lng.is_number() || !lat.is_number() || lng.to_real() < -180.0 ||
        lng.to_real() > 180.0 || lat.to_real() < -90.0 || lat.to_real() > 90.0) {
        fail(key, QStringLiteral("Expected a map with numeric longitude and latitude."));
        return std::nullopt;
    }
    // Built anew from the two checked numbers, so other keys the client sent are dropped and both
    // coordinates are stored as reals.
    return Map{{"longitude", lng.to_real()}, {"latitude", lat.to_real()}};
}

Value FieldReader::optional_number(const QString& key) {
    const Value value = body_.value(key);
    if (value.is_null() || value.is_number()) return value;
    fail(key, QStringLiteral("A valid number or null is required."));
    return nullptr;
}

}  // namespace kelvaro::dev
