#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace talvo {

// Received packets waiting to be played, kept by sequence number. A cursor names the next
// sequence number to play; a packet is put in the slot of its own sequence number, so
// reordered packets come out in order, a duplicate finds its slot taken, and a packet that
// never came leaves a hole the player fills with erased frames: the playout timeline moves on
// by one packet per sequence number, whatever the network loses or delays. Sequence numbers
// are compared modulo 2^16, so their wrap is seamless.
class JitterBuffer {
  public:
    static constexpr std::size_t kEntries = 50;
    static constexpr std::size_t kEntryBytes = 512;
    // The deepest hold that still lets packets out: the window of sequence numbers the buffer
    // can keep is kEntries wide, so an announced depth is cut to this.
    static constexpr std::size_t kMaxDepth = kEntries - 2;

    struct Entry {
        std::uint16_t length = 0;
        std::uint16_t key = 0;
        std::optional<std::uint32_t> timestamp;
        bool filled = false;
        std::array<std::uint8_t, kEntryBytes> data{};

        std::span<const std::uint8_t> bytes() const { return {data.data(), length}; }
    };

    enum class Arrival {
        kStored,
        kDuplicate,  // its sequence number is already waiting
        kLate,       // its turn has passed: it played as erased frames
        kRestarted,  // too far from the cursor to be the same stream: the buffer began afresh
    };

    // Empty and not started: the next packet begins the stream.
    void clear();
    // Adds a packet (cut to 512 bytes) with its sequence number and, when its layout carries
    // one, its timestamp. Until the first packet is taken, an earlier sequence number moves
    // the cursor back to itself.
    Arrival store(std::span<const std::uint8_t> bytes, std::uint16_t key,
                  std::optional<std::uint32_t> timestamp = std::nullopt);

    bool started() const { return started_; }
    // Whether a packet has been taken since the stream began.
    bool playing() const { return playing_; }
    // The next sequence number to play.
    std::uint16_t nextKey() const { return next_; }
    // Sequence numbers from the cursor up to the newest arrival, holes included.
    std::size_t span() const;
    // How far the cursor has run past the newest arrival (those turns played as erased).
    std::size_t overrun() const;
    // Packets waiting.
    std::size_t buffered() const { return waiting_; }
    // How many turns are due when `depth` of them (at most kMaxDepth) must stay held.
    std::size_t due(std::uint32_t depth) const;
    // Takes the cursor's turn: its packet, or nullptr when it has not arrived (its frames are
    // to be played as erased). The packet's bytes stay valid until the next store.
    const Entry* takeNext();
    // The first waiting packet after the cursor, if any.
    const Entry* nextWaiting() const;

  private:
    void begin(std::uint16_t key);
    Entry& slot(std::uint64_t index) { return entries_[index % kEntries]; }
    const Entry& slot(std::uint64_t index) const { return entries_[index % kEntries]; }

    std::array<Entry, kEntries> entries_{};
    bool started_ = false;
    bool playing_ = false;
    std::uint16_t next_ = 0;
    std::uint16_t newest_ = 0;
    // The cursor counted without wrap, so that slots stay consecutive across the 16-bit wrap.
    std::uint64_t nextIndex_ = 0;
    std::size_t waiting_ = 0;
};

}  // namespace talvo
