// The stream reader's bounds: every truncated prefix, hostile counts, lengths, handles and
// nesting, classes outside the allow-list; and the writer's text forms (modified UTF-8, long
// strings, shared descriptors).
#include "ListPeerKit.h"

#include "lists/ModifiedUtf8.h"
#include "lists/ObjectStreamReader.h"
#include "lists/ObjectStreamWriter.h"
#include "lists/StreamError.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <functional>

using namespace ListPeerKit;

namespace {

// Builds streams by hand.
class Bytes {
public:
    // The stream's magic number and version open each hand-built stream, so the cases below list
    // only what follows them.
    Bytes() { raw("aced0005"); }
    // QByteArray::fromHex skips characters that are not hex digits, so a typing slip in a literal
    // shortens the stream without any error.
    Bytes& raw(const char* hex)
    {
        b += QByteArray::fromHex(hex);
        return *this;
    }
    // Keeps only the low eight bits of v. u16 relies on this when it passes its whole value for
    // the second byte.
    Bytes& u8(int v)
    {
        b.append(char(v));
        return *this;
    }
    Bytes& u16(int v) { return u8(v >> 8).u8(v); }
    // The value is made unsigned before the shift, so a negative number brings no sign bits into
    // the upper half: -1 becomes FFFF and FFFF, written as ff ff ff ff.
    Bytes& i32(qint32 v) { return u16(quint32(v) >> 16).u16(v & 0xFFFF); }
    Bytes& i64(qint64 v) { return i32(qint32(quint64(v) >> 32)).i32(qint32(v)); }
    // The length counts bytes, not characters: "Löschzug" in UTF-8 source is written with length
    // 9. strlen stops at the first zero, so texts with a zero inside have to go through raw.
    Bytes& utf(const char* s)
    {
        u16(int(strlen(s)));
        b.append(s);
        return *this;
    }
    // TC_CLASSDESC name suid flags, then the fields as "type name [signature]" triples.
    Bytes& desc(const char* name, qint64 suid, int flags, std::initializer_list<const char*> fields = {})
    {
        // The class name here has no type byte of its own and takes no handle. The descriptor does
        // take one, ahead of the signatures that follow it.
        u8(0x72).utf(name).i64(suid).u8(flags).u16(int(fields.size()));
        for (const char* f : fields) {
            u8(f[0]);
            QByteArray rest(f + 1);
            const qsizetype sp = rest.indexOf(' ');
            const QByteArray fname = sp < 0 ? rest : rest.left(sp);
            u16(int(fname.size()));
            b.append(fname);
            if (sp >= 0) {
                const QByteArray sig = rest.mid(sp + 1);
                // A signature is written as a new string each time, even when an equal one came
                // before, so each takes its own handle. Handle numbers in the cases depend on
                // this.
                u8(0x74).u16(int(sig.size()));
                b.append(sig);
            }
        }
        // Closes an empty class annotation and says there is no superclass. Cases that need either
        // one spell out their descriptor by hand instead of calling desc.
        return u8(0x78).u8(0x70);
    }
    // Writes the list up to its first element: object marker, descriptor, the size field, then
    // four bytes of block data for the capacity. The caller adds the elements and the closing 78.
    // Flags 3 mean serializable with a write method, which is why block data and an end marker are
    // expected. It uses up two handles, the descriptor's and the list's.
    Bytes& arrayList(int size) { return u8(0x73).desc("java.util.ArrayList", 8683452581122892189LL, 3, {"Isize"}).i32(size).raw("7704").i32(size); }
    // Flags 2 mean serializable without a write method, so the two field values follow directly
    // and no 78 ends the record. The object marker 73 is left to the caller, which lets the same
    // descriptor be put after an array marker. It uses up three handles: itself and two
    // signatures.
    Bytes& binCodeDesc() { return desc("net.velmor.BinCode", BinCode::serialVersionUID, 2, {"Lcode Ljava/lang/String;", "Lname Ljava/lang/String;"}); }
    // The short string form with its type byte. Unlike a bare utf, it takes a handle and can be
    // referred back to.
    Bytes& str(const char* s) { return u8(0x74).utf(s); }
    QByteArray b;
};

// Runs the read and gives the kind of the StreamError it throws. Exceptions of other types are not
// caught here and reach the test framework as failures of their own.
StreamError::Kind kindOf(const std::function<void()>& read)
{
    try {
        read();
    } catch (const StreamError& e) {
        return e.kind();
    }
    // A read that does not throw is recorded as a failure here, whatever the caller then compares
    // the returned value with.
    ADD_FAILURE() << "accepted";
    return StreamError::Kind(-1);
}

// Defers the read so that it runs inside the try block of kindOf. The bytes are captured by value,
// so the callable does not depend on the argument's lifetime.
auto binList(const QByteArray& b)
{
    return [b] { ObjectStreamReader::readList<BinCode>(b); };
}

TEST(ObjectStream, EveryTruncatedPrefixOfEveryFileIsRejected)
{
#if defined(__SANITIZE_THREAD__)
    // Thousands of rejected reads, each unwinding by exception: the thread sanitizer's shadow
    // stack grows with every one of them until memory runs out. The test starts no threads and
    // runs in the other builds.
    GTEST_SKIP() << "not under the thread sanitizer";
#endif
    ASSERT_TRUE(Peer::instance().ok()) << Peer::instance().error().toStdString();
    // Pairs each file name with the read that suits its record class. The lambdas drop the result,
    // since only acceptance or rejection counts here.
    const std::vector<std::pair<QString, std::function<void(QByteArrayView)>>> files{
        {QStringLiteral("t.tmp"), [](QByteArrayView d) { ObjectStreamReader::readList<TypeCode>(d); }},
        {QStringLiteral("vector-t.tmp"), [](QByteArrayView d) { ObjectStreamReader::readList<TypeCode>(d); }},
        {QStringLiteral("r.tmp"), [](QByteArrayView d) { ObjectStreamReader::readList<TypeCode>(d); }},
        {QStringLiteral("e.tmp"), [](QByteArrayView d) { ObjectStreamReader::readList<SearchCode>(d); }},
        {QStringLiteral("g.tmp"), [](QByteArrayView d) { ObjectStreamReader::readList<BinCode>(d); }},
        {QStringLiteral("f.tmp"), [](QByteArrayView d) { ObjectStreamReader::readList<BinCode>(d); }},
        {QStringLiteral("a.tmp"), [](QByteArrayView d) { ObjectStreamReader::readList<AdressCode>(d); }},
        {QStringLiteral("k.tmp"), [](QByteArrayView d) { ObjectStreamReader::readKey(d); }},
    };
    for (const auto& file : files) {
        const QString& name = file.first;
        const auto& read = file.second;
        const QByteArray whole = Peer::instance().file(name);
        ASSERT_FALSE(whole.isEmpty()) << name.toStdString();
        // The whole file has to load first; otherwise the rejections below would say nothing about
        // the cut.
        EXPECT_NO_THROW(read(whole)) << name.toStdString();
        // Runs from the empty prefix to the one lacking just the last byte. The full size is left
        // out because that read must succeed.
        for (qsizetype n = 0; n < whole.size(); ++n) {
            // A view of exactly n bytes: reading past it would show under the address sanitizer.
            const QByteArray cut(whole.constData(), n);
            EXPECT_EQ(kindOf([&] { read(cut); }), StreamError::Invalid) << name.toStdString() << " cut at " << n;
        }
    }
}

TEST(ObjectStream, HostileStreamsAreRejectedByKind)
{
    const qint64 binSuid = BinCode::serialVersionUID;
    struct Case {
        const char* name;
        QByteArray bytes;
        StreamError::Kind kind;
    };
    // Handles count up from 7E0000. In the cases with one record, the list descriptor and list
    // take 0 and 1, the record descriptor and its signatures 2 to 4, the record 5. So 7E0005 in a
    // text field is the record itself, and 7E0006 is the handle that very text would have been
    // given. ClassNotFound is expected for a class the reader does not take; a class it knows in
    // the wrong role, such as a record class behind an array marker, is Invalid.
    const std::vector<Case> cases{
        {"list size beyond the data", Bytes().u8(0x73).desc("java.util.ArrayList", 8683452581122892189LL, 3, {"Isize"}).i32(0x7FFFFFFF).raw("7704").i32(1).b, StreamError::Invalid},
        {"negative list size", Bytes().u8(0x73).desc("java.util.ArrayList", 8683452581122892189LL, 3, {"Isize"}).i32(-1).raw("7704").i32(0).raw("78").b, StreamError::Invalid},
        {"list capacity not as block data", Bytes().u8(0x73).desc("java.util.ArrayList", 8683452581122892189LL, 3, {"Isize"}).i32(0).raw("7a00000004").i32(0).raw("78").b, StreamError::Invalid},
        {"no end of block after the elements", Bytes().arrayList(0).b, StreamError::Invalid},
        {"string length beyond the data", Bytes().arrayList(1).u8(0x73).binCodeDesc().raw("74ffff41").b, StreamError::Invalid},
        {"long string length beyond any file", Bytes().arrayList(1).u8(0x73).binCodeDesc().u8(0x7C).i64(Q_INT64_C(0x4000000000000000)).b, StreamError::Invalid},
        {"negative long string length", Bytes().arrayList(1).u8(0x73).binCodeDesc().u8(0x7C).i64(-1).b, StreamError::Invalid},
        {"malformed modified UTF-8", Bytes().arrayList(1).u8(0x73).binCodeDesc().raw("740002c341").raw("70").raw("78").b, StreamError::Invalid},
        {"handle below the first", Bytes().arrayList(1).u8(0x73).binCodeDesc().raw("71007dffff").raw("70").raw("78").b, StreamError::Invalid},
        {"handle not yet given", Bytes().arrayList(1).u8(0x73).binCodeDesc().raw("71007e0009").raw("70").raw("78").b, StreamError::Invalid},
        {"text field referring to a class descriptor", Bytes().arrayList(1).u8(0x73).binCodeDesc().raw("71007e0000").raw("70").raw("78").b, StreamError::Invalid},
        {"text field referring to the record itself", Bytes().arrayList(1).u8(0x73).binCodeDesc().raw("71007e0005").raw("70").raw("78").b, StreamError::Invalid},
        {"list holding itself", Bytes().arrayList(1).raw("71007e0001").raw("78").b, StreamError::Invalid},
        {"list holding a text", Bytes().arrayList(1).str("x").raw("78").b, StreamError::Invalid},
        {"list holding null", Bytes().arrayList(1).raw("70").raw("78").b, StreamError::Invalid},
        {"record with a write method", Bytes().arrayList(1).u8(0x73).desc("net.velmor.BinCode", binSuid, 3, {"Lcode Ljava/lang/String;", "Lname Ljava/lang/String;"}).raw("7070").raw("78").raw("78").b, StreamError::Invalid},
        {"record with an extra field", Bytes().arrayList(1).u8(0x73).desc("net.velmor.BinCode", binSuid, 2, {"Lcode Ljava/lang/String;", "Lname Ljava/lang/String;", "Lx Ljava/lang/String;"}).raw("707070").raw("78").b, StreamError::Invalid},
        {"record with a field missing", Bytes().arrayList(1).u8(0x73).desc("net.velmor.BinCode", binSuid, 2, {"Lcode Ljava/lang/String;"}).raw("70").raw("78").b, StreamError::Invalid},
        {"record with an integer field in place of a text", Bytes().arrayList(1).u8(0x73).desc("net.velmor.BinCode", binSuid, 2, {"Icode", "Lname Ljava/lang/String;"}).i32(1).raw("70").raw("78").b, StreamError::Invalid},
        {"record with an unknown field type code", Bytes().arrayList(1).u8(0x73).desc("net.velmor.BinCode", binSuid, 2, {"Qcode"}).b, StreamError::Invalid},
        {"class annotation", Bytes().u8(0x73).u8(0x72).utf("java.util.ArrayList").i64(8683452581122892189LL).u8(3).u16(1).u8('I').utf("size").str("x").raw("7870").i32(0).raw("7704").i32(0).raw("78").b, StreamError::Invalid},
        {"serializable superclass", Bytes().u8(0x73).u8(0x72).utf("java.util.ArrayList").i64(8683452581122892189LL).u8(3).u16(1).u8('I').utf("size").raw("78").desc("java.util.AbstractList", 1, 2).i32(0).raw("7704").i32(0).raw("78").b, StreamError::Invalid},
        {"object without class", Bytes().raw("7370").b, StreamError::Invalid},
        {"reset marker", Bytes().raw("79").arrayList(0).raw("78").b, StreamError::Invalid},
        {"exception marker", Bytes().raw("7b").b, StreamError::Invalid},
        {"enum constant", Bytes().u8(0x7E).desc("java.lang.Enum", 0, 0x12).str("A").b, StreamError::Invalid},
        {"class object", Bytes().u8(0x76).desc("java.lang.String", 0, 2).b, StreamError::Invalid},
        {"proxy class", Bytes().raw("737d00000001").utf("java.lang.Runnable").raw("7870").b, StreamError::Invalid},
        {"block data at the top", Bytes().raw("770400000000").b, StreamError::Invalid},
        {"a text at the top", Bytes().str("x").b, StreamError::Invalid},
        {"null at the top", Bytes().raw("70").b, StreamError::Invalid},
        {"unknown list class", Bytes().u8(0x73).desc("java.util.LinkedList", 876323262645176354LL, 3).raw("7704").i32(0).raw("78").b, StreamError::ClassNotFound},
        {"unknown record class", Bytes().arrayList(1).u8(0x73).desc("net.velmor.Evil", 1, 2).raw("78").b, StreamError::ClassNotFound},
        {"array of ints as an element", Bytes().arrayList(1).u8(0x75).desc("[I", 5600894804908749477LL, 2).i32(0).raw("78").b, StreamError::ClassNotFound},
        {"array class used as an object", Bytes().u8(0x73).desc("[Ljava.lang.Object;", -8012369246846506644LL, 2).b, StreamError::Invalid},
        {"record class used as an array", Bytes().u8(0x75).binCodeDesc().i32(0).b, StreamError::Invalid},
        {"vector count beyond its array", Bytes().u8(0x73).desc("java.util.Vector", -2767605614048989439LL, 3, {"IcapacityIncrement", "IelementCount", "[elementData [Ljava/lang/Object;"}).i32(0).i32(2).u8(0x75).desc("[Ljava.lang.Object;", -8012369246846506644LL, 2).i32(1).raw("70").raw("78").b, StreamError::Invalid},
        {"vector array length beyond the data", Bytes().u8(0x73).desc("java.util.Vector", -2767605614048989439LL, 3, {"IcapacityIncrement", "IelementCount", "[elementData [Ljava/lang/Object;"}).i32(0).i32(0).u8(0x75).desc("[Ljava.lang.Object;", -8012369246846506644LL, 2).i32(0x7FFFFFF0).b, StreamError::Invalid},
        {"vector without its array", Bytes().u8(0x73).desc("java.util.Vector", -2767605614048989439LL, 3, {"IcapacityIncrement", "IelementCount", "[elementData [Ljava/lang/Object;"}).i32(0).i32(0).raw("70").raw("78").b, StreamError::Invalid},
        // Text fields: what the reader takes on its quick path (a new text, none) next to what
        // it must still refuse there.
        {"text field holding a record", Bytes().arrayList(1).u8(0x73).binCodeDesc().raw("7371007e0002").raw("7070").raw("70").raw("78").b, StreamError::Invalid},
        {"text field with an unknown type byte", Bytes().arrayList(1).u8(0x73).binCodeDesc().raw("00").raw("70").raw("78").b, StreamError::Invalid},
        {"text field holding block data", Bytes().arrayList(1).u8(0x73).binCodeDesc().raw("770141").raw("70").raw("78").b, StreamError::Invalid},
        {"record cut inside its second text", Bytes().arrayList(1).u8(0x73).binCodeDesc().str("c").raw("7400054142").b, StreamError::Invalid},
        {"text one byte longer than its length says", Bytes().arrayList(1).u8(0x73).binCodeDesc().raw("7400014142").raw("70").raw("78").b, StreamError::Invalid},
        {"text field referring to a string not yet given", Bytes().arrayList(1).u8(0x73).binCodeDesc().raw("71007e0006").raw("70").raw("78").b, StreamError::Invalid},
        {"text of a two-byte form cut after its first byte", Bytes().arrayList(1).u8(0x73).binCodeDesc().raw("740001c3").raw("70").raw("78").b, StreamError::Invalid},
        {"vector holding null among its elements", Bytes().u8(0x73).desc("java.util.Vector", -2767605614048989439LL, 3, {"IcapacityIncrement", "IelementCount", "[elementData [Ljava/lang/Object;"}).i32(0).i32(1).u8(0x75).desc("[Ljava.lang.Object;", -8012369246846506644LL, 2).i32(1).raw("70").raw("78").b, StreamError::Invalid},
    };
    // EXPECT rather than ASSERT lets the remaining cases run after a mismatch, and the name tells
    // which one it was.
    for (const Case& c : cases)
        EXPECT_EQ(kindOf(binList(c.bytes)), c.kind) << c.name;

    // The hand-built forms themselves are right: the well-formed neighbours load.
    EXPECT_NO_THROW(ObjectStreamReader::readList<BinCode>(Bytes().arrayList(0).raw("78").b));
    // The name field is a reference to 7E0006, the handle taken by the text "c" just before it.
    const auto one = ObjectStreamReader::readList<BinCode>(Bytes().arrayList(1).u8(0x73).binCodeDesc().str("c").raw("71007e0006").raw("78").b);
    // The size is asserted because the lines below index into the result.
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0]->code, QStringLiteral("c"));
    EXPECT_EQ(one[0]->name, QStringLiteral("c")); // a back-reference to the text written before
    const auto texts = ObjectStreamReader::readList<BinCode>(
        Bytes().arrayList(2).u8(0x73).binCodeDesc().u8(0x7C).i64(1).raw("41").raw("7400054bc3b66e67").raw("7371007e0002")
            .raw("7400020041").raw("70").raw("78").b);
    // The second record starts with 7371007e0002, a new object whose descriptor is the one already
    // given, so only its two field values follow.
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0]->code, QStringLiteral("A"));     // a long-string form
    EXPECT_EQ(texts[0]->name, QStringLiteral("Köng"));  // two-byte forms among single bytes
    // The stream holds this text as 00 41, a plain zero byte and A. The zero is part of the text
    // and must not end it.
    EXPECT_EQ(texts[1]->code, QString(QChar(0)) + QLatin1Char('A'));
    // A null in the stream becomes a null QString, which is kept apart from an empty text.
    EXPECT_TRUE(texts[1]->name.isNull());
}

