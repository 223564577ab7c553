#pragma once
// An HTML mail text as a document (gumbo's HTML5 tree): the elements of one tag in document
// order and the text of an element.
//
// The text is read through a small front tokenizer before gumbo sees it. It drops attributes,
// comments, the doctype, script and style contents and SVG/MathML, and closes elements in
// order, so the tree gumbo builds stays shallow whatever the mail holds: gumbo's tree building
// costs grow with the nesting depth and with the attributes of one tag faster than linearly,
// and its own clean-up recurses. Texts longer than `maxInput` units and nesting deeper than
// `maxDepth` are cut there, with a warning in the log. Element texts do not depend on what
// the front drops.
#include <QByteArray>
#include <QString>

#include <memory>
#include <vector>

class Logger;
struct GumboInternalOutput;
struct GumboInternalNode;

class HtmlDocument {
public:
    static constexpr qsizetype maxInput = 2 * 1024 * 1024; // UTF-16 units
    static constexpr int maxDepth = 200;                   // open elements in the front's order

    // An element of this document; valid while the document lives.
    class Element {
    public:
        // Its own text and that of the elements inside it: text nodes joined, "<br>" and block
        // elements (p, div, td, li, ...) as white space, every run of white space and no-break
        // spaces as one blank, trimmed.
        QString text() const;

    private:
        friend class HtmlDocument;
        explicit Element(const GumboInternalNode* node) : m_node(node) {}
        const GumboInternalNode* m_node;
    };

    // Parses any text; never throws. `log` receives the warnings about a cut text (may be null).
    explicit HtmlDocument(const QString& html, Logger* log = nullptr);
    ~HtmlDocument();
    HtmlDocument(const HtmlDocument&) = delete;
    HtmlDocument& operator=(const HtmlDocument&) = delete;

    // Every element with this tag name (ASCII case-insensitive), in document order.
    std::vector<Element> select(const QString& tagName) const;

    // Whether the text was cut at `maxInput` or `maxDepth`.
    bool wasCut() const { return m_cut; }

private:
    QByteArray m_input; // the tree points into it (tag texts): it lives as long as the tree
    GumboInternalOutput* m_output = nullptr;
    bool m_cut = false;
};
