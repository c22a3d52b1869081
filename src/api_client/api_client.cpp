#include "api_client/api_client.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslError>
#include <QThreadPool>
#include <QTimer>
#include <QUrl>
#include <algorithm>

#include "android_location/native_location.h"
#include "api_client/async_wait.h"
#include "api_client/service_network.h"
#include "api_client/wire_format.h"
#include "app_state/app_state.h"
#include "core/json.h"
#include "offline_store/offline_store.h"
#include "platform/build_info.h"
#include "platform/clock.h"

namespace kelvaro {

namespace {

const QString kDefaultBaseUrl = QStringLiteral("https://api.kelvaro.app/api/v1");
// Enough to keep point batches ready for the rides on the wire; the app thread stays free.
constexpr int kWorkerThreads = 2;

// Whether the exchange broke off at the transport (the connection, TLS, a malformed answer).
// Errors that only restate an HTTP status (a 400 is ProtocolInvalidOperationError through Qt's
// own manager, a 407 ProxyAuthenticationRequiredError) are not among them.
bool broke_off(QNetworkReply::NetworkError error) {
    const bool network_layer =
        error > QNetworkReply::NoError && error < QNetworkReply::ProxyConnectionRefusedError;
    return network_layer || error == QNetworkReply::ProtocolFailure;
}

// The SSL errors that say the certificate chain leads to no authority the phone trusts.
bool untrusted(const QList<QSslError>& errors) {
    for (const QSslError& error : errors) {
        switch (error.error()) {
            case QSslError::SelfSignedCertificate:
            case QSslError::SelfSignedCertificateInChain:
            case QSslError::UnableToGetLocalIssuerCertificate:
            case QSslError::UnableToGetIssuerCertificate:
            case QSslError::UnableToVerifyFirstCertificate:
            case QSslError::CertificateUntrusted:
            case QSslError::InvalidCaCertificate:
                return true;
            default:
                break;
        }
    }
    return false;
}

TransportFailure failure_of(QNetworkReply::NetworkError error, const QList<QSslError>& ssl) {
    switch (error) {
        case QNetworkReply::ConnectionRefusedError:
            return TransportFailure::refused;
        case QNetworkReply::HostNotFoundError:
            return TransportFailure::host_not_found;
        case QNetworkReply::TimeoutError:
            return TransportFailure::timed_out;
        case QNetworkReply::SslHandshakeFailedError:
            return untrusted(ssl) ? TransportFailure::untrusted_certificate
                                  : TransportFailure::tls_failed;
        case QNetworkReply::ProxyConnectionRefusedError:
            return TransportFailure::proxy_refused;
        case QNetworkReply::ProxyConnectionClosedError:
        case QNetworkReply::ProxyNotFoundError:
        case QNetworkReply::ProxyTimeoutError:
        case QNetworkReply::ProxyAuthenticationRequiredError:
        case QNetworkReply::UnknownProxyError:
            return TransportFailure::proxy_failed;
        case QNetworkReply::RemoteHostClosedError:
        case QNetworkReply::ProtocolFailure:
        case QNetworkReply::NoError:
            return TransportFailure::closed_early;
        default:
            return TransportFailure::unreachable;
    }
}

QString choose_base_url(const BuildInfo& build) {
    const QString from_build = build.setting(kSettingApiBaseUrl, kDefaultBaseUrl);
    const QString from_env = qEnvironmentVariable("KELVARO_API_URL");
    QString url = from_env.isEmpty() ? from_build : from_env;
    if (url.endsWith(u'/')) url.chop(1);
    return url;
}

// Characters that cannot stand in a file name; the provider names the tile cache directory.
QString safe_provider_name(const QString& provider) {
    QString name = provider.trimmed();
    for (QChar& c : name) {
        if (QStringView(u":/\\?*\"|%<>").contains(c)) c = u'_';
    }
    return name.toLower();
}

}  // namespace

QString not_the_service() {
    return QCoreApplication::translate(
        "kelvaro::ApiClient",
        "The network answered with something that is not the service (a sign-in page?)");
}

ApiClient::ApiClient(AppState& app, OfflineStore& store, NativeLocation& location, Options options,
                     QObject* parent)
    : QObject(parent),
      app_(app),
      store_(store),
      location_(location),
      clock_(options.clock ? options.clock : &system_clock()),
      request_timeout_ms_(std::max(1, options.request_timeout_ms)),
      max_body_bytes_(options.max_body_bytes),
      workers_(std::make_unique<QThreadPool>()) {
    workers_->setMaxThreadCount(kWorkerThreads);
    base_url = choose_base_url(options.build_info ? *options.build_info : BuildInfo::current());
    store_.set_account_source([app = &app_] { return app->account_id; });
    const Value kept_map = store_.data.value(u"map_config");
    if (const Map* kept = kept_map.map_ptr()) apply_map_settings(*kept);
    if (options.network) {
        network_ = options.network;
    } else {
        owned_network_ = std::make_unique<ServiceNetwork>();
        network_ = owned_network_.get();
    }
}

ApiClient::~ApiClient() {
    store_.set_account_source(nullptr);
    // Coroutines waiting for a refresh find the client gone when they resume and stop there.
    detail::resume_all_later(refresh_waiters_);
}

void ApiClient::set_online(bool online) {
    if (app_.is_online == online) return;
    app_.is_online = online;
    emit connectivity_changed(online);
}

QCoro::Task<ApiResponse> ApiClient::request(QString path, QString method, Value body,
                                            bool allow_refresh) {
    // A local, not a conditional inside the co_await: g++ 12 destroys the temporaries of a
    // conditional operand of co_await twice.
    QByteArray text;
    if (method.compare(u"GET", Qt::CaseInsensitive) != 0) text = to_json(body);
    const Map* map = body.map_ptr();
    const bool keyed = map && !map->value(u"client_id").as_text().isEmpty();
    co_return co_await request_text(std::move(path), std::move(method), std::move(text),
                                    allow_refresh, keyed);
}

Map ApiClient::with_key(Map body) {
    if (body.value(u"client_id").as_text().isEmpty())
        body.insert(QStringLiteral("client_id"), store_.new_uuid());
    return body;
}

ApiResponse ApiClient::expecting(ApiResponse response, Expect expect) {
    if (!response.ok) return response;
    const Map* map = response.data.map_ptr();
    const bool fits = response.has_body && map != nullptr &&
                      (expect != Expect::created || !wire::id_of(*map, u"id").isEmpty());
    if (!fits) {
        response.ok = false;
        response.error = not_the_service();
    }
    return response;
}

QCoro::Task<ApiResponse> ApiClient::request_text(QString path, QString method, QByteArray body,
                                                 bool allow_refresh, bool repeatable) {
    QPointer<ApiClient> self(this);
    const QString plugin_token = location_.get_notification_refresh_token();
    // The background sync may have rotated the token; the old one is spent. Signed out, the
    // plugin's copy is one the rider discarded and must not sign them back in.
    if (!app_.access_token.isEmpty() && !plugin_token.isEmpty() &&
        plugin_token != app_.refresh_token) {
        app_.refresh_token = plugin_token;
        app_.save_session();
    }

    const QString sent_token = app_.access_token;
    ApiResponse first = co_await request_once(path, method, body, repeatable);
    if (!self) co_return first;
    if (first.status != 401 || !allow_refresh || app_.refresh_token.isEmpty()) co_return first;

    // A refresh that finished while this exchange was in flight already gave a new token.
    const bool token_replaced = !app_.access_token.isEmpty() && app_.access_token != sent_token;
    if (!token_replaced) {
        const bool refreshed = co_await refresh_session();
        if (!self || !refreshed) co_return first;
    }
    co_return co_await request_once(std::move(path), std::move(method), std::move(body),
                                    repeatable);
}

QCoro::Task<ApiResponse> ApiClient::request_once(QString path, QString method, QByteArray body,
                                                 bool repeatable) {
    QPointer<ApiClient> self(this);
    ApiResponse response;
    response.data = Map{};

    const QUrl url(base_url + path);
    const bool startable = network_ && url.isValid() &&
                           (url.scheme() == u"http" || url.scheme() == u"https") &&
                           !url.host().isEmpty();
    if (!startable) {
        set_online(false);
        response.error = kUnableToReach;
        response.failure = TransportFailure::unreachable;
        co_return response;
    }

    QNetworkRequest http(url);
    http.setRawHeader("Content-Type", "application/json");
    http.setRawHeader("Accept", "application/json");
    if (!app_.access_token.isEmpty()) {
        http.setRawHeader("Authorization", "Bearer " + app_.access_token.toUtf8());
    }
    // Redirects would carry the bearer token to wherever the answer points.
    http.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                      QNetworkRequest::ManualRedirectPolicy);
    if (repeatable) http.setAttribute(kRepeatableAttribute, true);

