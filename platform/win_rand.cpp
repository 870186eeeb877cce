/*
 * Advances a per-thread linear congruential state, wrapping modulo 2^32, and returns its bits 16
 * to 30, so 0..32767.
 */
#include "platform/win_rand.h"

#include <cstdint>

namespace talvo {
namespace {
thread_local std::uint32_t randState = 1;
}

int rand15() {
    randState = randState * 214013u + 2531011u;
    return static_cast<int>((randState >> 16) & 0x7fffu);
}

void seedRand15(unsigned seed) {
    randState = seed;
}

}  // namespace talvo
