#pragma once
// The keyword list's codes as patterns, once per published list, with a prefilter: the literal
// text every match of a pattern must contain (its plain beginning), looked up for all patterns
// in one pass over the text once the literals' index is due (see CodeSearch::LazyIndex), by
// plain look-ups before. Only the patterns whose literal the text holds, or that have none, are
// then run, in list order, so the first match is the one the whole walk finds.
#include "base/CodeIndex.h"
#include "base/CodeList.h"
#include "base/CodeSearch.h"
#include "base/Records.h"

#include <QRegularExpression>

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class KeywordPatterns {
public:
    explicit KeywordPatterns(const CodeList<TypeCode>::Vector& list);

    // The patterns of one list snapshot, built at its first use.
    static std::shared_ptr<const KeywordPatterns> of(const CodeList<TypeCode>::Snapshot& list);

    // The pattern of entry i, compiled at its first use; null for an empty code or one that does
    // not compile (logged once, when the list is read in or at that first use).
    const QRegularExpression* at(std::size_t i) const;

    // The entries a walk over `text` must try, ascending: those whose pattern may match it and
    // those whose pattern does not compile (the walk reports them each time it passes them).
    // Entries with an empty code are never among them.
    std::vector<int> candidates(const QString& text) const;

    // The length of the literal every match of `pattern` contains, which is the pattern's
    // beginning; 0 when none is known.
    static qsizetype requiredLiteralLength(const QString& pattern);

    // Whether PCRE2 compiles `pattern` as QRegularExpression would, without its JIT step.
    static bool compiles(const QString& pattern);
    // True only for patterns of a small form that always compiles (literal text, ".", "^", "$",
    // plain classes, a few escapes, one quantifier after an item); false says nothing.
    static bool surelyValid(const QString& pattern);

private:
    // Only the patterns a text makes candidates are ever compiled (with the JIT, as matching
    // them again and again pays for it); the validity of all is checked without it.
    std::vector<QString> m_codes;
    std::vector<char> m_valid; // a code that compiles
    std::unique_ptr<std::optional<QRegularExpression>[]> m_patterns; // made under the entry's once_flag
    std::unique_ptr<std::once_flag[]> m_compiled;
    mutable std::vector<char> m_broken; // written once under the entry's once_flag
    std::vector<int> m_always;      // no literal, or invalid
    std::vector<int> m_literalOf;   // index entry -> list entry
    std::vector<qsizetype> m_literalLength; // index entry -> its literal, the beginning of the code
    QStringView literal(std::size_t k) const
    {
        return QStringView(m_codes[std::size_t(m_literalOf[k])]).left(m_literalLength[k]);
    }
    CodeSearch::LazyIndex m_literalIndex;
};
