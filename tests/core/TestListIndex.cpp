// The code-list index against the plain walk: random lists, settings, formats and texts give the
// same plan and the same log either way. Codes come from a few letters, so they repeat, overlap
// and contain each other; address replacements are made of the same letters, so they create
// matches for later entries.
#include "AlertTestKit.h"

#include "alert/KeywordPatterns.h"
#include "base/CodeIndex.h"
#include "base/CodeSearch.h"
#include "support/TestRandom.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

using namespace AlertTestKit;

namespace {

class Random : public TestRandom {
public:
    using TestRandom::TestRandom;

    // A text of up to `max` units from a small alphabet: letters that codes share, blanks,
    // separators, digits for stamps and numbers, a few non-Latin units.
    QString text(int max)
    {
        static const char16_t units[] = {u'a', u'b', u'a', u'b', u'c', u'A', u'B', u' ', u' ', u';', u':', u'1',
            u'2', u'0', u'E', u'.', u'-', u'ä', u'*', u'N', u'r', u'L', u'F'};
        QString s;
        const int n = below(max + 1);
        for (int i = 0; i < n; ++i) {
            if (coin(2))
                s += QString::fromUtf8("\xF0\x9F\x9A\x92"); // outside the BMP: a surrogate pair
            else
                s += QChar(pick(units));
        }
        return s;
    }
    // Plain codes: mostly short, so entries share beginnings and endings.
    QString code()
    {
        if (coin(5))
            return QString();
        const QString c = text(1 + below(3));
        return c.isEmpty() ? QStringLiteral("a") : c;
    }
    // Keyword patterns: literals, classes, quantifiers, alternations, groups, some invalid.
    QString pattern()
    {
        static const char* const atoms[] = {"a", "b", "ab", "ba", "A", "c", " ", ":", "a?", "b*", "a+", "[ab]", "[^a]",
            ".", "\\d", "(a|b)", "a|b", "b{2}", "(", ")", "[", "\\", "(?i)a", "E:[0-9]*", "^a", "b$", "\\s", "1"};
        if (coin(4))
            return QString();
        QString p;
        const int n = 1 + below(3);
        for (int i = 0; i < n; ++i)
            p += QString::fromUtf8(pick(atoms));
        return p;
    }
};

void randomLists(Random& r)
{
    CodeList<TypeCode>::Vector types, rics;
    CodeList<BinCode>::Vector groups, vehicles;
    CodeList<AdressCode>::Vector adresses;
    const int n = r.below(12);
    for (int i = 0; i < n; ++i) {
        types.push_back(std::make_shared<const TypeCode>(r.pattern(), QStringLiteral("K%1").arg(i),
            r.coin() ? QStringLiteral("G%1").arg(i) : QString(), r.coin() ? QStringLiteral("F%1").arg(i) : QString()));
        // The same record twice in a list, now and then.
        if (r.coin(10))
            types.push_back(types.back());
    }
    for (int i = 0, m = r.below(8); i < m; ++i)
        rics.push_back(std::make_shared<const TypeCode>(r.code(), QStringLiteral("R%1").arg(i),
            r.coin() ? QStringLiteral("RG%1").arg(i) : QString(), r.coin() ? QStringLiteral("RF%1").arg(i) : QString()));
    for (int i = 0, m = r.below(8); i < m; ++i)
        groups.push_back(std::make_shared<const BinCode>(r.code(), QStringLiteral("GR%1").arg(i)));
    for (int i = 0, m = r.below(8); i < m; ++i)
        vehicles.push_back(std::make_shared<const BinCode>(r.code(), QStringLiteral("FZ%1").arg(i)));
    for (int i = 0, m = r.below(8); i < m; ++i)
        adresses.push_back(std::make_shared<const AdressCode>(r.code(), r.text(3), r.coin(20)));
    Core::alertCodes.replace(std::move(types));
    Core::ricCodes.replace(std::move(rics));
    Core::gruppeCodes.replace(std::move(groups));
    Core::fahrzeugCodes.replace(std::move(vehicles));
    Core::adressCodes.replace(std::move(adresses));
}

void randomSettings(Random& r)
{
    static const int levels[] = {0, 1, 2, 3, 4, 5};
    static const char* const seps[] = {";", ":", " ", "", "a", "[", "\\s"};
    Core::level.set(r.pick(levels));
    Core::dmeMODE.set(r.below(15) - 1);
    Core::suchModus.set(r.below(3));
    Core::deviceTyp.set(r.below(4));
    Core::textAndType.set(r.coin());
    Core::useRic.set(r.coin());
    Core::ricDom.set(r.coin());
    Core::useAdress.set(r.coin(75));
    Core::concatAdress.set(r.coin());
    Core::useCity.set(r.coin());
    Core::additionalGV.set(r.coin());
    Core::prioType.set(r.coin());
    Core::cobraNull.set(r.coin());
    Core::transferMode.set(1 + r.below(4));
    Core::spSeparator.set(QString::fromUtf8(r.pick(seps)));
    Core::spSeparator1.set(QString::fromUtf8(r.pick(seps)));
    Core::spPos1.set(r.below(4));
    Core::spPos2.set(r.below(5) - 1);
    Core::spPos3.set(r.below(6));
    Core::secondSeparator.set(r.coin());
    Core::secondSeparatorRIC.set(r.code());
    EmailReceiveSettings::emStandardstichwort.set(r.coin(20));
}

struct Outcome {
    SendPlan plan;
    QStringList log;
};

Outcome evaluate(const std::function<std::unique_ptr<AlertParser>()>& make, CodeSearch::Walk walk, LogCapture& log)
{
    CodeSearch::setWalk(walk);
    log.clear();
    Outcome o;
    o.plan = make()->evaluate();
    for (const auto& rec : log.records())
        o.log << rec.message;
    return o;
}

std::string describe(const SendPlan& p)
{
    return QStringLiteral("route %1 form %2 type [%3] msg [%4] adress [%5] gruppe [%6] fhzg [%7] lat [%8] lon [%9] prio %10")
        .arg(int(p.route)).arg(int(p.form)).arg(p.type, p.msg, p.adress, p.gruppe, p.fhzg, p.lat, p.lon)
        .arg(p.priority).toStdString();
}

class ListIndexTest : public AlertTest {
protected:
    void SetUp() override
    {
        AlertTest::SetUp();
        // Thousands of evaluations: their lines go to the capture only, not to the console.
        m_parents = Core::logger()->useParentHandlers();
        Core::logger()->setUseParentHandlers(false);
    }
    void TearDown() override
    {
        CodeSearch::setWalk(CodeSearch::Walk::Auto);
        Core::logger()->setUseParentHandlers(m_parents);
        AlertTest::TearDown();
    }
    bool m_parents = true;
};

} // namespace

