#pragma once
// HomeScreens: the home screen (HOME tab).

#include "main/shell/catalogue_rows.h"
#include "main/shell/screen_group.h"

namespace kelvaro {

class HomeScreens : public ScreenGroup {
public:
    explicit HomeScreens(const ScreenContext& context);

    void home_();

private:
    CatalogueRows rows_;
};

}  // namespace kelvaro
