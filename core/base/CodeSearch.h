#pragma once
// "Which entries' codes does this text contain", asked of a code-list snapshot. The first few
// searches of a snapshot walk it entry by entry; once they have cost about what building its
// index costs, the index is built (once per published snapshot) and answers from then on. So a
// one-shot command-line alarm builds no index, and a station pays for one at its second or third
// alarm after a list changed. The plain walk and the index give the same answers; tests pin
// either of them to check one against the other.
#include "base/CodeIndex.h"
#include "base/CodeList.h"

#include <QString>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace CodeSearch {

enum class Walk { Auto, Plain, Index };

inline std::atomic<Walk> g_walk{Walk::Auto};

// Tests only: Plain walks every list entry by entry, Index always answers through the index.
inline void setWalk(Walk w) { g_walk.store(w); }
inline Walk walk() { return g_walk.load(std::memory_order_relaxed); }
inline void setPlainWalk(bool on) { setWalk(on ? Walk::Plain : Walk::Index); }
inline bool plainWalk() { return walk() == Walk::Plain; }

// A snapshot's index, built once it is due. Building one costs about as much as a few plain
// walks over the same list.
class LazyIndex {
public:
    static constexpr int kWalksBeforeBuild = 4;

    // The index, or null while a plain walk is still the cheaper answer. `codes` gives the
    // snapshot's codes when the index is built.
    template <class Codes>
    const CodeIndex* due(Codes codes) const
    {
        if (!m_ready.load(std::memory_order_acquire)) {
            if (walk() != Walk::Index && m_walks.fetch_add(1, std::memory_order_relaxed) < kWalksBeforeBuild)
                return nullptr;
            std::call_once(m_once, [&] {
                m_index = std::make_unique<const CodeIndex>(codes());
                m_ready.store(true, std::memory_order_release);
            });
        }
        return m_index.get();
    }

private:
    mutable std::atomic<int> m_walks{0};
    mutable std::atomic<bool> m_ready{false};
    mutable std::once_flag m_once;
    mutable std::unique_ptr<const CodeIndex> m_index; // written once, under m_once
};

template <class T>
std::vector<QString> codesOf(const typename CodeList<T>::Snapshot& list)
{
    std::vector<QString> codes;
    codes.reserve(list->size());
    for (const auto& r : *list)
        codes.push_back(r ? r->code : QString());
    return codes;
}

// The snapshot's index when it is due (see LazyIndex), else null: walk plainly.
template <class T>
const CodeIndex* indexOf(const typename CodeList<T>::Snapshot& list, std::shared_ptr<const LazyIndex>& holder)
{
    if (plainWalk())
        return nullptr;
    static SnapshotCache<typename CodeList<T>::Snapshot, LazyIndex> cache;
    holder = cache.get(list, [] { return std::make_shared<const LazyIndex>(); });
    return holder->due([&] { return codesOf<T>(list); });
}

// The first entry from `from` on whose (non-empty) code `text` contains, or -1.
template <class T>
int first(const typename CodeList<T>::Snapshot& list, const QString& text, int from = 0)
{
    std::shared_ptr<const LazyIndex> holder;
    if (const CodeIndex* index = indexOf<T>(list, holder))
        return index->first(text, from);
    for (std::size_t i = std::size_t(std::max(from, 0)); i < list->size(); ++i) {
        const auto& r = (*list)[i];
        if (r && !r->code.isEmpty() && text.contains(r->code))
            return int(i);
    }
    return -1;
}

// The entries with a (non-empty) code that `holds` says `text` holds, in list order: through
// the index's `ask` when it is due, else entry by entry.
template <class T, class Ask, class Holds>
std::vector<int> allWhere(const typename CodeList<T>::Snapshot& list, const QString& text, Ask ask, Holds holds)
{
    std::shared_ptr<const LazyIndex> holder;
    if (const CodeIndex* index = indexOf<T>(list, holder))
        return (index->*ask)(text);
    std::vector<int> found;
    for (std::size_t i = 0; i < list->size(); ++i) {
        const auto& r = (*list)[i];
        if (r && !r->code.isEmpty() && holds(text, r->code))
            found.push_back(int(i));
    }
    return found;
}

// Every entry whose (non-empty) code `text` contains, in list order.
template <class T>
std::vector<int> all(const typename CodeList<T>::Snapshot& list, const QString& text)
{
    return allWhere<T>(list, text, &CodeIndex::all,
                       [](const QString& t, const QString& code) { return t.contains(code); });
}

// Every entry whose (non-empty) code `text` begins with, in list order.
template <class T>
std::vector<int> prefixes(const typename CodeList<T>::Snapshot& list, const QString& text)
{
    return allWhere<T>(list, text, &CodeIndex::prefixes,
                       [](const QString& t, const QString& code) { return t.startsWith(code); });
}

} // namespace CodeSearch
