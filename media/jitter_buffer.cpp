#include "media/jitter_buffer.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace talvo {

void JitterBuffer::clear() {
    for (Entry& e : entries_) {
        e.length = 0;
        e.key = 0;
    }
    head_ = 0;
    tail_ = 0;
}

void JitterBuffer::store(std::span<const std::uint8_t> bytes, std::uint16_t key) {
    head_ = (head_ + 1) % kEntries;
    if (head_ == tail_) tail_ = (tail_ + 1) % kEntries;
    Entry& e = entries_[head_];
    e.length = static_cast<std::uint16_t>(std::min(bytes.size(), kEntryBytes));
    e.key = key;
    if (e.length > 0) std::memcpy(e.data.data(), bytes.data(), e.length);
    sinkNewest();
}

// The waiting entries run from tail + 1 up to head (mod 50), so the walk towards the tail
// steps from index 0 across to 49 when they wrap past the end of the array.
void JitterBuffer::sinkNewest() {
    std::size_t first = (tail_ + 1) % kEntries;
    for (std::size_t i = head_; i != first && movesPast(i); i = before(i))
        std::swap(entries_[i], entries_[before(i)]);
}

const JitterBuffer::Entry& JitterBuffer::takeOldest() {
    tail_ = (tail_ + 1) % kEntries;
    return entries_[tail_];
}

}  // namespace talvo
