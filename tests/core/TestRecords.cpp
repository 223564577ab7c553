// The records' natural order and type names, the key object's length rule, and the code lists
// shared between threads.
#include "base/CodeList.h"
#include "base/Core.h"
#include "base/Records.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

namespace {

// Reads up to the terminating zero, so the test texts can hold umlauts and surrogate pairs as
// UTF-16 units.
QString u(const char16_t* s) { return QString::fromUtf16(s); }

TEST(Records, TextOrderPutsTheLongerTextFirstOnACommonBeginning)
{
    struct Case {
        QString a, b;
        int expected;
    };
    // The expected numbers are exact, not just signs. At the first differing unit the result is
    // a's unit minus b's: '2' - '1' = 1. If one text is the beginning of the other, it is b's
    // length minus a's: "Feuer 2" against "Feuer" gives 5 - 7 = -2, so the longer one sorts first.
    const std::vector<Case> cases{
        {u(u"Feuer 2"), u(u"Feuer"), -2},    // the longer first, unlike the usual text order
        {u(u"Feuer"), u(u"Feuer 2"), 2},
        {u(u"Feuer 2"), u(u"Feuer 1"), 1},   // '2' above '1'
        {u(u"F"), u(u"f"), 'F' - 'f'},       // upper case first
        {u(u"Brand"), u(u"Brand"), 0},
        {u(u""), u(u""), 0},
        {u(u""), u(u"a"), 1},
        {u(u"abc"), u(u"abd"), -1},
        {u(u"Ölspur"), u(u"Zug"), 0xD6 - 'Z'},
        {u(u"\U0001F692"), u(u"\uFFFF"), 0xD83D - 0xFFFF}, // by UTF-16 unit, not by code point
        {QString(), u(u"a"), 1},                             // no text counts as empty
    };
    for (const Case& c : cases) {
        EXPECT_EQ(compareRecordText(c.a, c.b), c.expected) << c.a.toStdString() << " / " << c.b.toStdString();
        // The two-text form of TypeCode::compareTo must give the same exact numbers, not only the
        // same sign.
        EXPECT_EQ(TypeCode::compareTo(c.a, c.b), c.expected);
    }

    // "Feuer 1" and "Feuer 2" part at the digit, and both precede "Feuer" because they are longer.
    // "Feuer" precedes "F" for the same reason (1 - 5 = -4), and "feuer" comes last since 'F' -
    // 'f' is negative.
    std::vector<QString> names{u(u"feuer"), u(u"F"), u(u"Feuer"), u(u"Feuer 2"), u(u"Feuer 1")};
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) { return compareRecordText(a, b) < 0; });
    EXPECT_EQ(names, (std::vector<QString>{u(u"Feuer 1"), u(u"Feuer 2"), u(u"Feuer"), u(u"F"), u(u"feuer")}));
}

TEST(Records, EachRecordComparesItsFieldsInItsOwnOrder)
{
    // TypeCode(code, name, gruppe, fahrzeug): name, then code, gruppe, fahrzeug.
    const TypeCode base(u(u"B3"), u(u"Feuer"), u(u"G1"), u(u"LF"));
    EXPECT_EQ(base.compareTo(base), 0);
    // In this and the next two rows the fields after the deciding one hold Z, which sorts behind
    // base. An implementation that looked at a later field first would turn the sign and fail.
    EXPECT_LT(TypeCode(u(u"Z"), u(u"Brand"), u(u"Z"), u(u"Z")).compareTo(base), 0); // name decides first
    EXPECT_LT(TypeCode(u(u"A"), u(u"Feuer"), u(u"Z"), u(u"Z")).compareTo(base), 0); // then code
    EXPECT_LT(TypeCode(u(u"B3"), u(u"Feuer"), u(u"A"), u(u"Z")).compareTo(base), 0); // then gruppe
    EXPECT_LT(TypeCode(u(u"B3"), u(u"Feuer"), u(u"G1"), u(u"DLK")).compareTo(base), 0); // then fahrzeug
    EXPECT_LT(TypeCode(u(u"B3"), u(u"Feuer 2"), u(u"G1"), u(u"LF")).compareTo(base), 0); // longer name first

    // SearchCode(code, type): the higher type first (exactly -1 and 1), then the code.
    EXPECT_EQ(SearchCode(u(u"b"), 3).compareTo(SearchCode(u(u"a"), 1)), -1);
    EXPECT_EQ(SearchCode(u(u"a"), 1).compareTo(SearchCode(u(u"b"), 3)), 1);
    // With equal types the text rule decides: "Ort:" has one character more than "Ort", so 3 - 4 =
    // -1.
    EXPECT_EQ(SearchCode(u(u"Ort:"), 2).compareTo(SearchCode(u(u"Ort"), 2)), -1);
    EXPECT_EQ(SearchCode(u(u"x"), 2).compareTo(SearchCode(u(u"x"), 2)), 0);

    // BinCode(code, name): name, then code.
    EXPECT_LT(BinCode(u(u"Z"), u(u"DLK")).compareTo(BinCode(u(u"A"), u(u"LF"))), 0);
    EXPECT_LT(BinCode(u(u"A"), u(u"LF")).compareTo(BinCode(u(u"B"), u(u"LF"))), 0);

    // AdressCode(code, replace, total): total first, then replace, then code.
    const AdressCode plain(u(u"Str."), u(u"Straße"), false);
    const AdressCode whole(u(u"Str."), u(u"Straße"), true);
    EXPECT_EQ(whole.compareTo(plain), -1);
    EXPECT_EQ(plain.compareTo(whole), 1);
    EXPECT_LT(AdressCode(u(u"Z"), u(u"A"), false).compareTo(AdressCode(u(u"A"), u(u"B"), false)), 0);
    EXPECT_LT(AdressCode(u(u"A"), u(u"B"), false).compareTo(AdressCode(u(u"B"), u(u"B"), false)), 0);
    // Replace and code both sort later here, so only the total flag can bring this record to the
    // front.
    EXPECT_LT(AdressCode(u(u"Z"), u(u"Z"), true).compareTo(AdressCode(u(u"A"), u(u"A"), false)), 0);

    // A list sorted by the natural order.
    std::vector<SearchCode> words{{u(u"a"), 1}, {u(u"c"), 3}, {u(u"b"), 10}, {u(u"Ort 2"), 2}, {u(u"Ort"), 2}};
    // Sorting without a comparator goes through the record's own operator<, which has to agree
    // with compareTo.
    std::sort(words.begin(), words.end());
    std::vector<int> types;
    for (const auto& w : words)
        types.push_back(w.type);
    // Types sort as numbers from high to low, so 10 stands before 3. The two entries of type 2 are
    // then ordered by code, which puts "Ort 2" at index 2, ahead of the shorter "Ort".
    EXPECT_EQ(types, (std::vector<int>{10, 3, 2, 2, 1}));
    EXPECT_EQ(words[2].code, u(u"Ort 2"));
}

