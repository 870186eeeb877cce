#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "media/echo_canceller.h"

// A far-end talker played through the speaker and heard back by the microphone in a small
// room, for measuring the echo canceller without sound hardware.
namespace talvo {

struct EchoScene {
    std::vector<std::int16_t> farEnd;      // what the speaker plays: speech-like sound
    std::vector<std::int16_t> microphone;  // its echo through the room, plus a little noise
};

// `seconds` of the scene, the same for the same `seed`.
EchoScene makeEchoScene(double seconds, unsigned seed = 1);

// The microphone signal after the canceller, fed frame by frame as the devices would.
std::vector<std::int16_t> cancelEcho(EchoCanceller& canceller, const EchoScene& scene, int delayMs);

// How much quieter `after` is than `before` over samples [from, to), in decibels: the echo
// return loss enhancement when `before` is pure echo.
double energyReductionDb(const std::vector<std::int16_t>& before,
                         const std::vector<std::int16_t>& after, std::size_t from, std::size_t to);

}  // namespace talvo