// Whole evaluations, every path the lists are walked on, both ways.
TEST_F(ListIndexTest, RandomAlarmsGiveTheSamePlanAndLogAsThePlainWalk)
{
    Core::logger()->setLevel(Level::All);
    Random r(20261219);
    const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(4);
    int cases = 0;
    int withKeyword = 0;
    for (; cases < 20000 && std::chrono::steady_clock::now() < bound; ++cases) {
        randomLists(r);
        randomSettings(r);
        const QString text = r.text(40);
        const int form = r.below(4);
        const QString t1 = r.text(12), t2 = r.text(12), t3 = r.text(12);
        auto make = [&]() -> std::unique_ptr<AlertParser> {
            switch (form) {
            case 0:
                return std::make_unique<AlertParser>(text);
            case 1:
                return std::make_unique<AlertParser>(text, true);
            default:
                return std::make_unique<AlertParser>(true, t1, t2, t3, QString(), QString(), QString(), QString());
            }
        };
        using CodeSearch::Walk;
        // Once beforehand: the reports made once per published list are not part of the comparison.
        evaluate(make, Walk::Plain, log());
        const Outcome plain = evaluate(make, Walk::Plain, log());
        // As a station runs: the first look-ups of each fresh snapshot walk it, later ones build
        // its index and use it.
        for (int k = 0; k < 3; ++k) {
            const Outcome byAuto = evaluate(make, Walk::Auto, log());
            ASSERT_EQ(describe(plain.plan), describe(byAuto.plan)) << "case " << cases << " run " << k;
            ASSERT_EQ(plain.log, byAuto.log) << "case " << cases << " run " << k;
        }
        const Outcome indexed = evaluate(make, Walk::Index, log());
        const Outcome again = evaluate(make, Walk::Index, log()); // from the index kept for the snapshot
        ASSERT_EQ(describe(plain.plan), describe(indexed.plan)) << "case " << cases << " text " << text.toStdString();
        ASSERT_EQ(plain.log, indexed.log) << "case " << cases << " text " << text.toStdString();
        ASSERT_EQ(describe(plain.plan), describe(again.plan)) << "case " << cases;
        withKeyword += plain.log.filter(QStringLiteral("alert.code found")).size() > 0;
    }
    std::printf("%d random alarms, %d with a keyword hit\n", cases, withKeyword);
    // The run means something: enough cases, and keyword hits among them.
    EXPECT_GE(cases, 500);
    EXPECT_GE(withKeyword, cases / 20);
}

