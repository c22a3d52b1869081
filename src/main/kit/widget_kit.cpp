/*
 * Builds the widgets that screens are put together from: labels, buttons, panels, cards and rows.
 * Looks come mostly from dynamic properties ("tone", "kind", "panel", "pill") that style sheet
 * rules can select on, and a widget gets a style sheet of its own only for a colour or radius
 * outside the standard set. The larger builders combine the smaller ones and fill them through
 * add(). Results have no parent, so the caller owns them until they join a layout. _clear()
 * empties a container for refilling and leaves the deletion of the old widgets to the end of the
 * frame.
 */
#include "main/kit/widget_kit.h"

#include <QBoxLayout>
#include <QLayout>
#include <QNetworkAccessManager>
#include <QPointer>
#include <cmath>

#include "main/kit/kit_controls.h"
#include "main/kit/kit_style.h"
#include "platform/colors.h"

namespace kelvaro {

namespace {

// Text colour: a palette colour is a property the window's style sheet knows; any other colour
// gets a style sheet of its own.
void set_tone(QWidget* widget, const QColor& colour) {
    const QString name = palette_name(colour);
    if (!name.isEmpty()) {
        // Qt evaluates property selectors when it polishes a widget, so a property changed on a
        // widget already shown needs a new polish to take effect.
        widget->setProperty("tone", name);
    } else {
        widget->setStyleSheet(QStringLiteral("QLabel{color:%1;}").arg(css_colour(colour)));
    }
}

// Starts from the widget's current font, so the family stays. A later call replaces size and
// weight, which is how callers make a _label() bold.
void set_font(QWidget* widget, int size, bool bold) {
    QFont font = widget->font();
    font.setPixelSize(size);
    font.setBold(bold);
    widget->setFont(font);
}

// With the same stretch factor, panels side by side in a row share its width evenly instead of by
// the length of their texts.
QFrame* equal_share(QFrame* frame) {
    QSizePolicy policy = frame->sizePolicy();
    policy.setHorizontalPolicy(QSizePolicy::Expanding);
    policy.setHorizontalStretch(1);
    frame->setSizePolicy(policy);
    return frame;
}

// A transparent push button in one text colour, for cards ("text") and links ("green").
void make_flat(QPushButton* button, const char* tone) {
    button->setProperty("flat_tone", tone);
}

// Empties the layout and its inner layouts but deletes no widget: takeAt() hands over the item,
// and deleting a widget's item leaves the widget alive. The widgets go to `out` for the caller to
// dispose of. Spacers end here.
void retire_layout(QLayout* layout, std::vector<QPointer<QWidget>>& out) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            out.emplace_back(widget);
        } else if (QLayout* inner = item->layout()) {
            retire_layout(inner, out);
        }
        // For an inner layout the item is the layout itself, so it has to be emptied before this
        // line.
        delete item;
    }
}

}  // namespace

// An opaque colour becomes "#rrggbb". Otherwise alpha is written on Qt's 0 to 255 scale, not as a
// fraction: half-transparent red is "rgba(255,0,0,128)".
QString css_colour(const QColor& colour) {
    if (colour.alpha() == 255) return colour.name(QColor::HexRgb);
    return QStringLiteral("rgba(%1,%2,%3,%4)")
        .arg(colour.red())
        .arg(colour.green())
        .arg(colour.blue())
        .arg(colour.alpha());
}

WidgetKit::WidgetKit(FrameLoop& frames, Options options)
    : frames_(frames), options_(std::move(options)), own_network_(std::make_shared<OwnNetwork>()) {}

WidgetKit::~WidgetKit() = default;

QWidget* WidgetKit::_page() const {
    auto* page = new QWidget;
    page->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto* box = new QVBoxLayout(page);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(12);
    return page;
}

KitScrollArea* WidgetKit::_scroll() const {
    return new KitScrollArea;
}

// The container keeps its own layout, so it can be refilled right away; widgets added after this
// call are not in the list and stay.
void WidgetKit::_clear(QWidget* container) const {
    std::vector<QPointer<QWidget>> retired;
    if (QLayout* layout = container->layout()) retire_layout(layout, retired);
    // Catches children that were never put in the layout. Those that were are listed twice, which
    // does no harm: once the first entry has deleted the widget, the second holds null and its
    // delete does nothing.
    for (QWidget* child : container->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        retired.emplace_back(child);
    }
    for (const QPointer<QWidget>& widget : retired) {
        if (!widget) continue;
        // Hidden at once, so old and new content do not show together for the rest of the frame.
        widget->hide();
        // Kept as a child until then, so a control that is being clicked outlives its click and
        // nothing is left behind when no further frame comes.
        frames_.at_end_of_frame([widget] { delete widget.data(); });
    }
}

QLineEdit* WidgetKit::_field(const QString& placeholder) const {
    auto* field = new QLineEdit;
    field->setPlaceholderText(placeholder);
    field->setAccessibleName(placeholder);
    // Takes focus by a click or tap; the Tab key passes it by.
    field->setFocusPolicy(Qt::ClickFocus);
    field->setMinimumHeight(46);
    return field;
}

