// The journal list and the article screen, from home and from the profile menu.
#include "main/screens/profile/journal_screens.h"

#include "main/kit/kit_controls.h"
#include "main/shell/shell_fixture.h"

namespace kelvaro::testing {
namespace {

// Opens the journal list and its article screen through the shell, with the posts served by the
// loopback service. Each test begins with start(), which registers the posts, launches offline and
// waits until they are loaded; the test then moves between screens and reads the visible cards and
// labels. The first post has every field the screens show, while the second lacks title, author
// and tags, so the fallback texts can be checked beside the real ones.
const List kPosts{
    Map{{"title", "Crossing water"},
        {"excerpt", "Walk it first."},
        {"author_name", "Dana Whitfield"},
        {"tags", List{"Safety", "Water"}},
        {"body", "Stop before the ford.\nWalk it <b>first</b>."}},
    Map{{"excerpt", "No title here."}, {"body", "Plain."}},
};

class Journal : public ShellTest {
protected:
    void start(const List& posts) {
        service.on("GET", "/api/v1/journal/", LoopbackResponse::json(200, posts));
        launch({.device = false});
        click(button("CONTINUE OFFLINE"));
        // With an empty list the size comparison holds at once, so the riding area request is what
        // shows that the start's lookups have gone out.
        ASSERT_TRUE(wait_until([&] {
            return !service.requests_to("GET", "/api/v1/riding-areas/").isEmpty() &&
                   data().journal_posts.size() == posts.size();
        }));
    }
    QStringList cards() const {
        QStringList texts;
        for (WrapButton* card : visible<WrapButton>()) texts << card->wrapped_text();
        return texts;
    }
    WrapButton* card(const QString& starting) const {
        for (WrapButton* card : visible<WrapButton>()) {
            if (card->wrapped_text().startsWith(starting)) return card;
        }
        return nullptr;
    }
};

// Both ways in must reach the same list, and going back from the article must return to that list
// and not to the screen the rider came from.
TEST_F(Journal, ListAndArticleFromHomeAndTheProfileMenu) {
    start(kPosts);
    for (const char* way : {"home", "profile"}) {
        SCOPED_TRACE(way);
        screen->open_screen(way);
        if (QString(way) == "home") {
            click(button("VIEW ALL"));
        } else {
            click(button("Trail Journal   >"));
        }
        ASSERT_EQ(current(), "journal");
        EXPECT_TRUE(shows_label("Trail Journal"));
        EXPECT_EQ(cards(), (QStringList{"Crossing water\nWalk it first.",
                                        "Journal article\nNo title here."}));
        click(card("Crossing water"));
        ASSERT_EQ(current(), "journal_detail");
        EXPECT_TRUE(shows_label("Dana Whitfield"));
        EXPECT_TRUE(shows_label("Safety \u2022 Water"));
        EXPECT_TRUE(shows_label("Field note"));
        // The body is shown as text, never taken for markup.
        bool body_shown = false;
        // The label is found by its accessible name, which holds the body unescaped, while its
        // text must hold the escaped tags.
        for (QLabel* label : visible<QLabel>()) {
            if (label->accessibleName() == "Stop before the ford.\nWalk it <b>first</b>.") {
                body_shown = label->text().contains("&lt;b&gt;first&lt;/b&gt;");
            }
        }
        EXPECT_TRUE(body_shown);
        screen->system_back();
        EXPECT_EQ(current(), "journal");
    }
    click(card("Journal article"));
    EXPECT_TRUE(shows_label("Article"));
    EXPECT_TRUE(shows_label("Kelvaro Editorial"));
    EXPECT_FALSE(shows_label("Safety \u2022 Water"));
}

TEST_F(Journal, ArrivingWhileTheArticleIsShownDoesNotRebuildIt) {
    start(kPosts);
    screen->open_screen("journal");
    click(card("Crossing water"));
    // The first child widget marks the built page: rebuilding the article would put another widget
    // in its place. The empty list emitted next also shows that the article does not depend on the
    // list once opened.
    QWidget* shown = screen->content_area()->findChildren<QWidget*>().value(0);
    emit api->journal_loaded(List{});
    EXPECT_EQ(current(), "journal_detail");
    EXPECT_EQ(screen->content_area()->findChildren<QWidget*>().value(0), shown);
    EXPECT_TRUE(shows_label("Dana Whitfield"));
}

TEST_F(Journal, EmptyListAsksAgainAtMostEveryHalfMinute) {
    start(List{});
    screen->open_screen("journal");
    EXPECT_TRUE(shows_label("Journal unavailable"));
    // The first request is the one made at launch, the second comes from opening the list while it
    // is empty.
    ASSERT_TRUE(
        wait_until([&] { return service.requests_to("GET", "/api/v1/journal/").size() == 2; }));
    settle();
    // Rendering again without moving the clock must not send a third request.
    screen->_render();
    settle();
    EXPECT_EQ(service.requests_to("GET", "/api/v1/journal/").size(), 2);

    service.on("GET", "/api/v1/journal/", LoopbackResponse::json(200, kPosts));
    // Moves the clock by exactly the retry interval, so the limit itself already allows a new
    // request. The route was changed beforehand, so this retry brings the two posts.
    clock.advance_ms(JournalScreens::kRetryAfterMs);
    screen->_render();
    ASSERT_TRUE(wait_until([&] { return cards().size() == 2; }));
    EXPECT_FALSE(shows_label("Journal unavailable"));
}

TEST_F(Journal, ArticleWithNothingSelectedGoesBack) {
    start(kPosts);
    screen->open_screen("journal");
    // Navigates straight to the article without a card having been clicked, so no post is selected
    // and the screen falls back to the list.
    app->navigate("journal_detail");
    EXPECT_EQ(current(), "journal");
}

}  // namespace
}  // namespace kelvaro::testing
