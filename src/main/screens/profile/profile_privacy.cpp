// The privacy screen: who may see the rider's live location (kept on the phone) and who may see
// the rider's equipment (kept by the service).
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QPointer>

#include "api_client/api_client.h"
#include "app_state/app_state.h"
#include "main/kit/screen_controls.h"
#include "main/screens/profile/profile_screens.h"
#include "main/shell/screen_data.h"
#include "platform/colors.h"

namespace kelvaro {

namespace {

const QStringList kScopes = {QStringLiteral("Nobody"), QStringLiteral("Friends"),
                             QStringLiteral("Current Ride Group")};

const PickerItems kVisibility = {
    {QStringLiteral("Only me"), QStringLiteral("NOBODY")},
    {QStringLiteral("Friends"), QStringLiteral("FRIENDS")},
    {QStringLiteral("My groups"), QStringLiteral("GROUPS")},
    {QStringLiteral("Friends and groups"), QStringLiteral("FRIENDS_GROUPS")},
    {QStringLiteral("Public"), QStringLiteral("PUBLIC")},
};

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
        shell_._header(QStringLiteral("YOUR LOCATION, YOUR CALL"), QStringLiteral("Privacy")));
    add(page, section_label(*this, QStringLiteral("LOCATION SHARING")));
    auto* scopes = new QButtonGroup(page);
    scopes->setExclusive(true);
    for (const QString& scope : kScopes) {
        auto* check = new QCheckBox(scope);
        check->setFocusPolicy(Qt::NoFocus);
        check->setMinimumHeight(40);
        scopes->addButton(check);
        check->setChecked(scope == app_.location_sharing_scope);
        connect(check, &QCheckBox::toggled, this,
                [this, scope](bool pressed) { _select_privacy(pressed, scope); });
        add(page, check);
    }
    add(page, _info_card(QStringLiteral("Never public by default"),
                         QStringLiteral("Precise live location is never public. Ride-group shares "
                                        "expire and stop immediately when disabled.")));
    add(page, _button(
                  QStringLiteral("STOP ALL LOCATION SHARING"),
                  [this] { stop_all_location_sharing(); }, QStringLiteral("danger")));

    add(page, section_label(*this, QStringLiteral("EQUIPMENT VISIBILITY")));
    const Value stored = data_.account_privacy.value(u"equipment_visibility");
    QComboBox* picker =
        make_picker(kVisibility, stored.is_text() ? *stored.text_ptr() : QStringLiteral("NOBODY"),
                    QStringLiteral("Equipment visibility"));
    add(page, picker);
    add(page, _info_card(QStringLiteral("You control equipment sharing"),
                         QStringLiteral("Only safe profile fields are shown: vehicle type, year, "
                                        "make, model, nickname, and modifications. Mileage, hours, "
                                        "and private notes are never shared.")));
    QPointer<QComboBox> chosen(picker);
    add(page, _button(
                  QStringLiteral("SAVE EQUIPMENT PRIVACY"),
                  [this, chosen] {
                      if (!chosen) return;
                      start_detached(_save_equipment_privacy(chosen->currentData().toString()));
                  },
                  QStringLiteral("primary")));
    shell_.show_page(scrolling(page));
}

void ProfileScreens::_select_privacy(bool pressed, const QString& scope) {
    if (!pressed) return;
    app_.location_sharing_scope = scope;
    app_.save_session();
}

void ProfileScreens::stop_all_location_sharing() {
    app_.location_sharing = false;
    app_.location_sharing_scope = QStringLiteral("Nobody");
    app_.save_session();
    shell_._show_toast(QStringLiteral("All location sharing stopped"));
    shell_._render();
}

QCoro::Task<> ProfileScreens::_save_equipment_privacy(QString visibility) {
    if (app_.access_token.isEmpty()) {
        shell_._show_toast(QStringLiteral("Sign in to change equipment sharing"));
        co_return;
    }
    QPointer<ProfileScreens> self(this);
    Map changes;
    changes.insert(QStringLiteral("equipment_visibility"), visibility);
    const ApiResponse response = co_await api_.update_privacy(changes);
    if (!self) co_return;
    if (response.ok && response.data.is_map()) data_.account_privacy = response.data.to_map();
    shell_._show_toast(response.ok ? QStringLiteral("Equipment privacy saved")
                                   : QStringLiteral("Could not save privacy setting"));
}

}  // namespace kelvaro
