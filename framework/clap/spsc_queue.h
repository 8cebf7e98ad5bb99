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

    // Producer. False when full; the item is then not queued.
    bool push(const T& item) noexcept {
        const size_t tail = tail_.load(std::memory_order_relaxed);
        const size_t next = advance(tail);
        if (next == head_.load(std::memory_order_acquire)) return false;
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
    void pop() noexcept { head_.store(advance(head_.load(std::memory_order_relaxed)), std::memory_order_release); }

private:
    size_t advance(size_t index) const noexcept { return index + 1 == slots_.size() ? 0 : index + 1; }

    std::vector<T> slots_;  // one slot stays free to tell full from empty
    alignas(64) std::atomic<size_t> head_{0};
    alignas(64) std::atomic<size_t> tail_{0};
};

}  // namespace fw::clap
