#pragma once
// Shared, immutable snapshots of a value that threads read while one thread replaces it.
// A reader takes one snapshot and works on it for as long as it likes; a writer publishes a
// whole new value. Nothing a reader holds ever changes under it.
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

// Something derived from one published snapshot (an index over its codes), built at its first
// use and kept as long as that snapshot lives: a new list builds anew, an old one is dropped at
// the next look-up after it is gone. Several snapshots may be current at once (two lists of one
// record type), so a few are kept side by side.
template <class Snapshot, class Derived>
class SnapshotCache {
public:
    using Ptr = std::shared_ptr<const Derived>;

    template <class Build>
    Ptr get(const Snapshot& snapshot, Build build)
    {
        {
            std::lock_guard lock(m_mutex);
            for (const auto& e : m_entries)
                if (same(e, snapshot))
                    return e.value;
        }
        // Built outside the lock: a long build never holds up the other lists' look-ups.
        Ptr value = build();
        std::vector<Entry> dropped;
        std::lock_guard lock(m_mutex);
        for (auto it = m_entries.begin(); it != m_entries.end();) {
            if (it->key.expired()) {
                dropped.push_back(std::move(*it));
                it = m_entries.erase(it);
            } else if (same(*it, snapshot)) {
                return it->value; // another thread was quicker
            } else {
                ++it;
            }
        }
        if (m_entries.size() >= kKept) {
            dropped.push_back(std::move(m_entries.front()));
            m_entries.erase(m_entries.begin());
        }
        m_entries.push_back(Entry{snapshot.get(), snapshot, value});
        return value;
    }

private:
    static constexpr std::size_t kKept = 8;
    struct Entry {
        const void* raw;
        std::weak_ptr<typename Snapshot::element_type> key;
        Ptr value;
    };
    // The caller holds `snapshot`, so an entry at its address that has not expired is that very
    // snapshot (a dead one's address may have been taken again, but then it has expired). No
    // lock() on the way: that is an atomic read-modify-write per entry and look-up.
    static bool same(const Entry& e, const Snapshot& snapshot)
    {
        return e.raw == snapshot.get() && !e.key.expired();
    }
    std::mutex m_mutex;
    std::vector<Entry> m_entries;
};

template <class T>
class SnapshotSlot {
public:
    using Ptr = std::shared_ptr<const T>;

    SnapshotSlot() = default;
    explicit SnapshotSlot(Ptr initial) : m_value(std::move(initial)) {}
    SnapshotSlot(const SnapshotSlot&) = delete;
    SnapshotSlot& operator=(const SnapshotSlot&) = delete;

    // The current value; null while unset.
    Ptr get() const
    {
        std::lock_guard lock(m_mutex);
        return m_value;
    }
    void set(Ptr value)
    {
        Ptr old;
        {
            std::lock_guard lock(m_mutex);
            old = std::exchange(m_value, std::move(value));
        }
        // `old` is released outside the lock: its destructor may free a whole list.
    }
    void set(T value) { set(std::make_shared<const T>(std::move(value))); }
    void reset() { set(Ptr()); }
    bool isSet() const { return static_cast<bool>(get()); }

private:
    mutable std::mutex m_mutex;
    Ptr m_value;
};

// One code list: an ordered vector of shared records. Records keep their identity across
// snapshots, so an editor can find and remove the very entry a user picked.
template <class T>
class CodeList {
public:
    using Record = std::shared_ptr<const T>;
    using Vector = std::vector<Record>;
    using Snapshot = std::shared_ptr<const Vector>;

    CodeList() : m_slot(std::make_shared<const Vector>()) {}
    CodeList(const CodeList&) = delete;
    CodeList& operator=(const CodeList&) = delete;

    // The list as it stands; never null (an empty vector at least).
    Snapshot snapshot() const { return m_slot.get(); }

    void replace(Vector records)
    {
        std::lock_guard lock(m_writeMutex);
        m_slot.set(std::make_shared<const Vector>(std::move(records)));
    }
    void replace(Snapshot records)
    {
        std::lock_guard lock(m_writeMutex);
        m_slot.set(records ? std::move(records) : std::make_shared<const Vector>());
    }
    void clear() { replace(Vector()); }

    // Copy, change, publish, as one step against other writers (readers never wait on it).
    void update(const std::function<void(Vector&)>& change)
    {
        std::lock_guard lock(m_writeMutex);
        Vector copy = *snapshot();
        change(copy);
        m_slot.set(std::make_shared<const Vector>(std::move(copy)));
    }

    std::size_t size() const { return snapshot()->size(); }
    bool empty() const { return snapshot()->empty(); }

private:
    std::mutex m_writeMutex;
    SnapshotSlot<Vector> m_slot;
};
