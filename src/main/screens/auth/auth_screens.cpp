// Welcome, unlock, sign-in and create-account, and the flows behind them.
#include "main/screens/auth/auth_screens.h"

#include <QVBoxLayout>

#include "android_location/native_location.h"
#include "api_client/api_client.h"
#include "app_state/app_state.h"
#include "main/kit/form_fields.h"
#include "main/kit/kit_controls.h"
#include "main/shell/failure_text.h"
#include "main/shell/saved_content.h"
#include "main/shell/screen_data.h"
#include "offline_store/offline_store.h"
#include "platform/colors.h"
#include "platform/resources.h"

namespace kelvaro {

namespace {

void bold(QWidget* widget) {
    QFont font = widget->font();
    font.setBold(true);
    widget->setFont(font);
}

// Call this after the last widget is added: the closing stretch goes in at the end, and anything
// added later would sit below it. The page's layout must be a QVBoxLayout, as the cast is not
// checked.
void centre_vertically(QWidget* page) {
    static_cast<QVBoxLayout*>(page->layout())->insertStretch(0, 1);
    static_cast<QVBoxLayout*>(page->layout())->addStretch(1);
}

// A password field: masked, and kept out of the keyboard's suggestions and learning.
void mask_entry(QLineEdit* field) {
    field->setEchoMode(QLineEdit::Password);
    field->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoAutoUppercase |
                               Qt::ImhNoPredictiveText);
}

// A username must reach the service as typed, so the keyboard is asked not to capitalise or
// complete it.
void plain_name(QLineEdit* field) {
    field->setInputMethodHints(Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText);
}

}  // namespace

// The answer to a biometric prompt comes back as this signal and not as a return value of
// request_biometric_. With this object as the connection's context, the link ends when the object
// is destroyed.
AuthScreens::AuthScreens(const ScreenContext& context) : ScreenGroup(context) {
    connect(&location_, &NativeLocation::biometric_result, this,
            [this](bool success, const QString& message) {
                // A signal cannot wait for a coroutine, so the task is left to run by itself. It
                // takes the message by value because the signal's reference may not outlive the
                // first wait.
                start_detached(on_biometric_result_(success, message));
            });
}

void AuthScreens::welcome_() {
    QWidget* page = _page();
    auto* logo = new AspectImage(QPixmap(resource_path(QStringLiteral("assets/logo-splash.png"))));
    logo->setObjectName(QStringLiteral("splash_logo"));
    logo->setAccessibleName(QStringLiteral("Kelvaro"));
    add(page, logo);
    QLabel* name = _center_label(QStringLiteral("KELVARO"), kFontLarge + 4, COLORS.text);
    bold(name);
    add(page, name);
    add(page, _center_label(tr("Real trails. Safer rides. Your crew."), kFontNormal, COLORS.muted));
    add(page, _button(
                  tr("SIGN IN"), [this] { app_.navigate(QStringLiteral("auth")); },
                  QStringLiteral("primary")));
    add(page, _button(
                  tr("CREATE ACCOUNT"), [this] { app_.navigate(QStringLiteral("register")); },
                  QStringLiteral("outline")));
    add(page, _button(tr("CONTINUE OFFLINE"), [this] { continue_offline_(); }));
    QLabel* note = _center_label(tr("Offline mode records rides and vehicles on this "
                                    "phone. Community tools require an account."),
                                 kFontSmall, COLORS.muted);
    note->setWordWrap(true);
    add(page, note);
    centre_vertically(page);
    shell_.show_page(page);
}

