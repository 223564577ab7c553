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
#include <QStringView>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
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

// "Which codes may this text contain", answered for one text without looking at the text again:
// the units and the pairs of adjacent units it holds, each hashed into a bit set. A code whose
// unit (one-unit code) or first pair is not in the set cannot be in the text; one that passes is
// then looked for in the text. Walks that look for many codes in one text take it first.
class TextFilter {
public:
    explicit TextFilter(QStringView text) : m_size(text.size())
    {
        const char16_t* u = text.utf16();
        for (qsizetype i = 0; i < m_size; ++i) {
            set(m_units, u[i]);
            if (i + 1 < m_size)
                set(m_pairs, pair(u[i], u[i + 1]));
        }
    }
    // False only when `code` (not empty) cannot be in the text.
    bool mayContain(QStringView code) const
    {
        const qsizetype n = code.size();
        if (n > m_size)
            return false;
        if (n < 2)
            return n == 0 || test(m_units, code.utf16()[0]);
        return test(m_pairs, pair(code.utf16()[0], code.utf16()[1]));
    }
    // A walk over fewer entries than this looks in the text straight away: taking the text in
    // costs about as much as looking for a few codes in it.
    static constexpr std::size_t kWorthFrom = 16;

private:
    static constexpr std::uint32_t kBits = 4096;
    using Bits = std::array<std::uint64_t, kBits / 64>;
    static std::uint32_t pair(char16_t a, char16_t b) { return std::uint32_t(a) * 0x9E37u ^ b; }
    static void set(Bits& bits, std::uint32_t h)
    {
        h &= kBits - 1;
        bits[h >> 6] |= std::uint64_t(1) << (h & 63);
    }
    static bool test(const Bits& bits, std::uint32_t h)
    {
        h &= kBits - 1;
        return (bits[h >> 6] >> (h & 63)) & 1;
    }

    qsizetype m_size;
    Bits m_units{};
    Bits m_pairs{};
};

// Whether `text` contains `code` (not empty), through `filter` when there is one.
inline bool contains(const QString& text, const QString& code, const TextFilter* filter)
{
    return (!filter || filter->mayContain(code)) && text.contains(code);
}

// A filter for a walk over `entries` codes in `text`: none for a short walk, and none while the
// tests pin the plain walk, so that one stays the reference the others are checked against.
inline std::optional<TextFilter> filterFor(const QString& text, std::size_t entries)
{
    if (walk() == Walk::Plain || entries < TextFilter::kWorthFrom)
        return std::nullopt;
    return TextFilter(text);
}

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
    const std::size_t start = std::size_t(std::max(from, 0));
    const auto filter = filterFor(text, list->size() - std::min(start, list->size()));
    const TextFilter* f = filter ? &*filter : nullptr;
    for (std::size_t i = start; i < list->size(); ++i) {
        const auto& r = (*list)[i];
        if (r && !r->code.isEmpty() && contains(text, r->code, f))
            return int(i);
    }
    return -1;
}

// The entries with a (non-empty) code that `holds` says `text` holds, in list order: through
// the index's `ask` when it is due, else entry by entry (`holds` gets the walk's filter, if any).
template <class T, bool Filtered, class Ask, class Holds>
std::vector<int> allWhere(const typename CodeList<T>::Snapshot& list, const QString& text, Ask ask, Holds holds)
{
    std::shared_ptr<const LazyIndex> holder;
    if (const CodeIndex* index = indexOf<T>(list, holder))
        return (index->*ask)(text);
    const auto filter = Filtered ? filterFor(text, list->size()) : std::nullopt;
    const TextFilter* f = filter ? &*filter : nullptr;
    std::vector<int> found;
    for (std::size_t i = 0; i < list->size(); ++i) {
        const auto& r = (*list)[i];
        if (r && !r->code.isEmpty() && holds(r->code, f))
            found.push_back(int(i));
    }
    return found;
}

// Every entry whose (non-empty) code `text` contains, in list order.
template <class T>
std::vector<int> all(const typename CodeList<T>::Snapshot& list, const QString& text)
{
    return allWhere<T, true>(list, text, &CodeIndex::all,
                             [&](const QString& code, const TextFilter* f) { return contains(text, code, f); });
}

// Every entry whose (non-empty) code `text` begins with, in list order.
template <class T>
std::vector<int> prefixes(const typename CodeList<T>::Snapshot& list, const QString& text)
{
    return allWhere<T, false>(list, text, &CodeIndex::prefixes,
                              [&](const QString& code, const TextFilter*) { return text.startsWith(code); });
}

} // namespace CodeSearch
