// The router: every render rebuilds the current screen and the tab bar from state.
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <utility>

#include "app_state/app_state.h"
#include "main/kit/kit_controls.h"
#include "main/kit/scroll_gestures.h"
#include "main/shell/main_screen.h"
#include "main/shell/screen_router.h"
#include "main/shell/shell_overlays.h"
#include "offline_store/offline_store.h"
#include "platform/colors.h"

namespace kelvaro {

namespace {

// A tab's label in the rider's language; the tab itself stays its English name.
QString tab_label(const QString& tab) {
    if (tab == u"HOME") return MainScreen::tr("HOME");
    if (tab == u"MAP") return MainScreen::tr("MAP");
    if (tab == u"COMMUNITY") return MainScreen::tr("COMMUNITY");
    if (tab == u"GARAGE") return MainScreen::tr("GARAGE");
    if (tab == u"PROFILE") return MainScreen::tr("PROFILE");
    return tab;
}

constexpr int kContentMargin = 16;
}  // namespace

void MainScreen::_render() {
    const quint64 generation = ++render_generation_;
    const QString before = std::exchange(shown_screen_, QString());
    gestures_->reset_for_render();
    _clear(content_);
    _clear(tab_bar_);
    tab_bar_->show();

    // An identifier no row names gets home, with home's frame.
    const ScreenRoute* route = router_->find(context_.app.current_screen);
    if (!route) route = router_->find(QStringLiteral("home"));
    screen_opened_ = route->screen != before;
    rendered_wide_ = wide();
    const int margin = route->frame == ScreenFrame::full_bleed ? 0 : kContentMargin;
    screen_box_->setContentsMargins(margin, margin, margin, margin);

    router_->build(*route);
    // A screen that went back instead of drawing has had the whole render done by then.
    if (generation != render_generation_) return;

    if (route->frame == ScreenFrame::tab_bar) {
        build_tab_bar();
    } else if (route->frame != ScreenFrame::empty_tab_bar) {
        tab_bar_->hide();
    }
    ScrollGestures::apply_pass_through(content_);
    shown_screen_ = route->screen;
    // The tab bar may have come or gone: the progress line sits just above it.
    if (layout()) layout()->activate();
    place_sync_line_();
}

void MainScreen::_refresh() {
    const QString& screen = context_.app.current_screen;
    const ScreenRoute* route = router_->find(screen);
    if (route && screen == shown_screen_ && router_->group(route->group).refresh_shown(screen)) {
        ScrollGestures::apply_pass_through(content_);
        return;
    }
    _render();
}

void MainScreen::show_page(QWidget* page, int stretch) {
    screen_box_->addWidget(page, stretch);
    // Shown now rather than at the next event-loop pass, so a render is complete on return.
    page->show();
}

void MainScreen::build_tab_bar() {
    auto* box = static_cast<QHBoxLayout*>(tab_bar_->layout());
    for (const QString& tab : kTabs) {
        auto* button = new QPushButton(tab_label(tab));
        button->setFocusPolicy(Qt::NoFocus);
        button->setMinimumHeight(56);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        button->setProperty("selected", tab == context_.app.selected_tab);
        button->setProperty("tab", tab == context_.app.selected_tab ? "selected" : "idle");
        connect(button, &QPushButton::clicked, button, [this, tab] { _select_tab(tab); });
        box->addWidget(button, 1);
        button->show();
    }
}

void MainScreen::open_screen(const QString& screen) {
    context_.app.current_screen = screen;
    if (kTabs.contains(screen.toUpper())) context_.app.selected_tab = screen.toUpper();
    context_.app.navigation_stack.clear();
    _render();
}

void MainScreen::_select_tab(const QString& tab) {
    context_.app.set_tab(tab);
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
    pending_pill_ = _pill(QString(), COLORS.orange);
    pending_pill_->setObjectName(QStringLiteral("pending_pill"));
    add(line, pending_pill_);
    show_pending_count_();
    add(line, context_.app.is_online ? _pill(tr("ONLINE"), COLORS.green)
                                     : _pill(tr("OFFLINE"), COLORS.orange));
    return line;
}

}  // namespace kelvaro
