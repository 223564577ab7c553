/*
 * Finds which codes of a list occur in a text by reading the text once, with an Aho-Corasick
 * automaton. The constructor builds a trie whose edges live in a hash table, then adds failure
 * links to the longest suffix that is also a trie state and dictionary links to the nearest suffix
 * where a code ends. first() and all() run the text through these links, while prefixes() follows
 * trie edges alone. Results are positions in the list given to the constructor, and state 0 is the
 * start.
 */
#include "base/CodeIndex.h"

#include <algorithm>
#include <climits>
#include <deque>

namespace {

// Cannot collide with a real key, which fills at most the lower 48 bits.
constexpr std::uint64_t kEmpty = ~std::uint64_t(0);

std::uint64_t keyOf(int state, char16_t unit)
{
    return (std::uint64_t(unsigned(state)) << 16) | unit;
}

// Keeps the top bits of the product, so the shift must be 64 minus the binary logarithm of the
// table size: 64 slots need 58, which leaves slots 0 to 63.
std::size_t slotOf(std::uint64_t key, int shift)
{
    return std::size_t((key * 0x9E3779B97F4A7C15ull) >> shift);
}

} // namespace

CodeIndex::CodeIndex(const std::vector<QString>& codes) : m_count(codes.size())
{
    m_shift = 64 - 6;
    m_keys.assign(std::size_t(1) << 6, kEmpty);
    m_to.assign(m_keys.size(), 0);

    // The trie, with the entries ending at each state (collected per state, then flattened).
    std::vector<std::vector<int>> ending(1);
    // The hash table cannot list the edges of one state, so they are also collected here for the
    // breadth-first walk.
    std::vector<std::vector<std::pair<char16_t, int>>> children(1);
    // Codes with a common beginning share states, and equal codes end at the same state with both
    // positions. Empty codes are skipped without shifting the positions of the others.
    for (std::size_t id = 0; id < codes.size(); ++id) {
        const QString& code = codes[id];
        if (code.isEmpty())
            continue;
        int s = 0;
        for (const QChar c : code) {
            const char16_t u = c.unicode();
            int t = child(s, u);
            if (t < 0) {
                t = int(ending.size());
                ending.emplace_back();
                children.emplace_back();
                // addEdge() does not look for an existing key; it is called only after child()
                // found none.
                addEdge(s, u, t);
                children[std::size_t(s)].emplace_back(u, t);
            }
            s = t;
        }
        ending[std::size_t(s)].push_back(int(id));
    }

    const std::size_t n = ending.size();
    // A state's single edge is copied into these arrays. kManyEdges marks a state with several,
    // whose targets are not held here.
    m_oneUnit.assign(n, kNoEdge);
    m_oneTo.assign(n, -1);
    for (std::size_t s = 0; s < n; ++s) {
        if (children[s].size() == 1) {
            m_oneUnit[s] = children[s].front().first;
            m_oneTo[s] = children[s].front().second;
        } else if (children[s].size() > 1) {
            m_oneUnit[s] = kManyEdges;
        }
    }
    m_rootDirect.assign(kDirect, -1);
    for (char16_t u = 0; u < kDirect; ++u)
        m_rootDirect[u] = child(0, u);
    m_fail.assign(n, 0);
    m_dict.assign(n, -1);
    // Will hold the smallest position among the codes ending at a state or along its dictionary
    // links; INT_MAX means that none does.
    m_minId.assign(n, INT_MAX);
    m_idBegin.assign(n, 0);
    m_idEnd.assign(n, 0);
    for (std::size_t s = 0; s < n; ++s) {
        m_idBegin[s] = int(m_ids.size());
        m_ids.insert(m_ids.end(), ending[s].begin(), ending[s].end()); // ascending: ids were added in order
        m_idEnd[s] = int(m_ids.size());
    }

    // Breadth first, so every failure link points to a state already finished.
    std::deque<int> queue;
    // States one unit deep keep failure link 0. They are queued apart because the general search
    // below would find each of them as its own target.
    for (const auto& [u, t] : children[0]) {
        (void)u;
        queue.push_back(t);
    }
    for (std::size_t s = 0; s < n; ++s)
        if (m_idBegin[s] != m_idEnd[s])
            m_minId[s] = m_ids[std::size_t(m_idBegin[s])];
    while (!queue.empty()) {
        const int s = queue.front();
        queue.pop_front();
        const int f = m_fail[std::size_t(s)];
        // If no code ends at f itself, f's own link is taken over, so a chain visits only states
        // where a code ends. -1 closes it.
        m_dict[std::size_t(s)] = m_idBegin[std::size_t(f)] != m_idEnd[std::size_t(f)] ? f : m_dict[std::size_t(f)];
        if (m_dict[std::size_t(s)] >= 0)
            m_minId[std::size_t(s)] = std::min(m_minId[std::size_t(s)], m_minId[std::size_t(m_dict[std::size_t(s)])]);
        for (const auto& [u, t] : children[std::size_t(s)]) {
            // With the codes "abc" and "bc", state "ab" fails to "b"; "b" has an edge for c, so
            // "abc" gets the failure link "bc". Without such an edge the search moves on to
            // shorter suffixes until the start state.
            int g = f;
            int target = -1;
            for (;;) {
                target = child(g, u);
                if (target >= 0 || g == 0)
                    break;
                g = m_fail[std::size_t(g)];
            }
            m_fail[std::size_t(t)] = target >= 0 ? target : 0;
            queue.push_back(t);
        }
    }
}

