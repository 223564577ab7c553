/*
 * Parses HTML mail text into a tree and reads plain text back out of chosen elements. The input is
 * cut to a size limit, then rewritten into bare markup without attributes, comments or script
 * content and with a bounded number of tracked open elements; Gumbo builds its tree from that. The
 * tree points into the rewritten bytes, so the document owns both, and elements returned by a
 * selection are usable only while the document lives. Selection and text reading walk the tree
 * with their own stacks, so deep nesting costs no call depth.
 */
#include "HtmlDocument.h"

#include "log/Logger.h"

#include <gumbo.h>

#include <QByteArray>
#include <QByteArrayView>

#include <algorithm>
#include <utility>

namespace {

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

bool isAsciiLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Compares exactly, so the name must already be in lower case, as name() delivers it.
bool oneOf(QByteArrayView name, std::initializer_list<const char*> names)
{
    for (const char* n : names)
        if (name == QByteArrayView(n))
            return true;
    return false;
}

// Elements that never hold anything.
bool isVoid(QByteArrayView name)
{
    return oneOf(name, {"area", "base", "br", "col", "embed", "hr", "img", "input", "link", "meta", "param", "source",
                        "track", "wbr", "keygen", "basefont", "bgsound", "frame"});
}

// Elements whose content is no markup; what they hold is not mail text either.
bool isRawText(QByteArrayView name)
{
    return oneOf(name, {"script", "style", "xmp", "iframe", "noembed", "noframes", "noscript", "plaintext", "title",
                        "textarea"});
}

// Elements the tree builder closes by itself (a new "td" ends the last) or merges (a second
// "body"): they cannot pile up, so they pass through without being tracked.
bool isSelfClosing(QByteArrayView name)
{
    return oneOf(name, {"p", "li", "dt", "dd", "option", "optgroup", "tr", "td", "th", "thead", "tbody", "tfoot",
                        "caption", "colgroup", "rb", "rt", "rp", "rtc", "html", "head", "body", "frameset"});
}

// SVG and MathML content nests by other rules; dropping its two entry tags keeps all of the
// text under the HTML rules.
bool isForeign(QByteArrayView name)
{
    return name == QByteArrayView("svg") || name == QByteArrayView("math");
}

// Turns the mail's markup into plain, ordered markup for the tree builder (see the header).
class Front {
public:
    explicit Front(QByteArray in) : m_in(std::move(in)), m_n(m_in.size()) { m_out.reserve(m_n); }

    // Copies text unchanged and gives each tag to its reader. Each reader moves m_i forward,
    // except at the depth limit, where m_cut is set instead; either way the loop comes to an end.
    QByteArray run()
    {
        while (m_i < m_n && !m_cut) {
            const char c = m_in[m_i];
            if (c != '<') {
                m_out += c;
                ++m_i;
                continue;
            }
            const char next = m_i + 1 < m_n ? m_in[m_i + 1] : '\0';
            if (next == '!' || next == '?')
                declaration();
            else if (next == '/')
                endTag();
            else if (isAsciiLetter(next))
                startTag();
            else {
                // A "<" that starts no tag, as in "3 < 5", is text; escaped, it stays text for the
                // tree builder.
                m_out += "&lt;";
                ++m_i;
            }
        }
        // Closes what is still open, innermost first, so the markup is balanced after a cut too.
        for (auto it = m_open.crbegin(); it != m_open.crend(); ++it)
            m_out += "</" + *it + '>';
        return m_out;
    }

    bool cut() const { return m_cut; }

private:
    // "<!--...-->", "<!DOCTYPE ...>", "<?...>": nothing of it reaches the tree builder.
    void declaration()
    {
        if (QByteArrayView(m_in).sliced(m_i).startsWith("<!--")) {
            qsizetype j = m_i + 4;
            // HTML ends a comment at a ">" or "->" directly after its opening, so these short
            // forms must not swallow the text behind them.
            if (j < m_n && m_in[j] == '>') {
                m_i = j + 1;
                return;
            }
            if (j + 1 < m_n && m_in[j] == '-' && m_in[j + 1] == '>') {
                m_i = j + 2;
                return;
            }
            // Ends at the first "-->" or "--!>"; one pass, so many comments stay linear.
            for (qsizetype p = m_in.indexOf("--", j); p >= 0; p = m_in.indexOf("--", p + 1)) {
                // The search advances by one character, not two, so "--->" is recognised: the
                // first pair is followed by "-", the second by ">".
                if (p + 2 < m_n && m_in[p + 2] == '>') {
                    m_i = p + 3;
                    return;
                }
                if (p + 3 < m_n && m_in[p + 2] == '!' && m_in[p + 3] == '>') {
                    m_i = p + 4;
                    return;
                }
            }
            // A comment without an end takes the rest of the text with it.
            m_i = m_n;
            return;
        }
        toClose(m_i + 2);
    }

