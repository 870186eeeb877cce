#pragma once

#include <array>
#include <atomic>
#include <cstddef>

#include "platform/wake_signal.h"

namespace talvo {

// A fixed ring between exactly one producer thread and one consumer thread, with no lock and
// no allocation after construction. Each side writes only its own index and publishes it with
// release order after the slot it covers is complete; the other side reads it with acquire
// order before touching that slot. Slots are used in place: the producer fills the slot that
// writeSlot() shows and then publish()es it; the consumer works on readSlot() (it may change
// it, as the send path scales samples in place) and then release()s it.
//
// A full ring refuses new items: the producer cannot take the consumer's slot back without a
// lock, so the newest item is the one lost.
//
// A side that sleeps while it has nothing to do can be woken by the other: the consumer at
// each item published, the producer when a release leaves fewer than a low water mark of items
// (once each time the ring falls below it). Both are set before the two sides start.
template <typename T, std::size_t Capacity>
class SpscRing {
    static_assert(Capacity >= 2 && (Capacity & (Capacity - 1)) == 0,
                  "capacity must be a power of two");

  public:
    static constexpr std::size_t kCapacity = Capacity;

    // Producer side.
    T* writeSlot() {
        std::size_t w = written_.load(std::memory_order_relaxed);
        if (w - read_.load(std::memory_order_acquire) == Capacity) return nullptr;
        return &slots_[w & kMask];
    }
    void publish() {
        written_.store(written_.load(std::memory_order_relaxed) + 1, std::memory_order_release);
        if (consumerWake_ != nullptr) consumerWake_->signal();
    }
    bool push(const T& item) {
        T* slot = writeSlot();
        if (slot == nullptr) return false;
        *slot = item;
        publish();
        return true;
    }

    // Consumer side.
    T* readSlot() {
        std::size_t r = read_.load(std::memory_order_relaxed);
        if (r == written_.load(std::memory_order_acquire)) return nullptr;
        return &slots_[r & kMask];
    }
    void release() {
        std::size_t r = read_.load(std::memory_order_relaxed);
        read_.store(r + 1, std::memory_order_release);
        if (producerWake_ != nullptr &&
            written_.load(std::memory_order_acquire) - r == producerLowWater_)
            producerWake_->signal();
    }
    bool pop(T& out) {
        T* slot = readSlot();
        if (slot == nullptr) return false;
        out = *slot;
        release();
        return true;
    }
    // Releases the oldest items until at most `limit` wait; returns how many went.
    std::size_t dropOldestBeyond(std::size_t limit) {
        std::size_t r = read_.load(std::memory_order_relaxed);
        std::size_t waiting = written_.load(std::memory_order_acquire) - r;
        if (waiting <= limit) return 0;
        read_.store(r + waiting - limit, std::memory_order_release);
        return waiting - limit;
    }

    // Either side; exact only while the other side is idle.
    std::size_t size() const {
        return written_.load(std::memory_order_acquire) - read_.load(std::memory_order_acquire);
    }
    bool empty() const { return size() == 0; }
    // Producer side: wakes the consumer without an item (the producer is going away, say).
    void wakeConsumer() {
        if (consumerWake_ != nullptr) consumerWake_->signal();
    }

    // Only while neither side runs.
    void wakeConsumerOnPublish(WakeSignal* wake) { consumerWake_ = wake; }
    void wakeProducerBelow(std::size_t lowWater, WakeSignal* wake) {
        producerLowWater_ = lowWater;
        producerWake_ = wake;
    }
    void clear() {
        written_.store(0, std::memory_order_relaxed);
        read_.store(0, std::memory_order_relaxed);
    }

  private:
    static constexpr std::size_t kMask = Capacity - 1;

    // Set before the sides start, read-only after.
    WakeSignal* consumerWake_ = nullptr;
    WakeSignal* producerWake_ = nullptr;
    std::size_t producerLowWater_ = 0;
    // Apart, so the two sides do not share a cache line.
    alignas(64) std::atomic<std::size_t> written_{0};  // items published in all
    alignas(64) std::atomic<std::size_t> read_{0};     // items released in all
    alignas(64) std::array<T, Capacity> slots_{};
};

}  // namespace talvo
