// An evaluator posting alarms to the HTTPS double in a loop while the keyword editor saves,
// adds and removes: every alarm is evaluated against a whole list, the old one or the new one.
#include "EditorKit.h"

#include "alert/AlertParser.h"
#include "support/ServiceFixture.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QUrlQuery>

#include <atomic>
#include <cstdio>
#include <thread>

using EditorKit::rec;
using K = CodeListKind;

namespace {

class EditorRace : public EditorKit::EditorTest {
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        AlertTestKit::resetEvaluation();
        Core::level.set(4);
        Core::transferMode.set(1);
        Core::logger()->setLevel(Level::Info); // the loop's fine lines would only slow it down
    }
    void TearDown() override
    {
        AlertTestKit::resetEvaluation();
        EditorTest::TearDown();
    }
};

QString typeOf(const ServiceRequest& r)
{
    return QUrlQuery(QString::fromUtf8(r.body).replace(QLatin1Char('+'), QLatin1Char(' ')))
        .queryItemValue(QStringLiteral("type"), QUrl::FullyDecoded);
}

TEST_F(EditorRace, EveryAlarmSeesAWholeListWhileTheEditorChangesIt)
{
    ServiceDouble& service = ServiceTest::ready();
    ASSERT_TRUE(service.isRunning()) << service.errorString().toStdString();
    // Every state of the list the editor goes through has an entry for "F1", first "A1" or "B1".
    Core::alertCodes.replace({rec<TypeCode>(EditorKit::u("F1"), EditorKit::u("A1"), EditorKit::u(""), EditorKit::u("")),
                              rec<TypeCode>(EditorKit::u("X9"), EditorKit::u("Z"), EditorKit::u(""), EditorKit::u(""))});

    std::atomic<bool> stop{false};
    std::atomic<int> sent{0};
    std::thread evaluator([&] {
        try {
            while (!stop.load()) {
                AlertParser p(QStringLiteral("F1 Brand Lager"));
                p.run();
                sent.fetch_add(1);
            }
        } catch (...) {
            ADD_FAILURE() << "the evaluator thread threw";
        }
    });

    QElapsedTimer clock;
    clock.start();
    int rounds = 0;
    while (rounds < 8 || (clock.elapsed() < 1500 && sent.load() < 10)) {
        ++rounds;
        // Rename the first entry and take the rows over.
        open(K::Keywords);
        const QString first = text(K::Keywords, 0, 0);
        type(K::Keywords, 0, 0, first == EditorKit::u("A1") ? EditorKit::u("B1") : EditorKit::u("A1"));
        click(rows(K::Keywords).saveButton());
        // Add a second "F1" entry, then remove the last row.
        open(K::Keywords);
        click(rows(K::Keywords).newButton());
        AddDialog* add = editor(K::Keywords).addDialog();
        add->field(0)->setText(EditorKit::u("A1"));
        add->field(1)->setText(EditorKit::u("F1"));
        click(add->moreButton());
        click(add->cancelButton());
        RowsView& v = rows(K::Keywords);
        if (v.rowCount() > 1)
            click(v.removeButton(v.rowCount() - 1));
        click(v.discardButton());
        QCoreApplication::processEvents();
    }
    stop.store(true);
    evaluator.join();

    EXPECT_TRUE(events->boxes().isEmpty());
    const auto requests = service.requests();
    ASSERT_GE(requests.size(), 1);
    std::printf("%d alarms during %d rounds of the editor\n", int(requests.size()), rounds);
    EXPECT_EQ(requests.size(), sent.load());
    QStringList types;
    for (const auto& r : requests) {
        const QString t = typeOf(r);
        if (t != EditorKit::u("A1") && t != EditorKit::u("B1"))
            types << t;
    }
    EXPECT_TRUE(types.isEmpty()) << types.join(QStringLiteral(" | ")).toStdString();
    // A removal reaches the file with the next write; then the file holds the list in memory.
    open(K::Keywords);
    click(rows(K::Keywords).saveButton());
    const auto file = readList<TypeCode>(QStringLiteral("t.tmp"));
    const auto memory = Core::alertCodes.snapshot();
    ASSERT_EQ(file.size(), memory->size());
    for (size_t i = 0; i < file.size(); ++i)
        EXPECT_EQ(*file[i], *(*memory)[i]);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
