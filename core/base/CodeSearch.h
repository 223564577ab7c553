#pragma once
// "Which entries' codes does this text contain", asked of a code-list snapshot. The answer comes
// from an index built once per published snapshot, at its first use (a one-shot command-line
// alarm builds only the indexes of the lists it searches). The plain walk, entry by entry, gives
// the same answers; tests switch to it to check the index against it.
#include "base/CodeIndex.h"
#include "base/CodeList.h"

#include <QString>

#include <algorithm>
#include <atomic>
#include <memory>
#include <vector>

namespace CodeSearch {

inline std::atomic<bool> g_plainWalk{false};

// Tests only: answer by walking the list entry by entry instead of through the index.
inline void setPlainWalk(bool on) { g_plainWalk.store(on); }
inline bool plainWalk() { return g_plainWalk.load(std::memory_order_relaxed); }

template <class T>
std::shared_ptr<const CodeIndex> indexOf(const typename CodeList<T>::Snapshot& list)
{
    static SnapshotCache<typename CodeList<T>::Snapshot, CodeIndex> cache;
    return cache.get(list, [&] {
        std::vector<QString> codes;
        codes.reserve(list->size());
        for (const auto& r : *list)
            codes.push_back(r ? r->code : QString());
        return std::make_shared<const CodeIndex>(codes);
    });
}

// The first entry from `from` on whose (non-empty) code `text` contains, or -1.
template <class T>
int first(const typename CodeList<T>::Snapshot& list, const QString& text, int from = 0)
{
    if (plainWalk()) {
        for (std::size_t i = std::size_t(std::max(from, 0)); i < list->size(); ++i) {
            const auto& r = (*list)[i];
            if (r && !r->code.isEmpty() && text.contains(r->code))
                return int(i);
        }
        return -1;
    }
    return indexOf<T>(list)->first(text, from);
}

// Every entry whose (non-empty) code `text` contains, in list order.
template <class T>
std::vector<int> all(const typename CodeList<T>::Snapshot& list, const QString& text)
{
    if (plainWalk()) {
        std::vector<int> found;
        for (std::size_t i = 0; i < list->size(); ++i) {
            const auto& r = (*list)[i];
            if (r && !r->code.isEmpty() && text.contains(r->code))
                found.push_back(int(i));
        }
        return found;
    }
    return indexOf<T>(list)->all(text);
}

} // namespace CodeSearch
