/*
 * Encodes the IVR prompt once as codec frames: three tones, each followed by a gap. It then plays
 * the prompt as RTP at the settings' packet pace. Each timer tick adds settings.frames() frames to
 * the packetizer, using coded silence past the prompt's end. The tick sends every ready packet as
 * its prepared datagrams and rearms until the prompt runs out. start restarts from frame 0, and
 * stop, which the destructor also runs, cancels the pending tick.
 */
#include "sim/ivr_prompt.h"

#include <cmath>
#include <numbers>

#include "media/g729_codec.h"

namespace talvo::sim {
namespace {

constexpr int kSampleRate = 8000;
// Frames are 10 ms each, so 20 tone frames and 10 gap frames give 300 ms per tone: 90 frames and
// 900 ms in all.
constexpr int kToneFrames = 20;  // 200 ms
constexpr int kGapFrames = 10;   // 100 ms
constexpr double kAmplitude = 8000.0;
constexpr std::array<double, 3> kTonesHz = {440.0, 554.37, 659.25};

std::vector<CodecFrame> encodePrompt() {
    G729Encoder encoder;
    std::vector<CodecFrame> frames;
    std::int16_t samples[kFrameSamples];
    // The sample index runs on across frames, so each tone's sine keeps its phase from one frame
    // to the next.
    long sampleIndex = 0;
    auto addFrame = [&](double hz) {
        for (std::size_t i = 0; i < kFrameSamples; ++i, ++sampleIndex) {
            const double t = static_cast<double>(sampleIndex) / kSampleRate;
            // A peak of 8000 stays well inside the int16 range.
            samples[i] = static_cast<std::int16_t>(
                hz > 0 ? std::lround(kAmplitude * std::sin(2 * std::numbers::pi * hz * t)) : 0);
        }
        CodecFrame frame{};
        encoder.encodeFrame(samples, frame.data());
        frames.push_back(frame);
    };
    for (double hz : kTonesHz) {
        for (int i = 0; i < kToneFrames; ++i) addFrame(hz);
        for (int i = 0; i < kGapFrames; ++i) addFrame(0);
    }
    return frames;
}

}  // namespace

const std::vector<CodecFrame>& ivrPromptFrames() {
    // Encoded on first use and shared by every player.
    static const std::vector<CodecFrame> frames = encodePrompt();
    return frames;
}

const CodecFrame& codedSilenceFrame() {
    // Uses a fresh encoder on all-zero samples, so its state is independent of the prompt's
    // encoder.
    static const CodecFrame silence = [] {
        G729Encoder encoder;
        std::int16_t samples[kFrameSamples] = {};
        CodecFrame frame{};
        encoder.encodeFrame(samples, frame.data());
        return frame;
    }();
    return silence;
}

IvrPromptPlayer::IvrPromptPlayer(TimerQueue& timers, const RtpSettings& settings)
    : timers_(timers), settings_(settings), packetizer_(std::make_unique<RtpPacketizer>()) {}

IvrPromptPlayer::~IvrPromptPlayer() {
    stop();
}

void IvrPromptPlayer::start(Send send) {
    // Cancels any running playback first, so a second start restarts the prompt instead of running
    // two timers.
    stop();
    send_ = std::move(send);
    nextFrame_ = 0;
    // A zero delay sends the first packet from the timer queue, not from inside start.
    timer_ = timers_.after(0, [this] { sendPacket(); });
}

void IvrPromptPlayer::stop() {
    if (timer_) timers_.cancel(*timer_);
    timer_.reset();
}

void IvrPromptPlayer::sendPacket() {
    // Cleared first because this timer has already fired, so stop must not cancel it.
    timer_.reset();
    const auto& prompt = ivrPromptFrames();
    const int frames = settings_.frames();
    for (int i = 0; i < frames; ++i, ++nextFrame_) {
        const CodecFrame& frame =
            nextFrame_ < prompt.size() ? prompt[nextFrame_] : codedSilenceFrame();
        packetizer_->addFrame(frame.data(), FrameKind::Speech, settings_);
    }
    while (packetizer_->packetReady()) {
        datagrams_.prepare(packetizer_->takePacket(), settings_);
        for (std::size_t i = 0; i < datagrams_.count(); ++i) {
            auto datagram = datagrams_.datagram(i);
            send_(datagram.data(), datagram.size());
        }
    }
    // Rearms after frames × 10 ms, for example 40 ms for four frames, matching the audio each
    // packet carries. Once nextFrame_ reaches the prompt length, no tick is set and playback ends.
    if (nextFrame_ < prompt.size()) timer_ = timers_.after(frames * 10, [this] { sendPacket(); });
}

}  // namespace talvo::sim
