// The window's small widgets: the icons among the resources, the gradient behind the main tab,
// and the text fields' context menu with its enable rules and placement.
#include "widgets/ContextMenuMouseListener.h"
#include "widgets/GradientPanel.h"
#include "widgets/IconUtils.h"

#include "AppMain.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMenu>
#include <QTest>

#include <cstdio>

namespace {

TEST(IconUtils, TheSevenIconsAreResourcesOfTheirSize)
{
    const struct {
        const char* name;
        int size;
    } icons[] = {{"Information", 24}, {"Edit", 16}, {"Save", 16}, {"Add", 16}, {"SaveAll", 16}, {"New", 16}, {"Delete", 16}};
    for (const auto& i : icons) {
        // The checks are the same for each icon, so the trace tells which one failed.
        SCOPED_TRACE(i.name);
        // The path is built from group, name and size: Edit at 16 gives
        // ":/toolbarButtonGraphics/general/Edit16.gif".
        const QString path = IconUtils::resourcePath(QStringLiteral("general"), QString::fromLatin1(i.name), i.size);
        EXPECT_EQ(path, QStringLiteral(":/toolbarButtonGraphics/general/") + QString::fromLatin1(i.name)
                            + QString::number(i.size) + QStringLiteral(".gif"));
        const QImage image(path);
        // Stops the test here, as size and pixels of a null image say nothing.
        ASSERT_FALSE(image.isNull()) << path.toStdString();
        EXPECT_EQ(image.size(), QSize(i.size, i.size));
        // A real picture: transparent around it and more than one colour in it.
        EXPECT_TRUE(image.hasAlphaChannel());
        // Collects the distinct colours of the pixels that are not fully transparent; at least
        // four are needed to pass.
        QSet<QRgb> colours;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qAlpha(image.pixel(x, y)) > 0)
                    colours.insert(image.pixel(x, y));
        EXPECT_GT(colours.size(), 3);
        EXPECT_FALSE(IconUtils::getGeneralIcon(QString::fromLatin1(i.name), i.size).isNull());
    }
    EXPECT_FALSE(QImage(QStringLiteral(":/tel-d.gif")).isNull());
}

TEST(IconUtils, OtherSizesAndMissingNamesGiveNoIcon)
{
    // A size without its own file is not scaled from another: Information exists at 24 and Edit at
    // 16, and asking for 32 or 24 gives a null icon.
    EXPECT_TRUE(IconUtils::getGeneralIcon(QStringLiteral("Information"), 32).isNull());
    EXPECT_TRUE(IconUtils::getGeneralIcon(QStringLiteral("Edit"), 24).isNull()); // not among the resources
    EXPECT_TRUE(IconUtils::getGeneralIcon(QStringLiteral("Fehlt"), 16).isNull());
    EXPECT_TRUE(IconUtils::iconUtils().getIcon(QStringLiteral("media"), QStringLiteral("Play"), 16).isNull());
}

