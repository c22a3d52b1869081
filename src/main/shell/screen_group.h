#pragma once
// ScreenGroup: the base of every screen group (auth, home, ride, ...). A group is one object for
// the whole run, made by the router from its table; it builds its screens into the shell's
// content area on each render, owns their operations, and keeps what must outlive a render
// (a running sign-in) or be changed in place (the ride screen's live figures). It inherits the
// widget kit, so screens call the makers by their plain names.

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

#include "main/kit/widget_kit.h"
#include "main/shell/screen_context.h"

class QScrollArea;

namespace kelvaro {

class MapCanvas;

class ScreenGroup : public QObject, public WidgetKit {
    Q_DECLARE_TR_FUNCTIONS(ScreenGroup)

public:
    using Action = ScreenShell::Action;

    explicit ScreenGroup(const ScreenContext& context);
    ~ScreenGroup() override;

    // Updates `screen`, the last one this group built and still shown, after the data it lists
    // changed: a list or a section rebuilt, not the screen. False when it has no such update,
    // and the shell rebuilds the screen whole.
    virtual bool refresh_shown(const QString& screen);

protected:
    // `page` inside a vertical scroll view, as wide as the view, its content pushed to the top.
    QWidget* scrolling(QWidget* page) const;
    // A map control over the service's map settings, with the device's last fix as its dot.
    MapCanvas* make_map() const;
    // The notice that the phone's storage refuses the rider's changes, or nullptr while it takes
    // them.
    QWidget* storage_notice() const;
    // Renders again when the storage starts or stops refusing changes while one of `screens`
    // is shown.
    void follow_storage(QStringList screens);
    // A button whose press starts the task `send` makes: it is disabled, in this page and in any
    // page built meanwhile, until that task ended, so one press sends one request. `key` names
    // what is being sent (a trail's save, the group form), so another of its kind may go.
    QPushButton* _sending_button(const QString& text, const QString& key,
                                 std::function<QCoro::Task<>()> send,
                                 const QString& kind = QStringLiteral("secondary"),
                                 int height = 46);
    // The same press for another way of sending (Enter in a form's last field): it does
    // nothing while the task of `key` runs, and makes that key's buttons wait as theirs does.
    Operation sending_press(const QString& key, std::function<QCoro::Task<>()> send);
    // A task that sends nothing, for a `_sending_button` whose press finds nothing to send.
    static QCoro::Task<> nothing_sent();
    // Whether the task of a `_sending_button` named `key` is still running.
    bool sending(const QString& key) const;
    // Puts `view` back to the top two frames from now (once its new page is laid out), when it
    // still exists.
    void reset_scroll_top(QScrollArea* view);

    AppState& app_;
    OfflineStore& store_;
    NativeLocation& location_;
    ApiClient& api_;
    RideRecorder& recorder_;
    Clock& clock_;
    ScreenShell& shell_;
    ScreenData& data_;

private:
    struct Sending;
    static QCoro::Task<> follow_sending(std::shared_ptr<Sending> sending, QString key,
                                        QCoro::Task<> task);
    // Shared with the tasks it follows, which may outlive the group at exit.
    std::shared_ptr<Sending> sending_;
};

// Starts a task without waiting for it; it runs on by itself.
template <typename T>
void start_detached(QCoro::Task<T>&& task) {
    [[maybe_unused]] auto dropped = std::move(task);
}

}  // namespace kelvaro