QLabel* WidgetKit::_label(const QString& text, int size, const QColor& colour) const {
    auto* label = new QLabel(text);
    // Without this QLabel guesses the format, and text that looks like markup would be rendered
    // instead of shown as written.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(false);
    set_font(label, size, false);
    set_tone(label, colour);
    return label;
}

QLabel* WidgetKit::_center_label(const QString& text, int size, const QColor& colour) const {
    QLabel* label = _label(text, size, colour);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    // Centred and too long, a line would lose both its ends; it wraps instead.
    label->setWordWrap(true);
    return label;
}

// Returns bare declarations without a selector. Opaque red with radius 10 and no border gives
// "background-color:#ff0000;border-radius:10px;border:none;padding:8px 12px;". An invalid border
// colour falls back to the fill colour, so the border still takes up its width but does not stand
// out.
QString WidgetKit::_style(const QColor& colour, int radius, int border_width,
                          const QColor& border_colour) {
    QString style = QStringLiteral("background-color:%1;border-radius:%2px;")
                        .arg(css_colour(colour))
                        .arg(radius);
    if (border_width > 0) {
        style += QStringLiteral("border:%1px solid %2;")
                     .arg(border_width)
                     .arg(css_colour(border_colour.isValid() ? border_colour : colour));
    } else {
        style += QStringLiteral("border:none;");
    }
    return style + QStringLiteral("padding:8px 12px;");
}

// The layout is always a QVBoxLayout; _activity() and _empty() cast it without a check, so a
// change of its type has to reach them too.
QFrame* WidgetKit::_panel(int radius) const {
    auto* panel = new QFrame;
    panel->setObjectName(QStringLiteral("panel"));
    panel->setProperty("panel", true);
    if (radius != kPanelRadius) {
        // The leading dot matches QFrame itself and not its subclasses. QLabel is one, so without
        // the dot the labels inside would be given the radius as well.
        panel->setStyleSheet(QStringLiteral(".QFrame{border-radius:%1px;}").arg(radius));
    }
    auto* box = new QVBoxLayout(panel);
    box->setContentsMargins(14, 12, 14, 12);
    box->setSpacing(6);
    return panel;
}

QPushButton* WidgetKit::_button(const QString& text, Operation operation, const QString& kind,
                                int height) const {
    // "&" would mark a keyboard shortcut and vanish: button texts are shown as written.
    auto* button = new QPushButton(QString(text).replace(u'&', QStringLiteral("&&")));
    // Tab reaches it, a tap does not take the focus from the field being typed in.
    button->setFocusPolicy(Qt::TabFocus);
    button->setMinimumHeight(height);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // An unknown kind falls back to "secondary", so a misspelt one still gets a styled button.
    button->setProperty("kind", button_kinds().contains(kind) ? kind : QStringLiteral("secondary"));
    set_font(button, kFontNormal, true);
    // The button is also the context object, so the connection ends with it. An empty operation is
    // not connected and the button does nothing.
    if (operation) QObject::connect(button, &QPushButton::clicked, button, std::move(operation));
    return button;
}

// Picks the text colour by the brightness of the fill, where green weighs most and blue least.
// Pure green has 0.7152 and gets COLORS.bg, pure blue has 0.0722 and gets COLORS.text.
QColor WidgetKit::pill_text_colour(const QColor& colour) {
    const double luminance =
        0.2126 * colour.redF() + 0.7152 * colour.greenF() + 0.0722 * colour.blueF();
    return luminance > 0.45 ? COLORS.bg : COLORS.text;
}

QLabel* WidgetKit::_pill(const QString& text, const QColor& colour) const {
    auto* pill = new QLabel(text);
    pill->setObjectName(QStringLiteral("pill"));
    pill->setTextFormat(Qt::PlainText);
    pill->setAlignment(Qt::AlignCenter);
    pill->setAccessibleName(text);
    set_font(pill, kFontSmall - 1, true);
    const QString name = palette_name(colour);
    if (!name.isEmpty()) {
        pill->setProperty("pill", name);
    } else {
        pill->setStyleSheet(QStringLiteral("QLabel{%1}").arg(pill_style(colour)));
    }
    // Maximum keeps the pill from growing beyond its text when the row has room to spare.
    pill->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    return pill;
}

QFrame* WidgetKit::_quick(const QString& icon, const QString& title, const QString& subtitle,
                          Operation operation) const {
    QFrame* panel = equal_share(_panel());
    // Icon, title and subtitle are lines of a single button, so a tap on any of them runs the
    // operation.
    auto* button = new WrapButton(icon + u'\n' + title + u'\n' + subtitle);
    button->setFocusPolicy(Qt::NoFocus);
    button->setMinimumHeight(72);
    make_flat(button, "text");
    // The font goes on the inner label that text_label() returns, not on the button.
    set_font(button->text_label(), kFontSmall + 1, true);
    if (operation) QObject::connect(button, &QPushButton::clicked, button, std::move(operation));
    add(panel, button);
    return panel;
}

