/*
 * Runs call audio on two threads over one UDP media socket. The send thread takes captured blocks
 * from captureQueue_ and sends them as speech or ring packets. The receive thread passes accepted
 * datagrams through receiver_ into the playout ring, which the ring player also fills, so both
 * producers share one lock. Control calls change the flags and destination the threads read;
 * destination and settings sit under stateMutex_ and are copied as one PeerState per packet. start
 * reads the endpoint audio mode that configure sets.
 */
#include "engine/media_pipeline.h"

#include <chrono>

namespace talvo {
namespace {

// Polling step of the send thread. Short, so that a chunk waits little before it is sent.
constexpr auto kCapturePoll = std::chrono::milliseconds(5);
constexpr int kReceivePollMs = 200;

// Sends every datagram to one endpoint copied in at construction. A new sink is made for each
// block, so a destination change applies from the next block.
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

MediaPipeline::MediaPipeline(UdpSocket& mediaSocket) : socket_(mediaSocket) {}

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
    // A second start while running does nothing; exchange makes the check and the set a single
    // step.
    if (running_.exchange(true)) return;
    speakerVolume_ = speakerVolume;
    // The receive thread starts first and also starts playback.
    receiveThread_ = std::thread([this] { receiveLoop(); });
    // In endpoint mode 0 capture opens once here. In mode 1 it opens per call, in startRinging and
    // startMedia.
    if (endpointAudioMode_ == 0) openLegacyCapture();
    sendThread_ = std::thread([this] { sendLoop(); });
}

// Clears running_, then joins both threads before audio stops. Each thread sees the flag within
// one poll step: 5 ms for sending, 200 ms for receiving. A repeated stop, as from the destructor,
// joins nothing.
void MediaPipeline::stop() {
    running_ = false;
    if (sendThread_.joinable()) sendThread_.join();
    if (receiveThread_.joinable()) receiveThread_.join();
    if (audio_) audio_->stopAll();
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

void MediaPipeline::startMedia(const Ipv4Endpoint& destination) {
    {
        std::lock_guard<std::mutex> guard(stateMutex_);
        destination_ = destination;
    }
    // In mode 1, only a start while media is off swaps plain capture for echo-cancelling capture
    // and resets the packetizer. A later start only updates the destination.
    if (endpointAudioMode_ == 1 && !mediaActive_) {
        std::lock_guard<std::mutex> guard(captureMutex_);
        if (audio_) {
            audio_->closeCapture();
            audio_->startEchoCancelling(captureQueue_);
        }
        packetizer_.requestReset();
    }
    // The receive thread restarts its receiver state on the next accepted datagram.
    clearDuplicates_ = true;
    mediaActive_ = true;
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
    // Capture closes only if media has not taken over; during a call the echo-cancelling capture
    // stays open.
    if (endpointAudioMode_ == 1 && !mediaActive_) {
        std::lock_guard<std::mutex> guard(captureMutex_);
        if (audio_) audio_->closeCapture();
    }
}

void MediaPipeline::setSpeakerVolume(int level) {
    speakerVolume_ = level;
    if (audio_) audio_->setPlaybackVolume(level);
}

void MediaPipeline::sendLoop() {
    SharedRingPlayer localRing(ringDecoder_, playoutRing_, playoutProducers_);
    while (running_) {
        // A null slot means nothing has been captured yet, so the thread sleeps one poll step.
        CaptureBlock* block = captureQueue_.readSlot();
        if (!block) {
            std::this_thread::sleep_for(kCapturePoll);
            continue;
        }
        // On hold, blocks are drained but nothing is sent. Speech wins over ringing when both
        // flags are set.
        if (!onHold_) {
            PeerState peer = peerState();
            SocketSink sink(socket_, peer.destination);
            if (mediaActive_) {
                sendPath_.sendSpeech(block->samples.data(), block->byteCount, micGain_,
                                     peer.settings, sink);
            } else if (ringing_ && !ringFrames_.empty()) {
                // Ring frames also play on this phone only while localRing_ is set.
                sendPath_.sendRingFrames(block->byteCount, ringFrames_, ringPosition_,
                                         localRing_ ? &localRing : nullptr, peer.settings, sink);
            }
        }
        // Every slot that was read is released, whether it was sent or not, so the queue keeps
        // moving.
        captureQueue_.release();
    }
}

void MediaPipeline::receiveLoop() {
    // Playback runs for the whole life of this thread.
    if (audio_) audio_->startPlayback(playoutRing_, speakerVolume_);
    receiver_.clear();
    SharedRingPlayer player(receiveDecoder_, playoutRing_, playoutProducers_);
    std::uint8_t buffer[RtpReceiver::kMaxDatagram];
    while (running_) {
        Ipv4Endpoint sender;
        long n = socket_.receiveFrom(buffer, sizeof buffer, sender, kReceivePollMs);
        // Timeouts, each up to 200 ms, and errors give n <= 0, and the loop just checks running_
        // again.
        if (n <= 0) continue;
        PeerState peer = peerState();
        ReceiveGate gate{mediaActive_, onHold_, peer.destination};
        // The gate uses the current media, hold and destination to decide whether this sender's
        // datagram is played.
        if (!acceptMediaDatagram(gate, sender.address, static_cast<std::size_t>(n))) continue;
        if (clearDuplicates_.exchange(false)) receiver_.startMedia();
        receiver_.receive(std::span<const std::uint8_t>(buffer, static_cast<std::size_t>(n)),
                          peer.settings, player);
    }
}

}  // namespace talvo