// Offers the prompt or the setup advice, depending on whether biometrics are available when the
// page is built. The password way is added in both cases, so a phone without biometrics still has
// a way in.
void AuthScreens::unlock_() {
    QWidget* page = _page();
    QLabel* eyebrow = _center_label(tr("WELCOME BACK"), kFontSmall, COLORS.green);
    bold(eyebrow);
    add(page, eyebrow);
    QLabel* name =
        _center_label(app_.user.text(u"display_name", tr("Rider")), kFontLarge, COLORS.text);
    bold(name);
    add(page, name);
    add(page, _info_card(tr("Protected session"),
                         tr("Unlock your saved Kelvaro account with your fingerprint, "
                            "face, or Android screen lock.")));
    if (location_.biometric_available()) {
        add(page, _button(
                      tr("UNLOCK WITH BIOMETRICS"), [this] { request_biometric_(); },
                      QStringLiteral("primary")));
    } else {
        add(page, _info_card(tr("Biometric setup needed"),
                             tr("Set up fingerprint, face unlock, or a phone screen "
                                "lock in Android Settings, then reopen Kelvaro.")));
    }
    add(page, _button(
                  tr("SIGN IN WITH PASSWORD"), [this] { password_unlock_(); },
                  QStringLiteral("outline")));
    centre_vertically(page);
    shell_.show_page(page);
}

void AuthScreens::auth_() {
    QWidget* page = _page();
    add(page, shell_._header(tr("KELVARO ACCOUNT"), tr("Sign in"), true));
    add(page, _info_card(tr("Optional account sync"),
                         tr("Ride recording and local vehicle profiles work without an "
                            "account. Sign in for cross-device sync and community "
                            "features.")));
    QLineEdit* username = _field(tr("Username"));
    QLineEdit* password = _field(tr("Password"));
    mask_entry(password);
    plain_name(username);
    for (QLineEdit* field : {username, password}) add(page, field);
    // The lambda outlives this call and a render can delete the fields, so it holds guarded
    // pointers and does nothing once either is gone.
    QPointer<QLineEdit> user_field(username), password_field(password);
    const auto sign_in = [this, user_field, password_field] {
        if (!user_field || !password_field) return;
        start_detached(login_(user_field->text(), password_field->text()));
    };
    // The form chain and the button share one lambda, so both ways of submitting go through the
    // same path to login_.
    chain_form({username, password}, sign_in);
    add(page, _button(tr("SIGN IN"), sign_in, QStringLiteral("primary")));
    add(page, _button(tr("CREATE ACCOUNT"), [this] { app_.navigate(QStringLiteral("register")); }));
    static_cast<QVBoxLayout*>(page->layout())->addStretch(1);
    shell_.show_page(page);
}

// Submitting first checks the fields here and calls the service only when they pass. Faults found
// locally and those the service reports are both marked on the same fields.
void AuthScreens::register_() {
    QWidget* page = _page();
    add(page, shell_._header(tr("JOIN KELVARO"), tr("Create account"), true));
    add(page,
        _info_card(tr("Private by default"), tr("Live location starts off and stays off until you "
                                                "explicitly share it.")));
    QLineEdit* display_name = _field(tr("Display name"));
    QLineEdit* username = _field(tr("Username"));
    QLineEdit* email = _field(tr("Email"));
    QLineEdit* password = _field(tr("Password (10+ characters)"));
    mask_entry(password);
    plain_name(username);
    email->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase);
    // Named as the service names them, so its reasons land on their fields.
    display_name->setObjectName(QStringLiteral("display_name"));
    username->setObjectName(QStringLiteral("username"));
    email->setObjectName(QStringLiteral("email"));
    password->setObjectName(QStringLiteral("password"));
    for (QLineEdit* field : {display_name, username, email, password}) add(page, field);
    QPointer<QLineEdit> name_field(display_name), user_field(username), email_field(email),
        password_field(password);
    // Travels with the request, so that the service's reasons can still be marked on this form if
    // it exists when the answer arrives.
    QPointer<QWidget> form(page);
    const auto submit = [=, this] {
        if (!name_field || !user_field || !email_field || !password_field) return;
        // Old marks go first; otherwise a field the rider has corrected would keep its fault.
        clear_faults(form);
        if (!registration_ready_(*name_field, *user_field, *email_field, *password_field)) {
            shell_._show_toast(tr("Check the marked fields"));
            return;
        }
        // The arguments do not follow the order on the page: the display name comes first there
        // and after the password here. All four are strings, so the compiler would not notice a
        // swap.
        start_detached(create_account_(user_field->text(), email_field->text(),
                                       password_field->text(), name_field->text(), form));
    };
    chain_form({display_name, username, email, password}, submit);
    add(page, _button(tr("CREATE ACCOUNT"), submit, QStringLiteral("primary")));
    shell_.show_page(scrolling(page));
}

