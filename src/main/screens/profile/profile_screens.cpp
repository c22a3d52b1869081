// The profile screen, the profile editor and the photo upload.
#include "main/screens/profile/profile_screens.h"

#include <QCoreApplication>
#include <QLocale>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include "android_location/native_location.h"
#include "api_client/api_client.h"
#include "app_state/app_state.h"
#include "main/kit/form_fields.h"
#include "main/kit/measures.h"
#include "main/kit/screen_controls.h"
#include "main/shell/screen_data.h"
#include "main/shell/screen_ports.h"
#include "offline_store/offline_store.h"
#include "platform/colors.h"

namespace kelvaro {

namespace {

// The side in pixels of both the photo and the initials that stand in for it, so the panel keeps
// its layout whichever is shown.
constexpr int kPhotoSide = 96;

// The order is a contract: the first five labels match kEditorKeys and the sixth is the riding
// styles. profile_edit_ and profile_update_body use positions, with 3 for the phone and 5 for the
// styles, so a field moved here must be moved there too. The labels are built on each call and so
// follow the current language.
QStringList editor_fields() {
    return {
        QCoreApplication::translate("ProfileScreens", "Display name"),
        QCoreApplication::translate("ProfileScreens", "About your riding"),
        QCoreApplication::translate("ProfileScreens", "City, state or region"),
        QCoreApplication::translate("ProfileScreens", "Phone (private)"),
        QCoreApplication::translate("ProfileScreens", "Emergency contact (private)"),
        QCoreApplication::translate("ProfileScreens", "Riding styles: UTV, ATV, DIRT BIKE, 4X4"),
    };
}

// The profile keys the editor's fields show, in field order (the styles come apart).
const QStringList kEditorKeys = {QStringLiteral("display_name"), QStringLiteral("bio"),
                                 QStringLiteral("coarse_location"), QStringLiteral("phone"),
                                 QStringLiteral("emergency_contact")};

// A service text that may arrive null, as a number, or not at all.
QString text_of(const Map& record, QStringView key) {
    // A missing key gives a value that is neither text nor number and ends as an empty string, so
    // callers need one emptiness check for all these cases.
    const Value value = record.value(key);
    if (value.is_text() || value.is_number()) return value.as_text();
    return {};
}

// Entries that are not text are skipped. The result is in the service's own spelling, such as
// "DIRT_BIKE", which riding_styles_from_text leaves unchanged when the editor sends it back.
QStringList styles_of(const Map& profile) {
    QStringList styles;
    for (const Value& style : profile.list(u"riding_styles")) {
        if (const QString* text = style.text_ptr()) styles << *text;
    }
    return styles;
}

void bold(QWidget* widget) {
    QFont font = widget->font();
    font.setBold(true);
    widget->setFont(font);
}

// The profile photo, drawn whole inside a square and kept in proportion, whatever size the
// service stored it at.
class PhotoView : public QLabel {
public:
    PhotoView() {
        setObjectName(QStringLiteral("profile_photo"));
        setAccessibleName(QCoreApplication::translate("ProfileScreens", "Profile photo"));
        setFixedSize(kPhotoSide, kPhotoSide);
    }

protected:
    // Replaces QLabel's own painting, which would not keep the proportions. A pixmap of 400 x 200
    // is fitted to 96 x 48 and drawn 24 pixels down, leaving equal bands above and below. Until a
    // pixmap has been set, nothing is painted.
    void paintEvent(QPaintEvent*) override {
        const QPixmap shown = pixmap();
        if (shown.isNull()) return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const QSize fitted = shown.size().scaled(size(), Qt::KeepAspectRatio);
        painter.drawPixmap(
            QRect(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted),
            shown);
    }
};

// The editor's texts as the service takes them: trimmed, the styles as a list.
Map profile_update_body(const QStringList& typed) {
    Map changes;
    // value(i) gives an empty string for a position past the end, so a short list sends empty
    // texts rather than failing.
    for (qsizetype i = 0; i < kEditorKeys.size(); ++i) {
        changes.insert(kEditorKeys[i], typed.value(i).trimmed());
    }
    List styles;
    // Position 5 is the styles field, just after the five keyed ones. A blank field yields an
    // empty list, which is still sent, so the rider can clear the styles.
    for (const QString& style : riding_styles_from_text(typed.value(5))) styles.append(style);
    changes.insert(QStringLiteral("riding_styles"), styles);
    return changes;
}

// The photo travels inside the profile update as a data URI: "image/png" and "QUJD" become
// "data:image/png;base64,QUJD". Both texts are filled in by one arg call, so a "%2" inside the
// first would not be taken for a placeholder.
Map photo_upload_body(const QString& mime_type, const QString& base64) {
    return Map{{"avatar_base64", QStringLiteral("data:%1;base64,%2").arg(mime_type, base64)}};
}

}  // namespace

// "utv, dirt bike, ,UTV" becomes UTV, DIRT_BIKE, UTV: repeats are kept. SkipEmptyParts drops
// pieces with nothing between the commas, but a piece of blanks becomes empty only after trimming,
// hence the second check.
QStringList riding_styles_from_text(const QString& text) {
    QStringList styles;
    for (const QString& piece : text.split(u',', Qt::SkipEmptyParts)) {
        const QString style = piece.trimmed().toUpper().replace(u' ', u'_');
        if (!style.isEmpty()) styles << style;
    }
    return styles;
}

// Connected once for the life of the object rather than each time the editor is built, so one
// chosen photo starts one upload however often the page was rendered. The upload is a coroutine
// nobody here waits for, so it is started detached.
ProfileScreens::ProfileScreens(const ScreenContext& context) : ScreenGroup(context) {
    connect(&location_, &NativeLocation::photo_selected, this,
            [this](const QString& base64, const QString& mime_type, const QString& file_name) {
                start_detached(_on_profile_photo_selected(base64, mime_type, file_name));
            });
}

void ProfileScreens::profile_() {
    QWidget* page = _page();
    add(page, shell_._header(QCoreApplication::translate("ProfileScreens", "RIDER PROFILE"),
                             QCoreApplication::translate("ProfileScreens", "You")));
    add(page, identity_panel());
    add(page, _button(
                  QCoreApplication::translate("ProfileScreens", "EDIT PROFILE & PHOTO"),
                  [this] {
                      // Opening the editor from here starts from the stored profile, so a draft
                      // left by an earlier failed save is dropped before navigating. A mere render
                      // of the editor does not pass through here and keeps the draft.
                      draft_.reset();
                      app_.navigate(QStringLiteral("profile_edit"));
                  },
                  QStringLiteral("outline")));
    // The table is built once, so it holds the untranslated titles, merely marked for the
    // translation tools. tr() below looks them up each time the page is built. The second text is
    // the screen name given to navigate and must stay as it is.
    static const std::pair<const char*, const char*> kMenu[] = {
        {QT_TR_NOOP("Ride history"), "ride_history"},
        {QT_TR_NOOP("Trail Journal"), "journal"},
        {QT_TR_NOOP("Friends"), "friends"},
        {QT_TR_NOOP("My groups"), "groups"},
        {QT_TR_NOOP("Offline data"), "offline"},
        {QT_TR_NOOP("Privacy & location"), "privacy"},
        {QT_TR_NOOP("Notifications"), "notifications"},
    };
    for (const auto& [title, screen] : kMenu) {
        const QString target = QString::fromLatin1(screen);
        add(page, _menu_row(tr(title), [this, target] { app_.navigate(target); }));
    }
    add(page, units_picker());
    add(page, _info_card(
                  QCoreApplication::translate("ProfileScreens", "Safety first"),
                  QCoreApplication::translate("ProfileScreens",
                                              "Kelvaro does not replace 911 or satellite emergency "
                                              "equipment. Tell someone where you ride.")));
    if (!app_.access_token.isEmpty()) {
        add(page, _button(
                      QCoreApplication::translate("ProfileScreens", "SIGN OUT"),
                      [this] { shell_.offered<AccountActions>()._sign_out(); },
                      QStringLiteral("outline")));
    } else {
        add(page,
            _button(
                QCoreApplication::translate("ProfileScreens", "SIGN IN / CREATE ACCOUNT"),
                [this] { app_.navigate(QStringLiteral("auth")); }, QStringLiteral("outline")));
    }
    shell_.show_page(scrolling(page));
}

QWidget* ProfileScreens::units_picker() {
    QWidget* line = row();
    add(line,
        _label(QCoreApplication::translate("ProfileScreens", "Units"), kFontNormal, COLORS.text),
        1);
    const PickerItems items{
        {QCoreApplication::translate("ProfileScreens", "Automatic"), QStringLiteral("automatic")},
        {QCoreApplication::translate("ProfileScreens", "Metric (km, m)"), QStringLiteral("metric")},
        {QCoreApplication::translate("ProfileScreens", "Imperial (mi, ft)"),
         QStringLiteral("imperial")}};
    // The stored setting goes through UnitChoice and back, so the picker is asked to select a key
    // in the same form that _select_units stores.
    QComboBox* picker = make_picker(items, unit_choice_key(unit_choice_from(app_.units)),
                                    QCoreApplication::translate("ProfileScreens", "Units"));
    // activated comes from the rider's choice and not from code setting the index, so filling the
    // picker does not trigger a save. The key is read at once, as the picker may no longer exist
    // when the deferred call runs.
    QObject::connect(picker, &QComboBox::activated, this, [this, picker](int index) {
        const QString units = picker->itemData(index).toString();
        // The picker is part of the page the new units rebuild: not from inside its signal.
        frames_.at_end_of_frame([self = QPointer<ProfileScreens>(this), units] {
            if (self) self->_select_units(units);
        });
    });
    add(line, picker, 1);
    return line;
}

// Measures must have the new choice before the render, since the pages format their distances
// through Measures::current(). Saving what unit_choice_key returns, rather than the text passed
// in, keeps the session to the known keys.
void ProfileScreens::_select_units(const QString& units) {
    const UnitChoice choice = unit_choice_from(units);
    app_.units = unit_choice_key(choice);
    app_.save_session();
    Measures::set_choice(choice);
    shell_._render();
}

// Builds the panel afresh from the session's user, the rides in the offline store and the loaded
// friends list. It keeps no reference to them, so new totals appear when the page is built again.
QWidget* ProfileScreens::identity_panel() const {
    QFrame* panel = _panel();
    panel->layout()->setAlignment(Qt::AlignHCenter);
    add_photo_view(panel);
    const Map user = shown_user();
    // Trimmed first, so a name of blanks also falls back to "Rider".
    QString name = text_of(user, u"display_name").trimmed();
    if (name.isEmpty()) name = QCoreApplication::translate("ProfileScreens", "Rider");
    QLabel* shown_name = _center_label(name, kFontLarge, COLORS.text);
    bold(shown_name);
    add(panel, shown_name);
    const QString where = text_of(user, u"coarse_location");
    QString line =
        where.isEmpty() ? QCoreApplication::translate("ProfileScreens", "Location hidden") : where;
    // Signed out, shown_user is empty and the line would read "Location hidden", so it is replaced
    // by what matters then: where the rides are kept.
    if (!app_.is_signed_in()) {
        line = QCoreApplication::translate("ProfileScreens",
                                           "Signed out \u2022 rides stay on this phone");
    }
    add(panel, _center_label(line, kFontSmall, COLORS.muted));

    // Every ride on the phone counts, the one being recorded included.
    const Map rides = store_.data.map(u"rides");
    // Summed in metres and converted once when shown, so rounding does not add up over many rides.
    // An entry that is not a map adds no distance, though rides.size() below still counts it.
    double metres = 0.0;
    for (const auto& [id, ride] : rides) {
        if (const Map* record = ride.map_ptr()) metres += record->real(u"distance_m");
    }
    // The list holds connections in other states as well, such as requests still waiting for an
    // answer, so its size would be too high. Just the accepted ones are counted.
    qsizetype friends = 0;
    for (const Value& connection : data_.friends) {
        if (const Map* entry = connection.map_ptr()) {
            if (entry->text(u"status") == u"ACCEPTED") ++friends;
        }
    }
    QWidget* stats = row();
    add(stats,
        _mini_stat(QLocale().toString(rides.size()),
                   QCoreApplication::translate("ProfileScreens", "RIDES")),
        1);
    add(stats,
        _mini_stat(Measures::current().long_distance_number(metres),
                   Measures::current().long_distance_caption()),
        1);
    add(stats,
        _mini_stat(QLocale().toString(friends),
                   QCoreApplication::translate("ProfileScreens", "FRIENDS")),
        1);
    add(panel, stats);
    return panel;
}

// Callers get an empty map while signed out, whatever app_.user holds, and so fall back to their
// default texts without asking about the sign-in themselves.
Map ProfileScreens::shown_user() const {
    return app_.is_signed_in() ? app_.user : Map{};
}

// Without an avatar the rider's initials are shown on a green disc; otherwise a PhotoView is added
// and _load_remote_image is told to fill it. PhotoView has a fixed size and paints nothing without
// a pixmap, so the panel does not shift when the picture arrives.
void ProfileScreens::add_photo_view(QWidget* panel) const {
    const Map user = shown_user();
    const QString avatar = text_of(user, u"avatar");
    QLabel* view = nullptr;
    if (avatar.isEmpty()) {
        view = _center_label(_initials(text_of(user, u"display_name")), kFontLarge, COLORS.bg);
        bold(view);
        view->setObjectName(QStringLiteral("profile_initials"));
        view->setFixedSize(kPhotoSide, kPhotoSide);
        // Half the side as corner radius, 48 of 96, turns the square label into a circle.
        view->setStyleSheet(QStringLiteral("background-color:%1;border-radius:%2px;")
                                .arg(css_colour(COLORS.green))
                                .arg(kPhotoSide / 2));
    } else {
        view = new PhotoView;
        _load_remote_image(avatar, view);
    }
    // The cast is needed because QLayout has no addWidget that takes an alignment. It is
    // unchecked, so the panel passed in must have a box layout.
    static_cast<QBoxLayout*>(panel->layout())->addWidget(view, 0, Qt::AlignHCenter);
}

// Shows a sign-in notice and nothing else without an access token. Otherwise it lays out six
// fields, filled from the draft of a failed save if there is one and from the account if not.
void ProfileScreens::profile_edit_() {
    QWidget* page = _page();
    add(page, shell_._header(QCoreApplication::translate("ProfileScreens", "RIDER PROFILE"),
                             QCoreApplication::translate("ProfileScreens", "Edit your profile")));
    if (app_.access_token.isEmpty()) {
        add(page, _empty(QCoreApplication::translate("ProfileScreens", "Sign in required"),
                         QCoreApplication::translate(
                             "ProfileScreens",
                             "Profile information and photos sync to your Kelvaro "
                             "account.")));
        shell_.show_page(scrolling(page));
        return;
    }
    add(page, _button(
                  QCoreApplication::translate("ProfileScreens", "CHOOSE PROFILE PHOTO"),
                  [this] { location_.pick_profile_photo(); }, QStringLiteral("outline")));

    Draft texts;
    for (const QString& key : kEditorKeys) texts << text_of(app_.user, key);
    texts << styles_of(app_.user).join(QStringLiteral(", "));
    // The draft replaces all six texts or none. The size check also protects the loop below, which
    // reads texts by position.
    if (draft_ && draft_->size() == texts.size()) texts = *draft_;

    // The send action below keeps these beyond this call, while the fields belong to a page that a
    // render can replace. Guarded pointers let it notice that.
    QList<QPointer<QLineEdit>> fields;
    for (qsizetype i = 0; i < editor_fields().size(); ++i) {
        QLineEdit* field = _field(editor_fields()[i]);
        field->setText(texts[i]);
        // Position 3 is the phone: the hint asks the on-screen keyboard for characters that can be
        // dialled.
        if (i == 3) field->setInputMethodHints(Qt::ImhDialableCharactersOnly);
        fields << field;
        add(page, field);
    }
    add(page, _info_card(QCoreApplication::translate("ProfileScreens", "Profile privacy"),
                         QCoreApplication::translate(
                             "ProfileScreens",
                             "Phone and emergency contact remain private. Equipment "
                             "visibility is controlled separately under Privacy & "
                             "location.")));
    // One action serves both the keyboard's way through the form and the save button. It copies
    // the list of fields, since it runs long after this method has returned. If even one field is
    // gone the page has been replaced, and nothing is sent.
    const auto send = [this, fields] {
        QStringList typed;
        for (const auto& field : fields) {
            if (!field) return nothing_sent();
            typed << field->text();
        }
        // This marks the field but does not stop: the call below goes on to _save_profile, which
        // checks the name again, shows the message and returns before sending. That second check
        // has to stay for this path to end without a request.
        if (typed[0].trimmed().isEmpty())
            mark_fault(fields[0], QCoreApplication::translate("ProfileScreens",
                                                              "Enter the name other riders see"));
        return _save_profile(typed[0], typed[1], typed[2], typed[3], typed[4], typed[5]);
    };
    const QString sending_key = QStringLiteral("profile_save");
    QList<QWidget*> order;
    for (const auto& field : fields) order << field;
    // The form's last step and the button below are given the same key and the same action, so a
    // save counts as the same sending whichever way it was started.
    chain_form(order, sending_press(sending_key, send));
    add(page, _sending_button(QCoreApplication::translate("ProfileScreens", "SAVE PROFILE"),
                              sending_key, send, QStringLiteral("primary")));
    shell_.show_page(scrolling(page));
}

// The texts come by value because the coroutine outlives the caller's strings. The request gets
// trimmed texts and a list of styles, while the draft keeps what was typed, so a failed save gives
// the rider back the exact input.
QCoro::Task<> ProfileScreens::_save_profile(QString display_name, QString bio, QString location,
                                            QString phone, QString emergency_contact,
                                            QString styles_text) {
    const Draft typed{display_name, bio, location, phone, emergency_contact, styles_text};
    if (display_name.trimmed().isEmpty()) {
        shell_._show_toast(
            QCoreApplication::translate("ProfileScreens", "Display name is required"));
        co_return;
    }
    const Map changes = profile_update_body(typed);
    // Set before the request, not after a failure: a render while the answer is pending rebuilds
    // the fields, and they would otherwise fall back to the stored profile. The blank-name return
    // above comes earlier and leaves the draft as it was.
    draft_ = typed;
    QPointer<ProfileScreens> self(this);
    const ApiResponse response = co_await api_.update_profile(changes);
    // The object may have been destroyed during the wait; from here on shell_, draft_ and app_ are
    // usable just because this check passed.
    if (!self) co_return;
    if (!response.ok) {
        // The draft stays: the fields keep what was typed, also through a render meanwhile.
        shell_._show_toast(
            QCoreApplication::translate("ProfileScreens",
                                        "Profile could not be saved. Use ATV, UTV, DIRT BIKE, "
                                        "4X4, DUAL SPORT, or OVERLAND."));
        co_return;
    }
    // Cleared before leaving, so that the editor does not bring back texts that have already been
    // saved.
    draft_.reset();
    shell_._show_toast(QCoreApplication::translate("ProfileScreens", "Profile saved"));
    app_.go_back();
}

// Runs whenever the phone hands over a chosen photo. The token is checked here again, as the rider
// may have been signed out since the picker was opened. The request carries the avatar alone, so
// the other profile fields are not part of this update.
QCoro::Task<> ProfileScreens::_on_profile_photo_selected(QString base64, QString mime_type,
                                                         QString) {
    if (app_.access_token.isEmpty()) {
        shell_._show_toast(
            QCoreApplication::translate("ProfileScreens", "Sign in before adding a profile photo"));
        co_return;
    }
    shell_._show_toast(
        QCoreApplication::translate("ProfileScreens", "Uploading profile photo\u2026"));
    QPointer<ProfileScreens> self(this);
    const ApiResponse response = co_await api_.update_profile(photo_upload_body(mime_type, base64));
    if (!self) co_return;
    if (!response.ok) {
        shell_._show_toast(
            QCoreApplication::translate("ProfileScreens", "Profile photo could not be uploaded"));
        co_return;
    }
    shell_._show_toast(QCoreApplication::translate("ProfileScreens", "Profile photo updated"));
    // With the draft gone, the render fills an open editor from app_.user. The order matters:
    // rendering first would still show the draft.
    draft_.reset();
    shell_._render();
}

}  // namespace kelvaro
