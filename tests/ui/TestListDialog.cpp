// The selection dialog, driven as a user drives it while the caller waits in showDialog.
#include "dialogs/ListDialog.h"

#include "DialogKit.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

#include <functional>

namespace {

// The default entries; the row numbers 0 to 2 in the tests refer to this order.
const QStringList ports{QStringLiteral("COM1"), QStringLiteral("COM3"), QStringLiteral("/dev/ttyUSB0")};

// The pointer is tested first because there may be no dialog yet. The dialog object outlives
// showDialog and is merely hidden, so a pointer alone does not mean that it is up.
bool dialogShown() { return ListDialog::dialog && ListDialog::dialog->isVisible(); }

// Shows the dialog over `owner` and runs `act` on it once it is up.
QString choose(const std::function<void(ListDialog*)>& act, const QStringList& entries = ports,
               const QString& initial = QStringLiteral("COM1"), QWidget* owner = nullptr,
               const QString& longValue = QString())
{
    // Has to be arranged before showDialog, which returns only when the dialog is closed. Each act
    // must therefore end by closing the dialog, or choose() does not come back.
    DialogKit::whenReady(dialogShown, [act] { act(ListDialog::dialog); });
    return ListDialog::showDialog(owner, owner, QStringLiteral("Schnittstelle:"), QStringLiteral("Auswahl"), entries,
                                  initial, longValue);
}

// The point is in viewport coordinates, so mouse events that use it go to the viewport and not to
// the list widget. The row must exist, as its item is used unchecked.
QPoint itemCentre(ListDialog* d, int row) { return d->listWidget()->visualItemRect(d->listWidget()->item(row)).center(); }

void clickItem(ListDialog* d, int row, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QTest::mouseClick(d->listWidget()->viewport(), Qt::LeftButton, mods, itemCentre(d, row));
}

TEST(ListDialog, ChoosingReturnsTheEntryByButtonDoubleClickAndEnter)
{
    struct Case {
        const char* name;
        std::function<void(ListDialog*)> act;
    };
    // COM1 is selected at the start and each case moves to another row, so a dialog that merely
    // handed back the initial value would fail. Enter chooses even while Abbrechen has the focus;
    // Key_Return is the main key, Key_Enter the one on the number pad.
    const Case cases[] = {
        {"button", [](ListDialog* d) { clickItem(d, 2); QTest::mouseClick(d->setButton(), Qt::LeftButton); }},
        {"double click", [](ListDialog* d) { QTest::mouseDClick(d->listWidget()->viewport(), Qt::LeftButton, {}, itemCentre(d, 1)); }},
        {"Enter on the list", [](ListDialog* d) { clickItem(d, 2); QTest::keyClick(d->listWidget(), Qt::Key_Return); }},
        {"Enter on Abbrechen", [](ListDialog* d) { clickItem(d, 1); d->cancelButton()->setFocus(); QTest::keyClick(d->cancelButton(), Qt::Key_Enter); }},
    };
    // Matched to the cases by index, so both arrays must keep the same order and length.
    const QString expected[] = {QStringLiteral("/dev/ttyUSB0"), QStringLiteral("COM3"), QStringLiteral("/dev/ttyUSB0"),
                                QStringLiteral("COM3")};
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(choose(cases[i].act), expected[i]);
        EXPECT_TRUE(ListDialog::wasChosen());
        // Reads the dialog after showDialog has returned: it is hidden, not deleted.
        EXPECT_FALSE(ListDialog::dialog->isVisible());
    }
}

TEST(ListDialog, CancelEscapeAndCloseReturnTheInitialValue)
{
    // Each case selects row 2, "/dev/ttyUSB0", before it leaves. Getting COM3 back shows that the
    // selection was dropped and not returned.
    const std::pair<const char*, std::function<void(ListDialog*)>> cases[] = {
        {"Abbrechen", [](ListDialog* d) { clickItem(d, 2); QTest::mouseClick(d->cancelButton(), Qt::LeftButton); }},
        {"Escape", [](ListDialog* d) { clickItem(d, 2); QTest::keyClick(d->listWidget(), Qt::Key_Escape); }},
        {"close box", [](ListDialog* d) { clickItem(d, 2); d->close(); }},
    };
    for (const auto& [name, act] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(choose(act, ports, QStringLiteral("COM3")), QStringLiteral("COM3"));
        EXPECT_FALSE(ListDialog::wasChosen());
    }
}

TEST(ListDialog, ChoosingWithoutASelectionReturnsNoValue)
{
    // The user clears the selection of the initial entry with a control-click.
    const QString cleared = choose([](ListDialog* d) {
        EXPECT_TRUE(d->listWidget()->item(0)->isSelected());
        clickItem(d, 0, Qt::ControlModifier);
        EXPECT_TRUE(d->listWidget()->selectedItems().isEmpty());
        QTest::mouseClick(d->setButton(), Qt::LeftButton);
    });
    // The result is a null string, not the initial COM1 that cancel would give. wasChosen() tells
    // the caller that the user did confirm.
    EXPECT_TRUE(cleared.isNull());
    EXPECT_TRUE(ListDialog::wasChosen());

    // With no entries there is nothing to select, yet the button must still close the dialog.
    const QString empty = choose([](ListDialog* d) {
        EXPECT_EQ(d->listWidget()->count(), 0);
        QTest::mouseClick(d->setButton(), Qt::LeftButton);
    }, {}, QString());
    EXPECT_TRUE(empty.isNull());
}