void AuthScreens::continue_offline_() {
    // The flag is set before the navigation, because a state change can render at once and the
    // next screen should find the session unlocked. No request is made and no token is touched.
    shell_.set_auth_unlocked(true);
    app_.reset_navigation(QStringLiteral("home"), QStringLiteral("HOME"));
}

void AuthScreens::request_biometric_() {
    location_.authenticate(tr("Unlock Kelvaro"),
                           tr("Confirm it\u2019s you to open your riding account"));
}

// A failure only shows its message and leaves the rider on the same screen, free to try again or
// use the password. On success home appears first and the account's data follows, so a slow
// network does not hold the rider at the unlock screen.
QCoro::Task<> AuthScreens::on_biometric_result_(bool success, QString message) {
    if (!success) {
        shell_._show_toast(message);
        co_return;
    }
    // This object may be destroyed while a request is pending. After each wait the guard is tested
    // before any member is used.
    QPointer<AuthScreens> self(this);
    shell_.set_auth_unlocked(true);
    app_.reset_navigation(QStringLiteral("home"), QStringLiteral("HOME"));
    co_await api_.load_profile();
    if (!self) co_return;
    co_await shell_._load_account_data();
    if (!self) co_return;
    // Left until the profile and lists have been requested and answered, so what it opens does not
    // run ahead of them.
    shell_._open_pending_launch();
}

// Gives up the saved session in favour of a new sign-in. The tokens are cleared before
// save_session, so the emptied session is the one stored; in the other order the old tokens would
// be written again.
void AuthScreens::password_unlock_() {
    app_.access_token.clear();
    app_.refresh_token.clear();
    app_.save_session();
    shell_.set_auth_unlocked(false);
    app_.navigate(QStringLiteral("auth"));
}

// Takes its strings by value, since the fields they came from may be deleted while the request
// runs. Only the username is trimmed for the empty check, so a password made of spaces is still
// sent.
QCoro::Task<> AuthScreens::login_(QString username, QString password) {
    if (username.trimmed().isEmpty() || password.isEmpty()) {
        shell_._show_toast(tr("Enter your username and password"));
        co_return;
    }
    QPointer<AuthScreens> self(this);
    shell_._show_toast(tr("Signing in\u2026"));
    // The username goes out exactly as typed: accounts may differ by surrounding spaces.
    const ApiResponse answer = co_await api_.sign_in(username, password);
    if (!self) co_return;
    // A wrong password, a locked account or an untrusted network each say so.
    shell_._show_toast(answer.ok ? tr("Signed in")
                                 : FailureText::explain(tr("Sign-in failed"), answer));
    if (!answer.ok) co_return;
    // From here the order differs from the biometric path: the lists load first, and only then
    // does set_tab show home. The sign-in page stays up in the meantime.
    shell_.set_auth_unlocked(true);
    co_await shell_._load_account_data();
    if (!self) co_return;
    app_.set_tab(QStringLiteral("HOME"));
    shell_._open_pending_launch();
}