    const QByteArray verb = method.toUpper().toLatin1();
    QNetworkReply* raw_reply = nullptr;
    if (auto* service = qobject_cast<ServiceNetwork*>(network_.data())) {
        raw_reply = service->send(http, verb, verb == "GET" ? QByteArray() : body);
    } else if (verb == "GET") {
        raw_reply = network_->get(http);
    } else {
        raw_reply = network_->sendCustomRequest(http, verb, body);
    }
    if (raw_reply == nullptr) {
        set_online(false);
        response.error = kUnableToReach;
        response.failure = TransportFailure::unreachable;
        co_return response;
    }
    QPointer<QNetworkReply> reply(raw_reply);
    // Told before the handshake fails: which of them it was says whether the certificate is
    // one the phone does not trust.
    auto ssl_errors = std::make_shared<QList<QSslError>>();
#if QT_CONFIG(ssl)
    QObject::connect(raw_reply, &QNetworkReply::sslErrors, raw_reply,
                     [ssl_errors](const QList<QSslError>& errors) { *ssl_errors += errors; });
#endif

    auto timed_out = std::make_shared<bool>(false);
    auto too_large = std::make_shared<bool>(false);
    auto* timer = new QTimer(raw_reply);
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, raw_reply, [raw_reply, timed_out] {
        *timed_out = true;
        raw_reply->abort();
    });
    const int timeout_ms = request_timeout_ms_;
    timer->start(timeout_ms);
    const qint64 limit = max_body_bytes_;
    QObject::connect(raw_reply, &QNetworkReply::downloadProgress, raw_reply,
                     [raw_reply, too_large, limit](qint64 received, qint64) {
                         if (received > limit && !*too_large) {
                             *too_large = true;
                             raw_reply->abort();
                         }
                     });

    co_await detail::ReplyFinished(raw_reply);

    if (reply.isNull()) {
        // The network manager went away with the reply.
        if (self) set_online(false);
        response.failure = TransportFailure::unreachable;
        co_return response;
    }
    const QVariant code = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (*timed_out || !code.isValid() || (!*too_large && broke_off(reply->error()))) {
        // No answer, or one that broke off: as if none had come.
        if (self) set_online(false);
        response.failure =
            *timed_out ? TransportFailure::timed_out : failure_of(reply->error(), *ssl_errors);
        if (*timed_out) response.timeout_ms = timeout_ms;
        reply->deleteLater();
        co_return response;
    }
    response.status = code.toInt();
    bool readable = true;
    if (*too_large) {
        response.data = Value();
        response.has_body = true;
        readable = false;
    } else if (response.status > 0) {
        const QByteArray bytes = reply->readAll();
        response.has_body = !bytes.isEmpty();
        if (!bytes.isEmpty()) {
            const auto parsed = parse_json(bytes);
            response.data = parsed ? *parsed : Value();
            readable = parsed.has_value();
        }
    }
    reply->deleteLater();
    response.ok = response.status >= 200 && response.status <= 299;
    // The service answers JSON; a success that is not JSON came from something else on the way.
    if (response.ok && !readable) {
        response.ok = false;
        response.error = not_the_service();
    }
    if (self) set_online(response.status > 0);
    co_return response;
}

