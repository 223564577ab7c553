/*
 * Narrows a keyword list down to the patterns worth running on a text, and compiles each of those
 * only when it is asked for. The constructor checks every non-empty code and sorts its index into
 * one of two groups: codes with a known literal beginning, and codes that must be tried on any
 * text. candidates() looks the literals up in the text and merges the hits with the second group;
 * the caller then fetches each pattern through at(). One object may serve several threads, since
 * at() compiles under a once_flag for each entry.
 */
#include "alert/KeywordPatterns.h"

#include "base/CodeSearch.h"
#include "text/TextKit.h"

// pcre2.h refuses to be included without this macro. 16 fits the UTF-16 units of QString.
#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

#include <algorithm>

KeywordPatterns::KeywordPatterns(const CodeList<TypeCode>::Vector& list)
    : m_patterns(std::make_unique<std::optional<QRegularExpression>[]>(list.size()))
{
    m_codes.reserve(list.size());
    m_valid.assign(list.size(), 0);
    // A once_flag can be neither copied nor moved, so the flags sit in an array allocated at its
    // final size.
    m_compiled = std::make_unique<std::once_flag[]>(list.size());
    // One char per entry rather than vector<bool>, whose packed bits would make threads that write
    // neighbouring entries race with each other.
    m_broken.assign(list.size(), 0);
    // Walking in list order fills m_always and m_literalOf in ascending order, which the merge in
    // candidates() depends on. An empty code enters neither and stays marked invalid.
    for (std::size_t i = 0; i < list.size(); ++i) {
        const QString& code = list[i]->code;
        m_codes.push_back(code);
        if (code.isEmpty())
            continue;
        // Checked now, compiled at its first use.
        m_valid[i] = surelyValid(code) || compiles(code);
        if (!m_valid[i])
            TextKit::compilePattern(code, QStringLiteral("Stichwortliste")); // logs why
        // An invalid code counts as having no literal and so lands in m_always.
        const qsizetype literal = m_valid[i] ? requiredLiteralLength(code) : 0;
        if (literal == 0) {
            m_always.push_back(int(i));
        } else {
            m_literalOf.push_back(int(i));
            m_literalLength.push_back(literal);
        }
    }
}

std::shared_ptr<const KeywordPatterns> KeywordPatterns::of(const CodeList<TypeCode>::Snapshot& list)
{
    static SnapshotCache<CodeList<TypeCode>::Snapshot, KeywordPatterns> cache;
    // Without a list there is nothing to key the cache on; the caller gets a new object with no
    // entries.
    if (!list)
        return std::make_shared<const KeywordPatterns>(CodeList<TypeCode>::Vector());
    return cache.get(list, [&] { return std::make_shared<const KeywordPatterns>(*list); });
}

// The index must lie within the list, as it is not checked. The returned pointer is valid for as
// long as this object lives.
const QRegularExpression* KeywordPatterns::at(std::size_t i) const
{
    if (!m_valid[i])
        return nullptr;
    // Threads asking for the same entry wait here until one has compiled it, so the read of
    // m_broken after the call sees the finished result.
    std::call_once(m_compiled[i], [&] {
        m_patterns[i].emplace(m_codes[i]);
        // Checked again because the constructor's verdict came from surelyValid() or compiles(),
        // not from QRegularExpression itself.
        if (!m_patterns[i]->isValid()) {
            m_broken[i] = 1;
            TextKit::compilePattern(m_codes[i], QStringLiteral("Stichwortliste"));
        }
    });
    return m_broken[i] ? nullptr : &*m_patterns[i];
}

bool KeywordPatterns::compiles(const QString& pattern)
{
    int error = 0;
    PCRE2_SIZE offset = 0;
    // The length is passed explicitly, so a NUL unit inside the code is part of the pattern. PCRE2
    // needs both error pointers even though their values are not used here.
    pcre2_code_16* code = pcre2_compile_16(reinterpret_cast<PCRE2_SPTR16>(pattern.utf16()), PCRE2_SIZE(pattern.size()),
        PCRE2_UTF, &error, &offset, nullptr);
    if (!code)
        return false;
    pcre2_code_free_16(code);
    return true;
}

