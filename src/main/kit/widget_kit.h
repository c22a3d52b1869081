#pragma once
// The building blocks every screen is made of, styled flat from COLORS, and the formatters
// that turn metres, seconds and service date-times into display text. MainScreen and every
// screen group inherit the kit, so screens call the makers by their plain names. Every maker
// returns a new control that the caller adds to its page; none keeps a reference to it.

#include <QColor>
#include <QCoreApplication>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QString>
#include <functional>
#include <memory>

#include "platform/frame_loop.h"

class QNetworkAccessManager;

namespace kelvaro {

class Clock;
class KitScrollArea;

// Font sizes in pixels.
inline constexpr int kFontSmall = 12;
inline constexpr int kFontNormal = 15;
inline constexpr int kFontLarge = 24;

struct WidgetKitOptions {
    // Used by _load_remote_image; the kit makes its own when none is given.
    QNetworkAccessManager* network = nullptr;
    // The service's base URL ("https://host/api/v1"); relative image paths hang off its root.
    std::function<QString()> service_base_url;
    // The wall clock dates are shown on; not owned. Default: the system clock.
    const Clock* clock = nullptr;
};

class WidgetKit {
    Q_DECLARE_TR_FUNCTIONS(WidgetKit)

public:
    using Operation = std::function<void()>;
    using Options = WidgetKitOptions;

    explicit WidgetKit(FrameLoop& frames, Options options = {});
    virtual ~WidgetKit();
    // A copy is the same kit: it shares the frame loop, the options and the network manager.
    WidgetKit(const WidgetKit&) = default;
    WidgetKit& operator=(const WidgetKit&) = delete;

    // A vertical box filling the available space, its children evenly spaced.
    QWidget* _page() const;
    // A vertical scroll view with an invisible bar; drags scroll it after an 8 px dead zone.
    KitScrollArea* _scroll() const;
    // Takes every child out of `container` at once; they are released at the end of the frame.
    void _clear(QWidget* container) const;
    QLineEdit* _field(const QString& placeholder) const;
    QLabel* _label(const QString& text, int size, const QColor& colour) const;
    QLabel* _center_label(const QString& text, int size, const QColor& colour) const;
    // A flat style: one background, one radius, an optional border, fixed inner margins. The
    // result is a declaration block; makers wrap it in a selector for their own class.
    static QString _style(const QColor& colour, int radius, int border_width = 0,
                          const QColor& border_colour = {});
    // A panel on `surface` with a 1-px `line` border; it has a vertical box for its children.
    QFrame* _panel(int radius = 16) const;
    QPushButton* _button(const QString& text, Operation operation = {},
                         const QString& kind = QStringLiteral("secondary"), int height = 46) const;
    QLabel* _pill(const QString& text, const QColor& colour) const;
    QFrame* _quick(const QString& icon, const QString& title, const QString& subtitle,
                   Operation operation) const;
    QWidget* _section_row(const QString& title, const QString& action_text,
                          Operation operation = {}) const;
    QFrame* _mini_stat(const QString& value, const QString& caption) const;
    QLabel* _stat_live(const QString& value, const QString& caption) const;
    QFrame* _feature_card(const QString& title, const QString& meta, const QString& note,
                          Operation operation = {}) const;
    QFrame* _activity(const QString& kind, const QString& title, const QString& meta,
                      const QColor& colour) const;
    QFrame* _info_card(const QString& title, const QString& body) const;
    QPushButton* _menu_row(const QString& title, Operation operation) const;
    QFrame* _person_row(const QString& name, const QString& meta) const;
    QFrame* _empty(const QString& title, const QString& body) const;

    // In the rider's units (Measures::current()); the rest of the figures are Measures'.
    static QString _distance(double metres);
    static QString _duration(qint64 seconds);
    // A service or record time in the phone's zone and the locale's short form, the days
    // around today by name ("Today 08:00"); "DATE TBD" for a text that is no date.
    QString _friendly_date(const QString& text) const;
    QString _friendly_datetime(const QString& text) const;
    // Today on the kit's clock, in the phone's zone.
    QDate _today() const;
    static QString _initials(const QString& name);

    // Fetches the image at `url` and shows it in `view`; every failure leaves the view as it is.
    void _load_remote_image(const QString& url, QLabel* view) const;

    // `bg` on colours brighter than 0.45 (ITU-R BT.709 luma), else `text`.
    static QColor pill_text_colour(const QColor& colour);
    // The rules of a button kind, hover and pressed states included; an unknown kind is
    // "secondary".
    static QString button_style_sheet(const QString& kind);
    // The one style sheet of the kit, set on the root window; makers select from it by
    // property.
    static QString style_sheet();
    // The base URL with its last two path segments removed: "https://h/api/v1" -> "https://h".
    static QString service_root(const QString& base_url);
    // Appends `child` to the box layout of `box` (a page, panel or row made by the kit).
    static void add(QWidget* box, QWidget* child, int stretch = 0);
    static QWidget* row(int spacing = 10);

protected:
    FrameLoop& frames_;

private:
    QNetworkAccessManager* network() const;

    struct OwnNetwork {
        std::unique_ptr<QNetworkAccessManager> manager;
    };

    Options options_;
    // Made on first use, and shared by every copy.
    std::shared_ptr<OwnNetwork> own_network_;
};

// "#rrggbb", or an rgba() form when the colour is not opaque.
QString css_colour(const QColor& colour);

}  // namespace kelvaro
