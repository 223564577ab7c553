// The six code-list editors driven through their real dialogs: open sorts, edit and save writes
// the list file the JDK reads back, remove, discard, the close box, the size memory, a failed
// save, a disk that fills up during a save, a disabled open button, and a list far larger than
// a station keeps.
#include "EditorKit.h"

#include "lists/ListFiles.h"

#include <QApplication>
#include <QProcess>
#include <QScrollBar>

#include <algorithm>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace EditorKit;

namespace {

using K = CodeListKind;

class ListEditors_ : public EditorTest {};

// `count` records: code = codePrefix + i, name = namePrefix + i in three digits.
Vector<TypeCode> numberedKeywords(int count, const QString& codePrefix, const QString& namePrefix, const QString& gruppe,
                                  const QString& fahrzeug)
{
    Vector<TypeCode> out;
    for (int i = 0; i < count; ++i)
        out.push_back(rec<TypeCode>(codePrefix + QString::number(i), namePrefix + QStringLiteral("%1").arg(i, 3, 10, QLatin1Char('0')),
                                    gruppe, fahrzeug));
    return out;
}

TEST_F(ListEditors_, OpenSortsInNaturalOrderAndShowsHeadingsRowsAndButtons)
{
    writeList<TypeCode>(QStringLiteral("t.tmp"),
                        {rec<TypeCode>(u("F1"), u("Feuer"), u("G1"), u("LF")), rec<TypeCode>(u("b"), u("feuer"), u(""), u("")),
                         rec<TypeCode>(u("F2"), u("Feuer 2"), u("G2"), u("DLK")),
                         rec<TypeCode>(u("F3"), u("Feuer 1"), u(""), u(""))});
    ListFiles::loadCodes();
    const QByteArray before = read(QStringLiteral("t.tmp"));
    RowsView& v = open(K::Keywords);

    EXPECT_TRUE(editor(K::Keywords).dialog()->isVisible());
    EXPECT_EQ(editor(K::Keywords).dialog()->windowTitle(), u("Einsatzstichwörter verwalten"));
    EXPECT_EQ(editor(K::Keywords).dialog()->parentWidget(), window);
    QStringList headings;
    for (QLabel* l : v.headings())
        headings << l->text();
    EXPECT_EQ(headings, (QStringList{u("Nr "), u("Stichwort"), u("Suchwert"), u("Gruppen-RICs"), u("Fhzg-Rufnamen")}));

    // The longer text first on a common beginning, upper case before lower case.
    const QStringList names{u("Feuer 1"), u("Feuer 2"), u("Feuer"), u("feuer")};
    ASSERT_EQ(v.rowCount(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(text(K::Keywords, i, 0), names[int(i)]) << i;
        EXPECT_EQ(v.numberLabel(i)->text(), QString::number(i + 1) + u(":"));
    }
    EXPECT_EQ(text(K::Keywords, 2, 1), u("F1"));
    EXPECT_EQ(text(K::Keywords, 2, 2), u("G1"));
    EXPECT_EQ(text(K::Keywords, 2, 3), u("LF"));
    // The list in memory keeps the sorted order; its file is not written by opening.
    const auto shown = Core::alertCodes.snapshot();
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ((*shown)[i]->name, names[int(i)]);
    EXPECT_EQ(read(QStringLiteral("t.tmp")), before);

    // Headings above the first row, the buttons below the last.
    EXPECT_LT(v.header()->geometry().bottom(), v.rowRect(0).top());
    EXPECT_GT(v.buttonRow()->geometry().top(), v.rowRect(3).bottom());
    EXPECT_EQ(v.newButton()->text(), u("Neues Stichwort"));
    EXPECT_EQ(v.saveButton()->text(), u("Speichern und schließen"));
    EXPECT_EQ(v.discardButton()->text(), u("Änderungen verwerfen"));
    DialogKit::screenshot(editor(K::Keywords).dialog(), QStringLiteral("KeywordEditor"));
}

TEST_F(ListEditors_, EditAndSaveWritesTheListFileTheJdkReadsBack)
{
    using ListPeerKit::Peer;
    using ListPeerKit::fresh;
    using ListPeerKit::dump;
    ASSERT_TRUE(Peer::instance().ok()) << Peer::instance().error().toStdString();
    // The reference peer's keyword file: one text object in three fields, a null field.
    write(QStringLiteral("t.tmp"), Peer::instance().file(QStringLiteral("t.tmp")));
    ListFiles::loadCodes();
    open(K::Keywords);
    // Sorted: "Feuer 2", "Feuer", "Hilfeleistung ...".
    type(K::Keywords, 1, 2, u("Löschzug 2"));
    click(rows(K::Keywords).saveButton());
    EXPECT_FALSE(editor(K::Keywords).dialog()->isVisible());
    EXPECT_TRUE(events->boxes().isEmpty());

    // Every field a text of its own, the null field an empty text, as the text fields hand
    // them out; the edit taken over; the list sorted.
    QString rtw = fresh(u"RTW");
    rtw.append(QChar(0));
    rtw.append(QLatin1Char('x'));
    const Vector<TypeCode> expected{
        rec<TypeCode>(fresh(u"B3"), fresh(u"Feuer 2"), fresh(u"Löschzug 1"), fresh(u"Löschzug 1")),
        rec<TypeCode>(fresh(u"B\\d"), fresh(u"Feuer"), fresh(u"Löschzug 2"), fresh(u"")),
        rec<TypeCode>(fresh(u"H1"), fresh(u"Hilfeleistung \U0001F692 Ölspur"), fresh(u""), rtw)};
    int status = -1;
    EXPECT_EQ(Peer::instance().dumpFile(path(QStringLiteral("t.tmp")), &status), dump<TypeCode>(expected));
    EXPECT_EQ(status, 0);
    EXPECT_EQ(read(QStringLiteral("t.tmp")), ObjectStreamWriter::writeList<TypeCode>(expected));

    // The RIC file with its 33,000-character code survives an edit of another field whole.
    write(QStringLiteral("r.tmp"), Peer::instance().file(QStringLiteral("r.tmp")));
    ListFiles::loadRicCodes();
    open(K::Ric);
    type(K::Ric, 0, 3, u("HLF"));
    click(rows(K::Ric).saveButton());
    const auto ric = readList<TypeCode>(QStringLiteral("r.tmp"));
    ASSERT_EQ(ric.size(), 2u);
    EXPECT_EQ(ric[0]->code, QString(33000, QChar(0xE4)));
    EXPECT_EQ(ric[0]->fahrzeug, u("HLF"));
}

TEST_F(ListEditors_, EmailCategoriesShowTheirTypeAndUnknownTypesAreKept)
{
    writeList<SearchCode>(QStringLiteral("e.tmp"),
                          {rec<SearchCode>(u("Stichwort:"), 1), rec<SearchCode>(u("Ort:"), 2), rec<SearchCode>(u("?"), 99),
                           rec<SearchCode>(u("null"), 0), rec<SearchCode>(u("Lat"), 8)});
    ListFiles::loadEmailCodes();
    RowsView& v = open(K::EmailWords);
    EXPECT_EQ(editor(K::EmailWords).dialog()->windowTitle(), u("Suchwörter der E-Mailauswertung verwalten"));
    // The higher type first.
    const int types[] = {99, 8, 2, 1, 0};
    const int shownIndex[] = {-1, 7, 1, 0, -1};
    for (size_t i = 0; i < 5; ++i) {
        auto* chooser = qobject_cast<QComboBox*>(v.control(i, 0));
        ASSERT_NE(chooser, nullptr);
        EXPECT_EQ(chooser->count(), 10);
        EXPECT_EQ(chooser->currentIndex(), shownIndex[i]) << "type " << types[i];
    }
    EXPECT_EQ(qobject_cast<QComboBox*>(v.control(1, 0))->currentText(), u("GEO Lat"));
    EXPECT_EQ(qobject_cast<QComboBox*>(v.control(0, 0))->placeholderText(), u("unbekannt (99)"));
    DialogKit::screenshot(editor(K::EmailWords).dialog(), QStringLiteral("EmailEditor"));

    // A category picked in a row is taken over; types 0 and 99 are written back as they were.
    auto* chooser = qobject_cast<QComboBox*>(v.control(3, 0));
    chooser->setCurrentIndex(2);
    click(v.saveButton());
    QList<int> written;
    for (const auto& r : readList<SearchCode>(QStringLiteral("e.tmp")))
        written << r->type;
    EXPECT_EQ(written, (QList<int>{99, 8, 3, 2, 0}));
}

TEST_F(ListEditors_, RemoveTakesOutItsOwnRecordAndDiscardKeepsTheRemoval)
{
    // Two rows with equal values: each button carries its own record.
    const auto first = rec<BinCode>(u("F1"), u("LF"));
    const auto twin = rec<BinCode>(u("F1"), u("LF"));
    const auto other = rec<BinCode>(u("D"), u("DLK"));
    Core::fahrzeugCodes.replace({first, twin, other});
    ListFiles::saveFahrzeugCodes();
    const QByteArray file = read(QStringLiteral("f.tmp"));

    RowsView& v = open(K::Vehicles);
    ASSERT_EQ(v.rowCount(), 3u); // DLK, LF, LF
    EXPECT_EQ(v.removeButton(1)->getBinCode(), first);
    EXPECT_EQ(v.removeButton(2)->getBinCode(), twin);
    EXPECT_EQ(v.removeButton(0)->getBinCode(), other);
    EXPECT_EQ(v.removeButton(0)->getTypeCode(), nullptr);

    // An edit in another row is dropped by the rebuild.
    type(K::Vehicles, 0, 0, u("Drehleiter"));
    events->take();
    click(v.removeButton(2));
    EXPECT_TRUE(events->take().contains(u("log remove: F1")));
    const auto after = Core::fahrzeugCodes.snapshot();
    ASSERT_EQ(after->size(), 2u);
    EXPECT_EQ((*after)[0], other);
    EXPECT_EQ((*after)[1], first);
    ASSERT_EQ(v.rowCount(), 2u);
    EXPECT_EQ(text(K::Vehicles, 0, 0), u("DLK"));
    EXPECT_EQ(read(QStringLiteral("f.tmp")), file); // not written

    click(v.discardButton());
    EXPECT_FALSE(editor(K::Vehicles).dialog()->isVisible());
    EXPECT_FALSE(v.isPopulated());
    EXPECT_EQ(Core::fahrzeugCodes.size(), 2u);
    EXPECT_EQ(read(QStringLiteral("f.tmp")), file);
    open(K::Vehicles);
    EXPECT_EQ(v.rowCount(), 2u);
}

TEST(RowButton, CarriesExactlyTheRecordItWasMadeFor)
{
    const auto t = rec<TypeCode>(u("F1"), u("Feuer"), u(""), u(""));
    const auto sc = rec<SearchCode>(u("Ort:"), 2);
    const auto a = rec<AdressCode>(u("Str."), u("Straße"), false);
    const auto b = rec<BinCode>(u("F1"), u("LF"));
    const QIcon icon;
    const JButtonCodes bt(icon, t), bs(icon, sc), ba(icon, a), bb(icon, b);
    EXPECT_EQ(bt.getTypeCode(), t);
    EXPECT_EQ(bs.getSearchCode(), sc);
    EXPECT_EQ(ba.getAdressCode(), a);
    EXPECT_EQ(bb.getBinCode(), b);
    for (const JButtonCodes* button : {&bt, &bs, &ba, &bb}) {
        const int carried = (button->getTypeCode() ? 1 : 0) + (button->getSearchCode() ? 1 : 0)
            + (button->getAdressCode() ? 1 : 0) + (button->getBinCode() ? 1 : 0);
        EXPECT_EQ(carried, 1);
        EXPECT_TRUE(button->text().isEmpty());
    }
}

TEST_F(ListEditors_, CloseBoxDropsEditsAndReopenShowsTheListInMemory)
{
    Core::adressCodes.replace({rec<AdressCode>(u("Hauptstr."), u("Hauptstraße"), false)});
    RowsView& v = open(K::Addresses);
    type(K::Addresses, 0, 0, u("geändert"));
    qobject_cast<QCheckBox*>(v.control(0, 2))->click();
    editor(K::Addresses).dialog()->close();
    EXPECT_FALSE(editor(K::Addresses).dialog()->isVisible());
    EXPECT_EQ(Core::adressCodes.snapshot()->front()->replace, u("Hauptstraße"));
    EXPECT_FALSE(exists(QStringLiteral("a.tmp")));
    open(K::Addresses);
    EXPECT_EQ(text(K::Addresses, 0, 0), u("Hauptstraße"));
    EXPECT_FALSE(qobject_cast<QCheckBox*>(v.control(0, 2))->isChecked());

    // Escape drops nothing.
    QTest::keyClick(editor(K::Addresses).dialog(), Qt::Key_Escape);
    EXPECT_TRUE(editor(K::Addresses).dialog()->isVisible());
}

TEST_F(ListEditors_, EmptyListShowsHeadingsAndButtonsAndSavesAnEmptyList)
{
    RowsView& v = open(K::Groups);
    EXPECT_EQ(v.rowCount(), 0u);
    EXPECT_TRUE(v.header()->isVisible());
    EXPECT_TRUE(v.buttonRow()->isVisible());
    EXPECT_GE(v.buttonRow()->geometry().top(), v.header()->geometry().bottom());
    click(v.saveButton());
    EXPECT_TRUE(exists(QStringLiteral("g.tmp")));
    EXPECT_TRUE(readList<BinCode>(QStringLiteral("g.tmp")).empty());
}

TEST_F(ListEditors_, SizeMemoryOfTheKeywordAndAddressEditors)
{
    struct Case {
        K kind;
        const char* heightKey;
        const char* widthKey;
    };
    for (const Case c : {Case{K::Keywords, "alertcodesHeight", "alertcodesWidth"},
                         Case{K::Addresses, "adressHeight", "adressWith"}}) {
        SCOPED_TRACE(c.heightKey);
        open(c.kind);
        QDialog* d = editor(c.kind).dialog();
        const QSize packed = d->size();
        EXPECT_TRUE(setting(u(c.heightKey)).isNull()); // opening stores nothing
        click(rows(c.kind).discardButton());
        EXPECT_EQ(setting(u(c.heightKey)), QString::number(packed.height()));
        EXPECT_EQ(setting(u(c.widthKey)), QString::number(packed.width()));

        // 100 or less keeps the packed size; 101 takes the stored size.
        Core::prefs()->putInt(u(c.heightKey), 100);
        Core::prefs()->putInt(u(c.widthKey), 640);
        open(c.kind);
        EXPECT_EQ(d->size(), packed);
        d->close();
        Core::prefs()->putInt(u(c.heightKey), 401);
        Core::prefs()->putInt(u(c.widthKey), 640);
        open(c.kind);
        EXPECT_EQ(d->size(), QSize(640, 401));
        // Resized by the user, closed by the window's close control: the new size is stored.
        d->resize(700, 450);
        d->close();
        EXPECT_EQ(setting(u(c.heightKey)), u("450"));
        EXPECT_EQ(setting(u(c.widthKey)), u("700"));
    }
    // The other editors store no size.
    open(K::Ric);
    click(rows(K::Ric).discardButton());
    FilePreferencesFactory fresh(path(QStringLiteral("settings.txt")));
    EXPECT_EQ(fresh.userRoot()->node(QStringLiteral("/net/velmor"))->keys().size(), 4);
}

TEST_F(ListEditors_, FailedSaveReportsAndLeavesTheOldFile)
{
    Core::gruppeCodes.replace({rec<BinCode>(u("G1"), u("Gruppe 1"))});
    ListFiles::saveGruppeCodes();
    const QByteArray old = read(QStringLiteral("g.tmp"));
    open(K::Groups);
    type(K::Groups, 0, 1, u("G9"));

    // A folder nothing can be written into, not even by the super-user.
    const QString dir = path(QString());
    ::chmod(QFile::encodeName(dir).constData(), 0555);
    bool immutable = false;
    if (QFile probe(path(QStringLiteral("probe"))); probe.open(QIODevice::WriteOnly)) {
        probe.close();
        probe.remove();
        immutable = QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), dir}) == 0;
    }
    click(rows(K::Groups).saveButton());
    if (immutable)
        QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), dir});
    ::chmod(QFile::encodeName(dir).constData(), 0755);

    const QStringList got = events->take();
    ASSERT_GE(got.size(), 2);
    EXPECT_EQ(got[got.size() - 2], u("box Fehler beim schreiben in g.tmp! Hat das Programm Schreibrechte?"));
    EXPECT_TRUE(got.back().startsWith(u("log IOE ra: "))) << got.back().toStdString();
    EXPECT_EQ(read(QStringLiteral("g.tmp")), old);
    EXPECT_EQ(QDir(dir).entryList({u("g.tmp*")}, QDir::Files | QDir::Hidden), QStringList{u("g.tmp")});
    // The list in memory holds the rows; the next save writes them.
    EXPECT_EQ(Core::gruppeCodes.snapshot()->front()->code, u("G9"));
    open(K::Groups);
    click(rows(K::Groups).saveButton());
    EXPECT_EQ(readList<BinCode>(QStringLiteral("g.tmp")).front()->code, u("G9"));
}