// Texts referred back to, wherever they stand in the stream: each is the text written there,
// whatever its length, form or content, and the same text in memory as the one it refers to.
TEST(ObjectStream, BackReferencesGiveTheTextsWrittenBefore)
{
    // Handles: list descriptor 7E0000, list 7E0001, record descriptor 7E0002, its signatures
    // 7E0003 and 7E0004, first record 7E0005 with texts 7E0006 and 7E0007, second record 7E0008.
    const auto two = [](const char* first) { return Bytes().arrayList(2).u8(0x73).binCodeDesc().raw(first).raw("7371007e0002"); };
    // The zero unit is appended as a QChar so that it counts as part of the text; its encoded form
    // is 41 c080.
    const QString nul = QStringLiteral("A") + QChar(0);
    struct Case {
        const char* name;
        QByteArray bytes;
        std::vector<std::pair<QString, QString>> records; // code, name
        // A null pointer skips the write-back check. An empty text, for one, has no bytes that
        // could be counted.
        const char* sharedText; // as modified UTF-8 in hex: written back once, then referred to
    };
    // In the third case aaa and bbb take 7E0006 and 7E0007, the second record 7E0008 and ccc
    // 7E0009. The closing reference to 7E0006 must therefore reach back past three later handles
    // to aaa.
    const std::vector<Case> cases{
        {"the field signature", Bytes().arrayList(1).u8(0x73).binCodeDesc().raw("71007e0003").str("n").raw("78").b,
         {{QStringLiteral("Ljava/lang/String;"), QStringLiteral("n")}}, nullptr},
        {"the texts of an earlier record, the last text too", two("74000465696e737400047a776569").raw("71007e000671007e0007").raw("78").b,
         {{QStringLiteral("eins"), QStringLiteral("zwei")}, {QStringLiteral("eins"), QStringLiteral("zwei")}}, "7a776569"},
        {"a text with later texts after it", two("740003616161740003626262").raw("74000363636371007e0006").raw("78").b,
         {{QStringLiteral("aaa"), QStringLiteral("bbb")}, {QStringLiteral("ccc"), QStringLiteral("aaa")}}, "616161"},
        {"an empty text", two("7400007400017a").raw("71007e0006").raw("71007e0006").raw("78").b,
         {{QStringLiteral(""), QStringLiteral("z")}, {QStringLiteral(""), QStringLiteral("")}}, nullptr},
        {"a text holding a zero unit", two("74000341c08071007e0006").raw("70").raw("71007e0006").raw("78").b,
         {{nul, nul}, {QString(), nul}}, "41c080"},
        {"a long-string text", two("7c000000000000000361626371007e0006").raw("71007e0006").raw("70").raw("78").b,
         {{QStringLiteral("abc"), QStringLiteral("abc")}, {QStringLiteral("abc"), QString()}}, "616263"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared outside the macro, because ASSERT_NO_THROW runs its statement in a block of its
        // own and the result is needed afterwards.
        CodeList<BinCode>::Vector got;
        ASSERT_NO_THROW(got = ObjectStreamReader::readList<BinCode>(c.bytes));
        ASSERT_EQ(got.size(), c.records.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i]->code, c.records[i].first) << i;
            // QString compares a null and an empty text as equal, so the difference needs a check
            // of its own.
            EXPECT_EQ(got[i]->code.isNull(), c.records[i].first.isNull()) << i;
            EXPECT_EQ(got[i]->name, c.records[i].second) << i;
            EXPECT_EQ(got[i]->name.isNull(), c.records[i].second.isNull()) << i;
        }
        // The writer refers back only to texts that share memory. A count of 1 thus shows that the
        // reader gave the referring field the same text, not an equal copy, which would be written
        // a second time.
        if (c.sharedText)
            EXPECT_EQ(ObjectStreamWriter::writeList<BinCode>(got).count(QByteArray::fromHex(c.sharedText)), 1);
    }

    // The same record twice is one record.
    const auto twice = ObjectStreamReader::readList<BinCode>(
        Bytes().arrayList(2).u8(0x73).binCodeDesc().str("a").str("b").raw("71007e0005").raw("78").b);
    ASSERT_EQ(twice.size(), 2u);
    // The second element is a reference to 7E0005, the first record. Both entries point to one
    // object, so a change through either is seen through both.
    EXPECT_EQ(twice[0].get(), twice[1].get());
}