// Checks every field without stopping at the first fault, so the rider sees all the marks at once.
// The password is counted in code points: nine emoji can fill 18 UTF-16 units and are still one
// short.
bool AuthScreens::registration_ready_(QLineEdit& name, QLineEdit& username, QLineEdit& email,
                                      QLineEdit& password) {
    bool ready = true;
    const auto fault = [&ready](QLineEdit& field, const QString& reason) {
        mark_fault(&field, reason);
        ready = false;
    };
    if (name.text().trimmed().isEmpty()) fault(name, tr("Enter the name other riders see"));
    if (username.text().trimmed().isEmpty()) fault(username, tr("Choose a username"));
    // Only the shape: the service decides what an address is.
    const QStringList at = email.text().trimmed().split(u'@');
    if (at.size() != 2 || at[0].isEmpty() || at[1].isEmpty())
        fault(email, tr("Enter an email address, like rider@example.com"));
    // Counted in characters, not UTF-16 units.
    if (password.text().toUcs4().size() < 10) fault(password, tr("Use at least 10 characters"));
    return ready;
}

// Repeats the basic checks on the trimmed values, so it does not depend on its caller having made
// them. A refusal leaves the form in place with its faults marked; success continues as login_
// does, with the lists loaded before home is shown.
QCoro::Task<> AuthScreens::create_account_(QString username, QString email, QString password,
                                           QString display_name, QPointer<QWidget> form) {
    // The trimmed values are the ones checked and sent. The password is left alone, because spaces
    // in it count.
    username = username.trimmed();
    email = email.trimmed();
    display_name = display_name.trimmed();
    // Counted in characters, not UTF-16 units.
    if (username.isEmpty() || email.isEmpty() || display_name.isEmpty() ||
        password.toUcs4().size() < 10) {
        shell_._show_toast(tr("Complete every field; password must be 10+ characters"));
        co_return;
    }
    QPointer<AuthScreens> self(this);
    shell_._show_toast(tr("Creating account\u2026"));
    const Map result = co_await api_.register_account(username, email, password, display_name);
    if (!self) co_return;
    // The text is chosen in steps: the service's message if there is one, else the general
    // sentence. A transport failure then replaces either with its own reason.
    QString message = result.text(u"message", tr("Could not create account."));
    if (result.contains(u"failure")) {
        // No answer: why, not a text that reads as if the service had refused.
        message = tr("Could not create account.") + u' ' +
                  FailureText::transport_reason(TransportFailure(result.integer(u"failure")),
                                                int(result.integer(u"timeout_ms")));
    }
    shell_._show_toast(message);
    if (!result.boolean(u"ok")) {
        // The form is null once the rider has left the page, and then the toast alone tells the
        // reason. The keys in "fields" are matched to the object names given in register_.
        if (form) mark_named_faults(form, result.map(u"fields"));
        co_return;
    }
    shell_.set_auth_unlocked(true);
    co_await shell_._load_account_data();
    if (!self) co_return;
    app_.set_tab(QStringLiteral("HOME"));
    shell_._open_pending_launch();
}

// The order matters here: the closing request starts while the tokens still exist, then the
// session and the account's data are cleared, and the welcome screen comes last, so it is drawn
// from emptied state. Nothing here removes rides from the store.
void AuthScreens::_sign_out() {
    location_.clear_notification_sync();
    // The request takes the tokens with it before they are forgotten below.
    start_detached(api_.end_session());
    app_.logout();
    shell_.set_auth_unlocked(false);
    // These lists live outside the session, so logout alone is not relied on to empty them. Left
    // filled, they could show one rider's groups and friends to the next.
    data_.remote_vehicles = List();
    data_.groups = List();
    data_.events = List();
    data_.friends = List();
    data_.notifications = List();
    data_.conditions = List();
    data_.account_privacy = Map();
    // What the community screens saved is this rider's alone.
    SavedContent(SavedContent::path_beside(store_.path())).forget_all();
    // A link held for this rider is not the next rider's.
    data_.clear_pending();
    // A reset and not a plain navigation, so that the history starts afresh at the welcome screen.
    // The toast follows it and appears over the new screen.
    app_.reset_navigation(QStringLiteral("welcome"), QStringLiteral("HOME"));
    shell_._show_toast(tr("Signed out; local rides remain on this phone"));
}

}  // namespace kelvaro
