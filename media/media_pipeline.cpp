#include "media/media_pipeline.h"

#include <algorithm>
#include <chrono>

#include "media/frame_clock.h"

namespace talvo {
namespace {

// Polling step of the send thread. Short, so that a chunk waits little before it is sent.
constexpr auto kCapturePoll = std::chrono::milliseconds(5);
// Without capture the send thread makes its own chunks: 20 ms of silence, the pace of the
// echo-cancelling capture.
constexpr auto kClockStep = std::chrono::milliseconds(20);
constexpr std::size_t kClockChunkSamples = 160;
constexpr int kReceivePollMs = 200;
// During a call the receive thread also wakes on its own this often, to keep the speaker fed.
constexpr int kPlayoutPollMs = 5;
// Below this many decoded frames in front of the speaker, the next packet's turn plays (as
// erased frames when it has not arrived): the speaker never runs dry while a call's stream
// lasts, so the playout timeline never slips. Leaves room for a late wake-up.
constexpr std::size_t kPlayoutLowWater = 6;

class SocketSink final : public DatagramSink {
  public:
    SocketSink(UdpSocket& socket, const Ipv4Endpoint& to) : socket_(socket), to_(to) {}
    void sendDatagram(std::span<const std::uint8_t> datagram) override {
        socket_.sendTo(to_, datagram.data(), datagram.size());
    }

  private:
    UdpSocket& socket_;
    Ipv4Endpoint to_;
};

// One of the playout ring's two producers; the lock keeps them from filling it at once.
class SharedRingPlayer final : public FrameSink {
  public:
    SharedRingPlayer(G729Decoder& decoder, PlayoutRing& ring, std::mutex& producers)
        : player_(decoder, ring), producers_(producers) {}
    void playFrame(std::span<const std::uint8_t> frame) override {
        std::lock_guard<std::mutex> guard(producers_);
        player_.playFrame(frame);
    }