TEST(ListDialog, BuildsOverTheOwnersFrameWithTitleLabelAndInitialSelection)
{
    QMainWindow frame;
    // The frame takes ownership of the button through setCentralWidget, so it is not deleted here.
    auto* control = new QPushButton(QStringLiteral("Ports suchen"));
    frame.setCentralWidget(control);
    frame.resize(200, 100); // not shown: the dialog needs only its owner
    choose([&](ListDialog* d) {
        // The button was passed as owner, but the dialog hangs on the window around it.
        EXPECT_EQ(d->parentWidget(), &frame);
        EXPECT_TRUE(d->isModal());
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Auswahl"));
        auto* label = d->findChild<QLabel*>();
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text(), QStringLiteral("Schnittstelle:"));
        EXPECT_EQ(label->buddy(), d->listWidget());
        const auto selected = d->listWidget()->selectedItems();
        ASSERT_EQ(selected.size(), 1);
        EXPECT_EQ(selected.first()->text(), QStringLiteral("COM3"));
        EXPECT_TRUE(d->setButton()->isDefault());
        DialogKit::screenshot(d, QStringLiteral("ListDialog"));
        QTest::mouseClick(d->cancelButton(), Qt::LeftButton);
    }, ports, QStringLiteral("COM3"), control);

    // An initial value the list does not hold selects nothing and is still what cancel returns.
    EXPECT_EQ(choose([](ListDialog* d) {
        EXPECT_TRUE(d->listWidget()->selectedItems().isEmpty());
        QTest::mouseClick(d->cancelButton(), Qt::LeftButton);
    }, ports, QStringLiteral("COM9")), QStringLiteral("COM9"));
}

TEST(ListDialog, CellsTakeTheLongEntrysWidthOnlyWhenGiven)
{
    // The two names differ clearly in length, so cells sized by their own text cannot come out
    // equal by chance.
    const QStringList printers{QStringLiteral("A"), QStringLiteral("Drucker im Gerätehaus, Obergeschoss")};
    // Measures both cells while the dialog is up and laid out, and carries the widths out through
    // w.
    auto widths = [&](const QString& longValue) {
        std::pair<int, int> w;
        choose([&](ListDialog* d) {
            w = {d->listWidget()->visualItemRect(d->listWidget()->item(0)).width(),
                 d->listWidget()->visualItemRect(d->listWidget()->item(1)).width()};
            QTest::mouseClick(d->cancelButton(), Qt::LeftButton);
        }, printers, printers[0], nullptr, longValue);
        return w;
    };
    // Without a long value each cell is as wide as its own text.
    const auto own = widths(QString());
    EXPECT_LT(own.first, own.second);
    // This text is longer than both names, so both cells take one width, and that width exceeds
    // even the longer name's own.
    const auto proto = widths(QStringLiteral("Ein sehr langer Druckername für alle Zellen"));
    EXPECT_EQ(proto.first, proto.second);
    EXPECT_GT(proto.first, own.second);
}

TEST(ListDialog, OneStepUpShowsExactlyTheWholePreviousRow)
{
    QStringList many;
    for (int i = 0; i < 60; ++i)
        many << QStringLiteral("/dev/ttyS%1").arg(i, 2, 10, QLatin1Char('0'));
    choose([](ListDialog* d) {
        QListWidget* list = d->listWidget();
        QScrollBar* bar = list->verticalScrollBar();
        // Without a scroll range the bar would stay at 0 and the steps below would prove nothing.
        ASSERT_GT(bar->maximum(), 0);
        // visualItemRect moves with the scrolling; adding the bar value gives a position that
        // stays fixed. An item seen at -30 with the bar at 80 lies at 50.
        auto rowTop = [&](int row) { return list->visualItemRect(list->item(row)).top() + bar->value(); };
        // Find two rows one above the other.
        int second = 1;
        // Entries may stand side by side, so this looks for the first one with another top. With
        // three in a row, items 0 to 2 share a top and second becomes 3, which is also the number
        // of entries per row.
        while (second < list->count() && rowTop(second) == rowTop(0))
            ++second;
        // The loop also ends when the list runs out; then there would be no second row to measure.
        ASSERT_LT(second, list->count());
        const int rowStep = rowTop(second) - rowTop(0);
        // The first entry of the third row, 6 in the example of three per row; the minimum keeps
        // the index inside the list.
        const int third = std::min(list->count() - 1, second * 2);

        // Part of a row hidden at the top: one step up shows that row whole.
        bar->setValue(rowTop(third) + rowStep / 2);
        // With rows 20 apart the bar stands at 40 + 10 = 50 and must go to 40, then with the next
        // step to 20. A fixed step of one row would land on 30.
        bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
        EXPECT_EQ(bar->value(), rowTop(third));
        // Aligned to a row: one step up shows exactly the row before.
        bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
        EXPECT_EQ(bar->value(), rowTop(second));
        QTest::mouseClick(d->cancelButton(), Qt::LeftButton);
    }, many, many[0]);
}

} // namespace

int main(int argc, char** argv)
{
    // Must exist before any widget. It also takes Qt's own options out of argv before GoogleTest
    // reads the rest.
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