int CodeIndex::child(int state, char16_t unit) const
{
    const std::uint64_t key = keyOf(state, unit);
    const std::size_t mask = m_keys.size() - 1;
    // Linear probing. The loop ends because addEdge() keeps at least half of the slots empty.
    for (std::size_t i = slotOf(key, m_shift);; i = (i + 1) & mask) {
        if (m_keys[i] == key)
            return m_to[i];
        if (m_keys[i] == kEmpty)
            return -1;
    }
}

void CodeIndex::addEdge(int state, char16_t unit, int to)
{
    // With 32 edges in 64 slots the next one makes 66 > 64 and doubles the table. This must
    // precede the slot calculation, as both shift and mask change.
    if ((m_edges + 1) * 2 > m_keys.size())
        grow();
    const std::uint64_t key = keyOf(state, unit);
    const std::size_t mask = m_keys.size() - 1;
    std::size_t i = slotOf(key, m_shift);
    while (m_keys[i] != kEmpty)
        i = (i + 1) & mask;
    m_keys[i] = key;
    m_to[i] = to;
    ++m_edges;
}

void CodeIndex::grow()
{
    std::vector<std::uint64_t> keys(m_keys.size() * 2, kEmpty);
    std::vector<int> to(keys.size(), 0);
    // One bit less of shift matches the doubled size. It has to change before the keys are placed
    // again, since slotOf() uses it.
    --m_shift;
    const std::size_t mask = keys.size() - 1;
    for (std::size_t j = 0; j < m_keys.size(); ++j) {
        if (m_keys[j] == kEmpty)
            continue;
        std::size_t i = slotOf(m_keys[j], m_shift);
        while (keys[i] != kEmpty)
            i = (i + 1) & mask;
        keys[i] = m_keys[j];
        to[i] = m_to[j];
    }
    m_keys.swap(keys);
    m_to.swap(to);
}

// Without an edge for the unit, the failure links lead to ever shorter suffixes. At the start
// state the unit is simply consumed, so the result is always a valid state.
int CodeIndex::next(int state, char16_t unit) const
{
    for (;;) {
        if (state == 0 && unit < kDirect) {
            const int t = m_rootDirect[unit];
            return t >= 0 ? t : 0;
        }
        const int t = edge(state, unit);
        if (t >= 0)
            return t;
        if (state == 0)
            return 0;
        state = m_fail[std::size_t(state)];
    }
}

// Returns the smallest list position at or above `from` whose code occurs in the text, or -1.
int CodeIndex::first(QStringView text, int from) const
{
    if (m_fail.size() <= 1)
        return -1;
    int best = INT_MAX;
    int s = 0;
    for (const QChar c : text) {
        s = step(s, c.unicode());
        // Nothing ending here can beat the current best, so the chain is not walked.
        if (m_minId[std::size_t(s)] >= best)
            continue;
        if (m_minId[std::size_t(s)] >= from) {
            best = m_minId[std::size_t(s)];
            continue;
        }
        // Some entry ending here lies below `from`: look for the smallest at or above it.
        for (int d = s; d >= 0; d = m_dict[std::size_t(d)]) {
            // The positions of one state are ascending, so a binary search suffices. With from = 2
            // and the positions 0 and 3 it finds 3.
            const auto b = m_ids.begin() + m_idBegin[std::size_t(d)];
            const auto e = m_ids.begin() + m_idEnd[std::size_t(d)];
            const auto it = std::lower_bound(b, e, from);
            if (it != e && *it < best)
                best = *it;
        }
    }
    return best == INT_MAX ? -1 : best;
}

std::vector<int> CodeIndex::all(QStringView text) const
{
    std::vector<int> found;
    if (m_fail.size() <= 1)
        return found;
    int s = 0;
    for (const QChar c : text) {
        s = step(s, c.unicode());
        if (m_minId[std::size_t(s)] == INT_MAX)
            continue;
        for (int d = s; d >= 0; d = m_dict[std::size_t(d)])
            found.insert(found.end(), m_ids.begin() + m_idBegin[std::size_t(d)], m_ids.begin() + m_idEnd[std::size_t(d)]);
    }
    // A code occurring several times was collected each time; sorting brings the copies together
    // for unique().
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    return found;
}

// Returns the codes the text begins with: for "1", "12", "2" and the text "123" the positions 0
// and 1. Each state is passed at most once, so no duplicates arise.
std::vector<int> CodeIndex::prefixes(QStringView text) const
{
    // Down the trie from the start state along the text: only its edges, no failure links.
    std::vector<int> found;
    int s = 0;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        s = s == 0 && u < kDirect ? m_rootDirect[u] : edge(s, u);
        if (s < 0)
            break;
        found.insert(found.end(), m_ids.begin() + m_idBegin[std::size_t(s)], m_ids.begin() + m_idEnd[std::size_t(s)]);
    }
    std::sort(found.begin(), found.end()); // shorter codes end first, not in list order
    return found;
}