QString ApiClient::error_message(const Value& data, const QString& fallback) {
    const Map* map = data.map_ptr();
    if (map == nullptr) return fallback;
    for (const auto& [key, value] : *map) {
        if (const List* list = value.list_ptr(); list && !list->empty()) {
            return list->at(0).as_text();
        }
        if (const QString* text = value.text_ptr()) return *text;
    }
    return fallback;
}

QCoro::Task<bool> ApiClient::login(QString username, QString password) {
    const ApiResponse response = co_await sign_in(std::move(username), std::move(password));
    co_return response.ok;
}

QCoro::Task<ApiResponse> ApiClient::sign_in(QString username, QString password) {
    QPointer<ApiClient> self(this);
    const Map credentials{{"username", username}, {"password", password}};
    ApiResponse response = co_await request(QStringLiteral("/auth/token/"), QStringLiteral("POST"),
                                            credentials, false);
    if (!self || !response.ok) {
        response.ok = false;
        co_return response;
    }
    const Map body = response.data.to_map();
    const QString access = body.value(u"access").to_text();
    const QString refresh = body.value(u"refresh").to_text();
    // A "success" without both tokens would leave a half session behind.
    if (!response.data.is_map() || access.isEmpty() || refresh.isEmpty()) {
        response.ok = false;
        response.error = not_the_service();
        co_return response;
    }

    app_.access_token = access;
    app_.refresh_token = refresh;
    app_.account_id.clear();  // known again once the profile of these tokens has come
    ++sign_ins_;
    app_.save_session();
    (void)co_await load_profile();
    if (!self) co_return response;
    auto replay = sync_pending();  // started, not awaited
    co_return response;
}

