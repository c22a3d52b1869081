// The widget kit: formatters, styles, makers and remote images against a loopback service.
#include "main/kit/widget_kit.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QNetworkAccessManager>
#include <QPushButton>
#include <QTest>
#include <QToolTip>
#include <QVBoxLayout>

#include "http/loopback_service.h"
#include "main/kit/kit_controls.h"
#include "platform/colors.h"
#include "platform/frame_loop.h"

namespace kelvaro {
namespace {

// Checks the widget kit's static helpers directly on numbers, texts and colours, and its makers
// and image loading on a live instance. The fixture joins that instance to a frame loop, a network
// manager and a loopback service. Two things happen late and shape the tests: cleared widgets are
// deleted when the frame loop advances, and images arrive after a network answer, so the tests
// advance or wait before they look. Image tests must call listen() on the service before they load
// anything.
TEST(WidgetKitFormat, Formatters) {
    EXPECT_EQ(WidgetKit::_duration(59), "0:59");
    // Minutes are not folded into hours: 3605 s is 60 minutes and 5 seconds. Seconds are padded to
    // two digits.
    EXPECT_EQ(WidgetKit::_duration(3605), "60:05");
    EXPECT_EQ(WidgetKit::_duration(75 * 60 + 3), "75:03");
}

TEST(WidgetKitFormat, Initials) {
    // The first letters of the first two words, in capitals; further words are ignored and runs of
    // spaces count as one gap.
    EXPECT_EQ(WidgetKit::_initials("  sam  lee   rider "), "SL");
    EXPECT_EQ(WidgetKit::_initials("jo"), "J");
    // Deseret small letters: one character, two UTF-16 units each.
    EXPECT_EQ(WidgetKit::_initials(QStringLiteral("\U00010428a \U00010429b")),
              QStringLiteral("\U00010400\U00010401"));
    // Blank text has no letters to take and falls back to R, the same as empty text.
    EXPECT_EQ(WidgetKit::_initials("   "), "R");
    EXPECT_EQ(WidgetKit::_initials(""), "R");
}

// Bright pills carry the background colour as text and dark ones the normal text colour. The two
// lists fix on which side each palette colour falls, so a palette change that crosses the limit
// shows here.
TEST(WidgetKitStyle, PillTextFollowsLuminance) {
    for (const QColor& bright :
         {COLORS.green, COLORS.orange, COLORS.red, COLORS.blue, COLORS.muted, COLORS.text}) {
        EXPECT_EQ(WidgetKit::pill_text_colour(bright), COLORS.bg) << bright.name().toStdString();
    }
    for (const QColor& dark : {COLORS.bg, COLORS.surface, COLORS.green_dark}) {
        EXPECT_EQ(WidgetKit::pill_text_colour(dark), COLORS.text) << dark.name().toStdString();
    }
}

TEST(WidgetKitStyle, ButtonStatesMoveTowardWhiteAndBlackAndKeepTransparency) {
    // primary is #8cc63f: hover 8 % toward white, pressed 10 % toward black.
    const QString primary = WidgetKit::button_style_sheet("primary");
    EXPECT_TRUE(primary.contains(R"(QPushButton[kind="primary"]{background-color:#8cc63f)"));
    // Each channel moves by its share of the way: red 0x8c is 140, plus 8 % of the remaining 115
    // gives 149, or 0x95. Pressed, 90 % of 140 is 126, or 0x7e.
    EXPECT_TRUE(primary.contains(R"(QPushButton[kind="primary"]:hover{background-color:#95cb4e)"));
    EXPECT_TRUE(
        primary.contains(R"(QPushButton[kind="primary"]:pressed{background-color:#7eb239)"));
    EXPECT_EQ(primary.count("color:#0e120f;"), 4);  // text unchanged in every state

    const QString outline = WidgetKit::button_style_sheet("outline");
    EXPECT_EQ(outline.count("rgba("), 4);
    // The alpha must survive the mixing, or an outline button would turn solid under the pointer.
    EXPECT_EQ(outline.count(",0);"), 4);  // transparent in every state, focus too
    // Three of the four rules share this border; the remaining one has to differ.
    EXPECT_EQ(outline.count("border:1px solid #8cc63f;"), 3);
    // An unknown kind gets the secondary style instead of an empty sheet.
    EXPECT_EQ(WidgetKit::button_style_sheet("no such kind"),
              WidgetKit::button_style_sheet("secondary"));
}

// The kit is declared last because it is built from the members above it; it is therefore also
// destroyed first, while they still exist.
class Kit : public ::testing::Test {
protected:
    FrameLoop frames;
    QNetworkAccessManager network;
    LoopbackService service;
    // The base address is a function, not a text, so that it can be asked for after a test has
    // started the service.
    WidgetKit kit{frames, {&network, [this] { return service.base_url() + "/api/v1"; }}};
};

TEST_F(Kit, ButtonsTakeFocusFromTabOnlyAndCallOnlyAGivenOperation) {
    int calls = 0;
    // The maker returns a button without a parent here, so the test has to own it.
    std::unique_ptr<QPushButton> with(kit._button(
        "GO", [&] { ++calls; }, "primary", 60));
    std::unique_ptr<QPushButton> without(kit._button("IDLE"));
    with->click();
    // A button made without an operation must take a click quietly.
    without->click();
    EXPECT_EQ(calls, 1);
    // Focus comes by keyboard only, so a tap does not take it from a text field.
    EXPECT_EQ(with->focusPolicy(), Qt::TabFocus);
    EXPECT_EQ(with->minimumHeight(), 60);
    EXPECT_EQ(without->minimumHeight(), 46);
    EXPECT_EQ(without->property("kind"), "secondary");
    std::unique_ptr<QPushButton> row(kit._menu_row("Ride history", {}));
    EXPECT_EQ(row->text(), "Ride history   >");
    EXPECT_EQ(row->minimumHeight(), 48);
}

TEST_F(Kit, LongTextsElideOrWrapToTheWidth) {
    QWidget holder;
    holder.resize(120, 400);
    auto* box = new QVBoxLayout(&holder);
    auto* title = new ElideLabel("A very long trail name that cannot fit");
    box->addWidget(title);
    QFrame* card = kit._feature_card("Title", "A long meta line that wraps over lines", "note");
    box->addWidget(card);
    holder.show();
    // Eliding and wrapping depend on the real width, which the layout hands out once the window is
    // shown.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&holder));
    EXPECT_TRUE(title->shown_text().endsWith(QChar(0x2026)));
    // The accessible name keeps the full text, so a screen reader does not get the cut one.
    EXPECT_EQ(title->accessibleName(), title->text());
    // A tap on the cut title shows it whole.
    QTest::mouseClick(title, Qt::LeftButton);
    EXPECT_EQ(QToolTip::text(), title->text());
    QToolTip::hideText();
    // A centred name wraps rather than losing both its ends.
    QLabel* name = kit._center_label("Rider Longname Mountain", kFontNormal, COLORS.text);
    box->addWidget(name);
    // The label joined after the window was shown, so the layout is run by hand instead of waiting
    // for the event loop.
    holder.layout()->activate();
    EXPECT_TRUE(name->wordWrap());
    EXPECT_GT(name->heightForWidth(120), 2 * name->fontMetrics().height());
    auto* button = card->findChild<WrapButton*>();
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->wrapped_text(), "Title\nA long meta line that wraps over lines\nnote");
    // Title, meta line and note would fill three lines unwrapped; more than four line heights
    // shows that the button grew with its wrapped text.
    EXPECT_GT(button->height(), 4 * button->fontMetrics().height());
}

TEST_F(Kit, ClearReleasesChildrenAtTheEndOfTheFrame) {
    QWidget container;
    auto* box = new QVBoxLayout(&container);
    // QPointer turns null when its widget is deleted, which makes the moment of deletion visible.
    QPointer<QWidget> label = kit._label("x", kFontNormal, COLORS.text);
    box->addWidget(label);
    kit._clear(&container);
    EXPECT_EQ(box->count(), 0);
    // Out of the layout and hidden at once, but still alive: a handler running in this frame may
    // belong to a widget being cleared.
    ASSERT_TRUE(label);
    EXPECT_TRUE(label->isHidden());
    frames.advance(0.016);
    EXPECT_FALSE(label);
}

// Makes a tiny opaque image in the given format. RGB32 has no alpha, so the same picture suits
// both PNG and JPEG.
QByteArray encoded(const char* format) {
    QImage image(4, 3, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

TEST_F(Kit, RemoteImagesJoinTheServiceRootAndDecodeByContentType) {
    ASSERT_TRUE(service.listen());
    struct Case {
        const char* name;
        LoopbackResponse response;
        bool shown;
    };
    // The content type picks the decoder, whatever its case: image/png means PNG and other types
    // are read as JPEG, so PNG bytes under a generic type show nothing. An error status hides even
    // a valid image.
    const QList<Case> cases{
        {"png named in capitals", LoopbackResponse::raw(200, encoded("PNG"), "IMAGE/PNG"), true},
        {"jpeg", LoopbackResponse::raw(200, encoded("JPEG"), "image/jpeg"), true},
        {"png without a png type is read as jpeg",
         LoopbackResponse::raw(200, encoded("PNG"), "application/octet-stream"), false},
        {"not found", LoopbackResponse::raw(404, encoded("PNG"), "image/png"), false},
        {"not an image", LoopbackResponse::raw(200, "<html>", "image/png"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this the wait below would be met by the request of the previous case.
        service.clear_requests();
        service.on("GET", "/media/a.img", c.response);
        QLabel view;
        kit._load_remote_image("/media/a.img", &view);
        ASSERT_TRUE(service.wait_for_requests(1));
        // The base ends in /api/v1, yet the path is requested without it: relative image addresses
        // start at the service root.
        EXPECT_EQ(service.requests()[0].path, "/media/a.img");
        EXPECT_FALSE(service.requests()[0].has_header("Authorization"));
        (void)QTest::qWaitFor([&] { return !view.pixmap().isNull(); }, c.shown ? 3000 : 300);
        // A missing image gives no signal, so the failing cases can only wait a short while and
        // find the label still empty.
        EXPECT_EQ(!view.pixmap().isNull(), c.shown);
    }
}

TEST_F(Kit, RemoteImageForAViewThatIsGoneOrAnEmptyUrlDoesNothing) {
    ASSERT_TRUE(service.listen());
    service.on("GET", "/a.png", LoopbackResponse::raw(200, encoded("PNG"), "image/png"));
    // An empty address must return before the view is touched, as it is null here; the request
    // count at the end shows that nothing was sent.
    kit._load_remote_image("", nullptr);
    auto* view = new QLabel;
    kit._load_remote_image(service.base_url() + "/a.png", view);
    // Deleted before the event loop runs again, so the answer is certain to come after the view is
    // gone.
    delete view;
    ASSERT_TRUE(service.wait_for_requests(1));
    QTest::qWait(50);  // the answer lands on a view that no longer exists
    EXPECT_EQ(service.requests().size(), 1);
}

TEST(WidgetKitImage, ServiceRootDropsTheLastTwoSegments) {
    // The last two segments are the API prefix and its version; a path before them, such as /x,
    // stays.
    EXPECT_EQ(WidgetKit::service_root("https://api.kelvaro.app/api/v1"), "https://api.kelvaro.app");
    EXPECT_EQ(WidgetKit::service_root("http://127.0.0.1:8080/x/api/v1"), "http://127.0.0.1:8080/x");
    // With no path there is nothing to drop, and the host must not be taken for a segment.
    EXPECT_EQ(WidgetKit::service_root("http://h"), "http://h");
}

}  // namespace
}  // namespace kelvaro