TEST(GradientPanel, CentreRadiusAndPaintedColours)
{
    // The middle is a whole number, so widths 400 and 401 both give 200, and the height of the
    // centre is fixed at 25.
    EXPECT_EQ(GradientPanel::centre(400), QPointF(200, 25.0));
    EXPECT_EQ(GradientPanel::centre(401), QPointF(200, 25.0));
    EXPECT_EQ(GradientPanel::radius(300), 240.0);
    // The three results fit a division by ten in whole numbers followed by a multiplication by 8:
    // 95 gives 9 and then 72, where four fifths of 95 would be 76. A height below ten therefore
    // gives 0.
    EXPECT_EQ(GradientPanel::radius(95), 72.0);
    EXPECT_EQ(GradientPanel::radius(9), 0.0);

    GradientPanel panel;
    panel.resize(400, 300);
    const QImage img = panel.grab().toImage();
    // Allows 6 steps per channel, since a painted gradient rarely hits a colour exactly.
    auto near = [](QColor a, QColor b) {
        return std::abs(a.red() - b.red()) <= 6 && std::abs(a.green() - b.green()) <= 6 && std::abs(a.blue() - b.blue()) <= 6;
    };
    EXPECT_TRUE(near(img.pixelColor(200, 25), GradientPanel::aColor)) << img.pixelColor(200, 25).name().toStdString();
    // For a height of 300 the radius is 240. The second colour is expected 48 pixels below the
    // centre, a fifth of the way out.
    EXPECT_TRUE(near(img.pixelColor(200, 25 + 48), GradientPanel::bColor)) << img.pixelColor(200, 73).name().toStdString();
    // The corner lies 200 across and 274 down from the centre, about 339 away and so well outside
    // the radius of 240.
    EXPECT_TRUE(near(img.pixelColor(0, 299), GradientPanel::cColor)); // beyond the radius
    EXPECT_TRUE(near(img.pixelColor(399, 299), GradientPanel::cColor));

    GradientPanel flat; // too low for a gradient: the outside colour
    // A height of 8 gives radius 0, like the 9 checked above.
    flat.resize(100, 8);
    EXPECT_TRUE(near(flat.grab().toImage().pixelColor(50, 4), GradientPanel::cColor));
}

// One field with its menu, shown in a window wide enough for the placement cases.
class ContextMenu : public ::testing::Test {
protected:
    // The field is a window of its own and must be exposed before it can be clicked. The clipboard
    // is shared beyond this test, so it is emptied before and after each one.
    void SetUp() override
    {
        field.resize(800, 30);
        field.move(50, 400); // room above for the menu
        field.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&field));
        listener = ContextMenuMouseListener::attach(&field);
        QApplication::clipboard()->clear();
    }
    void TearDown() override
    {
        listener->popup()->hide();
        QApplication::clipboard()->clear();
    }
    // Clicks at a point in the field's own coordinates and leaves the menu as the listener
    // decided, for the caller to inspect.
    void rightClick(QPoint at, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        // A menu still open from an earlier click would catch this one and would also pass for a
        // newly shown one.
        listener->popup()->hide();
        QTest::mouseClick(&field, Qt::RightButton, mods, at);
        // Lets the event loop run briefly, so that the menu is shown and laid out before it is
        // inspected.
        QTest::qWait(20);
    }
    // The order of the members matters, as the table of cases and enabled() both fill them by
    // position. The default comparison covers all four.
    struct Enabled {
        bool cut, copy, paste, selectAll;
        bool operator==(const Enabled&) const = default;
    };
    Enabled enabled() const
    {
        return {listener->cutAction()->isEnabled(), listener->copyAction()->isEnabled(),
                listener->pasteAction()->isEnabled(), listener->selectAllAction()->isEnabled()};
    }

    QLineEdit field;
    // Set in SetUp once the field is visible; the tests reach the menu and its actions through it.
    ContextMenuMouseListener* listener = nullptr;
};

TEST_F(ContextMenu, EntriesInTheirOrder)
{
    // The separator has no useful text, so a dash marks its place and the comparison covers its
    // position too.
    QStringList texts;
    for (QAction* a : listener->popup()->actions())
        texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
    EXPECT_EQ(texts, (QStringList{QStringLiteral("Ausschneiden"), QStringLiteral("Kopieren"), QStringLiteral("Einfügen"),
                                  QStringLiteral("-"), QStringLiteral("Alles auswählen")}));
}

