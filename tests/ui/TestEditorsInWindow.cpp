// The code-list editors in the real main window of a station: each open button of the tabs opens
// its editor over the window with the station's list, an edit taken over is read back by the
// JDK, and the add dialogs' messages are boxes over the window.
#include "WindowKit.h"

#include "core/ListPeerKit.h"
#include "editors/AddDialog.h"
#include "editors/ListEditor.h"
#include "editors/ListEditors.h"
#include "editors/RowsView.h"
#include "widgets/Gui.h"

#include <QLineEdit>

namespace {

using K = CodeListKind;
using ListPeerKit::rec;

// Each test prepares a station on disk, drives its real main window inside w.run, and looks at the
// files or messages afterwards. List files and settings have to be in place before w.run, and the
// editors are looked up inside it. The dialogs are not modal, so a click on an open button returns
// and the test goes on with the open editor directly. An ASSERT that fails inside such a lambda
// leaves only the lambda, and the checks after w.run still take place.
QString u(const char* s) { return QString::fromUtf8(s); }

// The settings are put after the first start, because only then is there a station to hold them. A
// failed ASSERT here returns from this helper only, not from the calling test.
void authedAtLevel3(WindowKit::Window& w)
{
    ASSERT_EQ(w.station().run().exitCode, 0); // a first start makes the station
    w.station().put({{QStringLiteral("authed"), QStringLiteral("true")}, {QStringLiteral("level"), QStringLiteral("3")}});
}

TEST(EditorsInWindow, EveryOpenButtonOpensItsEditorOverTheWindow)
{
    WINDOW_TEST_IN_CHILD(WindowKit::Display::Xvfb);
    WindowKit::Window w;
    authedAtLevel3(w);
    // Written in an order that differs from the sorted one, so that the sorting on open can be
    // seen.
    w.station().writeList<BinCode>(QStringLiteral("g.tmp"),
                                   {rec<BinCode>(u("F2"), u("Gruppe 2")), rec<BinCode>(u("F1"), u("Gruppe 10")),
                                    rec<BinCode>(u("F3"), u("Gruppe 1"))});
    // Taken after the group list is written, so the comparison at the end covers that list too.
    QMap<QString, QByteArray> files;
    for (const QString& f : StationKit::listFiles)
        files[f] = w.station().read(f);
    // The caption finds the button in the window and the title is expected on the dialog. They
    // differ only for the e-mail words.
    const struct {
        K kind;
        const char* caption;
        const char* title;
    } editors[] = {
        {K::Keywords, "Einsatzstichwörter verwalten", "Einsatzstichwörter verwalten"},
        {K::Ric, "RIC Liste verwalten", "RIC Liste verwalten"},
        {K::EmailWords, "Suchwörter verwalten", "Suchwörter der E-Mailauswertung verwalten"},
        {K::Vehicles, "Fahrzeugsuchwörter verwalten", "Fahrzeugsuchwörter verwalten"},
        {K::Groups, "Gruppensuchwörter verwalten", "Gruppensuchwörter verwalten"},
        {K::Addresses, "Adressenersatz verwalten", "Adressenersatz verwalten"},
    };
    w.run([&] {
        for (const auto& e : editors) {
            SCOPED_TRACE(e.caption);
            QAbstractButton* b = w.button(u(e.caption));
            ASSERT_TRUE(b);
            ListEditor* editor = ListEditors::editor(e.kind);
            ASSERT_TRUE(editor);
            // Ties the editor to the very button found by its caption, so a mix-up between two
            // editors shows even if both open.
            EXPECT_EQ(editor->openButton(), b);
            QTest::mouseClick(b, Qt::LeftButton);
            QDialog* d = editor->dialog();
            EXPECT_TRUE(WindowKit::Window::waitFor([&] { return d->isVisible(); }));
            EXPECT_EQ(d->parentWidget(), Gui::wnd.data());
            EXPECT_FALSE(d->isModal());
            EXPECT_EQ(d->windowTitle(), u(e.title));
            if (e.kind == K::Groups) {
                // Sorted on open: "Gruppe 10" before "Gruppe 1" (longer first), then "Gruppe 2".
                RowsView* v = editor->rows();
                ASSERT_EQ(v->rowCount(), 3u);
                // The file order is 2, 10, 1. "Gruppe 10" has nine characters and comes first; the
                // other two have eight each and follow by their text.
                const char* names[] = {"Gruppe 10", "Gruppe 1", "Gruppe 2"};
                // Column 0 shows the name, which is the second value of the record; the code
                // stands in column 1.
                for (size_t i = 0; i < 3; ++i)
                    EXPECT_EQ(qobject_cast<QLineEdit*>(v->control(i, 0))->text(), u(names[i]));
            }
            w.screenshot(QStringLiteral("editor-%1").arg(int(e.kind)), d);
            // Discarding closes the dialog, so the next editor opens with this one out of the way,
            // and the list stays as it was.
            QTest::mouseClick(editor->rows()->discardButton(), Qt::LeftButton);
            EXPECT_FALSE(d->isVisible());
        }
    });
    // Opening and discarding writes no list file.
    for (const QString& f : StationKit::listFiles)
        EXPECT_EQ(w.station().read(f), files[f]) << f.toStdString();
}

TEST(EditorsInWindow, KeywordEditTakenOverIsReadBackByTheJdk)
{
    WINDOW_TEST_IN_CHILD(WindowKit::Display::Offscreen);
    ASSERT_TRUE(ListPeerKit::Peer::instance().ok()) << ListPeerKit::Peer::instance().error().toStdString();
    WindowKit::Window w;
    authedAtLevel3(w);
    // The list comes from the JDK side, so the test covers both directions: its file is read here,
    // and the file saved here is read there.
    w.station().write(QStringLiteral("t.tmp"), ListPeerKit::Peer::instance().file(QStringLiteral("t.tmp")));
    w.run([&] {
        QTest::mouseClick(w.button(u("Einsatzstichwörter verwalten")), Qt::LeftButton);
        RowsView* v = ListEditors::editor(K::Keywords)->rows();
        ASSERT_EQ(v->rowCount(), 3u);
        auto* code = qobject_cast<QLineEdit*>(v->control(2, 1)); // "Hilfeleistung ...", its code
        ASSERT_TRUE(code);
        code->setFocus();
        // With the old code selected, the first key typed replaces it; otherwise the new text
        // would be added to it.
        code->selectAll();
        // The escaped literal types the four characters TH\d.
        QTest::keyClicks(code, QStringLiteral("TH\\d"));
        QTest::mouseClick(v->saveButton(), Qt::LeftButton);
    });
    // Each field a text of its own, the null field an empty text, the edit taken over.
    using ListPeerKit::fresh;
    // The expected text has a null character inside: RTW, U+0000 and x, five characters in all. It
    // is put together by appending, and shows that a field nobody edited survives the save past
    // the null character.
    QString rtw = fresh(u"RTW");
    rtw.append(QChar(0));
    rtw.append(QLatin1Char('x'));
    const CodeList<TypeCode>::Vector expected{
        rec<TypeCode>(fresh(u"B3"), fresh(u"Feuer 2"), fresh(u"Löschzug 1"), fresh(u"Löschzug 1")),
        rec<TypeCode>(fresh(u"B\\d"), fresh(u"Feuer"), fresh(u"Löschzug 1"), fresh(u"")),
        rec<TypeCode>(fresh(u"TH\\d"), fresh(u"Hilfeleistung \U0001F692 Ölspur"), fresh(u""), rtw)};
    // Starts at -1, so the later check for 0 passes only if dumpFile has set it.
    int status = -1;
    EXPECT_EQ(ListPeerKit::Peer::instance().dumpFile(w.station().path(QStringLiteral("t.tmp")), &status),
              ListPeerKit::dump<TypeCode>(expected));
    EXPECT_EQ(status, 0);
    // The keyword editor's size is remembered.
    const auto settings = w.station().settings();
    // A missing or unreadable value turns into 0 with toInt, so greater than 0 also proves that
    // the size was stored.
    EXPECT_GT(settings.value(QStringLiteral("alertcodesHeight")).toInt(), 0);
    EXPECT_GT(settings.value(QStringLiteral("alertcodesWidth")).toInt(), 0);
}

TEST(EditorsInWindow, AddDialogMessagesAreBoxesOverTheWindow)
{
    WINDOW_TEST_IN_CHILD(WindowKit::Display::Offscreen);
    WindowKit::Window w;
    authedAtLevel3(w);
    w.run([&] {
        QTest::mouseClick(w.button(u("Fahrzeugsuchwörter verwalten")), Qt::LeftButton);
        ListEditor* editor = ListEditors::editor(K::Vehicles);
        QTest::mouseClick(editor->rows()->newButton(), Qt::LeftButton);
        AddDialog* add = editor->addDialog();
        EXPECT_EQ(add->parentWidget(), Gui::wnd.data());
        EXPECT_EQ(add->windowTitle(), u("Neue Fahrzeugsuchwörter anlegen"));
        // Only the second field is filled. The first, for the vehicle, stays empty, and that
        // brings the message.
        add->field(1)->setText(u("F1"));
        QTest::mouseClick(add->moreButton(), Qt::LeftButton);
        EXPECT_TRUE(w.sawMessage(u("kein Fahrzeug eingetragen, Fahrzeug nicht hinzugefügt.")));
        // The refused entry is cleared from the field all the same.
        EXPECT_TRUE(add->field(1)->text().isEmpty());
    });
    // Stops the test here when there is no message, because back() needs at least one.
    ASSERT_FALSE(w.messages().empty());
    EXPECT_EQ(w.messages().back().title, u("Meldung"));
}

} // namespace

WINDOW_TEST_MAIN()