std::vector<int> KeywordPatterns::candidates(const QString& text) const
{
    std::vector<int> out;
    // In this mode no prefilter applies and each non-empty code is a candidate.
    if (CodeSearch::plainWalk()) {
        for (std::size_t i = 0; i < m_codes.size(); ++i)
            if (!m_codes[i].isEmpty())
                out.push_back(int(i));
        return out;
    }
    std::vector<int> hits;
    const auto literals = [this] {
        std::vector<QString> out;
        out.reserve(m_literalOf.size());
        for (std::size_t k = 0; k < m_literalOf.size(); ++k)
            out.push_back(literal(k).toString());
        return out;
    };
    if (const CodeIndex* index = m_literalIndex.due(literals)) {
        hits = index->all(text);
    } else {
        const auto filter = CodeSearch::filterFor(text, m_literalOf.size());
        for (std::size_t k = 0; k < m_literalOf.size(); ++k) {
            const QStringView l = literal(k);
            // The filter can only rule a literal out; contains() decides.
            if ((!filter || filter->mayContain(l)) && text.contains(l))
                hits.push_back(int(k));
        }
    }
    for (int& h : hits)
        h = m_literalOf[std::size_t(h)]; // stays ascending: literals were added in list order
    // std::merge writes into existing elements, so the size is set first. The groups share no
    // entry: hits 1, 4 and always 0, 3 give 0, 1, 3, 4.
    out.resize(hits.size() + m_always.size());
    std::merge(hits.begin(), hits.end(), m_always.begin(), m_always.end(), out.begin());
    return out;
}

// "Feuer.*" gives 5 and "BMA?" gives 2, because the A is optional. Too short a literal only costs
// time, while too long a one would hide matches.
qsizetype KeywordPatterns::requiredLiteralLength(const QString& pattern)
{
    // An alternation anywhere may let a match do without the beginning.
    if (pattern.contains(QLatin1Char('|')))
        return 0;
    const auto special = [](QChar c) {
        switch (c.unicode()) {
        case u'\\': case u'^': case u'$': case u'.': case u'[': case u']': case u'|': case u'(': case u')':
        case u'?': case u'*': case u'+': case u'{': case u'}':
            return true;
        default:
            return false;
        }
    };
    qsizetype n = 0;
    while (n < pattern.size() && !special(pattern.at(n)))
        ++n;
    // A quantifier after the beginning may repeat its last character zero times.
    if (n < pattern.size() && n > 0) {
        // "+" is not listed because it needs its character at least once: "AB+" keeps the length
        // 2. "{" is, since it may open a count of zero.
        const QChar q = pattern.at(n);
        if (q == QLatin1Char('?') || q == QLatin1Char('*') || q == QLatin1Char('{'))
            --n;
    }
    return n;
}

// Spares most plain codes the trial compile. Each item sets whether a quantifier may follow it;
// "a+?" gives false because the second quantifier finds nothing repeatable, and compiles() then
// decides.
bool KeywordPatterns::surelyValid(const QString& pattern)
{
    const auto surrogate = [](char16_t u) { return u >= 0xD800 && u <= 0xDFFF; };
    bool repeatable = false; // the last item may take a quantifier
    const qsizetype n = pattern.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = pattern.at(i).unicode();
        if (surrogate(c))
            return false;
        switch (c) {
        case u'?': case u'*': case u'+':
            if (!repeatable)
                return false;
            repeatable = false;
            break;
        case u'.':
            repeatable = true;
            break;
        case u'^': case u'$':
            repeatable = false;
            break;
        case u'\\': {
            if (i + 1 >= n)
                return false;
            const char16_t e = pattern.at(++i).unicode();
            // Escaped ASCII punctuation stands for itself. Of the escaped letters and digits only
            // the six class letters pass; others, such as "\b" or "\1", are left to compiles().
            const bool punctuation = e > 0x20 && e < 0x7F && !QChar::isLetterOrNumber(e);
            if (!punctuation && e != u'd' && e != u'D' && e != u's' && e != u'S' && e != u'w' && e != u'W')
                return false;
            repeatable = true;
            break;
        }
        case u'[': {
            qsizetype j = i + 1;
            if (j < n && pattern.at(j) == QLatin1Char('^'))
                ++j;
            const qsizetype start = j;
            bool rangeFrom = false; // the unit before may begin a range
            for (; j < n && pattern.at(j) != QLatin1Char(']'); ++j) {
                const char16_t u = pattern.at(j).unicode();
                if (u == u'\\' || u == u'[' || surrogate(u))
                    return false;
                const bool last = j + 1 < n && pattern.at(j + 1) == QLatin1Char(']');
                if (u == u'-' && j != start && !last) {
                    const char16_t lo = pattern.at(j - 1).unicode();
                    const char16_t hi = pattern.at(j + 1).unicode();
                    if (!rangeFrom || hi == u'\\' || hi == u'[' || surrogate(hi) || hi < lo)
                        return false;
                    ++j;
                    // The end of a range cannot begin another one, so "[a-c-e]" gives false.
                    rangeFrom = false;
                    continue;
                }
                rangeFrom = u != u'-';
            }
            if (j >= n || j == start)
                return false; // not closed, or empty
            // Stops on the closing bracket; the loop's own increment steps past it.
            i = j;
            repeatable = true;
            break;
        }
        case u']': case u'{': case u'}': case u'(': case u')': case u'|':
            return false;
        default:
            repeatable = true;
            break;
        }
    }
    return true;
}
