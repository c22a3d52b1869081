#pragma once
// GarageScreens: the garage (GARAGE tab), listing the account's vehicles and then those kept on
// the phone, and the form that adds and edits one. A new vehicle is kept on the phone first and,
// signed in, sent to the account at once or queued for the replay; deleting asks first.

#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPointer>
#include <QString>

#include "core/value.h"
#include "main/shell/screen_group.h"
#include "main/shell/screen_ports.h"

class QLineEdit;

namespace kelvaro {

// The texts of the vehicle form as the rider left them, and the chosen type's label.
struct VehicleFormTexts {
    QString year, make, model, nickname, type, mileage, hours, modifications, notes, width;
    // Service intervals as typed: item, every hours, every distance (in the rider's unit).
    QList<QStringList> service;
};

struct MachineShare;
struct ServiceInterval;
struct ServiceStatus;

class GarageScreens : public ScreenGroup, public MachineLedger {
    Q_DECLARE_TR_FUNCTIONS(GarageScreens)

public:
    explicit GarageScreens(const ScreenContext& context);
    ~GarageScreens() override;

    QString default_machine() const override;
    QList<std::pair<QString, QString>> machine_choices() const override;
    QString machine_title(const QString& vehicle_id) const override;
    void _credit_ride(const QString& ride_id) override;
    void _take_back_ride(const QString& ride_id) override;
    void _move_ride(const QString& ride_id, const QString& vehicle_id) override;
    // Stars `vehicle_id` as the default machine, or unstars it when it is the default.
    void _toggle_default_machine(const QString& vehicle_id);

    void garage_();
    void vehicle_form_();

    void _edit_vehicle(const Map& vehicle);
    void _confirm_delete_vehicle(const Map& vehicle);
    QCoro::Task<> _delete_selected_vehicle();
    QCoro::Task<> _submit_vehicle(VehicleFormTexts form);
    // Marks, under each, a year outside the model years and a blank make or model; the save
    // itself still refuses them.
    void mark_vehicle_faults_(QLineEdit& year, QLineEdit& make, QLineEdit& model);
    // A creation that failed or could not be followed, queued for the replay as one that may
    // have reached the account; `withdrawn`: deleted on the phone meanwhile.
    void queue_sent_creation(const Map& vehicle, bool withdrawn);
    // Records the service of `item` at the machine's figures now.
    void _service_done(const QString& vehicle_id, const QString& item);

    // The type picker's items, in order.
    static inline const QStringList kTypes{QStringLiteral("UTV"), QStringLiteral("ATV"),
                                           QStringLiteral("DIRT BIKE"), QStringLiteral("4X4")};

private:
    QFrame* vehicle_card_(const Map& vehicle);
    // Adds (`sign` 1) or takes back (-1) `share` on its vehicle, on the phone or the account.
    void apply_share_(const MachineShare& share, int sign);
    void send_account_figures_(const Map& vehicle);
    // The garage's vehicles as display copies: the account's (with what the phone keeps of
    // them, see vehicle_extra_keys), then the phone's.
    List display_copies_() const;
    void add_service_section_(QFrame* card, const Map& vehicle);
    // Each due item not told yet raises one phone notification.
    void notify_due_service_();
    // Sets keys of the vehicle kept beside the service's fields (service plan, width): on the
    // phone vehicle itself, or on the phone by the account id and sent as extra fields.
    void store_extras_(const Map& vehicle, const Map& changes);
    void keep_account_extras_(const QString& vehicle_id, const Map& changes);
    // The form's service rows (item, every hours, every distance): the vehicle's plan, or the
    // type's starting plan, and two empty rows to add more.
    QList<QList<QPointer<QLineEdit>>> add_service_fields_(QWidget* page, const Map& vehicle);
    // The plan typed in the form: a row kept from `before` keeps its last service, a new one
    // counts from the figures given.
    QList<ServiceInterval> typed_plan_(const QList<QStringList>& rows, const Map& before,
                                       double hours, double miles) const;
};

// A vehicle's stored figure as VehicleView gives it (a number's text in the C form) as a
// number; 0 when absent or unreadable.
double stored_figure(const QString& text);

// The mileage and engine hours as the card and the form show them: the mileage in the rider's
// unit, both in the locale's number form.
QString mileage_shown(const Map& vehicle);
QString hours_shown(const Map& vehicle);
// A machine's name as the garage shows it: its nickname, else year, make and model.
QString title_of(const Map& vehicle);

// The common intervals a machine of `type` starts from, items in the rider's language.
QList<ServiceInterval> starting_plan(const QString& type);
// An interval as the form's row shows it: item, every hours, every distance in the rider's unit.
QStringList service_row_texts(const ServiceInterval& interval);
// The form's rows (kept as `add_service_fields_` made them) follow a change of the type picker
// while they still hold the last type's starting plan.
void follow_type_with_plan(QComboBox* picker, const QList<QList<QPointer<QLineEdit>>>& rows);
// "Oil in 3.2 h", "Belt in 120 mi", "Oil due now".
QString service_line(const ServiceInterval& interval, const ServiceStatus& status);

// The earliest and the latest model year the form takes, for a local year of `this_year`.
inline constexpr int kFirstModelYear = 1950;
inline int last_model_year(int this_year) {
    return this_year + 1;
}

}  // namespace kelvaro