    void toClose(qsizetype from)
    {
        const qsizetype close = m_in.indexOf('>', from);
        m_i = close < 0 ? m_n : close + 1;
    }

    // Reads a tag name from m_i, lower case; stops at white space, "/" or ">".
    QByteArray name()
    {
        QByteArray n;
        while (m_i < m_n && !isSpace(m_in[m_i]) && m_in[m_i] != '/' && m_in[m_i] != '>') {
            char c = m_in[m_i++];
            if (c >= 'A' && c <= 'Z')
                c = char(c - 'A' + 'a');
            n += c;
        }
        return n;
    }

    // Skips the attributes up to and including ">"; false when the text ends first (the tag
    // is then dropped, as the tree builder would drop it).
    bool skipAttributes()
    {
        while (m_i < m_n) {
            const char c = m_in[m_i];
            if (c == '>') {
                ++m_i;
                return true;
            }
            if (isSpace(c) || c == '/') {
                ++m_i;
                continue;
            }
            // Consumes a character before testing, so the loop moves on even when the attribute
            // starts with "=".
            do // attribute name; a leading "=" belongs to it
                ++m_i;
            while (m_i < m_n && !isSpace(m_in[m_i]) && m_in[m_i] != '/' && m_in[m_i] != '>' && m_in[m_i] != '=');
            skipSpace();
            if (m_i >= m_n || m_in[m_i] != '=')
                continue;
            ++m_i;
            skipSpace();
            if (m_i >= m_n)
                break;
            const char q = m_in[m_i];
            if (q == '"' || q == '\'') {
                // A quoted value may contain ">", as in title="a>b", so it is skipped up to the
                // matching quote.
                const qsizetype close = m_in.indexOf(q, m_i + 1);
                if (close < 0)
                    break;
                m_i = close + 1;
            } else {
                // A "/" belongs to an unquoted value, as in href=a/b; only white space or ">" ends
                // it.
                while (m_i < m_n && !isSpace(m_in[m_i]) && m_in[m_i] != '>')
                    ++m_i;
            }
        }
        // The text ended inside the tag; moving to the end makes run() stop.
        m_i = m_n;
        return false;
    }

    void skipSpace()
    {
        while (m_i < m_n && isSpace(m_in[m_i]))
            ++m_i;
    }

    void startTag()
    {
        const qsizetype at = m_i;
        ++m_i;
        const QByteArray n = name();
        if (!skipAttributes())
            return;
        if (isForeign(n))
            return;
        if (isRawText(n)) {
            skipRawText(n);
            return;
        }
        if (isVoid(n) || isSelfClosing(n)) {
            m_out += '<' + n + '>';
            return;
        }
        // Only tracked elements count towards the limit. The tag that would exceed it is not
        // consumed or written, and the text from there on is dropped, while what came before is
        // kept and closed by run().
        if (m_open.size() >= HtmlDocument::maxDepth) {
            m_cut = true;
            m_i = at;
            return;
        }
        m_open.push_back(n);
        m_out += '<' + n + '>';
    }

    void skipRawText(const QByteArray& n)
    {
        const QByteArray end = "</" + n;
        // After an end tag of another name the search goes on one character further.
        for (qsizetype j = m_i; j < m_n; ++j) {
            j = m_in.indexOf("</", j);
            if (j < 0)
                break;
            const qsizetype after = j + end.size();
            // The name has to end where the match ends: inside "script", an end tag "scripted"
            // does not count. Near the end of the text the slice is shorter than `end`, so the
            // comparison fails without reading past the buffer.
            if (QByteArrayView(m_in).sliced(j, std::min(end.size(), m_n - j)).compare(end, Qt::CaseInsensitive) == 0
                && (after >= m_n || isSpace(m_in[after]) || m_in[after] == '/' || m_in[after] == '>')) {
                m_i = after;
                skipAttributes();
                return;
            }
        }
        // Without its end tag the element takes in the rest of the text, which is dropped.
        m_i = m_n;
    }

