#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace talvo {

// Fifty received packets ordered by sequence key, waiting to be played. `head` is the newest
// entry, `tail` the last one played; the entries between them, tail + 1 up to head (mod 50),
// wait in ascending key order as far as the arrival order allowed. Keys are compared as plain
// numbers: the wrap of the 16-bit sequence is not smoothed over.
class JitterBuffer {
  public:
    static constexpr std::size_t kEntries = 50;
    static constexpr std::size_t kEntryBytes = 512;

    struct Entry {
        std::uint16_t length = 0;
        std::uint16_t key = 0;
        std::array<std::uint8_t, kEntryBytes> data{};

        std::span<const std::uint8_t> bytes() const { return {data.data(), length}; }
    };

    // Empty, every entry zeroed: done when the receive thread starts.
    void clear();
    // Adds a packet (cut to 512 bytes). When the buffer is full the oldest waiting entry is
    // lost. The new entry then moves towards the tail past every entry with a larger key.
    void store(std::span<const std::uint8_t> bytes, std::uint16_t key);

    // The most entries that can wait at once (head == tail means empty).
    static constexpr std::size_t kMaxWaiting = kEntries - 1;
    // The deepest hold that still lets entries out: a depth of kMaxWaiting or more would keep
    // every entry back for good, so an announced depth is cut to this.
    static constexpr std::size_t kMaxDepth = kMaxWaiting - 1;

    std::size_t buffered() const { return (head_ + kEntries - tail_) % kEntries; }
    // How many entries are due when `depth` of them (at most kMaxDepth) must stay buffered.
    std::size_t due(std::uint32_t depth) const {
        std::size_t hold = depth < kMaxDepth ? depth : kMaxDepth;
        std::size_t waiting = buffered();
        return waiting > hold ? waiting - hold : 0;
    }
    // The oldest waiting entry, now counted as played. Only when buffered() > 0; the
    // reference stays valid until the next store.
    const Entry& takeOldest();

    std::size_t head() const { return head_; }
    std::size_t tail() const { return tail_; }
    const Entry& entry(std::size_t index) const { return entries_[index]; }

  private:
    static std::size_t before(std::size_t index) { return (index + kEntries - 1) % kEntries; }
    void sinkNewest();
    bool movesPast(std::size_t index) const {
        return entries_[index].key < entries_[before(index)].key;
    }

    std::array<Entry, kEntries> entries_{};
    std::size_t head_ = 0;
    std::size_t tail_ = 0;
};

}  // namespace talvo
