// The generated style sheet: flat styles from COLORS for every button kind, label tone, pill,
// panel and field, and for the shell's tab bar, toast and sheet.
#include "main/kit/kit_style.h"

#include <cmath>
#include <utility>

#include "main/kit/widget_kit.h"
#include "platform/colors.h"

namespace kelvaro {

namespace {

// Stands apart from every fill of the palette, green buttons included.
QColor focus_ring() {
    return COLORS.blue;
}

// These names are the values that the tone and pill selectors match, and palette_name() hands them
// out. Renaming one here breaks any label that sets the old name as text. If two entries held
// equal colours, palette_name() would return the earlier name.
const std::pair<const char*, QColor> kNamed[] = {
    {"bg", COLORS.bg},
    {"surface", COLORS.surface},
    {"surface_2", COLORS.surface_2},
    {"line", COLORS.line},
    {"text", COLORS.text},
    {"muted", COLORS.muted},
    {"green", COLORS.green},
    {"green_dark", COLORS.green_dark},
    {"orange", COLORS.orange},
    {"red", COLORS.red},
    {"blue", COLORS.blue},
};

// Moves each channel by `share` of its distance to 255: 100 at 0.08 becomes 112, and 255 stays.
// Alpha is kept, so a fully transparent fill remains invisible when a button is hovered.
QColor toward_white(const QColor& c, double share) {
    auto lift = [share](int v) { return int(std::lround(v + (255 - v) * share)); };
    return QColor(lift(c.red()), lift(c.green()), lift(c.blue()), c.alpha());
}

// Scales each channel down: 100 at 0.10 becomes 90, and 0 stays. Alpha is kept here too.
QColor toward_black(const QColor& c, double share) {
    auto drop = [share](int v) { return int(std::lround(v * (1.0 - share))); };
    return QColor(drop(c.red()), drop(c.green()), drop(c.blue()), c.alpha());
}

}  // namespace

QString palette_name(const QColor& colour) {
    for (const auto& [name, value] : kNamed) {
        if (value == colour) return QString::fromLatin1(name);
    }
    return {};
}

// Declarations without a selector, so style_sheet() can wrap them in a rule and a single widget
// can take them directly. The text colour is chosen from the fill by pill_text_colour().
QString pill_style(const QColor& colour) {
    return QStringLiteral(
               "background-color:%1;border-radius:10px;border:none;padding:3px 10px;"
               "color:%2;")
        .arg(css_colour(colour), css_colour(WidgetKit::pill_text_colour(colour)));
}

// Serves both as the check for a requested kind and as the list style_sheet() walks. A kind added
// here without a branch in button_style_sheet() gets the secondary colours.
const QStringList& button_kinds() {
    static const QStringList kKinds{QStringLiteral("primary"),        QStringLiteral("secondary"),
                                    QStringLiteral("outline"),        QStringLiteral("danger"),
                                    QStringLiteral("danger_outline"), QStringLiteral("ghost")};
    return kKinds;
}

// An unknown kind yields the secondary rules, selector included, so the result does not match a
// button whose property holds the unknown name.
QString WidgetKit::button_style_sheet(const QString& requested) {
    const QString kind =
        button_kinds().contains(requested) ? requested : QStringLiteral("secondary");
    // The starting values are the secondary look, and each branch changes only what differs.
    // Danger and ghost, for instance, keep the normal text colour.
    QColor background = COLORS.surface_2;
    QColor text = COLORS.text;
    QColor border;  // invalid: no border
    const QColor clear(0, 0, 0, 0);
    if (kind == u"primary") {
        background = COLORS.green;
        text = COLORS.bg;
    } else if (kind == u"outline") {
        background = clear;
        text = COLORS.green;
        border = COLORS.green;
    } else if (kind == u"danger") {
        background = COLORS.red;
    } else if (kind == u"danger_outline") {
        background = clear;
        text = COLORS.red;
        border = COLORS.red;
    } else if (kind == u"ghost") {
        background = clear;
    }
    const int border_width = border.isValid() ? 1 : 0;
    // Captures by reference, so it must be called after the branches have settled the text and
    // border colours.
    auto state = [&](const QColor& fill) {
        return QStringLiteral("%1color:%2;")
            .arg(_style(fill, 14, border_width, border), css_colour(text));
    };
    const QString selector = QStringLiteral("QPushButton[kind=\"%1\"]").arg(kind);
    // Keyboard focus (buttons take it from Tab only) is a ring in the focus colour.
    const QString focused = QStringLiteral("%1color:%2;")
                                .arg(_style(background, 14, 2, focus_ring()), css_colour(text));
    // In a Qt style sheet the later of two equally specific rules wins. With :focus last, the ring
    // stays while a focused button is hovered or pressed, and its fill is then the resting one.
    return QStringLiteral("%1{%2font-weight:bold;}%1:hover{%3}%1:pressed{%4}%1:focus{%5}")
        .arg(selector, state(background), state(toward_white(background, 0.08)),
             state(toward_black(background, 0.10)), focused);
}

QString WidgetKit::style_sheet() {
    // Built on the first call and reused, so a later change to a colour would not show.
    static const QString sheet = [] {
        QString out;
        out += QStringLiteral("QLabel{background:transparent;border:none;color:%1;}")
                   .arg(css_colour(COLORS.text));
        // The attribute makes these rules more specific than the plain QLabel rule above, so a
        // tone overrides the default text colour.
        for (const auto& [name, value] : kNamed) {
            out += QStringLiteral("QLabel[tone=\"%1\"]{color:%2;}").arg(name, css_colour(value));
            out += QStringLiteral("QLabel[pill=\"%1\"]{%2}").arg(name, pill_style(value));
        }
        for (const QString& kind : button_kinds()) out += button_style_sheet(kind);
        // Comes after the button kinds and sets only alignment and padding, so it combines with
        // any kind.
        out += QStringLiteral("QPushButton[align=\"left\"]{text-align:left;padding-left:16px;}");
        out += QStringLiteral(
                   "QPushButton[flat_tone=\"text\"]{background:transparent;border:none;color:%1;"
                   "text-align:left;padding:0px;}"
                   "QPushButton[flat_tone=\"green\"]{background:transparent;border:none;"
                   "color:%2;text-align:right;padding:0px;}")
                   .arg(css_colour(COLORS.text), css_colour(COLORS.green));
        // The leading dot matches QFrame itself and not its subclasses; QLabel is one of those.
        out += QStringLiteral(".QFrame[panel=\"true\"]{%1}")
                   .arg(_style(COLORS.surface, kPanelRadius, 1, COLORS.line));
        // Each arg() call fills the lowest-numbered markers still left: the two strings take %1
        // and %2, then the number takes %3. The order of the calls therefore matters.
        out += QStringLiteral("QLineEdit,QDateEdit,QTimeEdit{%1color:%2;font-size:%3px;}")
                   .arg(_style(COLORS.surface_2, 12, 1, COLORS.line), css_colour(COLORS.text))
                   .arg(kFontNormal);
        out += QStringLiteral(
                   "QComboBox{%1color:%2;font-size:%3px;font-weight:bold;}"
                   "QComboBox QAbstractItemView{background-color:%4;color:%2;"
                   "selection-background-color:%5;}")
                   .arg(_style(COLORS.surface_2, 12, 1, COLORS.line), css_colour(COLORS.text))
                   .arg(kFontSmall)
                   .arg(css_colour(COLORS.surface), css_colour(COLORS.line));
        out += QStringLiteral(
                   "QCheckBox{color:%1;font-size:%2px;spacing:12px;}"
                   "QCheckBox::indicator{width:20px;height:20px;border-radius:5px;"
                   "border:2px solid %3;background-color:%4;}"
                   "QCheckBox::indicator:checked{background-color:%5;border-color:%5;}")
                   .arg(css_colour(COLORS.text))
                   .arg(kFontNormal)
                   .arg(css_colour(COLORS.line), css_colour(COLORS.surface_2),
                        css_colour(COLORS.green));
        // Where the keys are: the focused field, drop-down, date or box has a ring, and a field
        // at fault a red outline (after the ring, so a focused fault stays red).
        const QString inputs = QStringLiteral("QLineEdit%1,QComboBox%1,QDateEdit%1,QTimeEdit%1");
        // `inputs` is a template for the selector list: with ":focus" it becomes
        // "QLineEdit:focus,QComboBox:focus" and so on.
        out += inputs.arg(QStringLiteral(":focus")) +
               QStringLiteral("{border:2px solid %1;}").arg(css_colour(focus_ring()));
        // Focus on a check box is shown by its text colour instead of a border.
        out += QStringLiteral("QCheckBox:focus{color:%1;}").arg(css_colour(focus_ring()));
        // Qt does not restyle a widget just because a dynamic property changes; the widget must be
        // polished again for this rule to take effect or stop.
        out += inputs.arg(QStringLiteral("[fault=\"true\"]")) +
               QStringLiteral("{border:2px solid %1;}").arg(css_colour(COLORS.red));
        out += QStringLiteral("QScrollArea{background:transparent;border:none;}");
        // The shell's own pieces.
        out += QStringLiteral(
                   "QPushButton[tab]{background-color:%1;border:none;border-top:1px solid %2;"
                   "font-weight:bold;font-size:%3px;padding:0px;color:%4;}"
                   "QPushButton[tab=\"selected\"]{color:%5;}")
                   .arg(css_colour(COLORS.surface), css_colour(COLORS.line))
                   .arg(kFontSmall - 1)
                   .arg(css_colour(COLORS.muted), css_colour(COLORS.green));
        // The normal text and background colours swapped, so the toast stands out from the page.
        // "#toast" matches the object name.
        out += QStringLiteral(
                   "QLabel#toast{background-color:%1;color:%2;border-radius:14px;"
                   "padding:12px 16px;}")
                   .arg(css_colour(COLORS.text), css_colour(COLORS.bg));
        out += QStringLiteral(".QFrame#sheet{%1}").arg(_style(COLORS.surface, 20, 1, COLORS.line));
        return out;
    }();
    return sheet;
}

}  // namespace kelvaro
