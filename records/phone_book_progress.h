#pragma once

#include <algorithm>
#include <cstddef>
#include <string_view>

#include "records/phone_book_store.h"

// Progress reports of the phone book's long tasks.
namespace talvo {

inline int clampedCount(std::size_t n) {
    return static_cast<int>(std::min<std::size_t>(n, 0x7FFFFFFF));
}

// Calls the callback first with the total and then whenever the percentage reaches a further
// multiple of `every`.
class ProgressReport {
  public:
    ProgressReport(const ProgressCallback& callback, std::string_view status, std::size_t total,
                   int every)
        : callback_(callback), status_(status), total_(total), every_(every) {
        if (callback_) callback_(TaskProgress{status_, 0, clampedCount(total_), 0});
    }

    void step(std::size_t done) {
        if (!callback_) return;
        // Never past 100 %, also when more steps come than were counted.
        std::size_t total = std::max(total_, done);
        int percent = total == 0 ? 100 : static_cast<int>(done * 100 / total);
        if (percent % every_ != 0 || percent == last_) return;
        last_ = percent;
        callback_(TaskProgress{status_, clampedCount(done), clampedCount(total), percent});
    }

  private:
    const ProgressCallback& callback_;
    std::string_view status_;
    std::size_t total_;
    int every_;
    int last_ = 0;
};

}  // namespace talvo
