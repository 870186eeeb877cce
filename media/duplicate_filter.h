#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace talvo {

// Remembers the last sequence key seen in each of 20 buckets (key mod 20), so a packet that
// arrives twice in short order (the duplicated datagrams of the disguise, or a network echo)
// is played once.
class DuplicateFilter {
  public:
    static constexpr std::size_t kBuckets = 20;

    DuplicateFilter() { clear(); }

    // Forgets every key; done at each media start.
    void clear() { keys_.fill(-1); }
    // True when `key` is already in its bucket; otherwise remembers it and returns false.
    bool seen(std::uint16_t key) {
        std::int32_t& slot = keys_[key % kBuckets];
        if (slot == key) return true;
        slot = key;
        return false;
    }

  private:
    std::array<std::int32_t, kBuckets> keys_{};
};

}  // namespace talvo
