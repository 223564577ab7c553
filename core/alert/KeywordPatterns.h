#pragma once
// The keyword list's codes compiled as patterns, once per published list: every alarm walks
// the whole list, and compiling thousands of patterns per alarm would cost far more than
// matching them. The compiled set belongs to one list snapshot; a new list compiles anew.
#include "base/CodeList.h"
#include "base/Records.h"

#include <QRegularExpression>

#include <memory>
#include <optional>
#include <vector>

class KeywordPatterns {
public:
    // One entry per list entry, in list order; no value for an empty code or one that does not
    // compile (logged once when the list is compiled).
    using Patterns = std::vector<std::optional<QRegularExpression>>;

    static std::shared_ptr<const Patterns> of(const CodeList<TypeCode>::Snapshot& list);
};