TEST(ObjectStream, TextsOutliveTheirStreamAndTheOtherTexts)
{
    // Declared outside the block so that it outlives the list, its records and the temporary
    // stream bytes they were read from.
    QString kept;
    {
        const auto list = ObjectStreamReader::readList<BinCode>(
            Bytes().arrayList(2).u8(0x73).binCodeDesc().str("Löschzug").str("LZ").raw("7371007e0002").str("x").str("y").raw("78").b);
        ASSERT_EQ(list.size(), 2u);
        kept = list[1]->name;
        // The record's own name still shares the data at this point, so the copy is not the sole
        // holder. Once the block ends, it is.
        EXPECT_FALSE(kept.isDetached());
    }
    EXPECT_TRUE(kept.isDetached());
    EXPECT_EQ(kept, QStringLiteral("y"));
    // The unit right after the text must be the terminator, not the start of some neighbouring
    // text.
    EXPECT_EQ(kept.utf16()[1], u'\0');
    kept += QStringLiteral("z"); // in place, over the texts that are gone
    EXPECT_EQ(kept, QStringLiteral("yz"));
}

TEST(ObjectStream, DeepNestingEndsCleanly)
{
    // Arrays inside arrays inside a Vector, far deeper than any list file: rejected, no stack
    // exhaustion.
    Bytes b;
    // A Vector's fields are its capacity increment, element count and array. The values here are 0
    // and 1, and the array opened next has length 1, so counts and lengths agree and only the
    // nesting is at fault.
    b.u8(0x73).desc("java.util.Vector", -2767605614048989439LL, 3, {"IcapacityIncrement", "IelementCount", "[elementData [Ljava/lang/Object;"});
    b.i32(0).i32(1);
    // Handles: Vector descriptor, its signature, the Vector, the array descriptor, the array.
    b.u8(0x75).desc("[Ljava.lang.Object;", -8012369246846506644LL, 2).i32(1);
    // Copied while the outer array still waits for its single element, so the same beginning
    // serves for the shallow stream at the end.
    Bytes shallow = b;
    // Each round adds ten bytes: an array that refers back to the array descriptor 7E0003 and has
    // length 1, so the next round's array becomes its only element. The result is about a megabyte
    // of stream nested 100000 levels deep.
    for (int i = 0; i < 100000; ++i)
        b.raw("7571007e0003").i32(1);
    // kindOf gives only the kind, and the description is needed here as well, so the exception is
    // caught by hand.
    try {
        ObjectStreamReader::readList<BinCode>(b.b);
        ADD_FAILURE() << "accepted";
    } catch (const StreamError& e) {
        EXPECT_EQ(e.kind(), StreamError::Invalid);
        // The stream also stops without its innermost element, which would be Invalid too. The
        // description shows that the depth limit ended the read and not the missing data.
        EXPECT_EQ(e.description(), QStringLiteral("nesting too deep"));
    }
    // One level of nesting is an element that is not a record, as it should be.
    shallow.raw("7571007e0003").i32(0).raw("78");
    EXPECT_EQ(kindOf(binList(shallow.b)), StreamError::Invalid);
}

