#include "alert/KeywordPatterns.h"

#include "base/CodeSearch.h"
#include "text/TextKit.h"

#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

#include <algorithm>

KeywordPatterns::KeywordPatterns(const CodeList<TypeCode>::Vector& list)
{
    m_patterns.reserve(list.size());
    m_compiled = std::make_unique<std::once_flag[]>(list.size());
    m_broken.assign(list.size(), 0);
    std::vector<QString> literals;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const QString& code = list[i]->code;
        std::optional<QRegularExpression> re;
        if (!code.isEmpty()) {
            if (compiles(code))
                re = QRegularExpression(code); // compiled at its first use
            else
                re = TextKit::compilePattern(code, QStringLiteral("Stichwortliste")); // logs why
        }
        const QString literal = re ? requiredLiteral(code) : QString();
        if (!code.isEmpty()) {
            if (literal.isEmpty()) {
                m_always.push_back(int(i));
            } else {
                m_literalOf.push_back(int(i));
                literals.push_back(literal);
            }
        }
        m_patterns.push_back(std::move(re));
    }
    m_literals = std::make_unique<CodeIndex>(literals);
}

std::shared_ptr<const KeywordPatterns> KeywordPatterns::of(const CodeList<TypeCode>::Snapshot& list)
{
    static SnapshotCache<CodeList<TypeCode>::Snapshot, KeywordPatterns> cache;
    if (!list)
        return std::make_shared<const KeywordPatterns>(CodeList<TypeCode>::Vector());
    return cache.get(list, [&] { return std::make_shared<const KeywordPatterns>(*list); });
}

const QRegularExpression* KeywordPatterns::at(std::size_t i) const
{
    if (!m_patterns[i])
        return nullptr;
    std::call_once(m_compiled[i], [&] {
        if (!m_patterns[i]->isValid()) {
            m_broken[i] = 1;
            TextKit::compilePattern(m_patterns[i]->pattern(), QStringLiteral("Stichwortliste"));
        }
    });
    return m_broken[i] ? nullptr : &*m_patterns[i];
}

bool KeywordPatterns::compiles(const QString& pattern)
{
    int error = 0;
    PCRE2_SIZE offset = 0;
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
    if (CodeSearch::plainWalk()) {
        for (std::size_t i = 0; i < m_patterns.size(); ++i)
            if (m_patterns[i] || std::binary_search(m_always.begin(), m_always.end(), int(i)))
                out.push_back(int(i));
        return out;
    }
    std::vector<int> hits = m_literals->all(text);
    for (int& h : hits)
        h = m_literalOf[std::size_t(h)]; // stays ascending: literals were added in list order
    out.resize(hits.size() + m_always.size());
    std::merge(hits.begin(), hits.end(), m_always.begin(), m_always.end(), out.begin());
    return out;
}

QString KeywordPatterns::requiredLiteral(const QString& pattern)
{
    // An alternation anywhere may let a match do without the beginning.
    if (pattern.contains(QLatin1Char('|')))
        return QString();
    static const QString special = QStringLiteral("\\^$.[]|()?*+{}");
    qsizetype n = 0;
    while (n < pattern.size() && !special.contains(pattern.at(n)))
        ++n;
    // A quantifier after the beginning may repeat its last character zero times.
    if (n < pattern.size() && n > 0) {
        const QChar q = pattern.at(n);
        if (q == QLatin1Char('?') || q == QLatin1Char('*') || q == QLatin1Char('{'))
            --n;
    }
    return pattern.left(n);
}
