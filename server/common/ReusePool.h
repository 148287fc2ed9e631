#pragma once
// A few costly things (compressors, large buffers) kept for whichever worker needs one next.
// Made per use, their memory was mapped, faulted in and zeroed each time; kept per worker, the
// many workers would hold them all, while only a few are in use at once.

#include <cstddef>
#include <mutex>
#include <utility>
#include <vector>

namespace tafserver {

template <class T> class ReusePool
{
public:
    explicit ReusePool(std::size_t kept) : m_kept(kept) {}

    // One kept, or a new one when none is free.
    T take()
    {
        {
            const std::lock_guard lock(m_mutex);
            if (!m_items.empty()) {
                T item = std::move(m_items.back());
                m_items.pop_back();
                return item;
            }
        }
        return T();
    }

    // Kept while fewer than `kept` wait; else let go (after the lock).
    void giveBack(T item)
    {
        const std::lock_guard lock(m_mutex);
        if (m_items.size() < m_kept)
            m_items.push_back(std::move(item));
    }

private:
    std::mutex m_mutex;
    const std::size_t m_kept;
    std::vector<T> m_items;
};

} // namespace tafserver