  private:
    FramePlayer player_;
    std::mutex& producers_;
};

}  // namespace

MediaPipeline::MediaPipeline() = default;

bool MediaPipeline::bindLeg(std::size_t leg, int& port, const std::atomic<bool>& keepTrying) {
    if (leg != 0) return false;
    if (socket_.boundPort() != 0) return true;
    if (!socket_.open()) return false;
    // Successive ports until one binds; the port finally bound is the one announced.
    while (!socket_.bind(static_cast<std::uint16_t>(port))) {
        if (!keepTrying) return false;
        port = port >= 65535 ? 1024 : port + 1;
    }
    return true;
}

MediaPipeline::~MediaPipeline() {
    stop();
}

void MediaPipeline::configure(std::unique_ptr<AudioEngine> audio, int endpointAudioMode,
                              std::string inputDevice, std::vector<std::uint8_t> ringFrames) {
    audio_ = std::move(audio);
    endpointAudioMode_ = endpointAudioMode;
    inputDevice_ = std::move(inputDevice);
    ringFrames_ = std::move(ringFrames);
}

void MediaPipeline::start(int speakerVolume) {
    if (running_.exchange(true)) return;
    speakerVolume_ = speakerVolume;
    receiveThread_ = std::thread([this] { receiveLoop(); });
    if (endpointAudioMode_ == 0) openLegacyCapture();
    sendThread_ = std::thread([this] { sendLoop(); });
}

void MediaPipeline::stop() {
    running_ = false;
    if (sendThread_.joinable()) sendThread_.join();
    if (receiveThread_.joinable()) receiveThread_.join();
    if (audio_) audio_->stopAll();
    socket_.close();
}

void MediaPipeline::setSettings(const RtpSettings& settings) {
    std::lock_guard<std::mutex> guard(stateMutex_);
    settings_ = settings;
}

MediaPipeline::PeerState MediaPipeline::peerState() const {
    std::lock_guard<std::mutex> guard(stateMutex_);
    return {settings_, destination_};
}

void MediaPipeline::openLegacyCapture() {
    std::lock_guard<std::mutex> guard(captureMutex_);
    packetizer_.requestReset();
    if (audio_) audio_->openCapture(inputDevice_, captureQueue_);
}

bool MediaPipeline::startPlayback() {
    std::lock_guard<std::mutex> guard(playbackMutex_);
    if (!audio_) return false;
    if (audio_->playing()) return true;
    // Nothing drains the ring while no playback runs: what piled up there is stale.
    while (playoutRing_.readSlot() != nullptr) playoutRing_.release();
    return audio_->startPlayback(playoutRing_, speakerVolume_);
}

void MediaPipeline::startMedia(const Ipv4Endpoint& destination) {
    {
        std::lock_guard<std::mutex> guard(stateMutex_);
        destination_ = destination;
    }
    if (endpointAudioMode_ == 1 && !mediaActive_) {
        std::lock_guard<std::mutex> guard(captureMutex_);
        if (audio_) {
            audio_->closeCapture();
            audio_->startEchoCancelling(captureQueue_);
        }
        packetizer_.requestReset();
    }
    if (audio_ && !mediaActive_) {
        if (endpointAudioMode_ == 0 && !audio_->capturing()) openLegacyCapture();
        if (!audio_->playing()) startPlayback();
    }
    clearDuplicates_ = true;
    mediaActive_ = true;
}

MediaPipeline::SoundDevices MediaPipeline::soundDevices() const {
    if (!audio_) return {};
    return {audio_->capturing(), audio_->playing()};
}

void MediaPipeline::stopMedia() {
    mediaActive_ = false;
    if (endpointAudioMode_ == 1) {
        std::lock_guard<std::mutex> guard(captureMutex_);
        if (audio_) audio_->stopEchoCancelling();
    }
}

void MediaPipeline::startRinging(const Ipv4Endpoint& destination, bool localRing) {
    {
        std::lock_guard<std::mutex> guard(stateMutex_);
        destination_ = destination;
    }
    if (endpointAudioMode_ == 1) openLegacyCapture();
    localRing_ = localRing;
    ringing_ = true;
}

void MediaPipeline::stopRinging() {
    ringing_ = false;
    localRing_ = false;
    if (endpointAudioMode_ == 1 && !mediaActive_) {
        std::lock_guard<std::mutex> guard(captureMutex_);
        if (audio_) audio_->closeCapture();
    }
}

void MediaPipeline::setSpeakerVolume(int level) {
    speakerVolume_ = level;
    if (audio_) audio_->setPlaybackVolume(level);
}

bool MediaPipeline::sendOnClock() const {
    return audio_ && (mediaActive_ || ringing_) && !audio_->capturing();
}

void MediaPipeline::sendChunk(CaptureBlock& block, FrameSink& localRing) {
    if (onHold_) return;
    PeerState peer = peerState();
    SocketSink sink(socket_, peer.destination);
    if (mediaActive_) {
        sendPath_.sendSpeech(block.samples.data(), block.byteCount, micGain_, peer.settings, sink);
    } else if (ringing_ && !ringFrames_.empty()) {
        sendPath_.sendRingFrames(block.byteCount, ringFrames_, ringPosition_,
                                 localRing_ ? &localRing : nullptr, peer.settings, sink);
    }
}

void MediaPipeline::sendLoop() {
    SharedRingPlayer localRing(ringDecoder_, playoutRing_, playoutProducers_);
    FrameClock clock(kClockStep);
    bool onClock = false;
    CaptureBlock silence;
    while (running_) {
        // What was captured goes first, also what a microphone left behind when it failed.
        if (CaptureBlock* block = captureQueue_.readSlot()) {
            onClock = false;
            sendChunk(*block, localRing);
            captureQueue_.release();
            continue;
        }
        if (!sendOnClock()) {
            onClock = false;
            std::this_thread::sleep_for(kCapturePoll);
            continue;
        }
        if (!onClock) {
            clock.restart();
            onClock = true;
        }
        clock.waitNextStep();
        // Gain scales the chunk in place; silence is written afresh each time all the same.
        std::fill_n(silence.samples.begin(), kClockChunkSamples, std::int16_t{0});
        silence.byteCount = kClockChunkSamples * 2;
        sendChunk(silence, localRing);
    }
}

void MediaPipeline::receiveLoop() {
    startPlayback();
    receiver_.clear();
    SharedRingPlayer player(receiveDecoder_, playoutRing_, playoutProducers_);
    std::uint8_t buffer[RtpReceiver::kMaxDatagram];
    bool wasInCall = false;
    while (running_) {
        Ipv4Endpoint sender;
        const bool inCall = mediaActive_ && !onHold_;
        // Held or ended, the stream stops: when it comes back, its playout begins afresh rather
        // than catching up on the turns that passed meanwhile.
        if (wasInCall && !inCall) receiver_.clear();
        wasInCall = inCall;
        long n = socket_.receiveFrom(buffer, sizeof buffer, sender,
                                     inCall ? kPlayoutPollMs : kReceivePollMs);
        PeerState peer = peerState();
        if (clearDuplicates_.exchange(false)) receiver_.startMedia();
        ReceiveGate gate{mediaActive_, onHold_, peer.destination};
        if (n > 0 && acceptMediaDatagram(gate, sender.address, static_cast<std::size_t>(n))) {
            receiver_.receive(std::span<const std::uint8_t>(buffer, static_cast<std::size_t>(n)),
                              peer.settings, player);
        }
        if (inCall && audio_ && audio_->playing())
            receiver_.keepPlaying(peer.settings, player, playoutRing_.size(), kPlayoutLowWater);
    }
}

}  // namespace talvo
