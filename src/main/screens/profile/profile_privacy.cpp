// The privacy screen: who may see the rider's live location (kept on the phone) and who may see
// the rider's equipment (kept by the service).
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QPointer>

#include "api_client/api_client.h"
#include "app_state/app_state.h"
#include "main/kit/screen_controls.h"
#include "main/screens/profile/profile_screens.h"
#include "main/shell/screen_data.h"
#include "platform/colors.h"

namespace kelvaro {

namespace {

// The scopes as the session keeps them; each is shown in the rider's language.
const char* const kScopes[] = {QT_TRANSLATE_NOOP("ProfileScreens", "Nobody"),
                               QT_TRANSLATE_NOOP("ProfileScreens", "Friends"),
                               QT_TRANSLATE_NOOP("ProfileScreens", "Current Ride Group")};

// Each item pairs a translated title with the fixed key the service is sent. The key comes back
// through currentData() when the rider saves, so it must not be translated, while titles may be
// reworded freely. The order here is the order of the list on screen.
PickerItems visibility_items() {
    return {
        {QCoreApplication::translate("ProfileScreens", "Only me"), QStringLiteral("NOBODY")},
        {QCoreApplication::translate("ProfileScreens", "Friends"), QStringLiteral("FRIENDS")},
        {QCoreApplication::translate("ProfileScreens", "My groups"), QStringLiteral("GROUPS")},
        {QCoreApplication::translate("ProfileScreens", "Friends and groups"),
         QStringLiteral("FRIENDS_GROUPS")},
        {QCoreApplication::translate("ProfileScreens", "Public"), QStringLiteral("PUBLIC")},
    };
}

// QWidget::font() gives a read-only font, so the label's font is copied, made bold and set back;
// the size from _label survives that way.
QLabel* section_label(const WidgetKit& kit, const QString& text) {
    QLabel* label = kit._label(text, kFontSmall, COLORS.green);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

}  // namespace

void ProfileScreens::privacy_() {
    QWidget* page = _page();
    add(page,
        shell_._header(QCoreApplication::translate("ProfileScreens", "YOUR LOCATION, YOUR CALL"),
                       QCoreApplication::translate("ProfileScreens", "Privacy")));
    add(page,
        section_label(*this, QCoreApplication::translate("ProfileScreens", "LOCATION SHARING")));
    // An exclusive group makes the check boxes behave like radio buttons: ticking one clears the
    // other, and the ticked one cannot be cleared by pressing it again. The page owns the group,
    // so both go together.
    auto* scopes = new QButtonGroup(page);
    scopes->setExclusive(true);
    for (const char* scope_key : kScopes) {
        const QString scope = QString::fromLatin1(scope_key);
        auto* check = new QCheckBox(QCoreApplication::translate("ProfileScreens", scope_key));
        check->setFocusPolicy(Qt::NoFocus);
        check->setMinimumHeight(40);
        scopes->addButton(check);
        // The comparison uses the untranslated scope, since that is what the session keeps. It
        // must come before the connect below: ticking the box after connecting would call
        // _select_privacy and save the session just for opening the screen. A kept scope that
        // matches no entry leaves all boxes empty.
        check->setChecked(scope == app_.location_sharing_scope);
        connect(check, &QCheckBox::toggled, this,
                [this, scope](bool pressed) { _select_privacy(pressed, scope); });
        add(page, check);
    }
    add(page, _info_card(QCoreApplication::translate("ProfileScreens", "Never public by default"),
                         QCoreApplication::translate(
                             "ProfileScreens",
                             "Precise live location is never public. Ride-group shares "
                             "expire and stop immediately when disabled.")));
    add(page, _button(
                  QCoreApplication::translate("ProfileScreens", "STOP ALL LOCATION SHARING"),
                  [this] { stop_all_location_sharing(); }, QStringLiteral("danger")));

    add(page, section_label(*this,
                            QCoreApplication::translate("ProfileScreens", "EQUIPMENT VISIBILITY")));
    // If the service's answer is not held yet, or the value is not text, the picker starts at the
    // strictest choice, "NOBODY".
    const Value stored = data_.account_privacy.value(u"equipment_visibility");
    QComboBox* picker = make_picker(
        visibility_items(), stored.is_text() ? *stored.text_ptr() : QStringLiteral("NOBODY"),
        QCoreApplication::translate("ProfileScreens", "Equipment visibility"));
    add(page, picker);
    add(page,
        _info_card(
            QCoreApplication::translate("ProfileScreens", "You control equipment sharing"),
            QCoreApplication::translate("ProfileScreens",
                                        "Only safe profile fields are shown: vehicle type, year, "
                                        "make, model, nickname, and modifications. Mileage, hours, "
                                        "and private notes are never shared.")));
    // The button's action can outlive this page's picker, for example when the page is rebuilt.
    // The guarded pointer then turns null and the action sends nothing instead of reading a
    // deleted widget.
    QPointer<QComboBox> chosen(picker);
    add(page, _sending_button(
                  QCoreApplication::translate("ProfileScreens", "SAVE EQUIPMENT PRIVACY"),
                  QStringLiteral("equipment_privacy"),
                  [this, chosen] {
                      return chosen ? _save_equipment_privacy(chosen->currentData().toString())
                                    : nothing_sent();
                  },
                  QStringLiteral("primary")));
    shell_.show_page(scrolling(page));
}

// A change of choice arrives as two signals. Going from "Friends" to "Nobody" gives one call with
// pressed false for "Friends", dropped here, and one with pressed true for "Nobody", which is
// stored and saved.
void ProfileScreens::_select_privacy(bool pressed, const QString& scope) {
    if (!pressed) return;
    app_.location_sharing_scope = scope;
    app_.save_session();
}

// The scope text must equal the first entry of kScopes letter for letter, or no box would be
// ticked when the page is drawn again. State is saved before the render, which has to show the new
// values.
void ProfileScreens::stop_all_location_sharing() {
    app_.location_sharing = false;
    app_.location_sharing_scope = QStringLiteral("Nobody");
    app_.save_session();
    shell_._show_toast(
        QCoreApplication::translate("ProfileScreens", "All location sharing stopped"));
    shell_._render();
}

// The visibility is taken by value because the coroutine still needs its own copy after the
// caller's temporary string is gone.
QCoro::Task<> ProfileScreens::_save_equipment_privacy(QString visibility) {
    if (app_.access_token.isEmpty()) {
        shell_._show_toast(
            QCoreApplication::translate("ProfileScreens", "Sign in to change equipment sharing"));
        co_return;
    }
    // The screens object may be destroyed while the request is under way, so after the co_await
    // nothing of this object may be touched until self has been checked.
    QPointer<ProfileScreens> self(this);
    Map changes;
    changes.insert(QStringLiteral("equipment_visibility"), visibility);
    const ApiResponse response = co_await api_.update_privacy(changes);
    if (!self) co_return;
    // The held settings are replaced as a whole by the service's answer, not patched with the sent
    // value. After a failure, or an answer that is no map, the earlier settings stay.
    if (response.ok && response.data.is_map()) data_.account_privacy = response.data.to_map();
    shell_._show_toast(
        response.ok
            ? QCoreApplication::translate("ProfileScreens", "Equipment privacy saved")
            : QCoreApplication::translate("ProfileScreens", "Could not save privacy setting"));
}

}  // namespace kelvaro
