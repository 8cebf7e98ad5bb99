#pragma once
// A fixed-capacity single-producer/single-consumer queue: one thread pushes,
// one thread (at a time) pops, neither waits, locks or allocates once the
// queue is built.

#include <atomic>
#include <cstddef>
#include <vector>

namespace fw::clap {

template <typename T>
class SpscQueue {
public:
    explicit SpscQueue(size_t capacity) : slots_(capacity + 1) {}

    // Producer. False, and the item not queued, unless `keep_free` slots
    // would still be free after it.
    bool push(const T& item, size_t keep_free = 0) noexcept {
        const size_t tail = tail_.load(std::memory_order_relaxed);
        const size_t next = advance(tail);
        if (free_slots(tail, head_.load(std::memory_order_acquire)) < keep_free + 1) return false;
        slots_[tail] = item;
        tail_.store(next, std::memory_order_release);
        return true;
    }

    // Consumer. The oldest item, or null when empty; stays queued until pop().
    const T* front() const noexcept {
        const size_t head = head_.load(std::memory_order_relaxed);
        if (head == tail_.load(std::memory_order_acquire)) return nullptr;
        return &slots_[head];
    }
    // Either side; the other side may change the answer a moment later.
    bool empty() const noexcept {
        return head_.load(std::memory_order_acquire) == tail_.load(std::memory_order_acquire);
    }
    void pop() noexcept { head_.store(advance(head_.load(std::memory_order_relaxed)), std::memory_order_release); }

private:
    size_t free_slots(size_t tail, size_t head) const noexcept {
        const size_t used = tail >= head ? tail - head : tail + slots_.size() - head;
        return slots_.size() - 1 - used;
    }
    size_t advance(size_t index) const noexcept { return index + 1 == slots_.size() ? 0 : index + 1; }

    std::vector<T> slots_;  // one slot stays free to tell full from empty
    alignas(64) std::atomic<size_t> head_{0};
    alignas(64) std::atomic<size_t> tail_{0};
};

}  // namespace fw::clap
