/*
 * Places each packet at the cursor's unwrapped index plus the packet's signed distance from the
 * cursor; takeNext() empties the cursor's slot and moves the cursor on by one. A slot counts only
 * when its key matches the number expected there, so contents left from an earlier lap of the
 * slots are ignored.
 */
#include "media/jitter_buffer.h"

#include <algorithm>
#include <cstring>

namespace talvo {
namespace {

// Signed distance from `from` to `to` on the 16-bit sequence circle.
int distance(std::uint16_t from, std::uint16_t to) {
    // Example: from 65530 to 4 is +10, and from 4 to 65530 is -10.
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(to - from));
}

// Far from zero, so that moving the cursor back never goes below it.
constexpr std::uint64_t kFirstIndex = std::uint64_t{1} << 32;

}  // namespace

void JitterBuffer::clear() {
    for (Entry& e : entries_) {
        e.filled = false;
        e.length = 0;
    }
    started_ = false;
    playing_ = false;
    waiting_ = 0;
}

void JitterBuffer::begin(std::uint16_t key) {
    clear();
    started_ = true;
    next_ = key;
    newest_ = key;
    nextIndex_ = kFirstIndex;
}

JitterBuffer::Arrival JitterBuffer::store(std::span<const std::uint8_t> bytes, std::uint16_t key,
                                          std::optional<std::uint32_t> timestamp) {
    Arrival arrival = Arrival::kStored;
    if (!started_) begin(key);
    int ahead = distance(next_, key);
    const int window = static_cast<int>(kEntries);
    // Example: before any take, cursor 100 and key 97 move the cursor to 97 and its index back by
    // 3.
    if (ahead < 0 && !playing_ && distance(key, newest_) < window) {
        // Nothing played yet: the stream starts at its earliest packet.
        next_ = key;
        nextIndex_ -= static_cast<std::uint64_t>(-ahead);
        ahead = 0;
    }
    if (ahead < 0 && ahead > -window) return Arrival::kLate;
    // Example: with cursor 100, key 160 is 60 ahead and begins a new stream.
    if (ahead < 0 || ahead >= window) {
        // A jump this far is a new stream (the peer started its numbering afresh), not loss.
        begin(key);
        ahead = 0;
        arrival = Arrival::kRestarted;
    }
    Entry& e = slot(nextIndex_ + static_cast<std::uint64_t>(ahead));
    if (e.filled && e.key == key) return Arrival::kDuplicate;
    e.filled = true;
    e.key = key;
    e.timestamp = timestamp;
    // An empty packet still fills its slot and counts as waiting.
    e.length = static_cast<std::uint16_t>(std::min(bytes.size(), kEntryBytes));
    if (e.length > 0) std::memcpy(e.data.data(), bytes.data(), e.length);
    ++waiting_;
    if (distance(newest_, key) > 0) newest_ = key;
    return arrival;
}

std::size_t JitterBuffer::span() const {
    if (!started_) return 0;
    // Example: cursor 10 and newest 14 give 5; once the cursor is past the newest, the result is
    // 0.
    int n = distance(next_, newest_) + 1;
    return n > 0 ? static_cast<std::size_t>(n) : 0;
}

std::size_t JitterBuffer::overrun() const {
    if (!started_) return 0;
    // Example: cursor 17 and newest 14 give 2, for turns 15 and 16.
    int n = distance(newest_, next_) - 1;
    return n > 0 ? static_cast<std::size_t>(n) : 0;
}

std::size_t JitterBuffer::due(std::uint32_t depth) const {
    // Example: depth 60 is cut to 48; with a span of 53, 5 turns are due.
    std::size_t hold = std::min<std::size_t>(depth, kMaxDepth);
    std::size_t waiting = span();
    return waiting > hold ? waiting - hold : 0;
}

const JitterBuffer::Entry* JitterBuffer::takeNext() {
    Entry& e = slot(nextIndex_);
    const Entry* taken = nullptr;
    if (e.filled && e.key == next_) {
        e.filled = false;
        --waiting_;
        taken = &e;
    }
    ++next_;
    ++nextIndex_;
    // Set even for a missing packet, so earlier arrivals no longer move the cursor back.
    playing_ = true;
    return taken;
}

const JitterBuffer::Entry* JitterBuffer::nextWaiting() const {
    if (waiting_ == 0) return nullptr;
    std::size_t n = span();
    for (std::size_t i = 0; i < n; ++i) {
        const Entry& e = slot(nextIndex_ + i);
        if (e.filled && e.key == static_cast<std::uint16_t>(next_ + i)) return &e;
    }
    return nullptr;
}

}  // namespace talvo