namespace {

Map registration_result(bool ok, const QString& message, const ApiResponse& answer = {}) {
    Map result{{"ok", ok}, {"message", message}};
    if (answer.failure != TransportFailure::none) {
        result.insert(QStringLiteral("failure"), qint64(answer.failure));
        result.insert(QStringLiteral("timeout_ms"), qint64(answer.timeout_ms));
    }
    return result;
}

}  // namespace

QCoro::Task<Map> ApiClient::register_account(QString username, QString email, QString password,
                                             QString display_name) {
    QPointer<ApiClient> self(this);
    const Map account{{"username", username},
                      {"email", email},
                      {"password", password},
                      {"display_name", display_name}};
    const ApiResponse response =
        co_await request(QStringLiteral("/auth/register/"), QStringLiteral("POST"), account, false);
    const QString failed = tr("Could not create account.");
    if (!self) co_return registration_result(false, failed);
    if (!response.ok) {
        Map result = registration_result(false, error_message(response.data, failed), response);
        // The service's reasons by field ({"username": ["..."]}), for the form to mark.
        if (response.data.is_map()) result.insert(QStringLiteral("fields"), response.data);
        co_return result;
    }
    const bool signed_in = co_await login(username, password);
    if (!signed_in) {
        co_return registration_result(false, tr("Account created, but automatic sign-in failed."));
    }
    co_return registration_result(true, tr("Account created."));
}

QCoro::Task<bool> ApiClient::refresh_session() {
    QPointer<ApiClient> self(this);
    if (refreshing_) {
        // One refresh at a time: the running one's outcome is this caller's too.
        co_await detail::JoinWaitList(refresh_waiters_);
        co_return self ? last_refresh_result_ : false;
    }
    if (app_.refresh_token.isEmpty()) co_return false;
    refreshing_ = true;
    const bool result = co_await run_refresh();
    if (!self) co_return false;
    refreshing_ = false;
    last_refresh_result_ = result;
    detail::resume_all_later(refresh_waiters_);
    co_return result;
}

QCoro::Task<bool> ApiClient::run_refresh() {
    QPointer<ApiClient> self(this);
    const QString sent_refresh = app_.refresh_token;
    const QByteArray sent = to_json(Map{{"refresh", sent_refresh}});
    const ApiResponse response = co_await request_once(QStringLiteral("/auth/token/refresh/"),
                                                       QStringLiteral("POST"), sent, false);
    if (!self) co_return false;
    if (response.ok) {
        const Map body = response.data.to_map();
        const QString access = body.value(u"access").to_text();
        // A 2xx that is not a token answer (a captive portal page, a broken proxy) says
        // nothing about the session; keep it rather than sign the rider out.
        if (!response.data.is_map() || access.isEmpty()) co_return false;
        app_.access_token = access;
        const QString rotated = body.value(u"refresh").to_text();
        if (!rotated.isEmpty()) app_.refresh_token = rotated;
        app_.save_session();
        location_.configure_notification_sync(base_url, app_.refresh_token);
        co_return true;
    }
    // Only a refusal of the refresh token ends the session; no answer, a 408, a 429 or a 5xx
    // is the service or the link having a moment, and the token may well be good.
    if (response.status != 400 && response.status != 401) co_return false;
    // The background sync holds the same refused token; left there, the next request would
    // adopt it again and sign the rider out once more.
    location_.clear_notification_sync();
    app_.logout();
    co_return false;
}

