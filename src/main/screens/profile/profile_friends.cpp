// Answering and asking for friend connections: accept or decline a request, withdraw one sent,
// ask a rider by username, remove a friend. Each needs the service at once; nothing is queued.
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QPointer>
#include <tuple>

#include "api_client/api_client.h"
#include "app_state/app_state.h"
#include "main/screens/profile/profile_screens.h"
#include "main/shell/screen_data.h"

namespace kelvaro {

namespace {

// Draws the buttons for friend connections and runs the requests behind them. incoming_request and
// friend_actions choose what a connection offers from its status and direction, and the buttons
// start coroutines that hold their own copy of the connection. Those coroutines share one course:
// send, stop if the group is gone, show a toast on failure, otherwise reload the account data and
// then report success. The connection lists are not edited here; changes reach them through that
// reload.
QString name_of(const Map& connection) {
    // Unlike a plain fallback for missing values, this one also replaces an empty name, so no
    // message is left with a gap where the name belongs.
    const Value name = connection.value(u"other_name");
    return name.is_text() && !name.text_ptr()->isEmpty()
               ? *name.text_ptr()
               : QCoreApplication::translate("ProfileScreens", "Rider");
}

bool pending(const Map& connection) {
    return connection.value(u"status").as_text() == u"PENDING";
}

// What is being sent about one connection: an answer, a withdrawal or a removal go one at a time.
QString friend_key(const Map& connection) {
    // Connection 42 gives "friend:42" for accepting, declining, withdrawing and removing alike, so
    // the buttons of one connection share a key and those of another do not.
    return QStringLiteral("friend:") + connection.value(u"id").as_text();
}

// The service's own reason for a refusal it explains (an unknown username), else `fallback`.
QString friend_failure(const ApiResponse& answer, const QString& fallback) {
    // Status 0 is tested first and is taken as no answer from the service at all. After that 400
    // alone is searched for a message; a 403 or 500 gives the fallback.
    if (answer.status == 0) {
        return QCoreApplication::translate(
            "ProfileScreens", "Unable to reach Kelvaro. Friend requests need a connection.");
    }
    return answer.status == 400 ? ApiClient::error_message(answer.data, fallback) : fallback;
}

}  // namespace

std::optional<Map> ProfileScreens::incoming_request(const QString& connection_id) const {
    // A connection without an id could read as empty text too and would then match, so an empty id
    // is turned away first.
    if (connection_id.isEmpty()) return std::nullopt;
    for (const Value& item : data_.friends) {
        const Map* connection = item.map_ptr();
        if (connection && connection->value(u"id").as_text() == connection_id &&
            pending(*connection) && connection->value(u"direction").as_text() == u"INCOMING") {
            // The result is a copy, so it stays good when a reload replaces data_.friends.
            return *connection;
        }
    }
    return std::nullopt;
}

QWidget* ProfileScreens::answer_buttons(const Map& connection) {
    QWidget* actions = row();
    // The texts are only marked for translation here and are translated inside the loop, when the
    // button is made.
    for (const auto& [text, accept, kind] :
         {std::tuple{QT_TRANSLATE_NOOP("ProfileScreens", "ACCEPT"), true, "primary"},
          std::tuple{QT_TRANSLATE_NOOP("ProfileScreens", "DECLINE"), false, "outline"}}) {
        // A plain copy of the binding for the lambda to capture. The connection is captured by
        // value as well, because the button outlives the map passed in.
        const bool yes = accept;
        add(actions,
            _sending_button(
                QCoreApplication::translate("ProfileScreens", text), friend_key(connection),
                [this, connection, yes] { return _answer_friend_request(connection, yes); },
                QString::fromLatin1(kind), 42),
            1);
    }
    return actions;
}

// Direction matters only while a request is pending: an incoming one is answered, an outgoing one
// withdrawn. A status or direction that fits no case gives null, which the caller has to check.
QWidget* ProfileScreens::friend_actions(const Map& connection) {
    const QString direction = connection.value(u"direction").as_text();
    if (pending(connection) && direction == u"INCOMING") return answer_buttons(connection);
    if (pending(connection) && direction == u"OUTGOING") {
        return _sending_button(
            QCoreApplication::translate("ProfileScreens", "WITHDRAW REQUEST"),
            friend_key(connection), [this, connection] { return _remove_friend(connection); },
            QStringLiteral("outline"), 42);
    }
    if (connection.value(u"status").as_text() == u"ACCEPTED") {
        // An ordinary button, since the press just opens the confirmation; the sending key is
        // attached to the button inside that sheet.
        return _button(
            QCoreApplication::translate("ProfileScreens", "REMOVE FRIEND"),
            [this, connection] { _confirm_remove_friend(connection); },
            QStringLiteral("danger_outline"), 42);
    }
    return nullptr;
}

void ProfileScreens::add_friend_finder(QWidget* page) {
    add(page,
        _section_row(QCoreApplication::translate("ProfileScreens", "ADD A FRIEND"), QString()));
    QLineEdit* username = _field(QCoreApplication::translate("ProfileScreens", "Rider's username"));
    username->setFocusPolicy(Qt::StrongFocus);
    // Usernames are no dictionary words, so the keyboard is asked not to capitalise or predict
    // them.
    username->setInputMethodHints(Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText);
    add(page, username);
    // The field can be destroyed with its page while the lambda still exists. The QPointer then
    // reads null and nothing is sent.
    QPointer<QLineEdit> field(username);
    const auto send = [this, field] {
        return field ? _send_friend_request(field->text()) : nothing_sent();
    };
    const QString sending_key = QStringLiteral("friend_request");
    // Enter and the button share one key and one lambda, so they count as the same sending. The
    // field is also the context object, which ends the connection when it is destroyed.
    QObject::connect(username, &QLineEdit::returnPressed, username,
                     sending_press(sending_key, send));
    add(page, _sending_button(QCoreApplication::translate("ProfileScreens", "SEND FRIEND REQUEST"),
                              sending_key, send, QStringLiteral("primary")));
}

// The connection is taken by value so that it lives in the coroutine's frame across the waits,
// whatever happens to the button that started it.
QCoro::Task<> ProfileScreens::_answer_friend_request(Map connection, bool accept) {
    QPointer<ProfileScreens> self(this);
    const QString id = connection.value(u"id").as_text();
    // One co_await per statement: GCC 12 mis-destroys a conditional's awaited temporaries.
    ApiResponse answer;
    if (accept) {
        answer = co_await api_.accept_friend(id);
    } else {
        // Declining uses the same call as withdrawing a request or removing a friend; the texts
        // are what set them apart.
        answer = co_await api_.remove_friend(id);
    }
    if (!self) co_return;
    if (!answer.ok) {
        shell_._show_toast(friend_failure(
            answer,
            QCoreApplication::translate("ProfileScreens", "Could not answer the friend request")));
        co_return;
    }
    // The reload comes before the toast, so the success message appears after the account data has
    // been asked for again.
    co_await shell_._load_account_data();
    if (!self) co_return;
    shell_._show_toast(
        accept ? QCoreApplication::translate("ProfileScreens", "You and %1 are now friends")
                     .arg(name_of(connection))
               : QCoreApplication::translate("ProfileScreens", "Friend request declined"));
}

QCoro::Task<> ProfileScreens::_send_friend_request(QString username) {
    // " ann " is sent as "ann", and a field of blanks ends here without a request.
    username = username.trimmed();
    if (username.isEmpty()) {
        shell_._show_toast(
            QCoreApplication::translate("ProfileScreens", "Enter a rider's username"));
        co_return;
    }
    QPointer<ProfileScreens> self(this);
    const ApiResponse answer = co_await api_.request_friend(username);
    if (!self) co_return;
    if (!answer.ok) {
        shell_._show_toast(friend_failure(
            answer,
            QCoreApplication::translate("ProfileScreens", "Could not send the friend request")));
        co_return;
    }
    // The service's answer is read as the connection itself; its status decides between the two
    // messages below.
    const Map connection = answer.data.to_map();
    co_await shell_._load_account_data();
    if (!self) co_return;
    // Asking a rider who had asked you is the answer "yes".
    shell_._show_toast(
        connection.value(u"status").as_text() == u"ACCEPTED"
            ? QCoreApplication::translate("ProfileScreens", "You and %1 are now friends")
                  .arg(name_of(connection))
            : QCoreApplication::translate("ProfileScreens", "Friend request sent to %1")
                  .arg(name_of(connection)));
}

void ProfileScreens::_confirm_remove_friend(const Map& connection) {
    shell_._show_action_sheet(
        QCoreApplication::translate("ProfileScreens", "REMOVE FRIEND"),
        QCoreApplication::translate(
            "ProfileScreens", "%1 is no longer your friend; either of you can ask again later.")
            .arg(name_of(connection)),
        {{QCoreApplication::translate("ProfileScreens", "REMOVE FRIEND"),
          sending_press(friend_key(connection),
                        [this, connection] { return _remove_friend(connection); })},
         {QCoreApplication::translate("ProfileScreens", "CANCEL"),
          [this] { shell_._close_dialog(); }}});
}

QCoro::Task<> ProfileScreens::_remove_friend(Map connection) {
    QPointer<ProfileScreens> self(this);
    // Closed before the request starts, so the confirmation does not stay open during the wait.
    shell_._close_dialog();
    const ApiResponse answer = co_await api_.remove_friend(connection.value(u"id").as_text());
    if (!self) co_return;
    // Taken from the copy made at the press, because it tells what the rider asked for: a pending
    // connection was withdrawn, any other was a friend removed. The request is the same for both.
    const bool request = pending(connection);
    if (!answer.ok) {
        shell_._show_toast(friend_failure(
            answer, request ? QCoreApplication::translate("ProfileScreens",
                                                          "Could not withdraw the friend request")
                            : QCoreApplication::translate("ProfileScreens",
                                                          "Could not remove the friend")));
        co_return;
    }
    co_await shell_._load_account_data();
    if (!self) co_return;
    shell_._show_toast(
        request ? QCoreApplication::translate("ProfileScreens", "Friend request withdrawn")
                : QCoreApplication::translate("ProfileScreens", "%1 removed from your friends")
                      .arg(name_of(connection)));
}

}  // namespace kelvaro