// The heading's stretch takes up the free width and pushes the link to the far end. With an empty
// `action_text` there is no link, and `operation` is dropped.
QWidget* WidgetKit::_section_row(const QString& title, const QString& action_text,
                                 Operation operation) const {
    QWidget* line = row();
    QLabel* heading = _label(title, kFontSmall, COLORS.text);
    set_font(heading, kFontSmall, true);
    add(line, heading, 1);
    if (!action_text.isEmpty()) {
        auto* link = new QPushButton(action_text);
        link->setFocusPolicy(Qt::NoFocus);
        make_flat(link, "green");
        set_font(link, kFontSmall, true);
        link->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
        if (operation) QObject::connect(link, &QPushButton::clicked, link, std::move(operation));
        add(line, link);
    }
    return line;
}

QFrame* WidgetKit::_mini_stat(const QString& value, const QString& caption) const {
    QFrame* panel = equal_share(_panel());
    QLabel* number = _center_label(value, kFontLarge - 4, COLORS.text);
    // Needed after _center_label(), which sets a regular weight.
    set_font(number, kFontLarge - 4, true);
    QLabel* under = _center_label(caption, kFontSmall - 1, COLORS.muted);
    set_font(under, kFontSmall - 1, true);
    add(panel, number);
    add(panel, under);
    return panel;
}

// Value and caption share one label, so whoever changes the value later has to write both lines
// again, joined by the newline.
QLabel* WidgetKit::_stat_live(const QString& value, const QString& caption) const {
    QLabel* label = _center_label(value + u'\n' + caption, kFontNormal, COLORS.text);
    set_font(label, kFontNormal, true);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHorizontalStretch(1);
    label->setSizePolicy(policy);
    return label;
}

QFrame* WidgetKit::_feature_card(const QString& title, const QString& meta, const QString& note,
                                 Operation operation) const {
    QFrame* panel = _panel();
    QString text = title + u'\n' + meta;
    // An empty note adds no line, while an empty `meta` still leaves a blank second line.
    if (!note.isEmpty()) text += u'\n' + note;
    auto* button = new WrapButton(text);
    button->setFocusPolicy(Qt::NoFocus);
    make_flat(button, "text");
    set_font(button->text_label(), kFontNormal, false);
    if (operation) QObject::connect(button, &QPushButton::clicked, button, std::move(operation));
    add(panel, button);
    return panel;
}

// An info card with a coloured heading put in above its title. Index 0 places it first although
// the card is already filled.
QFrame* WidgetKit::_activity(const QString& kind, const QString& title, const QString& meta,
                             const QColor& colour) const {
    QFrame* panel = _info_card(title, meta);
    QLabel* head = _label(kind, kFontSmall, colour);
    set_font(head, kFontSmall, true);
    static_cast<QBoxLayout*>(panel->layout())->insertWidget(0, head);
    return panel;
}

QFrame* WidgetKit::_info_card(const QString& title, const QString& body) const {
    QFrame* panel = _panel();
    QLabel* head = _label(title, kFontNormal, COLORS.text);
    set_font(head, kFontNormal, true);
    QLabel* text = _label(body, kFontSmall + 1, COLORS.muted);
    // Only the body wraps; a long title stays on one line and widens the card's minimum.
    text->setWordWrap(true);
    add(panel, head);
    add(panel, text);
    return panel;
}

QPushButton* WidgetKit::_menu_row(const QString& title, Operation operation) const {
    // _button() doubles any "&" in the title, so callers pass it as it should read.
    QPushButton* button = _button(title + QStringLiteral("   >"), std::move(operation),
                                  QStringLiteral("secondary"), 48);
    button->setProperty("align", "left");
    return button;
}

QFrame* WidgetKit::_person_row(const QString& name, const QString& meta) const {
    // Without a note the card has just two lines, the name and `meta`.
    return _feature_card(name, meta, QString());
}

QFrame* WidgetKit::_empty(const QString& title, const QString& body) const {
    QFrame* panel = _panel();
    auto* box = static_cast<QVBoxLayout*>(panel->layout());
    // Equal stretches above and below keep the two texts in the middle, however tall the panel
    // becomes.
    box->addStretch(1);
    QLabel* head = _center_label(title, kFontNormal, COLORS.text);
    set_font(head, kFontNormal, true);
    QLabel* text = _center_label(body, kFontSmall + 1, COLORS.muted);
    text->setWordWrap(true);
    box->addWidget(head);
    box->addWidget(text);
    box->addStretch(1);
    return panel;
}

// Adding to the layout also makes `child` a child of `box`. `stretch` counts in box layouts and is
// ignored in others. If `box` has no layout nothing happens, and the caller still owns `child`.
void WidgetKit::add(QWidget* box, QWidget* child, int stretch) {
    if (auto* layout = qobject_cast<QBoxLayout*>(box->layout())) {
        layout->addWidget(child, stretch);
    } else if (box->layout()) {
        box->layout()->addWidget(child);
    }
}

QWidget* WidgetKit::row(int spacing) {
    auto* line = new QWidget;
    auto* box = new QHBoxLayout(line);
    // No margins of its own, so a row lines up with the edges of whatever holds it.
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(spacing);
    return line;
}

}  // namespace kelvaro
