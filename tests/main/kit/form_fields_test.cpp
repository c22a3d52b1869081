// Forms on real widgets: Enter moves through a form and submits from its last field, the wheel
// turns a drop-down only once it has focus (and scrolls the page otherwise), number fields in
// three locales refuse what is no figure and say why, faults sit right under their fields, and
// the focused field is drawn with its ring.
#include "main/kit/form_fields.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include "main/kit/screen_controls.h"
#include "main/kit/widget_kit.h"
#include "platform/colors.h"

namespace kelvaro {
namespace {

// A small page under the kit's style sheet. The picker is inserted at index 1, so the layout runs
// Name, picker, Email, while the list holds only the line edits: fields[0] is Name and fields[1]
// is Email. The layout starts with three items, which the fault test counts on.
class Form : public ::testing::Test {
protected:
    void SetUp() override {
        page.setStyleSheet(WidgetKit::style_sheet());
        box = new QVBoxLayout(&page);
        for (const char* name : {"Name", "Email"}) {
            auto* field = new QLineEdit;
            field->setPlaceholderText(name);
            box->addWidget(field);
            fields << field;
        }
        picker = new QComboBox;
        picker->addItems({"UTV", "ATV", "Dirt bike"});
        box->insertWidget(1, picker);
        page.resize(300, 300);
        page.show();
        // Keyboard focus belongs to the active window, so without this wait the focus checks could
        // run before the page can hold focus.
        QApplication::setActiveWindow(&page);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&page));
    }
    void press_enter() { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return); }

    QWidget page;
    QVBoxLayout* box = nullptr;
    QList<QLineEdit*> fields;
    QComboBox* picker = nullptr;
};

TEST_F(Form, EnterMovesToTheNextFieldAndSubmitsFromTheLast) {
    int submitted = 0;
    chain_form({fields[0], picker, fields[1]}, [&] { ++submitted; });
    fields[0]->setFocus();
    press_enter();
    EXPECT_EQ(QApplication::focusWidget(), picker);
    press_enter();
    EXPECT_EQ(QApplication::focusWidget(), fields[1]);
    EXPECT_EQ(submitted, 0);
    // The keypad's Enter is a different key code from Return, so it is pressed separately.
    QTest::keyClick(fields[1], Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(submitted, 1);

    // A field out of sight is passed over.
    picker->hide();
    // The picker was hidden after the chain was built, so visibility has to be judged when Enter
    // is pressed.
    fields[0]->setFocus();
    press_enter();
    EXPECT_EQ(QApplication::focusWidget(), fields[1]);
    EXPECT_EQ(submitted, 1);
}

// The kit's fields take focus from a tap only; in a form, Tab reaches them too.
TEST_F(Form, TabReachesEveryFieldOfAForm) {
    picker->hide();
    // Click focus alone leaves a field out of the Tab order, so this passes only if chaining the
    // form widens the policy.
    fields[1]->setFocusPolicy(Qt::ClickFocus);
    chain_form({fields[0], fields[1]}, [] {});
    fields[0]->setFocus();
    QTest::keyClick(fields[0], Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), fields[1]);
}

TEST_F(Form, TheWheelTurnsADropDownOnlyOnceItHasFocus) {
    QScrollArea area;
    auto* inner = new QWidget;
    auto* column = new QVBoxLayout(inner);
    auto* elsewhere = new QLineEdit;
    column->addWidget(elsewhere);
    auto* choice = new QComboBox;
    choice->addItems({"UTV", "ATV", "Dirt bike"});
    column->addWidget(choice);
    // Makes the content far taller than the 300 pixel area, so there is something to scroll.
    column->addSpacing(2000);
    area.setWidget(inner);
    area.resize(300, 300);
    wheel_only_with_focus(choice);
    area.show();
    QApplication::setActiveWindow(&area);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&area));
    elsewhere->setFocus();
    const auto wheel_down = [&] {
        const QPoint at = choice->rect().center();
        // An angle of -120 is one notch down. A wheel event the drop-down ignores is passed on by
        // Qt to its parents, which is how it reaches the scroll area.
        QWheelEvent event(at, choice->mapToGlobal(at), {}, {0, -120}, Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(choice, &event);
    };
    wheel_down();
    EXPECT_EQ(choice->currentIndex(), 0);
    EXPECT_GT(area.verticalScrollBar()->value(), 0);  // the page scrolled instead
    area.verticalScrollBar()->setValue(0);
    QTest::mouseClick(choice, Qt::LeftButton);
    QApplication::processEvents();
    // The click also opens the list; it is closed so that the next notch meets the drop-down
    // itself, with focus kept.
    choice->hidePopup();
    ASSERT_TRUE(choice->hasFocus());
    wheel_down();
    EXPECT_EQ(choice->currentIndex(), 1);
}