// The disk fills up while the list is written: the write stops part-way through the file. The
// old file stays whole and readable, and the failure is reported with its cause.
TEST_F(ListEditors_, DiskFullDuringSaveKeepsTheOldFileWhole)
{
    Core::alertCodes.replace(numberedKeywords(400, u("S"), u("Stichwort "), u("G1"), u("LF")));
    ListFiles::saveCodes();
    const QByteArray old = read(QStringLiteral("t.tmp"));
    constexpr rlim_t room = 4096; // what still fits into any one file
    ASSERT_GT(old.size(), qsizetype(2 * room));
    open(K::Keywords);
    type(K::Keywords, 0, 0, u("Geändert"));
    events->take();

    // A file-size limit on the process stands in for the full disk (no mount needed); past it
    // a write fails instead of raising the signal.
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    const rlimit small{room, saved.rlim_max};
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    click(rows(K::Keywords).saveButton());
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    const QStringList got = events->take();
    ASSERT_GE(got.size(), 2);
    EXPECT_EQ(got[got.size() - 2], u("box Fehler beim speichern in t.tmp! Hat das Programm Schreibrechte?"));
    EXPECT_TRUE(got.back().startsWith(u("log IOE b: ")) && got.back().contains(u("t.tmp"))
                && got.back().contains(u("large"), Qt::CaseInsensitive)) << got.back().toStdString();
    EXPECT_EQ(read(QStringLiteral("t.tmp")), old);
    EXPECT_EQ(readList<TypeCode>(QStringLiteral("t.tmp")).size(), 400u);
    EXPECT_EQ(QDir(path(QString())).entryList({u("t.tmp*")}, QDir::Files | QDir::Hidden), QStringList{u("t.tmp")})
        << "no cut temporary file is left";
    // Room again: the next save writes the edit.
    open(K::Keywords);
    click(rows(K::Keywords).saveButton());
    const auto saved2 = readList<TypeCode>(QStringLiteral("t.tmp"));
    ASSERT_EQ(saved2.size(), 400u);
    EXPECT_TRUE(std::any_of(saved2.begin(), saved2.end(), [](const auto& r) { return r->name == u("Geändert"); }));
}