QCoro::Task<bool> ApiClient::load_profile() {
    QPointer<ApiClient> self(this);
    if (app_.access_token.isEmpty()) co_return false;
    const quint64 sign_in = sign_ins_;
    const ApiResponse response = co_await request(QStringLiteral("/me/"));
    if (!self || !response.ok || !response.data.is_map()) co_return false;
    Map user = response.data.to_map().deep_copy();
    user.insert(QStringLiteral("plan"), wire::text_of(user, u"plan", QStringLiteral("FREE")));
    app_.user = user;
    // The profile names the account only if the session is still the one that asked for it.
    if (app_.is_signed_in() && sign_ins_ == sign_in) app_.account_id = wire::id_of(user, u"id");
    app_.save_session();
    co_return true;
}

QCoro::Task<bool> ApiClient::load_client_config() {
    QPointer<ApiClient> self(this);
    const ApiResponse response =
        co_await request(QStringLiteral("/config/"), QStringLiteral("GET"), Map{}, false);
    if (!self || !response.ok || !response.data.is_map()) co_return false;
    const Map config = response.data.to_map();
    const Value* map_value = config.find(u"map");
    if (map_value != nullptr && !map_value->is_map()) co_return false;
    const Map map = map_value ? map_value->to_map() : Map{};
    apply_map_settings(map);
    const QString kept = QStringLiteral("map_config");
    if (store_.data.value(kept) != Value(map)) {
        store_.data.insert(kept, map.deep_copy());
        store_.save_store();
    }

    emit client_config_loaded(config);
    co_return true;
}

void ApiClient::apply_map_settings(const Map& map) {
    map_provider = safe_provider_name(wire::text_of(map, u"provider", map_provider));
    map_tile_url = wire::text_of(map, u"tile_url", map_tile_url);
    map_attribution = wire::text_of(map, u"attribution", map_attribution);
    map_tile_cache_seconds =
        std::max<qint64>(3600, wire::whole_of(map, u"tile_cache_seconds", map_tile_cache_seconds));
    map_min_zoom = std::clamp<qint64>(wire::whole_of(map, u"min_zoom", map_min_zoom), 0, 22);
    map_max_zoom =
        std::clamp<qint64>(wire::whole_of(map, u"max_zoom", map_max_zoom), map_min_zoom, 22);
    map_offline_downloads_enabled = wire::bool_of(map, u"offline_downloads_enabled", false);
    // Absent means no permission, whatever an earlier configuration gave.
    map_offline_tile_url = wire::text_of(map, u"offline_tile_url", QString());
}

void ApiClient::set_network_reachable(bool reachable) {
    const bool came_back = reachable && !reachable_;
    reachable_ = reachable;
    if (!reachable) {
        set_online(false);
        return;
    }
    if (!came_back) return;
    // Back on a network: the service's answer, not the platform's word, makes the app online.
    probe_service();
}

void ApiClient::probe_service() {
    [](QPointer<ApiClient> self) -> QCoro::Task<> {
        if (!self) co_return;
        (void)co_await self->load_client_config();
        if (!self || !self->app_.is_online) co_return;
        auto replay = self->sync_pending();  // started, not awaited
    }(QPointer<ApiClient>(this));
}

void ApiClient::on_frame(double seconds) {
    if (app_.access_token.isEmpty() || store_.pending_count() == 0) return;
    sync_elapsed_ += seconds;
    if (sync_elapsed_ >= 20.0 && !busy_) {
        sync_elapsed_ = 0.0;
        auto replay = sync_pending();  // started, not awaited
    }
}

}  // namespace kelvaro