TEST(ObjectStream, ModifiedUtf8)
{
    struct Case {
        QString text;
        const char* hex;
    };
    // The texts sit at the edges of the encoded lengths: U+07FF is the last two-byte form and
    // U+0800 the first of three bytes. U+0000 takes two bytes, so no encoded text holds a zero
    // byte. U+1F692 is the pair D83D DE92, and each half becomes three bytes, eda0bd and edba92,
    // instead of the four bytes of standard UTF-8.
    const std::vector<Case> cases{
        {QStringLiteral("A~"), "417e"},
        {QString(QChar(0)), "c080"},
        {QStringLiteral("ä"), "c3a4"},
        {QStringLiteral("߿"), "dfbf"},
        {QStringLiteral("ࠀ€"), "e0a080e282ac"},
        {QStringLiteral("\U0001F692"), "eda0bdedba92"}, // each surrogate on its own
        {QString(QChar(0xDC00)), "edb080"},             // a lone surrogate survives
        {QString(QChar(0xFFFF)), "efbfbf"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ModifiedUtf8::encode(c.text).toHex(), QByteArray(c.hex)) << c.hex;
        // encodedLength has to agree with encode byte for byte, as a length is written ahead of
        // its text in the stream.
        EXPECT_EQ(ModifiedUtf8::encodedLength(c.text), QByteArray::fromHex(c.hex).size()) << c.hex;
        const auto back = ModifiedUtf8::decode(QByteArray::fromHex(c.hex));
        ASSERT_TRUE(back.has_value()) << c.hex;
        EXPECT_EQ(*back, c.text) << c.hex;
    }
    // In turn: continuation bytes with no lead byte, two- and three-byte forms cut short, a wrong
    // third byte, the four-byte form of standard UTF-8, two bytes that start no form, and a lead
    // byte followed by a plain letter.
    for (const char* bad : {"80", "bf41", "c3", "e282", "e28241", "f09f9a92", "f8", "ff", "c341"})
        EXPECT_FALSE(ModifiedUtf8::decode(QByteArray::fromHex(bad)).has_value()) << bad;
    // What the reference reader accepts, this one does too: a plain zero byte.
    EXPECT_EQ(ModifiedUtf8::decode(QByteArray::fromHex("00")), std::optional<QString>(QString(QChar(0))));
    // Even a null view decodes to an empty text that is not null, since a null QString stands for
    // a text that is absent.
    const auto empty = ModifiedUtf8::decode(QByteArrayView());
    ASSERT_TRUE(empty.has_value());
    EXPECT_FALSE(empty->isNull());
}

