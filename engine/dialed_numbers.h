#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "records/record_files.h"

namespace talvo {

inline constexpr char kDialedNumberFile[] = "IID_DialedNumber_TALVO PHONE";

// The recently dialed numbers: a ring of 50 slots saved as text lines, and the list the dial
// box offers, which also keeps every number added since the start (it may grow past 50; the
// slots wrap).
class DialedNumbers {
  public:
    static constexpr std::size_t kSlots = 50;
    static constexpr std::size_t kMaxLength = 49;

    explicit DialedNumbers(RecordFiles files) : files_(std::move(files)) {}

    // Reads the saved numbers into the slots and the list.
    void load();
    // Notes a number about to be dialled. A number already in the list changes nothing; a new
    // one takes the next slot, joins the list and the file is rewritten. True when it was new.
    bool record(std::string_view number);

    const std::vector<std::string>& listed() const { return listed_; }
    std::size_t ringIndex() const { return ring_; }
    const std::string& slot(std::size_t index) const { return slots_[index]; }

  private:
    bool save() const;

    RecordFiles files_;
    std::array<std::string, kSlots> slots_;
    std::vector<std::string> listed_;
    std::size_t ring_ = 0;
};

// The whitespace-separated words of a saved file, at most DialedNumbers::kSlots of them, each
// cut to DialedNumbers::kMaxLength characters.
std::vector<std::string> parseDialedNumbers(std::string_view content);
// The file text for `slots`: each slot and CR LF, up to the first empty slot or the first one
// that does not begin with a digit.
std::string formatDialedNumbers(const std::array<std::string, DialedNumbers::kSlots>& slots);

}  // namespace talvo
