#pragma once
// Which of a list's codes a text contains, found in one pass over the text whatever the list's
// length: an Aho-Corasick automaton over the codes' UTF-16 units, so "contained" means exactly
// what QString::contains means. Entries are numbered by their place in the list; an empty code
// is never found.
#include <QString>
#include <QStringView>

#include <cstdint>
#include <vector>

class CodeIndex {
public:
    explicit CodeIndex(const std::vector<QString>& codes);

    // The smallest entry number at least `from` whose code `text` contains, or -1.
    int first(QStringView text, int from = 0) const;
    // Every entry number whose code `text` contains, ascending, each once.
    std::vector<int> all(QStringView text) const;
    // Every entry number whose code `text` begins with, ascending, each once.
    std::vector<int> prefixes(QStringView text) const;

    std::size_t size() const { return m_count; }

private:
    int next(int state, char16_t unit) const;
    // next(), with the usual cases (the start state, a state's own edge) answered in place.
    int step(int state, char16_t unit) const
    {
        if (state == 0 && unit < kDirect) {
            const int t = m_rootDirect[unit];
            return t >= 0 ? t : 0;
        }
        const int t = edge(state, unit);
        return t >= 0 ? t : next(m_fail[std::size_t(state)], unit);
    }
    int child(int state, char16_t unit) const;
    // child() of the finished automaton: a state with one edge or none answers from its own
    // slots, only one with several asks the edge table.
    int edge(int state, char16_t unit) const
    {
        const std::uint32_t one = m_oneUnit[std::size_t(state)];
        if (one == kNoEdge)
            return -1;
        if (one != kManyEdges)
            return one == unit ? m_oneTo[std::size_t(state)] : -1;
        return child(state, unit);
    }
    void addEdge(int state, char16_t unit, int to);
    void grow();

    std::size_t m_count = 0;
    // Per state: failure link, nearest state on the failure chain that ends a code (-1: none),
    // the smallest entry number ending here or further down that chain, and the entries
    // ending exactly here (a range of m_ids).
    std::vector<int> m_fail;
    std::vector<int> m_dict;
    std::vector<int> m_minId;
    std::vector<int> m_idBegin;
    std::vector<int> m_idEnd;
    std::vector<int> m_ids;
    // Edges: open addressing on (state, unit).
    std::vector<std::uint64_t> m_keys;
    std::vector<int> m_to;
    std::size_t m_edges = 0;
    int m_shift = 64;
    // The start state's edges for the first units (most of a text passes through the start
    // state): a small table that stays in the cache, -1 where there is no edge.
    static constexpr char16_t kDirect = 256;
    std::vector<int> m_rootDirect;
    // Per state: the unit of its only edge, or kNoEdge, or kManyEdges; and that edge's target.
    static constexpr std::uint32_t kNoEdge = 0x10000, kManyEdges = 0x10001;
    std::vector<std::uint32_t> m_oneUnit;
    std::vector<int> m_oneTo;
};