TEST(ObjectStream, TextsOfMoreThan65535BytesAreLongStrings)
{
    // The limit counts encoded bytes, not characters. The second text has only 32768 characters,
    // yet at two bytes each it comes to 65536 and no longer fits a 16-bit length.
    const CodeList<BinCode>::Vector list{rec<BinCode>(QString(65535, QLatin1Char('a')), QString(32768, QChar(0xE4)))};
    const QByteArray b = ObjectStreamWriter::writeList<BinCode>(list);
    // 65535 bytes still fit the short form; 65536 bytes (32768 umlauts) take the long one.
    EXPECT_GE(b.indexOf(QByteArray::fromHex("74ffff6161")), 0);
    // The long form has an eight-byte length, here 0x10000, followed directly by the first c3a4 of
    // the text.
    EXPECT_GE(b.indexOf(QByteArray::fromHex("7c0000000000010000c3a4")), 0);
    const auto back = ObjectStreamReader::readList<BinCode>(b);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0]->code, list[0]->code);
    EXPECT_EQ(back[0]->name, list[0]->name);
}

TEST(ObjectStream, SecondRecordOfAClassRefersBackToItsDescriptor)
{
    const QByteArray b = ObjectStreamWriter::writeList<BinCode>(groups());
    // The class name stands only in the descriptor, so one occurrence means the descriptor was
    // written once for the whole list.
    EXPECT_EQ(b.count("net.velmor.BinCode"), 1);
    // Both text fields have the same signature and the writer refers back to the first.
    // Bytes::desc writes it twice, so record handles in the hand-built streams are one higher than
    // here.
    EXPECT_EQ(b.count("Ljava/lang/String;"), 1);
    // List descriptor 7E0000, list 7E0001, record descriptor 7E0002, signature 7E0003,
    // first record 7E0004 and its two texts: the second record refers to 7E0002.
    EXPECT_GE(b.indexOf(QByteArray::fromHex("7371007e0002")), 0);

    // AdressCode with total set: 01 right after the descriptor reference.
    const QByteArray a = ObjectStreamWriter::writeList<AdressCode>(addresses());
    // Primitive field values come before object fields in a record, so the flag byte precedes the
    // first text, which starts with 74 and a length of 3.
    EXPECT_GE(a.indexOf(QByteArray::fromHex("7371007e000201740003")), 0);
}

