#include "media/device_audio_engine.h"

#include <algorithm>
#include <array>
#include <chrono>

#include "media/capture_chunker.h"
#include "media/clocked_audio_devices.h"
#include "platform/thread_name.h"

namespace talvo {
namespace {

constexpr int kFullVolume = 0xFFFF;

using Frame = std::array<std::int16_t, kFrameSamples>;

// The next 10 ms of the ring; a short block is padded, an empty ring gives silence.
void takeFrame(PlayoutRing& ring, Frame& frame) {
    frame.fill(0);
    const PlayoutBlock* block = ring.readSlot();
    if (block == nullptr) return;
    std::size_t n = std::min<std::size_t>(block->byteCount / 2, frame.size());
    std::copy_n(block->samples.begin(), n, frame.begin());
    ring.release();
}

void applyVolume(Frame& frame, int level) {
    if (level >= kFullVolume) return;
    for (std::int16_t& s : frame) s = static_cast<std::int16_t>(s * level / kFullVolume);
}

}  // namespace

void DeviceAudioEngine::Worker::stop() {
    run = false;
    if (thread.joinable()) thread.join();
    live = false;
}

DeviceAudioEngine::DeviceAudioEngine(std::unique_ptr<AudioDevices> devices)
    : devices_(std::move(devices)) {}

DeviceAudioEngine::~DeviceAudioEngine() {
    stopAll();
}

bool DeviceAudioEngine::startPlayback(PlayoutRing& ring, int volume) {
    std::lock_guard<std::mutex> guard(control_);
    playback_.stop();
    setPlaybackVolume(volume);
    std::unique_ptr<SpeakerOutput> speaker = devices_->openSpeaker();
    if (!speaker) return false;
    speakerLatencyMs_ = speaker->latencyMs();
    playback_.run = true;
    playback_.live = true;
    playback_.thread = std::thread([this, speaker = std::move(speaker), &ring]() mutable {
        playbackLoop(std::move(speaker), ring);
    });
    return true;
}

void DeviceAudioEngine::setPlaybackVolume(int level) {
    volume_ = std::clamp(level, 0, kFullVolume);
}

bool DeviceAudioEngine::openCapture(const std::string& deviceName, CaptureQueue& queue) {
    std::lock_guard<std::mutex> guard(control_);
    legacy_.stop();
    std::unique_ptr<MicrophoneInput> mic = devices_->openMicrophone(deviceName);
    if (!mic) return false;
    legacy_.run = true;
    legacy_.live = true;
    legacy_.thread = std::thread([this, mic = std::move(mic), &queue]() mutable {
        captureLoop(std::move(mic), queue, kLegacyChunkSamples, false, legacy_);
    });
    return true;
}

void DeviceAudioEngine::closeCapture() {
    std::lock_guard<std::mutex> guard(control_);
    legacy_.stop();
}

bool DeviceAudioEngine::startEchoCancelling(CaptureQueue& queue) {
    std::lock_guard<std::mutex> guard(control_);
    feedFarEnd_ = false;
    stopEchoCapture();
    std::unique_ptr<MicrophoneInput> mic = devices_->openMicrophone("");
    if (!mic) return false;
    if (mic->silent()) {
        echoCapture_.live = true;
        silentEchoCapture_ = true;
        return true;
    }
    // A recording or silence as the microphone carries no echo: nothing to cancel.
    const bool cancelEcho = mic->hearsTheRoom();
    if (cancelEcho) {
        // Made at the first call that needs it: a phone without a microphone never does.
        if (!echo_) echo_ = std::make_unique<EchoCanceller>();
        echo_->reset();
    }
    feedFarEnd_ = cancelEcho;
    echoCapture_.run = true;
    echoCapture_.live = true;
    echoCapture_.thread = std::thread([this, mic = std::move(mic), &queue, cancelEcho]() mutable {
        captureLoop(std::move(mic), queue, kEchoChunkSamples, cancelEcho, echoCapture_);
    });
    return true;
}

void DeviceAudioEngine::stopEchoCancelling() {
    std::lock_guard<std::mutex> guard(control_);
    feedFarEnd_ = false;
    stopEchoCapture();
}

void DeviceAudioEngine::stopEchoCapture() {
    echoCapture_.stop();
    silentEchoCapture_ = false;
}

void DeviceAudioEngine::stopPlayback() {
    std::lock_guard<std::mutex> guard(control_);
    playback_.stop();
}

void DeviceAudioEngine::stopAll() {
    std::lock_guard<std::mutex> guard(control_);
    feedFarEnd_ = false;
    stopEchoCapture();
    legacy_.stop();
    playback_.stop();
}

void DeviceAudioEngine::playbackLoop(std::unique_ptr<SpeakerOutput> speaker, PlayoutRing& ring) {
    nameThisThread("playback");
    Frame frame;
    // A write can fail after an underrun on a busy machine (a sound server's plugin reports
    // it as an error): the device is opened afresh and the call's sound goes on. Only a device
    // that fails again at once, or cannot be opened, is given up, to be tried again at the
    // next call; until then the frames are taken at the device's pace and dropped.
    constexpr auto kSettle = std::chrono::seconds(1);
    auto lastReopen = std::chrono::steady_clock::time_point{};
    while (playback_.run) {
        takeFrame(ring, frame);
        applyVolume(frame, volume_);
        if (feedFarEnd_) echo_->farEnd(frame.data());
        if (speaker->write(frame.data())) continue;
        auto now = std::chrono::steady_clock::now();
        speaker.reset();
        if (playback_.live && now - lastReopen > kSettle) {
            lastReopen = now;
            speaker = devices_->openSpeaker();
        }
        if (speaker) {
            speakerLatencyMs_ = speaker->latencyMs();
            continue;
        }
        speaker = std::make_unique<ClockedSpeaker>(nullptr);
        speakerLatencyMs_ = 0;
        playback_.live = false;
    }
}

void DeviceAudioEngine::captureLoop(std::unique_ptr<MicrophoneInput> mic, CaptureQueue& queue,
                                    std::size_t chunkSamples, bool cancelEcho, Worker& worker) {
    nameThisThread(cancelEcho ? "capture-echo" : "capture");
    CaptureChunker chunker(queue, chunkSamples, producers_);
    // A chunk's frames are read in one go: the chunk goes out when its last frame is heard.
    const std::size_t frames = chunker.chunkSamples() / kFrameSamples;
    std::array<std::int16_t, CaptureBlock::kMaxBytes / 2> chunk;
    while (worker.run && mic->readFrames(chunk.data(), frames)) {
        for (std::size_t i = 0; i < frames; ++i) {
            std::int16_t* frame = chunk.data() + i * kFrameSamples;
            // Device latencies are reported generously; the canceller copes far better with a
            // delay said too short than too long, hence half of the sum.
            if (cancelEcho) echo_->nearEnd(frame, (mic->latencyMs() + speakerLatencyMs_) / 2);
            chunker.addFrame(frame);
        }
    }
    worker.live = false;
    // Whoever waits for chunks learns that none come from here any more.
    queue.wakeConsumer();
}

}  // namespace talvo
