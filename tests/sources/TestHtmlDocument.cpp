// The HTML document of the Secur layout: elements of a tag in document order, element texts,
// and mails built to hurt the parser (deep nesting, huge or countless attributes, unclosed
// tags, markup hidden in comments and attributes, oversized texts).
#include "MailTestKit.h"

#include "mailparse/HtmlDocument.h"

using namespace MailTestKit;

// Lives in the global namespace, where argument-dependent lookup for QString finds it. The quotes
// tell an empty text from a blank one in a failure message.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

class HtmlDocumentTest : public MailTest {
protected:
    // Parses the text and returns the text of each element with the tag, in document order. An
    // element without text gives an empty entry instead of being left out.
    QStringList texts(const QString& html, const QString& tag = QStringLiteral("font"))
    {
        const HtmlDocument doc(html, Core::logger());
        QStringList out;
        for (const auto& e : doc.select(tag))
            out << e.text();
        return out;
    }
};

QString repeat(const char* piece, int n)
{
    return QString::fromUtf8(piece).repeated(n);
}

TEST_F(HtmlDocumentTest, ElementsAndTexts)
{
    struct Row {
        const char* name;
        QString html;
        QStringList want;
    };
    // An outer element's text includes that of nested ones, so "<font>a<font>b</font></font>"
    // gives "ab" and then "b". In the unclosed row the stray "<td>" leaves no trace, not even a
    // blank ("B3x"), while the "<p>" ends both open fonts and opens them again inside the
    // paragraph, which gives "y" twice.
    const std::vector<Row> rows{
        {"document order, nested ones too", "<font>a<font>b</font></font><p><FONT>c</FONT>",
         {"ab", "b", "c"}},
        {"inline elements join", "<font>Haupt<b>str</b>.<i> 1</i></font>", {"Hauptstr. 1"}},
        {"br and blocks are blanks", "<font>a<br>b<div>c</div>d</font>", {"a b c d"}},
        {"a paragraph takes the font along", "<font>a<p>b</font>", {"a", "b"}},
        {"white space and no-break spaces collapse, trimmed",
         "<font>\n  Hauptstr.&nbsp;&nbsp;1 \t\r\n</font><font>&nbsp;</font>", {"Hauptstr. 1", ""}},
        {"a no-break space as a character", QString::fromUtf8("<font>a\u00a0\u00a0b</font>"), {"a b"}},
        {"entities decoded", "<font>B&auml;ckerei &amp; Co &lt;3&gt;</font>", {QString::fromUtf8("Bäckerei & Co <3>")}},
        {"a lone less-than sign is text", "<font>a < b <3</font>", {"a < b <3"}},
        {"comments, scripts and styles are no text",
         "<font>a<!-- x --><script>var s='<font>';</script><style>p{}</style>b</font>", {"ab"}},
        {"markup inside a comment is none", "<!-- <font>x</font> --><font>y</font>", {"y"}},
        {"markup inside an attribute is none", "<font title='<font>x</font>'>y</font>", {"y"}},
        {"a comment ended the short way", "<!--><font>y</font>", {"y"}},
        {"unclosed tags", "<font>Stichwort:<font>B3<td>x<p>y", {"Stichwort:B3x", "B3x", "y", "y"}},
        {"table cells", "<table><tr><td><font>Ort:</font></td><td><font>Weg 1</font></td></tr></table>",
         {"Ort:", "Weg 1"}},
        {"SVG content read as text", "<svg><font>a</font><text>b</text></svg><font>c</font>", {"a", "c"}},
        {"no font elements", "Nur Text, kein HTML", {}},
        {"empty text", "", {}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(texts(r.html), r.want);
    }
    // Read through the row element, two cells are separated by a blank, and the no-break space
    // becomes an ordinary one.
    EXPECT_EQ(texts("<table><tr><td>Ort:</td><td>Weg&nbsp;1</td></tr></table>", "tr"), QStringList{"Ort: Weg 1"});
}

// A mail nested far beyond any real one is cut at the limit: what comes before stays readable,
// nothing crashes and the log says so.
TEST_F(HtmlDocumentTest, DeepNestingIsCut)
{
    // The last entry is completed by the brackets added below to "<table><td>", so each repetition
    // opens two elements.
    for (const char* tag : {"div", "font", "span", "b", "table><td"}) {
        SCOPED_TRACE(tag);
        log->clear();
        const QString open = QStringLiteral("<") + QString::fromUtf8(tag) + QStringLiteral(">");
        // The two closed fonts stand before the nesting and must survive the cut.
        const QString html = "<font>Stichwort:</font><font>B3</font>" + open.repeated(200000) + "<font>spät</font>";
        const HtmlDocument doc(html, Core::logger());
        const auto fonts = doc.select("font");
        ASSERT_GE(fonts.size(), 2u);
        EXPECT_EQ(fonts.at(0).text(), "Stichwort:");
        EXPECT_EQ(fonts.at(1).text(), "B3");
        // When "font" itself is the repeated tag, the nested elements are selected too: at most
        // maxDepth of them, plus the two closed ones in front.
        EXPECT_LE(fonts.size(), size_t(HtmlDocument::maxDepth) + 2);
        EXPECT_TRUE(doc.wasCut());
        EXPECT_TRUE(log->hasStart(Level::Warning, "HTML: zu tief verschachtelt"));
    }
    // Elements closed in order never count as deep, however many there are.
    const HtmlDocument flat(repeat("<div><font>x</font></div>", 50000), Core::logger());
    EXPECT_FALSE(flat.wasCut());
    // Each of the 50000 closed pairs must be there: the limit is on depth, not on the number of
    // elements.
    EXPECT_EQ(flat.select("font").size(), 50000u);
    // Elements that the tree closes by themselves do not pile up either.
    const HtmlDocument rows("<table>" + repeat("<tr><td><font>x</font><td><p>y", 20000), Core::logger());
    // The cells and paragraphs are never closed in the text; the next "<tr>" has to close them, or
    // 20000 rows would add up to a depth beyond the limit.
    EXPECT_FALSE(rows.wasCut());
    EXPECT_EQ(rows.select("font").size(), 20000u);
}

TEST_F(HtmlDocumentTest, HugeAndCountlessAttributes)
{
    // One attribute value of 1.5 million characters, which must not end up in the element's text.
    const QString huge = "<font title=\"" + QString(1500000, QLatin1Char('x')) + "\">Wert</font>";
    EXPECT_EQ(texts(huge), QStringList{"Wert"});
    QString many = "<font";
    for (int k = 0; k < 150000; ++k)
        many += " a" + QString::number(k) + "=1";
    // 150000 different names, a0 to a149999, on one tag. The second font shows that reading goes
    // on normally behind it.
    EXPECT_EQ(texts(many + ">Wert</font><font>zwei</font>"), (QStringList{"Wert", "zwei"}));
    // An attribute value that never closes swallows the rest, as in a browser.
    EXPECT_EQ(texts("<font>a</font><font title=\"x><font>b</font>"), QStringList{"a"});
}

TEST_F(HtmlDocumentTest, OversizedTextIsCut)
{
    // The filler alone is as long as the limit, so the late font certainly lies behind the cut,
    // and the two before it are well within.
    const QString html = "<font>Stichwort:</font><font>B3</font><p>" + QString(HtmlDocument::maxInput, 'x')
                         + "<font>spät</font>";
    const HtmlDocument doc(html, Core::logger());
    const auto fonts = doc.select("font");
    // Exactly two: the font behind the cut must not appear. Fatal, because the next line indexes
    // the second one.
    ASSERT_EQ(fonts.size(), 2u);
    EXPECT_EQ(fonts.at(1).text(), "B3");
    EXPECT_TRUE(doc.wasCut());
    EXPECT_TRUE(log->hasStart(Level::Warning, "HTML: Text nach"));
}

TEST_F(HtmlDocumentTest, BrokenBytesAndControls)
{
    // A control character, a NUL and half a surrogate pair inside the text, then a heap of broken
    // tag openings. The final "<font" has no closing bracket and must not count as an element.
    const QString odd = QString::fromUtf8("<font>a\x01") + QChar(0) + QChar(0xD800) + "b</font><</<!<?<font";
    const auto out = texts(odd);
    ASSERT_EQ(out.size(), 1);
    // Only the outer letters are checked; what becomes of the odd characters between them is left
    // open.
    EXPECT_TRUE(out.at(0).startsWith("a"));
    EXPECT_TRUE(out.at(0).endsWith("b"));
}

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // Passes a failed test on to the caller as a nonzero exit code.
    return RUN_ALL_TESTS();
}
