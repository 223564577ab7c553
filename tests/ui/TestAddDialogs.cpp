// The six add dialogs, opened from their editors' new-record buttons: how the search words are
// split, what is validated with which message, which button writes the list file, and what the
// dialog and its editor show afterwards.
#include "EditorKit.h"

#include "lists/ListFiles.h"

#include <QApplication>

#include <algorithm>
#include <functional>

using namespace EditorKit;

namespace {

using K = CodeListKind;

const QString tFile = QStringLiteral("t.tmp");

// Adds the steps shared by the dialog tests. An editor hands out the same dialog object each time,
// so a reference from add() stays usable after the dialog is hidden and shown again.
class AddDialogs : public EditorTest {
protected:
    // Opens the editor and its add dialog as the user does.
    AddDialog& add(K kind)
    {
        open(kind);
        click(rows(kind).newButton());
        AddDialog* d = editor(kind).addDialog();
        EXPECT_TRUE(d->isVisible());
        EXPECT_EQ(d->parentWidget(), window);
        return *d;
    }
    // Fills fields by position from the top and skips positions without a field. Each is cleared
    // first, because a dialog closed by its window control keeps its text; an empty entry
    // therefore means an empty field.
    void fill(AddDialog& d, const QStringList& texts)
    {
        for (int i = 0; i < texts.size(); ++i) {
            if (!d.field(i))
                continue;
            d.field(i)->clear();
            if (!texts[i].isEmpty())
                DialogKit::typeText(d.field(i), texts[i]);
        }
    }
    // A position without a field counts as cleared, so the caller's count must cover the dialog's
    // real fields for the result to mean something.
    static bool allCleared(AddDialog& d, int fields)
    {
        for (int i = 0; i < fields; ++i)
            if (d.field(i) && !d.field(i)->text().isEmpty())
                return false;
        return true;
    }
};

// Takes a copy and orders it, for comparisons where the order of the records is not part of what
// is tested.
QStringList sorted(QStringList l)
{
    std::sort(l.begin(), l.end());
    return l;
}

TEST_F(AddDialogs, SearchWordsSplitAtEveryCommaIntoOneRecordEach)
{
    struct Case {
        const char* search;
        QStringList codes;
    };
    // Blanks are kept, and empty pieces count at the start and in the middle but not at the end.
    // So "F1,,F2" gives three records, ",F1" gives two, "F1," gives one and "," gives none.
    const Case cases[] = {
        {"F1,F2", {u("F1"), u("F2")}},
        {" F1 , F2 ", {u(" F1 "), u(" F2 ")}},
        {"F1,,F2", {u("F1"), u(""), u("F2")}},
        {",F1", {u(""), u("F1")}},
        {"F1,", {u("F1")}},
        {",", {}},
        {" ", {u(" ")}},
        {"F1", {u("F1")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.search);
        // List and file both start empty in each case, so the counts and the file found below come
        // from this case's click alone.
        Core::alertCodes.clear();
        QFile::remove(path(tFile));
        AddDialog& d = add(K::Keywords);
        fill(d, {u("Feuer"), u(c.search), u("G1, G2"), u("LF,DLK")});
        click(d.moreButton());
        // No message is expected even for ",", which yields no record: the text is not empty, so
        // it passes validation.
        EXPECT_TRUE(events->boxes().isEmpty());

        QStringList codes;
        for (const auto& r : *Core::alertCodes.snapshot()) {
            codes << r->code;
            EXPECT_EQ(r->name, u("Feuer"));
            EXPECT_EQ(r->gruppe, u("G1, G2")); // taken whole, commas and blanks included
            EXPECT_EQ(r->fahrzeug, u("LF,DLK"));
        }
        // Compared in sorted order, so the case table can list the codes as they were typed.
        EXPECT_EQ(sorted(codes), sorted(c.codes));
        // Written also when nothing was added; the editor shows the list, the dialog stays open
        // with its fields cleared.
        ASSERT_TRUE(exists(tFile));
        EXPECT_EQ(readList<TypeCode>(tFile).size(), size_t(c.codes.size()));
        EXPECT_EQ(rows(K::Keywords).rowCount(), size_t(c.codes.size()));
        EXPECT_TRUE(editor(K::Keywords).dialog()->isVisible());
        EXPECT_TRUE(d.isVisible());
        EXPECT_TRUE(allCleared(d, 4));
        click(d.cancelButton());
    }
}

TEST_F(AddDialogs, ValidationMessagesPerDialogAndButton)
{
    struct Case {
        K kind;
        QStringList texts; // the dialog's text fields from the top
        bool more;         // add-more button, else "Speichern und schließen"
        const char* message;
    };
    // The texts are compared exactly, and the wording can depend on the button: an empty group
    // name gives "keine Gruppe" from the add-more button but "kein Gruppe" from the save button.
    // Each row leaves a required field empty, so nothing may be added.
    const Case cases[] = {
        {K::Keywords, {u("Feuer"), u(""), u(""), u("")}, true, "kein(e) Suchwort(e) eingetragen, Stichwort nicht hinzugefügt."},
        {K::Keywords, {u(""), u("F1"), u("G1"), u("")}, true, "kein Stichwort eingetragen, Stichwort nicht hinzugefügt."},
        {K::Keywords, {u(""), u("F1"), u(""), u("")}, false, "kein Stichwort eingetragen, Stichwort nicht hinzugefügt."},
        {K::Ric, {u("Probe"), u(""), u(""), u("")}, false, "keine RIC eingetragen, nicht hinzugefügt."},
        {K::Ric, {u(""), u("123"), u(""), u("")}, true, "kein Stichwort eingetragen, RIC nicht hinzugefügt."},
        {K::Vehicles, {u("LF"), u("")}, true, "kein(e) Suchwort(e) eingetragen, Fahrzeug nicht hinzugefügt."},
        {K::Vehicles, {u(""), u("F1")}, false, "kein Fahrzeug eingetragen, Fahrzeug nicht hinzugefügt."},
        {K::Groups, {u("G"), u("")}, false, "kein(e) Suchwort(e) eingetragen, Gruppe nicht hinzugefügt."},
        {K::Groups, {u(""), u("F1")}, true, "keine Gruppe eingetragen, Gruppe nicht hinzugefügt."},
        {K::Groups, {u(""), u("F1")}, false, "kein Gruppe eingetragen, Gruppe nicht hinzugefügt."},
        {K::Addresses, {u("Straße"), u("")}, true, "kein(e) Suchwort(e) eingetragen, Ersatzwort nicht hinzugefügt."},
        {K::EmailWords, {u("")}, false, "kein Suchwort eingetragen, Suchwort nicht hinzugefügt."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        AddDialog& d = add(c.kind);
        fill(d, c.texts);
        // Discards what opening and filling the dialog recorded, so the comparison below sees only
        // the box from this click.
        events->take();
        click(c.more ? d.moreButton() : d.saveButton());
        EXPECT_EQ(events->boxes(), QStringList{u(c.message)});
        // Rejected input is cleared as well; the number of texts in the row serves as the number
        // of fields to check.
        EXPECT_TRUE(allCleared(d, int(c.texts.size())));
        EXPECT_EQ(rows(c.kind).rowCount(), 0u); // nothing added
        // The add-more button leaves the dialog open after a rejection, while the save button
        // hides it even though nothing was saved.
        EXPECT_EQ(d.isVisible(), c.more);
        EXPECT_TRUE(editor(c.kind).dialog()->isVisible());
        if (d.isVisible())
            click(d.cancelButton());
    }
}

TEST_F(AddDialogs, WhichButtonsWriteTheListFile)
{
    // One row per editor. A rejected save and a cancel are separate questions: the e-mail words
    // write on cancel but not on a rejected save, vehicles and groups write on neither, and the
    // other three write on both.
    struct Case {
        K kind;
        const char* file;
        bool invalidSaveWrites;
        bool cancelWrites;
    };
    const Case cases[] = {
        {K::Keywords, "t.tmp", true, true},    {K::Ric, "r.tmp", true, true},
        {K::EmailWords, "e.tmp", false, true}, {K::Vehicles, "f.tmp", false, false},
        {K::Groups, "g.tmp", false, false},    {K::Addresses, "a.tmp", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const QString file = u(c.file);
        AddDialog& d = add(c.kind);
        click(d.saveButton()); // empty search field: a message, then maybe a write
        // The size check also drains the events, so the next editor in the table starts its count
        // from zero.
        EXPECT_EQ(events->boxes().size(), 1);
        EXPECT_EQ(exists(file), c.invalidSaveWrites);
        EXPECT_FALSE(d.isVisible());
        EXPECT_TRUE(editor(c.kind).dialog()->isVisible()); // hidden and shown again
        // Without this removal, a file left by the save button would make the cancel check pass or
        // fail for the wrong reason.
        QFile::remove(path(file));
        // The save button has hidden the dialog, so it is shown again before cancel can be
        // clicked; d still refers to it.
        click(rows(c.kind).newButton());
        click(d.cancelButton());
        EXPECT_EQ(exists(file), c.cancelWrites);
        EXPECT_FALSE(d.isVisible());
        QFile::remove(path(file));
    }
}

TEST_F(AddDialogs, CancelWritesTheListWithTheRemovalsMadeInTheEditor)
{
    Core::alertCodes.replace({rec<TypeCode>(u("F1"), u("Feuer"), u(""), u("")), rec<TypeCode>(u("H1"), u("Hilfe"), u(""), u(""))});
    // Puts both records in the file first, so that the later count of one can only come from a new
    // write.
    ListFiles::saveCodes();
    open(K::Keywords);
    // Row 0 is "Feuer", so "Hilfe" is the record that must survive.
    click(rows(K::Keywords).removeButton(0));
    ASSERT_EQ(readList<TypeCode>(tFile).size(), 2u); // the removal alone writes nothing
    click(rows(K::Keywords).newButton());
    // Cancel drops the dialog's input but writes the list as it stands in memory, which is how the
    // removal reaches the file.
    click(editor(K::Keywords).addDialog()->cancelButton());
    const auto written = readList<TypeCode>(tFile);
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0]->name, u("Hilfe"));
}

TEST_F(AddDialogs, SaveAndCloseShowsTheNewRecordsAtTheirSortedPlaces)
{
    // The code comes first and the name second, while the rows show the name in column 0 and the
    // code in column 1; "x" with "A" therefore appears as "A x".
    Core::gruppeCodes.replace({rec<BinCode>(u("x"), u("A")), rec<BinCode>(u("y"), u("C"))});
    AddDialog& d = add(K::Groups);
    EXPECT_EQ(d.windowTitle(), u("Neue Alarmgruppe anlegen"));
    EXPECT_EQ(d.moreButton()->text(), u("Weitere Gruppen anlegen"));
    // The name falls between the two existing ones and the codes are typed in reverse, so
    // appending or keeping the typed order would fail. The expected rows put "B b1" before "B b2".
    fill(d, {u("B"), u("b2,b1")});
    DialogKit::screenshot(&d, QStringLiteral("GroupAddDialog"));
    click(d.saveButton());
    EXPECT_FALSE(d.isVisible());
    EXPECT_TRUE(editor(K::Groups).dialog()->isVisible());
    RowsView& v = rows(K::Groups);
    const QStringList expected{u("A x"), u("B b1"), u("B b2"), u("C y")};
    ASSERT_EQ(v.rowCount(), 4u);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(text(K::Groups, i, 0) + u(" ") + text(K::Groups, i, 1), expected[int(i)]);
    // Two records from before and two new ones: saving writes the whole list, not just the
    // additions.
    EXPECT_EQ(readList<BinCode>(QStringLiteral("g.tmp")).size(), 4u);
}

TEST_F(AddDialogs, EmailWordIsTakenWholeAndTheChooserStartsOverAfterEveryButton)
{
    AddDialog& d = add(K::EmailWords);
    EXPECT_EQ(d.category()->currentText(), u("E.Stichwort"));
    // The order matters. Add-more leaves the dialog open for cancel, cancel hides it, and the
    // visibility check in the loop reopens it for save. Each lambda looks its button up at the
    // moment of the click.
    const std::function<QAbstractButton*()> buttons[] = {[&] { return d.moreButton(); },
                                                         [&] { return d.cancelButton(); },
                                                         [&] { return d.saveButton(); }};
    for (const auto& button : buttons) {
        if (!d.isVisible())
            click(rows(K::EmailWords).newButton());
        // Moves the chooser off its first entry, since otherwise the return to index 0 would prove
        // nothing.
        d.category()->setCurrentIndex(4);
        fill(d, {u("a,b")});
        click(button());
        EXPECT_EQ(d.category()->currentIndex(), 0);
    }
    // Added by the add-more and the save button; the cancel in between added nothing.
    const auto words = *Core::alertEmailCodes.snapshot();
    // Two clicks added "a,b" and each made one record, so the comma does not split here and an
    // equal word is accepted twice.
    ASSERT_EQ(words.size(), 2u);
    for (const auto& w : words) {
        EXPECT_EQ(w->code, u("a,b"));
        // The stored type is one more than the chooser's index: index 4 was selected, so 5 is
        // expected.
        EXPECT_EQ(w->type, 5);
    }
    EXPECT_EQ(readList<SearchCode>(QStringLiteral("e.tmp")).size(), 2u);
}

// Here only the search words are required. An empty replacement is accepted without a message, and
// the check box state goes into every record split from the words.
TEST_F(AddDialogs, AddressWithAnEmptyReplacementAndTheCheckBoxKeepingItsState)
{
    AddDialog& d = add(K::Addresses);
    EXPECT_FALSE(d.check()->isChecked());
    // One click turns the initially unchecked box on; the later checks rely on that state.
    d.check()->click();
    fill(d, {u(""), u("Str,Straße")});
    click(d.moreButton());
    EXPECT_TRUE(events->boxes().isEmpty());
    EXPECT_TRUE(d.check()->isChecked()); // keeps its state
    const auto list = *Core::adressCodes.snapshot();
    ASSERT_EQ(list.size(), 2u);
    for (const auto& r : list) {
        EXPECT_TRUE(r->replace.isEmpty());
        EXPECT_TRUE(r->total);
    }
    // The list's own order is left open, so both sides are sorted before the comparison.
    EXPECT_EQ(sorted({list[0]->code, list[1]->code}), sorted({u("Str"), u("Straße")}));
    // The editor's check boxes show `total`.
    EXPECT_TRUE(qobject_cast<QCheckBox*>(rows(K::Addresses).control(0, 2))->isChecked());
    // Cancel leaves the check box alone as well, unlike the e-mail dialog's chooser, which goes
    // back to its first entry.
    click(d.cancelButton());
    EXPECT_TRUE(d.check()->isChecked());
}

TEST_F(AddDialogs, CloseControlHidesWithoutClearingOrWriting)
{
    AddDialog& d = add(K::Vehicles);
    fill(d, {u("LF"), u("F1")});
    // Closes through the window itself, not through one of the dialog's buttons, so their clearing
    // and writing must not take place.
    d.close();
    EXPECT_FALSE(d.isVisible());
    EXPECT_FALSE(exists(QStringLiteral("f.tmp")));
    // Showing the dialog again brings back the same object, which is why the typed texts are still
    // there.
    click(rows(K::Vehicles).newButton());
    EXPECT_EQ(d.field(0)->text(), u("LF"));
    EXPECT_EQ(d.field(1)->text(), u("F1"));
    // Enter in a field presses no button.
    QTest::keyClick(d.field(1), Qt::Key_Return);
    EXPECT_TRUE(d.isVisible());
    // Checked last, so it covers both the close and the Enter key: neither may have added the
    // filled-in vehicle.
    EXPECT_TRUE(Core::fahrzeugCodes.empty());
}

} // namespace

// The application object has to exist before the tests run, because every one of them creates
// widgets.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
