#pragma once
// What the stand-in service's areas share to answer requests: the call on its way through them,
// the area interface, JSON answers, error bodies in the forms the app reads, and a reader that
// checks a request body's fields by type.

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <variant>

#include "core/value.h"
#include "server/http_server.h"

namespace kelvaro::dev {

struct Call {
    const HttpRequest& request;
    QStringList segments;     // decoded path segments after "/api/v1"
    std::optional<Map> user;  // the signed-in account's public profile, once known
};

// The rest of an answer, run on the service's thread once the work before it is done.
using Finish = std::function<HttpResponse()>;
// Work for a worker thread (a password digest): it touches nothing shared, no database, and
// hands back the rest of the answer.
using OffThread = std::function<Finish()>;
// An area's answer: ready now, or after work off the service's thread, so that work never
// holds up the other requests.
using AreaAnswer = std::variant<HttpResponse, OffThread>;

// One area of the service (accounts, rides, groups, ...): the first path segments it answers
// and its own route table.
class ServiceArea {
public:
    virtual ~ServiceArea() = default;
    virtual QStringList heads() const = 0;
    // False when the area answers without a signed-in account, or signs a call in itself.
    virtual bool needs_account(const Call&) const { return true; }
    virtual AreaAnswer route(Call& call) = 0;
};

HttpResponse json_response(int status, const Value& body);
// {"detail": text}
HttpResponse detail_response(int status, const QString& detail);
HttpResponse not_found();
// 403 with the reason.
HttpResponse forbidden(const QString& detail);
// 401 without a valid access token.
HttpResponse unauthorized();
HttpResponse method_not_allowed(const QString& method);
// The list in the paged map form every list answer uses.
HttpResponse list_response(const List& items);

// The request body as JSON: an empty body reads as an empty map. On bad JSON `error` holds the
// 400 to answer.
std::optional<Value> read_body(const HttpRequest& request, HttpResponse* error);
// The body as a map, or nullopt with a 400 in `error`.
std::optional<Map> read_map_body(const HttpRequest& request, HttpResponse* error);

class FieldReader;
// Reads the body as a map and hands its fields to `handle`; bad JSON or a body that is not a
// map is answered with a 400 without calling it.
HttpResponse with_fields(const HttpRequest& request,
                         const std::function<HttpResponse(FieldReader&)>& handle);

// Reads fields of one body map by type and gathers messages per field, in the order found.
class FieldReader {
public:
    explicit FieldReader(Map body) : body_(std::move(body)) {}

    bool has(const QString& key) const { return body_.contains(key); }
    // Text, or `fallback` when absent (null counts as absent unless required).
    QString text(const QString& key, bool required = false, qsizetype max_length = 2000,
                 const QString& fallback = {});
    std::optional<double> number(const QString& key, bool required = false);
    std::optional<qint64> whole(const QString& key, qint64 min, qint64 max);
    std::optional<bool> boolean(const QString& key);
    // A list of texts.
    std::optional<QStringList> texts(const QString& key, qsizetype max_items = 50);
    // A map with numeric "longitude" and "latitude" in range.
    std::optional<Map> location(const QString& key, bool required);
    // A value that must be null or a number.
    Value optional_number(const QString& key);

    void fail(const QString& key, const QString& message);
    bool ok() const { return errors_.empty(); }
    const Map& errors() const { return errors_; }
    HttpResponse error_response() const { return json_response(400, errors_); }

private:
    Map body_;
    Map errors_;
};

}  // namespace kelvaro::dev