TEST_F(Form, NumberFieldsRefuseWhatIsNoFigureInTheLocalesForm) {
    struct Row {
        const char* locale;
        const char* typed;
        const char* kept;
        bool refused;
    };
    // Keys are checked one at a time, so unfinished figures such as "1,2" on the way to "1,234.5"
    // must get through, and a refused key leaves the text before it. Seven nines stop at six,
    // because the seventh would make 9999999, above 999999. Each refused row ends in a refused
    // key, so its hint is still there when it is compared.
    const Row rows[] = {
        {"en_US", "12abc", "12", true},         {"en_US", "1,234.5", "1,234.5", false},
        {"de_DE", "1.234,5", "1.234,5", false}, {"de_DE", "12 km", "12 ", true},
        {"C", "1234.5", "1234.5", false},       {"C", "5-", "5", true},
        {"en_US", "9999999", "999999", true},  // beyond the maximum
    };
    QLineEdit* latitude = fields[1];
    number_field(latitude, -90, 90);
    // The default locale changes after the field was set up, so the rules must follow the locale
    // in force while typing.
    QLocale::setDefault(QLocale("de_DE"));
    QTest::keyClicks(latitude, "-45,5");
    EXPECT_EQ(latitude->text(), "-45,5");
    QTest::keyClicks(latitude, "9");  // -45,59 fits; one more 9 in front would not
    // Behind the minus sign, a 9 would make -945,59, which is below -90, so the text stays as it
    // was.
    latitude->setCursorPosition(1);
    QTest::keyClicks(latitude, "9");
    EXPECT_EQ(latitude->text(), "-45,59");
    QLineEdit* mileage = fields[0];
    number_field(mileage, 0, 999999);
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.locale) + " " + row.typed);
        QLocale::setDefault(QLocale(QString::fromLatin1(row.locale)));
        mileage->clear();
        // A hint left by the row before would otherwise count against a row that expects none.
        clear_faults(&page);
        mileage->setFocus();
        QTest::keyClicks(mileage, QString::fromLatin1(row.typed));
        EXPECT_EQ(mileage->text(), QString::fromLatin1(row.kept));
        EXPECT_EQ(fault_of(mileage), row.refused ? number_hint() : QString());
    }
    // The default locale is process-wide and the last row left it at en_US, which later tests
    // would inherit.
    QLocale::setDefault(QLocale::c());
    EXPECT_EQ(number_hint(), "Numbers only, like 1234.5");
}

TEST_F(Form, AFaultSitsUnderItsFieldUntilTheRiderEditsIt) {
    mark_fault(fields[1], "Enter an email address like ana@example.com");
    const int at = box->indexOf(fields[1]);
    auto* note = qobject_cast<QLabel*>(box->itemAt(at + 1)->widget());
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->text(), "Enter an email address like ana@example.com");
    EXPECT_EQ(note->accessibleName(), note->text());
    // Marked again: the reason is replaced, not stacked.
    mark_fault(fields[1], "Enter an email address");
    // Three fields and one note; a stacked second note would make five.
    EXPECT_EQ(box->count(), 4);
    EXPECT_EQ(fault_of(fields[1]), "Enter an email address");
    EXPECT_EQ(fields[1]->accessibleDescription(), "Enter an email address");
    fields[1]->setFocus();
    QTest::keyClicks(fields[1], "a");
    EXPECT_EQ(fault_of(fields[1]), "");
    EXPECT_EQ(fields[1]->accessibleDescription(), "");

    // A field in a row: the reason goes under the row, not beside the field.
    auto* row = new QWidget;
    auto* across = new QHBoxLayout(row);
    auto* hours = new QLineEdit;
    across->addWidget(hours);
    box->addWidget(row);
    mark_fault(hours, "Numbers only");
    // The row still holds only its field, so the note did not go in beside it.
    EXPECT_EQ(across->count(), 1);
    auto* under = qobject_cast<QLabel*>(box->itemAt(box->indexOf(row) + 1)->widget());
    ASSERT_NE(under, nullptr);
    EXPECT_EQ(under->text(), "Numbers only");
    // Clearing from the page has to reach a field nested inside a row as well.
    clear_faults(&page);
    EXPECT_EQ(fault_of(hours), "");
}

TEST_F(Form, TheFocusedFieldAndAFaultAreDrawnWithTheirColours) {
    QLineEdit* field = fields[0];
    // Draws the field off screen and reads the middle pixel of its top row, where the border lies,
    // away from the corners.
    const auto edge = [field] { return field->grab().toImage().pixelColor(field->width() / 2, 0); };
    fields[1]->setFocus();
    const QColor resting = edge();
    field->setFocus();
    ASSERT_TRUE(field->hasFocus());
    EXPECT_NE(edge(), resting);
    EXPECT_EQ(edge(), COLORS.blue);
    // The field keeps its focus here, so the fault's red has to win over the blue ring.
    mark_fault(field, "Enter a name");
    EXPECT_EQ(edge(), COLORS.red);
}

// A file dialog over a phone-shaped window stays inside it.
TEST_F(Form, ADialogFitsTheWindowItBelongsTo) {
    QWidget window;
    window.resize(412, 700);
    window.show();
    QFileDialog dialog(&window, "Import a GPX file");
    // Qt's own dialog is laid out as a widget, so its size hint and geometry can be measured
    // without showing it.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    ASSERT_GT(dialog.sizeHint().width(), 412);  // wider than the window, as it comes
    fit_to_window(&dialog, &window);
    EXPECT_LE(dialog.width(), 412);
    EXPECT_LE(dialog.height(), 700);
    // Centres are whole pixels, so an odd difference in width can put them one apart.
    EXPECT_NEAR(dialog.frameGeometry().center().x(), window.frameGeometry().center().x(), 1);
}

}  // namespace
}  // namespace kelvaro