TEST_F(ContextMenu, EnableRulesFollowTheFieldAtTheClick)
{
    // Each row is a state of field and clipboard with the entries expected to be enabled. Cut, for
    // example, needs a selection in an editable, unmasked field, while selecting all needs only
    // some text.
    const struct {
        const char* name;
        QString text;
        bool readOnly;
        bool select;
        QString clipboard;
        QLineEdit::EchoMode echo;
        Enabled want;
    } cases[] = {
        {"read-only with selection", QStringLiteral("Wache 1"), true, true, {}, QLineEdit::Normal, {false, true, false, true}},
        {"empty editable, text on clipboard", {}, false, false, QStringLiteral("Kopie"), QLineEdit::Normal,
            {false, false, true, false}},
        {"editable with selection", QStringLiteral("Wache 1"), false, true, {}, QLineEdit::Normal, {true, true, false, true}},
        // A masked field never hands its clear text out.
        {"password with selection", QStringLiteral("geheim"), false, true, {}, QLineEdit::Password,
            {false, false, false, true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        field.setText(c.text);
        field.setReadOnly(c.readOnly);
        field.setEchoMode(c.echo);
        // Selecting comes after setText(), which drops any selection.
        if (c.select)
            field.selectAll();
        else
            field.deselect();
        // The clipboard keeps its content between rows: without clearing it, "Kopie" from the
        // second row would enable pasting in the third.
        if (c.clipboard.isEmpty())
            QApplication::clipboard()->clear();
        else
            QApplication::clipboard()->setText(c.clipboard);
        // The entries are judged at the moment of the click, so the state above must be complete
        // before it.
        rightClick(QPoint(10, 10));
        EXPECT_TRUE(listener->popup()->isVisible());
        EXPECT_TRUE(enabled() == c.want);
        // Opening the menu has to leave the focus in the field, where the actions work.
        EXPECT_EQ(QApplication::focusWidget(), &field);
    }
}

TEST_F(ContextMenu, AModifierOrAnotherButtonShowsNoMenu)
{
    field.setText(QStringLiteral("Text"));
    rightClick(QPoint(10, 10), Qt::ShiftModifier);
    EXPECT_FALSE(listener->popup()->isVisible());
    // Makes sure that a menu seen after the left click could only come from that click.
    listener->popup()->hide();
    QTest::mouseClick(&field, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    QTest::qWait(20);
    EXPECT_FALSE(listener->popup()->isVisible());
}

TEST_F(ContextMenu, FirstAtThePointerThenAboveAndRightOf500ToTheLeft)
{
    field.setText(QStringLiteral("Text"));
    rightClick(QPoint(100, 20));
    // A pop-up's position is in screen coordinates; mapping it back lets it be compared with the
    // clicked point.
    const QPoint first = field.mapFromGlobal(listener->popup()->pos());
    EXPECT_EQ(first, QPoint(100, 20));
    // The later positions are computed from the size the menu has once it has been shown.
    const QSize size = listener->popup()->size();
    // With a height of 0, "above the pointer" and "at the pointer" would be the same place and the
    // next check would prove nothing.
    ASSERT_GT(size.height(), 0);

    rightClick(QPoint(100, 20));
    // From the second click on, the menu's lower edge meets the pointer: with a height of 120, y
    // would be 20 - 120 = -100, above the field.
    EXPECT_EQ(field.mapFromGlobal(listener->popup()->pos()), QPoint(100, 20 - size.height()));
    rightClick(QPoint(600, 20));
    // 600 lies beyond 500, so the menu also moves left by its width, and its right edge meets the
    // pointer.
    EXPECT_EQ(field.mapFromGlobal(listener->popup()->pos()), QPoint(600 - size.width(), 20 - size.height()));
}

// The steps build on each other: cutting fills the clipboard and empties the field, so the text
// found after pasting can only be what was cut.
TEST_F(ContextMenu, ActionsWorkOnTheClickedField)
{
    field.setText(QStringLiteral("Einsatz"));
    field.selectAll();
    rightClick(QPoint(10, 10));
    listener->cutAction()->trigger();
    EXPECT_EQ(field.text(), QString());
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("Einsatz"));
    rightClick(QPoint(10, 10));
    listener->pasteAction()->trigger();
    EXPECT_EQ(field.text(), QStringLiteral("Einsatz"));
    // Nothing is selected after pasting, so the selection checked below comes from this action.
    rightClick(QPoint(10, 10));
    listener->selectAllAction()->trigger();
    EXPECT_EQ(field.selectedText(), QStringLiteral("Einsatz"));
}

} // namespace

UI_TEST_MAIN()