    void endTag()
    {
        m_i += 2;
        if (m_i < m_n && m_in[m_i] == '>') { // "</>" is nothing
            ++m_i;
            return;
        }
        // An end tag whose name starts with no letter is skipped up to the next ">", as HTML
        // treats it like a comment.
        if (m_i >= m_n || !isAsciiLetter(m_in[m_i])) {
            toClose(m_i);
            return;
        }
        const QByteArray n = name();
        if (!skipAttributes() || isForeign(n) || isVoid(n))
            return;
        if (isSelfClosing(n)) {
            m_out += "</" + n + '>';
            return;
        }
        // Closes the innermost open element of that name and everything opened inside it; an
        // end tag without its start tag is dropped.
        const auto it = std::find(m_open.crbegin(), m_open.crend(), n);
        if (it == m_open.crend())
            return;
        // The number of elements outside the match, which stay open. With div, b, i open and an
        // end tag for b, this is 1: i is closed, then b, and div stays.
        const qsizetype keep = m_open.crend() - it - 1;
        while (qsizetype(m_open.size()) > keep) {
            m_out += "</" + m_open.back() + '>';
            m_open.pop_back();
        }
    }

    // Must stay declared before m_n, which is initialised from its size; members are initialised
    // in order of declaration.
    const QByteArray m_in;
    const qsizetype m_n;
    qsizetype m_i = 0;
    QByteArray m_out;
    std::vector<QByteArray> m_open;
    bool m_cut = false;
};

// Tells text() where a blank is due, so the contents of neighbouring cells do not run together.
// Inline elements such as b or span are not listed, so a word with one bold letter stays one word.
bool isBlock(GumboTag tag)
{
    switch (tag) {
    case GUMBO_TAG_ADDRESS: case GUMBO_TAG_ARTICLE: case GUMBO_TAG_ASIDE: case GUMBO_TAG_BLOCKQUOTE:
    case GUMBO_TAG_BR: case GUMBO_TAG_CAPTION: case GUMBO_TAG_CENTER: case GUMBO_TAG_DD: case GUMBO_TAG_DETAILS:
    case GUMBO_TAG_DIR: case GUMBO_TAG_DIV: case GUMBO_TAG_DL: case GUMBO_TAG_DT: case GUMBO_TAG_FIELDSET:
    case GUMBO_TAG_FIGCAPTION: case GUMBO_TAG_FIGURE: case GUMBO_TAG_FOOTER: case GUMBO_TAG_FORM: case GUMBO_TAG_H1:
    case GUMBO_TAG_H2: case GUMBO_TAG_H3: case GUMBO_TAG_H4: case GUMBO_TAG_H5: case GUMBO_TAG_H6:
    case GUMBO_TAG_HEADER: case GUMBO_TAG_HGROUP: case GUMBO_TAG_HR: case GUMBO_TAG_LI: case GUMBO_TAG_MAIN:
    case GUMBO_TAG_MENU: case GUMBO_TAG_NAV: case GUMBO_TAG_OL: case GUMBO_TAG_OPTION: case GUMBO_TAG_P:
    case GUMBO_TAG_PRE: case GUMBO_TAG_SECTION: case GUMBO_TAG_SUMMARY: case GUMBO_TAG_TABLE: case GUMBO_TAG_TBODY:
    case GUMBO_TAG_TD: case GUMBO_TAG_TFOOT: case GUMBO_TAG_TH: case GUMBO_TAG_THEAD: case GUMBO_TAG_TR:
    case GUMBO_TAG_UL:
        return true;
    default:
        return false;
    }
}

// A node's content is a union, and only these types hold a child list in it. For a text node
// childrenOf() would read the wrong member.
bool hasChildren(const GumboNode* node)
{
    return node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE
           || node->type == GUMBO_NODE_DOCUMENT;
}

// Call only when hasChildren() holds. Templates share the element member; the document has its
// own.
const GumboVector& childrenOf(const GumboNode* node)
{
    return node->type == GUMBO_NODE_DOCUMENT ? node->v.document.children : node->v.element.children;
}

// The element's tag name in lower case; unknown tags by their written name.
QByteArray tagName(const GumboNode* node)
{
    const GumboElement& e = node->v.element;
    if (e.tag != GUMBO_TAG_UNKNOWN)
        return QByteArray(gumbo_normalized_tagname(e.tag));
    // Gumbo knows no name for such a tag but keeps its source text, and the call narrows that to
    // the bare name. The piece points into the parsed input, which must still exist.
    GumboStringPiece piece = e.original_tag;
    gumbo_tag_from_original_text(&piece);
    return QByteArray(piece.data, qsizetype(piece.length)).toLower();
}

} // namespace

