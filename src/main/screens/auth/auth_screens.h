#pragma once
// AuthScreens: welcome, unlock, sign-in and create-account, and the flows behind them: going on
// offline, the biometric unlock, sign-in, registration and sign-out.

#include <QCoreApplication>
#include <QPointer>

class QLineEdit;

#include "main/shell/screen_group.h"
#include "main/shell/screen_ports.h"

namespace kelvaro {

class AuthScreens : public ScreenGroup, public AccountActions {
    Q_DECLARE_TR_FUNCTIONS(AuthScreens)

public:
    explicit AuthScreens(const ScreenContext& context);

    void welcome_();
    void unlock_();
    void auth_();
    void register_();

    void request_biometric_() override;
    void _sign_out() override;

private:
    void continue_offline_();
    QCoro::Task<> on_biometric_result_(bool success, QString message);
    void password_unlock_();
    QCoro::Task<> login_(QString username, QString password);
    // Marks each field the service would refuse and says whether none is.
    bool registration_ready_(QLineEdit& name, QLineEdit& username, QLineEdit& email,
                             QLineEdit& password);
    QCoro::Task<> create_account_(QString username, QString email, QString password,
                                  QString display_name, QPointer<QWidget> form = {});
};

}  // namespace kelvaro
