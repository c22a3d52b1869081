#pragma once
// What a screen group may use: the shared objects, the shell's services and the shared lists.

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QtGlobal>
#include <typeindex>
#include <utility>

#include "main/kit/widget_kit.h"

class QWidget;

namespace kelvaro {

class ApiClient;
class AppState;
class Clock;
class NativeLocation;
class OfflineStore;
class RideRecorder;
class ScreenGroup;
struct ScreenData;

// The shell's services to the screens (MainScreen implements them).
class ScreenShell {
public:
    using Action = std::pair<QString, WidgetKit::Operation>;

    // Rebuilds the current screen from state.
    virtual void _render() = 0;
    // The data the current screen lists changed (an answer arrived): its group updates it in
    // place where it can, keeping typed text, focus and scroll position; else it is rebuilt.
    virtual void _refresh() = 0;
    virtual void _show_toast(const QString& message) = 0;
    // Opens a sheet of actions in display order; every action closes it itself.
    virtual void _show_action_sheet(const QString& title, const QString& body,
                                    QList<Action> actions) = 0;
    virtual void _close_dialog() = 0;
    // Replaces the body of the open sheet when it is the one titled `title`; false when that
    // sheet is no longer open.
    virtual bool _update_sheet_body(const QString& title, const QString& body) = 0;
    // The header block screens add first to their page; `back` draws nothing.
    virtual QWidget* _header(const QString& eyebrow, const QString& title, bool back = false) = 0;
    // Adds a screen page to the content area, shown at once.
    virtual void show_page(QWidget* page, int stretch = 1) = 0;
    // Reloads every account list; resumes when all answers are in, then renders.
    virtual QCoro::Task<> _load_account_data() = 0;
    // Whether the screen being built was not the one shown before this render: the rider has
    // just opened it (screens that load their data when opened ask this).
    virtual bool screen_opened() const = 0;
    // Whether the window is wide enough for two columns (a list beside its map or detail); the
    // screen is built again when a resize crosses the line.
    virtual bool wide() const = 0;
    // Whether the saved account was unlocked, or the rider went on without one, this run.
    virtual bool auth_unlocked() const = 0;
    virtual void set_auth_unlocked(bool unlocked) = 0;
    // At the end of the frame: the pending invitation, then the pending launch link (after a
    // sign-in, registration or unlock).
    virtual void _open_pending_launch() = 0;

    // The one instance of a screen group of the router table, for a group's own area and for
    // the app that composes them; other areas go through `offered`.
    template <typename Group>
    Group& group() const {
        return static_cast<Group&>(group_of(typeid(Group)));
    }

    // The group offering `Port` (screen_ports.h), an area's operations other areas reach (the
    // ride start from home, the sign-out from the profile). Every port has a group in the app's
    // table, so a missing one is a fault of the table.
    template <typename Port>
    Port& offered() const {
        for (QObject* group : group_objects()) {
            if (auto* port = dynamic_cast<Port*>(group)) return *port;
        }
        qFatal("No screen group offers %s", typeid(Port).name());
    }

protected:
    ~ScreenShell() = default;
    virtual ScreenGroup& group_of(std::type_index type) const = 0;
    virtual QList<QObject*> group_objects() const = 0;
};

struct ScreenContext {
    AppState& app;
    OfflineStore& store;
    NativeLocation& location;
    ApiClient& api;
    RideRecorder& recorder;
    Clock& clock;
    const WidgetKit& kit;
    ScreenShell& shell;
    ScreenData& data;
};

}  // namespace kelvaro
