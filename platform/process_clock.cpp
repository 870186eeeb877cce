/*
 * Reports the milliseconds elapsed on the steady clock, which changes to the system time never
 * move.
 */
#include "platform/process_clock.h"

#include <chrono>

namespace talvo {
namespace {
// The zero point, set once during static initialisation.
const auto processStart = std::chrono::steady_clock::now();
}

long processClockMs() {
    auto elapsed = std::chrono::steady_clock::now() - processStart;
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
}

}  // namespace talvo