// Evaluators on several threads meet a list snapshot whose index and patterns nobody has built
// yet: each builds or takes them, and every one gets the plan a lone walk gives.
TEST_F(ListIndexTest, ThreadsShareAFreshIndex)
{
    Random r(4711);
    Core::level.set(3);
    Core::suchModus.set(Core::SM_ALLOVER);
    Core::useAdress.set(true);
    std::vector<QString> texts;
    for (int i = 0; i < 40; ++i)
        texts.push_back(r.text(40));
    for (int round = 0; round < 5; ++round) {
        randomLists(r);
        std::vector<std::string> expected;
        CodeSearch::setWalk(CodeSearch::Walk::Plain);
        for (const QString& t : texts)
            expected.push_back(describe(AlertParser(t, true).evaluate()));
        // Each thread's first look-ups walk, and the threads race to build each index.
        CodeSearch::setWalk(CodeSearch::Walk::Auto);
        // The same records as new snapshots: nothing built for them yet.
        Core::alertCodes.replace(CodeList<TypeCode>::Vector(*Core::alertCodes.snapshot()));
        Core::ricCodes.replace(CodeList<TypeCode>::Vector(*Core::ricCodes.snapshot()));
        Core::gruppeCodes.replace(CodeList<BinCode>::Vector(*Core::gruppeCodes.snapshot()));
        Core::fahrzeugCodes.replace(CodeList<BinCode>::Vector(*Core::fahrzeugCodes.snapshot()));
        Core::adressCodes.replace(CodeList<AdressCode>::Vector(*Core::adressCodes.snapshot()));
        std::atomic<int> wrong{0};
        std::vector<std::thread> threads;
        for (int k = 0; k < 4; ++k)
            threads.emplace_back([&, k] {
                try {
                    for (std::size_t i = 0; i < texts.size(); ++i) {
                        const std::size_t j = (i + std::size_t(k) * 7) % texts.size();
                        if (describe(AlertParser(texts[j], true).evaluate()) != expected[j])
                            ++wrong;
                    }
                } catch (...) {
                    ++wrong;
                }
            });
        for (auto& t : threads)
            t.join();
        EXPECT_EQ(wrong.load(), 0) << "round " << round;
    }
}

// The automaton alone against QString::contains, with codes inside codes and repeated codes.
TEST(CodeIndexTest, FindsWhatContainsFinds)
{
    Random r(7);
    for (int round = 0; round < 3000; ++round) {
        std::vector<QString> codes;
        for (int i = 0, n = r.below(15); i < n; ++i)
            codes.push_back(r.coin(10) && !codes.empty() ? codes[std::size_t(r.below(int(codes.size())))] : r.code());
        const CodeIndex index(codes);
        const QString text = r.text(30);
        std::vector<int> expected;
        for (std::size_t i = 0; i < codes.size(); ++i)
            if (!codes[i].isEmpty() && text.contains(codes[i]))
                expected.push_back(int(i));
        ASSERT_EQ(index.all(text), expected) << text.toStdString();
        const int from = r.below(int(codes.size()) + 2);
        int firstFrom = -1;
        for (const int e : expected)
            if (e >= from) {
                firstFrom = e;
                break;
            }
        ASSERT_EQ(index.first(text, from), firstFrom) << text.toStdString() << " from " << from;
        std::vector<int> starting;
        for (std::size_t i = 0; i < codes.size(); ++i)
            if (!codes[i].isEmpty() && text.startsWith(codes[i]))
                starting.push_back(int(i));
        ASSERT_EQ(index.prefixes(text), starting) << text.toStdString();
    }
}