TEST(ObjectStream, TextsSharedInMemoryAreWrittenOnce)
{
    // Three fields below hold this one text, while the second record's code has equal content in
    // memory of its own.
    const QString shared = fresh(u"Löschzug 1");
    const CodeList<TypeCode>::Vector list{rec<TypeCode>(shared, shared, fresh(u""), fresh(u"")),
                                          rec<TypeCode>(fresh(u"Löschzug 1"), shared, QString(), QString())};
    const QByteArray b = ObjectStreamWriter::writeList<TypeCode>(list);
    // Three uses of the shared text give one written string and two references; the separate text
    // gives the second string. The search leaves out the umlaut and matches only the plain bytes
    // after it.
    EXPECT_EQ(b.count("schzug 1"), 2); // once shared, once as a text of its own
    const auto back = ObjectStreamReader::readList<TypeCode>(b);
    ASSERT_EQ(back.size(), 2u);
    // Comparing data pointers shows that reading restores the sharing as it was: equal pointers
    // for the shared text, a different one for the equal text written separately.
    EXPECT_EQ(back[0]->code.constData(), back[0]->name.constData());
    EXPECT_EQ(back[0]->code.constData(), back[1]->name.constData());
    EXPECT_NE(back[0]->code.constData(), back[1]->code.constData());
    EXPECT_FALSE(back[0]->gruppe.isNull());
    EXPECT_TRUE(back[1]->gruppe.isNull());
    // Writing the read list again must give the same bytes, which holds only if sharing, empty
    // texts and null texts all came through unchanged.
    EXPECT_EQ(ObjectStreamWriter::writeList<TypeCode>(back), b);
}

} // namespace

int main(int argc, char** argv)
{
    // QCoreApplication keeps a reference to argc, so both must stay alive while it exists. As
    // locals of main they last until the tests have finished.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    // The result is nonzero when a test has failed, which makes it the exit code for the test
    // runner.
    return RUN_ALL_TESTS();
}