TEST(Records, SearchCodeTypeNames)
{
    // 1 to 10 are the known types; 0, 11 and -1 lie just outside on both sides and must give the
    // error text rather than fail.
    const std::vector<std::pair<int, const char16_t*>> names{
        {1, u"E.Stichwort"},   {2, u"E.Ort"},          {3, u"E.Nachricht"}, {4, u"Alarmgruppe"},
        {5, u"Fahrzeug"},      {6, u"Gruppe Ganz"},    {7, u"Fahrzeug Ganz"}, {8, u"GEO Breite"},
        {9, u"GEO Länge"},     {10, u"Geo Länge/Breite"}, {0, u"ERROR unbekannter scTyp"},
        {11, u"ERROR unbekannter scTyp"}, {-1, u"ERROR unbekannter scTyp"}};
    for (const auto& [type, name] : names)
        EXPECT_EQ(SearchCode(u(u"x"), type).getTypeName(), u(name)) << type;
    EXPECT_EQ(SearchCode::scKoords, 10);
    EXPECT_EQ(SearchCode::scSTICHWORT, 1);
}

TEST(Records, AKeyObjectTakesOnlyTextsOfSixteenCharacters)
{
    const QString sixteen = u(u"AbCdEfGhIjKlMnOp");
    struct Case {
        QString key, ivx;
        bool held;
    };
    // Both texts must have exactly 16 characters, so either one alone can make the object refuse.
    // Length is counted in characters of the QString, not in encoded bytes: the text starting with
    // Ä takes 17 bytes in UTF-8 and is still held.
    const std::vector<Case> cases{
        {sixteen, sixteen, true},
        {u(u"AbCdEfGhIjKlMnO"), sixteen, false}, // 15
        {sixteen, u(u"AbCdEfGhIjKlMnOpQ"), false}, // 17
        {u(u""), sixteen, false},
        {u(u"ÄbCdEfGhIjKlMnOp"), sixteen, true}, // 16 characters, more UTF-8 bytes
    };
    for (const Case& c : cases) {
        // The constructor itself prints the refusal, so the capture has to begin before it.
        // GoogleTest allows one stdout capture at a time; fetching the text ends it before the
        // next case starts another.
        testing::internal::CaptureStdout();
        const CrKey k(c.key, c.ivx);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(k.hasKey(), c.held) << c.key.toStdString();
        EXPECT_EQ(out, c.held ? std::string() : std::string("CrKey, values to short... aborted\n")) << c.key.toStdString();
        // A refused pair leaves both fields null, even where one of the two texts had the right
        // length.
        if (c.held) {
            EXPECT_EQ(k.sKey, c.key);
            EXPECT_EQ(k.sIVx, c.ivx);
        } else {
            EXPECT_TRUE(k.sKey.isNull());
            EXPECT_TRUE(k.sIVx.isNull());
        }
    }
}

