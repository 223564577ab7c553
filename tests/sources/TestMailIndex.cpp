// The mail layouts' search-word and group look-ups through the lists' indexes against the plain
// walk: random search words, group and vehicle lists, settings and mail texts give the same
// fields, flag and log under every model either way. Codes come from a few letters and digits,
// so they repeat, begin one another and sit inside one another; lines are made of the same codes.
#include "MailTestKit.h"

#include "base/CodeSearch.h"
#include "support/TestRandom.h"

#include <chrono>
#include <cstdio>

using namespace MailTestKit;

namespace {

class Random : public TestRandom {
public:
    using TestRandom::TestRandom;

    QString code()
    {
        static const char* const codes[] = {"a", "b", "ab", "a:", "ab:", "b a", "1", "2", "12", "+1!a", "+1!", "<br>",
            "Ort:", "Ort", "FW", "FW1", ":", " ", "ä", "*"};
        return coin(5) ? QString() : QString::fromUtf8(pick(codes));
    }
    QString line()
    {
        static const char* const bits[] = {"a", "b", ":", " ", "1", "2", ";", ",", "FW1", "Ort: ", "<br>", "x", "|",
            "/", "N5", "E7", "+1!", "ä", "Transportziel", "BEMERKUNG", "<td>", "</td>"};
        QString s;
        for (int i = 0, n = below(7); i < n; ++i)
            s += coin(40) ? code() : QString::fromUtf8(pick(bits));
        return s;
    }
    QString text()
    {
        QString s;
        for (int i = 0, n = below(7); i < n; ++i) {
            if (i)
                s += coin(80) ? QStringLiteral("\n") : QStringLiteral("\r\n\r\n");
            s += line();
        }
        return s;
    }
};

void randomLists(Random& r)
{
    std::vector<SearchCode> words;
    for (int i = 0, n = r.below(10); i < n; ++i)
        words.emplace_back(r.code(), r.below(12));
    setWords(words);
    std::vector<BinCode> groups, vehicles;
    for (int i = 0, n = r.below(6); i < n; ++i)
        groups.emplace_back(r.code(), QStringLiteral("G%1").arg(i));
    for (int i = 0, n = r.below(6); i < n; ++i)
        vehicles.emplace_back(r.code(), QStringLiteral("F%1").arg(i));
    setNames(Core::gruppeCodes, groups);
    setNames(Core::fahrzeugCodes, vehicles);
}

void randomSettings(Random& r)
{
    static const char* const seps[] = {",", ";", " ", ":"};
    Core::emailModell.set(r.below(19));
    EmailReceive::useEinsatzSeparator.set(r.coin());
    EmailReceive::einsatzSeparator.set(QString::fromUtf8(r.pick(seps)));
    EmailReceive::allEmails.set(r.coin(20));
    Core::cobraNull.set(r.coin(20));
    Core::suchModus.set(r.below(3));
}

struct Outcome {
    EmailResult result;
    QStringList log;
};

class MailIndexTest : public MailTest {
protected:
    void TearDown() override
    {
        CodeSearch::setWalk(CodeSearch::Walk::Auto);
        MailTest::TearDown();
    }
    Outcome evaluate(const QString& text, CodeSearch::Walk walk)
    {
        CodeSearch::setWalk(walk);
        log->clear();
        Outcome o;
        EmailReceive::parser(text, o.result);
        o.log = log->messages();
        return o;
    }
};

} // namespace

TEST_F(MailIndexTest, RandomMailsGiveTheSameFieldsAndLogAsThePlainWalk)
{
    Random r(20261219);
    const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(4);
    int cases = 0;
    int filled = 0;
    for (; cases < 20000 && std::chrono::steady_clock::now() < bound; ++cases) {
        randomLists(r);
        randomSettings(r);
        // Every other case logs only from info up: the layouts that log each word passed over
        // at fine then look their words up too.
        Core::logger()->setLevel(r.coin() ? Level::All : Level::Info);
        const QString text = r.text();
        const Outcome plain = evaluate(text, CodeSearch::Walk::Plain);
        // From a fresh snapshot: the first look-ups walk, the later ones build and use the index.
        Outcome byAuto;
        for (int k = 0; k < CodeSearch::LazyIndex::kWalksBeforeBuild + 2; ++k) {
            byAuto = evaluate(text, CodeSearch::Walk::Auto);
            ASSERT_EQ(byAuto.result, plain.result) << "case " << cases << " run " << k << " model "
                                                   << Core::emailModell.get() << " text " << text.toStdString();
            ASSERT_EQ(byAuto.log, plain.log) << "case " << cases << " run " << k;
        }
        const Outcome indexed = evaluate(text, CodeSearch::Walk::Index);
        ASSERT_EQ(indexed.result, plain.result) << "case " << cases << " model " << Core::emailModell.get()
                                                << " text " << text.toStdString();
        ASSERT_EQ(indexed.log, plain.log) << "case " << cases;
        filled += !(plain.result == EmailResult());
    }
    std::printf("%d random mails, %d with a field or the flag set\n", cases, filled);
    EXPECT_GE(cases, 500);
    EXPECT_GE(filled, cases / 5);
}

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