// The filter of the first walks never rules out a code the text contains, and does rule out
// most others; the walks that use it find what the unfiltered walk finds.
TEST(TextFilterTest, RulesOutOnlyWhatTheTextCannotContain)
{
    Random r(12);
    int ruledOut = 0, absent = 0;
    for (int round = 0; round < 20000; ++round) {
        const QString text = r.text(30);
        // Now and then a piece of the text itself, so codes that are there are common.
        QString code = r.coin(3) && !text.isEmpty() ? text.mid(r.below(int(text.size())), 1 + r.below(3)) : r.code();
        if (code.isEmpty())
            continue;
        const CodeSearch::TextFilter filter(text);
        if (text.contains(code)) {
            ASSERT_TRUE(filter.mayContain(code)) << text.toStdString() << " / " << code.toStdString();
        } else {
            ++absent;
            ruledOut += !filter.mayContain(code);
        }
    }
    EXPECT_GT(ruledOut, absent / 2);

    for (int round = 0; round < 300; ++round) {
        CodeList<BinCode>::Vector records;
        for (int i = 0; i < 40; ++i)
            records.push_back(std::make_shared<const BinCode>(r.code(), QStringLiteral("N%1").arg(i)));
        const QString text = r.text(30);
        const int from = r.below(45);
        CodeSearch::setWalk(CodeSearch::Walk::Plain);
        const auto plain = std::make_shared<const CodeList<BinCode>::Vector>(records);
        const auto all = CodeSearch::all<BinCode>(plain, text);
        const int first = CodeSearch::first<BinCode>(plain, text, from);
        CodeSearch::setWalk(CodeSearch::Walk::Auto);
        const auto fresh = std::make_shared<const CodeList<BinCode>::Vector>(records); // walked, not indexed yet
        ASSERT_EQ(CodeSearch::all<BinCode>(fresh, text), all) << text.toStdString();
        ASSERT_EQ(CodeSearch::first<BinCode>(fresh, text, from), first) << text.toStdString();
    }
}

// What the quick check calls valid, PCRE2 compiles; the usual keyword forms pass it, so a new
// list is not compiled pattern by pattern.
TEST(KeywordPatternsTest, SurelyValidPatternsCompile)
{
    Random r(99);
    static const char* const atoms[] = {"a", "b", "?", "*", "+", ".", "^", "$", "[", "]", "[^", "-", "a-z", "z-a",
        "0-9", "\\", "\\d", "\\w", "\\.", "\\1", "\\Q", "(", ")", "|", "{", "}", "{2}", " ", ":", "ä"};
    int valid = 0;
    for (int round = 0; round < 20000; ++round) {
        QString p;
        for (int i = 0, n = 1 + r.below(6); i < n; ++i)
            p += QString::fromUtf8(r.pick(atoms));
        if (r.coin(3))
            p += QChar(0xD800); // a lone surrogate: PCRE2 refuses it in UTF mode
        if (KeywordPatterns::surelyValid(p)) {
            ++valid;
            ASSERT_TRUE(KeywordPatterns::compiles(p)) << p.toStdString();
        }
    }
    EXPECT_GE(valid, 1000);
    for (const char* p : {"B3", "F[0-9]", "K00001[0-9]?", "THL 1", "B[0-9]:", "\\d+", "Brand.*Wohnhaus", "^F2$",
             "[A-Z][a-z]+", "[-a]", "[a-]", "Kö nig\\."})
        EXPECT_TRUE(KeywordPatterns::surelyValid(QString::fromUtf8(p))) << p;
    for (const char* p : {"a**", "*a", "[z-a]", "[]", "[a", "\\", "(a)", "a|b", "a{2}", "[a-c-e]", "\\1"})
        EXPECT_FALSE(KeywordPatterns::surelyValid(QString::fromUtf8(p))) << p;
}

// The prefilter's literal is only ever a part every match must contain.
TEST(KeywordPatternsTest, RequiredLiteralIsNeededByEveryMatch)
{
    const struct {
        const char* pattern;
        const char* literal;
    } cases[] = {
        {"Brand", "Brand"},
        {"F[0-9]", "F"},
        {"Feuer?", "Feue"},
        {"Feuer*", "Feue"},
        {"Feuer{0}", "Feue"},
        {"Feuer+", "Feuer"},
        {"B3:", "B3:"},
        {"a|b", ""},
        {"ab(c|d)", ""},
        {"(?i)brand", ""},
        {".*", ""},
        {"\\d+", ""},
        {"Kö nig\\.", "Kö nig"},
    };
    for (const auto& c : cases) {
        const QString pattern = QString::fromUtf8(c.pattern);
        EXPECT_EQ(pattern.left(KeywordPatterns::requiredLiteralLength(pattern)), QString::fromUtf8(c.literal))
            << c.pattern;
    }
}

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