TEST(CodeLists, SnapshotsStayAsTheyWereWhileTheListIsReplaced)
{
    CodeList<BinCode> list;
    // A list that was never filled still hands out a snapshot that isn't null, so readers may
    // dereference it without a check.
    ASSERT_NE(list.snapshot(), nullptr);
    EXPECT_TRUE(list.empty());

    const auto a = std::make_shared<const BinCode>(u(u"A"), u(u"Alpha"));
    const auto b = std::make_shared<const BinCode>(u(u"B"), u(u"Beta"));
    list.replace({a, b});
    const auto before = list.snapshot();

    // An editor removes the very entry picked, by identity, not by equal content.
    const auto twin = std::make_shared<const BinCode>(u(u"A"), u(u"Alpha"));
    // The callback edits the entries in place: {a, b} becomes {a, b, twin}, then {b, twin}.
    // std::find compares the shared pointers, so it looks for the address of a. The iterators are
    // taken after push_back, which may move the vector's storage.
    list.update([&](auto& v) {
        v.push_back(twin);
        v.erase(std::find(v.begin(), v.end(), a));
    });
    // This snapshot was taken before the update and must still show a and b, since the update
    // publishes a new list instead of changing the one handed out.
    ASSERT_EQ(before->size(), 2u);
    EXPECT_EQ((*before)[0], a);
    const auto after = list.snapshot();
    ASSERT_EQ(after->size(), 2u);
    EXPECT_EQ((*after)[0], b);
    EXPECT_EQ((*after)[1], twin);

    // A default-constructed snapshot empties the list, and the next snapshot taken is still not
    // null.
    list.replace(CodeList<BinCode>::Snapshot());
    ASSERT_NE(list.snapshot(), nullptr);
    EXPECT_TRUE(list.empty());

    SnapshotSlot<CrKey> key;
    EXPECT_FALSE(key.isSet());
    key.set(CrKey(u(u"AbCdEfGhIjKlMnOp"), u(u"AbCdEfGhIjKlMnOp")));
    // Whoever holds the key keeps it alive: reset() empties the slot, but the object fetched
    // before stays usable.
    const auto held = key.get();
    key.reset();
    EXPECT_FALSE(key.isSet());
    EXPECT_TRUE(held->hasKey());
}

// Readers on several threads see only whole lists while one thread keeps publishing new ones
// (run under the thread sanitizer as well).
TEST(CodeLists, ReadersSeeWholeListsWhileAWriterPublishes)
{
    CodeList<TypeCode> list;
    std::atomic<bool> stop{false};
    // Readers only count what they find wrong; the check follows after the join, on the test's own
    // thread.
    std::atomic<int> torn{0};
    std::vector<std::thread> readers;
    for (int r = 0; r < 4; ++r) {
        // The threads use list, stop and torn by reference, so they must be joined before these go
        // out of scope. An ASSERT between here and the join would return early and destroy
        // joinable threads, which ends the program.
        readers.emplace_back([&] {
            while (!stop.load()) {
                // One snapshot serves the whole round. Asking the list again for the size or the
                // entries could mix two generations and count a tear that isn't one.
                const auto snap = list.snapshot();
                // Every list carries its generation in each entry, and as many entries as it says.
                if (!snap->empty()) {
                    const QString gen = snap->front()->code;
                    // The size follows from the generation: 1999 % 7 is 4, so that list must have
                    // 5 entries, as the writer's loop from 0 to 4 builds it.
                    if (snap->size() != std::size_t(gen.toInt() % 7 + 1))
                        ++torn;
                    for (const auto& rec : *snap)
                        if (rec->code != gen)
                            ++torn;
                }
                std::this_thread::yield();
            }
        });
    }
    for (int gen = 0; gen < 2000; ++gen) {
        CodeList<TypeCode>::Vector v;
        for (int i = 0; i <= gen % 7; ++i)
            v.push_back(std::make_shared<const TypeCode>(QString::number(gen), u(u"n"), u(u"g"), u(u"f")));
        // Odd generations go through replace and even ones through update, so both ways of
        // publishing run against the readers.
        if (gen % 2)
            list.replace(std::move(v));
        else
            list.update([&](auto& cur) { cur = v; });
    }
    // Readers leave their loop only on this flag, so it has to be set before the join.
    stop = true;
    for (auto& t : readers)
        t.join();
    EXPECT_EQ(torn.load(), 0);
    EXPECT_EQ(list.snapshot()->front()->code, u(u"1999"));
}

TEST(CodeLists, TheCoreListsStartEmpty)
{
    // These lists are shared by the whole process. The check holds because the other tests here
    // fill only lists of their own; a test that writes to Core would have to clean up after
    // itself.
    EXPECT_TRUE(Core::alertCodes.empty());
    EXPECT_TRUE(Core::ricCodes.empty());
    EXPECT_TRUE(Core::alertEmailCodes.empty());
    EXPECT_TRUE(Core::adressCodes.empty());
    EXPECT_TRUE(Core::gruppeCodes.empty());
    EXPECT_TRUE(Core::fahrzeugCodes.empty());
    EXPECT_FALSE(Core::key.isSet());
}

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
