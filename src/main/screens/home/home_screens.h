#pragma once
// HomeScreens: the home screen (HOME tab).

#include <QCoreApplication>
#include <QPointer>

#include "main/shell/catalogue_rows.h"
#include "main/shell/screen_group.h"

namespace kelvaro {

class HomeScreens : public ScreenGroup {
    Q_DECLARE_TR_FUNCTIONS(HomeScreens)

public:
    explicit HomeScreens(const ScreenContext& context);

    void home_();
    // Arrivals of riding areas, trails or journal posts change their card alone.
    bool refresh_shown(const QString& screen) override;

private:
    // A card of home that shows the first entry of a shared list.
    struct ListCard {
        QPointer<QWidget> box;
        List shown;
    };
    QWidget* new_card_box_(ListCard& card, const List& list, QWidget* (HomeScreens::*make)() const);
    // The card as the list is now: its first entry, or what says it is still coming.
    QWidget* area_card_() const;
    QWidget* trail_card_() const;
    QWidget* post_card_() const;
    static void update_card(ListCard& card, const List& list, QWidget* made);

    CatalogueRows rows_;
    ListCard areas_, trails_, posts_;
    bool shown_fix_ = false;  // whether the screen says GPS FIX
};

}  // namespace kelvaro
