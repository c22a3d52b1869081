// The router: every render rebuilds the current screen and the tab bar from state.
#include <QHBoxLayout>
#include <QHash>
#include <QVBoxLayout>

#include "app_state/app_state.h"
#include "app_state/colors.h"
#include "main/kit_controls.h"
#include "main/main_screen.h"
#include "main/scroll_gestures.h"
#include "main/shell_overlays.h"

namespace kelvaro {

namespace {
constexpr int kContentMargin = 16;
}

MainScreen::Builder MainScreen::builder_for(const QString& screen) const {
    // Screens not listed here are built by later work; until then they fall to home, as any
    // identifier the router does not know.
    static const QHash<QString, Builder> kScreens{
        {QStringLiteral("welcome"), &MainScreen::welcome_},
        {QStringLiteral("unlock"), &MainScreen::unlock_},
        {QStringLiteral("auth"), &MainScreen::auth_},
        {QStringLiteral("register"), &MainScreen::register_},
        {QStringLiteral("home"), &MainScreen::home_},
        {QStringLiteral("ride"), &MainScreen::active_ride_},
        {QStringLiteral("ride_summary"), &MainScreen::ride_summary_},
        {QStringLiteral("ride_history"), &MainScreen::ride_history_},
    };
    return kScreens.value(screen, nullptr);
}

void MainScreen::_render() {
    const quint64 generation = ++render_generation_;
    gestures_->reset_for_render();
    _clear(content_);
    _clear(tab_bar_);
    tab_bar_->show();

    const QString screen = app_.current_screen;
    Builder builder = builder_for(screen);
    if (!builder) builder = &MainScreen::home_;
    // Screens of their own kind keep their frame; anything that falls back to home gets home's.
    const bool known = builder_for(screen) != nullptr;
    const bool full_bleed = known && screen == u"ride";
    const int margin = full_bleed ? 0 : kContentMargin;
    screen_box_->setContentsMargins(margin, margin, margin, margin);

    (this->*builder)();
    // A screen that went back instead of drawing has had the whole render done by then.
    if (generation != render_generation_) return;

    static const QStringList kNoTabBar{QStringLiteral("welcome"), QStringLiteral("unlock"),
                                       QStringLiteral("ride")};
    static const QStringList kEmptyTabBar{QStringLiteral("auth"), QStringLiteral("register")};
    const QString shown = known ? screen : QStringLiteral("home");
    if (kNoTabBar.contains(shown)) {
        tab_bar_->hide();
    } else if (!kEmptyTabBar.contains(shown)) {
        build_tab_bar();
    }
    ScrollGestures::apply_pass_through(content_);
}

void MainScreen::show_page(QWidget* page, int stretch) {
    screen_box_->addWidget(page, stretch);
    // Shown now rather than at the next event-loop pass, so a render is complete on return.
    page->show();
}

QWidget* MainScreen::scrolling(QWidget* page) {
    KitScrollArea* view = _scroll();
    // As wide as the view, never wider: the view scrolls vertically only.
    page->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Minimum);
    static_cast<QVBoxLayout*>(page->layout())->addStretch(1);
    view->set_page(page);
    return view;
}

void MainScreen::build_tab_bar() {
    auto* box = static_cast<QHBoxLayout*>(tab_bar_->layout());
    for (const QString& tab : kTabs) {
        auto* button = new QPushButton(tab);
        button->setFocusPolicy(Qt::NoFocus);
        button->setMinimumHeight(56);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        button->setProperty("selected", tab == app_.selected_tab);
        button->setProperty("tab", tab == app_.selected_tab ? "selected" : "idle");
        connect(button, &QPushButton::clicked, button, [this, tab] { _select_tab(tab); });
        box->addWidget(button, 1);
        button->show();
    }
}

void MainScreen::open_screen(const QString& screen) {
    app_.current_screen = screen;
    if (kTabs.contains(screen.toUpper())) app_.selected_tab = screen.toUpper();
    app_.navigation_stack.clear();
    _render();
}

void MainScreen::_select_tab(const QString& tab) {
    app_.set_tab(tab);
}

QWidget* MainScreen::_header(const QString& eyebrow, const QString& title, bool) {
    QWidget* line = row();
    auto* column = new QWidget;
    auto* texts = new QVBoxLayout(column);
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(2);
    QLabel* small = _label(eyebrow, kFontSmall, COLORS.green);
    QFont bold = small->font();
    bold.setBold(true);
    small->setFont(bold);
    auto* big = new ElideLabel(title);
    big->setObjectName(QStringLiteral("header_title"));
    QFont large = big->font();
    large.setPixelSize(kFontLarge);
    large.setBold(true);
    big->setFont(large);
    texts->addWidget(small);
    texts->addWidget(big);
    add(line, column, 1);
    add(line, app_.is_online ? _pill(QStringLiteral("ONLINE"), COLORS.green)
                             : _pill(QStringLiteral("OFFLINE"), COLORS.orange));
    return line;
}

}  // namespace kelvaro