HtmlDocument::HtmlDocument(const QString& html, Logger* log)
{
    QString text = html;
    // Counts UTF-16 units before the conversion, so the UTF-8 text can be longer in bytes.
    if (text.size() > maxInput) {
        m_cut = true;
        text.truncate(maxInput);
        if (log)
            log->warning(QStringLiteral("HTML: Text nach ") + QString::number(maxInput)
                         + QStringLiteral(" Zeichen abgeschnitten."));
    }
    Front front(text.toUtf8());
    // Has to be a member: the tree points into this buffer, and a local one would leave those
    // pointers dangling.
    m_input = front.run();
    if (front.cut()) {
        m_cut = true;
        if (log)
            log->warning(QStringLiteral("HTML: zu tief verschachtelt, Text nach ") + QString::number(maxDepth)
                         + QStringLiteral(" offenen Elementen abgeschnitten."));
    }
    GumboOptions options = kGumboDefaultOptions;
    options.max_errors = 0; // errors are not used; do not collect them
    m_output = gumbo_parse_with_options(&options, m_input.constData(), size_t(m_input.size()));
}

HtmlDocument::~HtmlDocument()
{
    // The options supply the deallocator here. The copy used for parsing changed only the error
    // limit, so the defaults fit.
    if (m_output)
        gumbo_destroy_output(&kGumboDefaultOptions, m_output);
}

std::vector<HtmlDocument::Element> HtmlDocument::select(const QString& tagName) const
{
    std::vector<Element> found;
    if (!m_output)
        return found;
    const QByteArray wanted = tagName.toLatin1().toLower();
    std::vector<const GumboNode*> todo{m_output->document};
    while (!todo.empty()) {
        const GumboNode* node = todo.back();
        todo.pop_back();
        if (!hasChildren(node))
            continue;
        // The document node has no tag, so it must not reach tagName().
        if (node->type != GUMBO_NODE_DOCUMENT && ::tagName(node) == wanted)
            found.push_back(Element(node));
        const GumboVector& children = childrenOf(node);
        // Pushed last to first, so the first child is taken next and hits come out in document
        // order, an outer element before a matching one inside it.
        for (unsigned int k = children.length; k-- > 0;)
            todo.push_back(static_cast<const GumboNode*>(children.data[k]));
    }
    return found;
}

QString HtmlDocument::Element::text() const
{
    QString raw;
    // (node, leaving): a block element adds a blank when entered and when left.
    std::vector<std::pair<const GumboNode*, bool>> todo{{m_node, false}};
    while (!todo.empty()) {
        const auto [node, leaving] = todo.back();
        todo.pop_back();
        switch (node->type) {
        case GUMBO_NODE_TEXT:
        case GUMBO_NODE_WHITESPACE:
        case GUMBO_NODE_CDATA:
            raw += QString::fromUtf8(node->v.text.text);
            break;
        case GUMBO_NODE_ELEMENT:
        case GUMBO_NODE_TEMPLATE: {
            const bool block = isBlock(node->v.element.tag);
            if (block)
                raw += QLatin1Char(' ');
            // On the second visit only the closing blank was due; the children are already read.
            if (leaving)
                break;
            // Pushed before the children, so it comes up after all of them.
            if (block)
                todo.push_back({node, true});
            const GumboVector& children = node->v.element.children;
            for (unsigned int k = children.length; k-- > 0;)
                todo.push_back({static_cast<const GumboNode*>(children.data[k]), false});
            break;
        }
        default:
            break; // comments, the document node
        }
    }
    QString text;
    text.reserve(raw.size());
    bool blank = false;
    for (const QChar c : std::as_const(raw)) {
        // A run of white space becomes one blank, written only once another character follows, so
        // none remains at either end. Neighbouring cells with A and B give " A  B " in `raw` and
        // "A B" as the result.
        if (c.isSpace() || c == QChar(0x00A0)) {
            blank = !text.isEmpty();
            continue;
        }
        if (blank)
            text += QLatin1Char(' ');
        blank = false;
        text += c;
    }
    return text;
}
