#pragma once
// The keyword list's codes compiled as patterns, once per published list, with a prefilter: the
// literal text every match of a pattern must contain (its plain beginning), looked up for all
// patterns in one pass over the text. Only the patterns whose literal the text holds, or that
// have none, are then run, in list order, so the first match is the one the whole walk finds.
#include "base/CodeIndex.h"
#include "base/CodeList.h"
#include "base/Records.h"

#include <QRegularExpression>

#include <memory>
#include <optional>
#include <vector>

class KeywordPatterns {
public:
    explicit KeywordPatterns(const CodeList<TypeCode>::Vector& list);

    // The patterns of one list snapshot, built at its first use.
    static std::shared_ptr<const KeywordPatterns> of(const CodeList<TypeCode>::Snapshot& list);

    // The compiled pattern of entry i; no value for an empty code or one that does not compile
    // (logged once when the list is compiled).
    const std::optional<QRegularExpression>& at(std::size_t i) const { return m_patterns[i]; }

    // The entries a walk over `text` must try, ascending: those whose pattern may match it and
    // those whose pattern does not compile (the walk reports them each time it passes them).
    // Entries with an empty code are never among them.
    std::vector<int> candidates(const QString& text) const;

    // The literal every match of `pattern` contains; empty when none is known.
    static QString requiredLiteral(const QString& pattern);

private:
    std::vector<std::optional<QRegularExpression>> m_patterns;
    std::vector<int> m_always;      // no literal, or invalid
    std::vector<int> m_literalOf;   // index entry -> list entry
    std::unique_ptr<CodeIndex> m_literals;
};