TEST_F(ListEditors_, RemovalWhileTheOpenButtonIsDisabledEmptiesTheDialog)
{
    Core::adressCodes.replace({rec<AdressCode>(u("A"), u("1"), false), rec<AdressCode>(u("B"), u("2"), false)});
    RowsView& v = open(K::Addresses);
    ASSERT_EQ(Gui::jbSAdress.data(), editor(K::Addresses).openButton());
    Gui::jbSAdress->setEnabled(false); // access level below 3
    click(v.removeButton(0));
    EXPECT_EQ(Core::adressCodes.size(), 1u);
    EXPECT_TRUE(editor(K::Addresses).dialog()->isVisible());
    EXPECT_FALSE(v.isPopulated());
    EXPECT_FALSE(v.header()->isVisible());
    EXPECT_FALSE(v.buttonRow()->isVisible());
    Gui::jbSAdress->setEnabled(true);
    open(K::Addresses);
    EXPECT_EQ(v.rowCount(), 1u);
    EXPECT_EQ(text(K::Addresses, 0, 1), u("B"));
}

TEST_F(ListEditors_, LargeListOpensWithFewWidgetsAndKeepsEditsFarDown)
{
    Vector<BinCode> many;
    for (int i = 0; i < 10000; ++i)
        many.push_back(rec<BinCode>(QStringLiteral("S%1").arg(i), QStringLiteral("N%1").arg(i, 5, 10, QLatin1Char('0'))));
    Core::gruppeCodes.replace(many);
    RowsView& v = open(K::Groups);
    ASSERT_EQ(v.rowCount(), 10000u);
    QDialog* d = editor(K::Groups).dialog();
    EXPECT_LE(d->height(), d->screen()->availableGeometry().height());
    EXPECT_LT(d->findChildren<QLineEdit*>().size(), 400);

    type(K::Groups, 9999, 1, u("letzte"));
    type(K::Groups, 5000, 0, u("N05000x"));
    EXPECT_EQ(v.numberLabel(9999)->text(), u("10000:"));
    // Scrolled back to the top, the first row shows its own record again.
    v.verticalScrollBar()->setValue(0);
    EXPECT_EQ(text(K::Groups, 0, 0), u("N00000"));
    EXPECT_EQ(text(K::Groups, 9999, 1), u("letzte"));
    // The end of the list: the last row, then the buttons.
    v.verticalScrollBar()->setValue(v.verticalScrollBar()->maximum());
    EXPECT_TRUE(v.buttonRow()->isVisible());
    EXPECT_LE(v.buttonRow()->geometry().bottom(), v.viewport()->height());
    click(v.saveButton());
    const auto saved = readList<BinCode>(QStringLiteral("g.tmp"));
    ASSERT_EQ(saved.size(), 10000u);
    EXPECT_EQ(saved[5000]->name, u("N05000x"));
    EXPECT_EQ(saved[9999]->code, u("letzte"));
}

TEST_F(ListEditors_, TabWalksIntoRowsBelowTheVisibleOnes)
{
    Core::ricCodes.replace(numberedKeywords(200, u("C"), u("K"), u(""), u("")));
    RowsView& v = open(K::Ric);
    // From the last field of each row, over its remove button, into the next row's first field.
    QDialog* d = editor(K::Ric).dialog();
    field(K::Ric, 0, 0)->setFocus();
    for (int i = 0; i < 5 * 60; ++i)
        QTest::keyClick(d->focusWidget(), Qt::Key_Tab);
    auto* focused = qobject_cast<QLineEdit*>(d->focusWidget());
    ASSERT_NE(focused, nullptr);
    EXPECT_EQ(focused, field(K::Ric, 60, 0));
    EXPECT_EQ(focused->text(), u("K060"));
    EXPECT_TRUE(v.viewport()->rect().contains(focused->mapTo(v.viewport(), QPoint(0, 0))));
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
