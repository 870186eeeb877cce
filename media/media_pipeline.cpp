#include "media/media_pipeline.h"

#include <algorithm>
#include <chrono>

#include "media/frame_clock.h"
#include "media/gain.h"
#include "platform/thread_name.h"

namespace talvo {
namespace {

// Without capture the send thread makes its own chunks: 20 ms of silence, the pace of the
// echo-cancelling capture.
constexpr auto kClockStep = std::chrono::milliseconds(20);
constexpr std::size_t kClockChunkSamples = 160;
// A bridged conference without a speaker mixes by the clock: this often.
constexpr int kMixStepMs = 20;
// Below this many decoded frames in front of the speaker, the next packet's turn plays (as
// erased frames when it has not arrived): the speaker never runs dry while a call's stream
// lasts, so the playout timeline never slips. Leaves room for a late wake-up.
constexpr std::size_t kPlayoutLowWater = 6;

// How far a conference leg's decoded frames may run ahead of the speaker's mix: the low water
// and two packets, room for a packet that came early and one that came in a burst.
std::size_t backlogLimit(const RtpSettings& settings) {
    return kPlayoutLowWater + 2 * static_cast<std::size_t>(settings.frames());
}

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

// One of the playout ring's producers; the lock keeps them from filling it at once.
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

MediaPipeline::MediaPipeline() {
    // Both threads sleep until there is work: the send thread until a chunk is captured, the
    // receive thread until a datagram comes or the speaker runs low.
    captureQueue_.wakeConsumerOnPublish(&sendWake_);
    playoutRing_.wakeProducerBelow(kPlayoutLowWater, &receiveWake_);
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

bool MediaPipeline::bindLeg(std::size_t leg, int& port, const std::atomic<bool>& keepTrying) {
    if (leg >= kLegs) return false;
    std::lock_guard<std::mutex> guard(socketMutex_);
    MediaLeg& l = legs_[leg];
    if (l.bound) return true;
    if (!l.socket.open()) return false;
    // Successive ports until one binds; the port finally bound is the one announced.
    while (!l.socket.bind(static_cast<std::uint16_t>(port))) {
        if (!keepTrying) return false;
        port = port >= 65535 ? 1024 : port + 1;
    }
    port = l.socket.boundPort();  // the system's choice when asked for port 0
    l.bound = true;
    receiveWake_.signal();  // the receive thread waits on the new socket too
    return true;
}

void MediaPipeline::start(int speakerVolume) {
    if (running_.exchange(true)) return;
    speakerVolume_ = speakerVolume;
    receiveThread_ = std::thread([this] { receiveLoop(); });
    if (endpointAudioMode_ == 0) openLegacyCapture(0);
    sendThread_ = std::thread([this] { sendLoop(); });
}

void MediaPipeline::stop() {
    running_ = false;
    wakeThreads();
    if (sendThread_.joinable()) sendThread_.join();
    if (receiveThread_.joinable()) receiveThread_.join();
    if (audio_) audio_->stopAll();
    std::lock_guard<std::mutex> guard(socketMutex_);
    for (MediaLeg& leg : legs_) {
        leg.socket.close();
        leg.bound = false;
    }
}

void MediaPipeline::setSettings(std::size_t leg, const RtpSettings& settings) {
    if (leg >= kLegs) return;
    std::lock_guard<std::mutex> guard(stateMutex_);
    peers_[leg].settings = settings;
}

MediaPipeline::PeerStates MediaPipeline::peerStates() const {
    std::lock_guard<std::mutex> guard(stateMutex_);
    return peers_;
}

bool MediaPipeline::anyLegActive() const {
    return std::any_of(legs_.begin(), legs_.end(),
                       [](const MediaLeg& l) { return l.active.load(); });
}

void MediaPipeline::openLegacyCapture(std::size_t leg) {
    std::lock_guard<std::mutex> guard(captureMutex_);
    legs_[leg].packetizer.requestReset();
    if (audio_) audio_->openCapture(inputDevice_, captureQueue_);
}

void MediaPipeline::wakeThreads() {
    sendWake_.signal();
    receiveWake_.signal();
}

bool MediaPipeline::startPlayback() {
    std::lock_guard<std::mutex> guard(playbackMutex_);
    if (!audio_) return false;
    if (audio_->playing()) return true;
    // Nothing drains the ring while no playback runs: what piled up there is stale.
    while (playoutRing_.readSlot() != nullptr) playoutRing_.release();
    return audio_->startPlayback(playoutRing_, speakerVolume_);
}

void MediaPipeline::stopPlaybackWhenSilent() {
    if (anyLegActive() || (ringing_ && localRing_)) return;
    std::lock_guard<std::mutex> guard(playbackMutex_);
    if (audio_) audio_->stopPlayback();
}

void MediaPipeline::startMedia(std::size_t leg, const Ipv4Endpoint& destination) {
    if (leg >= kLegs) return;
    std::lock_guard<std::mutex> control(controlMutex_);
    {
        std::lock_guard<std::mutex> guard(stateMutex_);
        peers_[leg].destination = destination;
    }
    MediaLeg& l = legs_[leg];
    const bool first = !anyLegActive();
    if (endpointAudioMode_ == 1 && !l.active) {
        std::lock_guard<std::mutex> guard(captureMutex_);
        if (audio_ && first) {
            audio_->closeCapture();
            audio_->startEchoCancelling(captureQueue_);
        }
        l.packetizer.requestReset();
    }
    if (audio_ && first) {
        if (endpointAudioMode_ == 0 && !audio_->capturing()) openLegacyCapture(leg);
        if (!audio_->playing()) startPlayback();
    }
    l.clearDuplicates = true;
    l.active = true;
    wakeThreads();
}

MediaPipeline::SoundDevices MediaPipeline::soundDevices() const {
    if (!audio_) return {};
    return {audio_->capturing(), audio_->playing()};
}

void MediaPipeline::stopMedia(std::size_t leg) {
    if (leg >= kLegs) return;
    std::lock_guard<std::mutex> control(controlMutex_);
    legs_[leg].active = false;
    if (endpointAudioMode_ == 1 && !anyLegActive()) {
        std::lock_guard<std::mutex> guard(captureMutex_);
        if (audio_) audio_->stopEchoCancelling();
    }
    stopPlaybackWhenSilent();
    wakeThreads();
}

void MediaPipeline::startRinging(std::size_t leg, const Ipv4Endpoint& destination, bool localRing) {
    if (leg >= kLegs) return;
    std::lock_guard<std::mutex> control(controlMutex_);
    {
        std::lock_guard<std::mutex> guard(stateMutex_);
        peers_[leg].destination = destination;
    }
    ringingLeg_ = leg;
    if (endpointAudioMode_ == 1) {
        // A call's echo-cancelling capture already gives the clock; a second path would
        // only fill the queue twice.
        if (anyLegActive()) {
            legs_[leg].packetizer.requestReset();
        } else {
            openLegacyCapture(leg);
        }
    }
    localRing_ = localRing;
    ringing_ = true;
    // The ring plays on this phone's speaker too.
    if (localRing && audio_ && !audio_->playing()) startPlayback();
    wakeThreads();
}

void MediaPipeline::stopRinging() {
    std::lock_guard<std::mutex> control(controlMutex_);
    ringing_ = false;
    localRing_ = false;
    if (endpointAudioMode_ == 1 && !anyLegActive()) {
        std::lock_guard<std::mutex> guard(captureMutex_);
        if (audio_) audio_->closeCapture();
    }
    stopPlaybackWhenSilent();
    wakeThreads();
}

void MediaPipeline::setHold(std::size_t leg, bool held) {
    if (leg >= kLegs) return;
    legs_[leg].held = held;
    wakeThreads();
}

void MediaPipeline::setSpeakerVolume(int level) {
    speakerVolume_ = level;
    if (audio_) audio_->setPlaybackVolume(level);
}

void MediaPipeline::queueDtmf(int event) {
    for (MediaLeg& leg : legs_) leg.sendPath.queueDtmf(event, leg.live());
}

bool MediaPipeline::sendOnClock() const {
    return audio_ && (anyLegActive() || ringing_) &&
           (!audio_->capturing() || audio_->capturingSilence());
}

void MediaPipeline::sendChunk(CaptureBlock& block, FrameSink& localRing) {
    PeerStates peers = peerStates();
    if (std::all_of(legs_.begin(), legs_.end(), [](const MediaLeg& l) { return l.live(); })) {
        sendConference(block, peers);
        return;
    }
    mixer_.dropCrossFeeds();
    // At most one leg is live here, so the gain scales the chunk in place once.
    for (std::size_t i = 0; i < kLegs; ++i) {
        MediaLeg& leg = legs_[i];
        if (leg.held) continue;
        SocketSink sink(leg.socket, peers[i].destination);
        if (leg.active) {
            leg.sendPath.sendSpeech(block.samples.data(), block.byteCount, sendGain(),
                                    peers[i].settings, sink);
        } else if (ringing_ && ringingLeg_ == i && !ringFrames_.empty()) {
            leg.sendPath.sendRingFrames(block.byteCount, ringFrames_, ringPosition_,
                                        localRing_ ? &localRing : nullptr, peers[i].settings, sink);
        }
    }
}

void MediaPipeline::sendConference(CaptureBlock& block, const PeerStates& peers) {
    const std::size_t frames = block.byteCount / MediaSendPath::kBlockBytes;
    if (frames == 0) return;
    applyMicGain(block.samples.data(), frames * kFrameSamples, sendGain());
    for (std::size_t i = 0; i < kLegs; ++i)
        mixer_.mixForLeg(i, block.samples.data(), conferenceOut_[i].data(), frames);
    for (std::size_t i = 0; i < kLegs; ++i) {
        SocketSink sink(legs_[i].socket, peers[i].destination);
        legs_[i].sendPath.sendScaled(conferenceOut_[i].data(), frames * MediaSendPath::kBlockBytes,
                                     peers[i].settings, sink);
    }
}

void MediaPipeline::sendLoop() {
    nameThisThread("media-send");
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
            // Nothing to send until a chunk is captured or the calls change.
            onClock = false;
            sendWake_.wait(-1);
            continue;
        }
        if (!onClock) {
            clock.restart();
            onClock = true;
        }
        auto untilStep = std::chrono::ceil<std::chrono::milliseconds>(clock.stepEnd() -
                                                                      FrameClock::Clock::now());
        if (untilStep.count() > 0 && sendWake_.wait(static_cast<int>(untilStep.count()))) continue;
        clock.takeStep();
        // Gain scales the chunk in place; silence is written afresh each time all the same.
        std::fill_n(silence.samples.begin(), kClockChunkSamples, std::int16_t{0});
        silence.byteCount = kClockChunkSamples * 2;
        sendChunk(silence, localRing);
    }
}

void MediaPipeline::playConference(const PeerStates& peers, std::array<FramePlayer, kLegs>& inputs,
                                   std::int16_t* spare) {
    // The speaker's demand paces the mix; without a speaker, the clock does.
    const bool speaker = audio_ && audio_->playing();
    std::size_t due = speaker ? 0 : mixTicker_.take(FrameTicker::Clock::now());
    for (std::size_t i = 0; i < kLegs; ++i)
        mixer_.backlog(i).dropOldestBeyond(backlogLimit(peers[i].settings));
    while (speaker ? playoutRing_.size() < kPlayoutLowWater : due-- > 0) {
        const std::size_t mixed = speaker ? playoutRing_.size() : 0;
        for (std::size_t i = 0; i < kLegs; ++i) {
            legs_[i].receiver.keepPlaying(peers[i].settings, inputs[i],
                                          mixed + mixer_.backlog(i).size(), kPlayoutLowWater);
        }
        std::lock_guard<std::mutex> guard(playoutProducers_);
        PlayoutBlock* slot = speaker ? playoutRing_.writeSlot() : nullptr;
        if (slot == nullptr) {
            mixer_.mixFrame(spare);
            continue;
        }
        mixer_.mixFrame(slot->samples.data());
        slot->byteCount = static_cast<std::uint32_t>(kFrameSamples * 2);
        playoutRing_.publish();
    }
}

void MediaPipeline::receiveLoop() {
    nameThisThread("media-receive");
    for (MediaLeg& leg : legs_) leg.receiver.clear();
    std::array<SharedRingPlayer, kLegs> players{
        SharedRingPlayer(legs_[0].decoder, playoutRing_, playoutProducers_),
        SharedRingPlayer(legs_[1].decoder, playoutRing_, playoutProducers_)};
    std::array<FramePlayer, kLegs> conferenceInputs{
        FramePlayer(legs_[0].decoder, mixer_.backlog(0)),
        FramePlayer(legs_[1].decoder, mixer_.backlog(1))};
    std::array<UdpSocket*, kLegs> sockets{&legs_[0].socket, &legs_[1].socket};
    std::array<std::int16_t, kFrameSamples> spare{};
    std::uint8_t buffer[RtpReceiver::kMaxDatagram];
    std::array<bool, kLegs> wasLive{};
    bool wasBridged = false;
    std::array<bool, kLegs> ready{};
    while (running_) {
        std::array<bool, kLegs> live{};
        for (std::size_t i = 0; i < kLegs; ++i) {
            live[i] = legs_[i].live();
            // Held or ended, the stream stops: when it comes back, its playout begins afresh
            // rather than catching up on the turns that passed meanwhile.
            if (wasLive[i] && !live[i]) legs_[i].receiver.clear();
        }
        wasLive = live;
        const bool bridged = std::all_of(live.begin(), live.end(), [](bool b) { return b; });
        if (bridged != wasBridged) {
            mixer_.clearBacklogs();
            mixTicker_.restart(FrameTicker::Clock::now());
            wasBridged = bridged;
        }
        PeerStates peers = peerStates();
        for (std::size_t i = 0; i < kLegs; ++i) {
            MediaLeg& leg = legs_[i];
            if (leg.clearDuplicates.exchange(false)) leg.receiver.startMedia();
            if (!ready[i]) continue;
            Ipv4Endpoint sender;
            long n = leg.socket.receiveFrom(buffer, sizeof buffer, sender, 0);
            ReceiveGate gate{leg.active, leg.held, peers[i].destination};
            if (n <= 0 || !acceptMediaDatagram(gate, sender.address, static_cast<std::size_t>(n)))
                continue;
            FrameSink& sink = bridged ? static_cast<FrameSink&>(conferenceInputs[i]) : players[i];
            leg.receiver.receive(std::span<const std::uint8_t>(buffer, static_cast<std::size_t>(n)),
                                 peers[i].settings, sink);
        }
        const bool speaker = audio_ && audio_->playing();
        if (bridged) {
            playConference(peers, conferenceInputs, spare.data());
        } else if (speaker) {
            for (std::size_t i = 0; i < kLegs; ++i) {
                if (live[i])
                    legs_[i].receiver.keepPlaying(peers[i].settings, players[i],
                                                  playoutRing_.size(), kPlayoutLowWater);
            }
        }
        // Sleeps until a datagram comes, the speaker runs low or the calls change; only a
        // bridged conference without a speaker keeps a clock of its own.
        waitForDatagrams(sockets, ready, bridged && !speaker ? kMixStepMs : -1, &receiveWake_);
    }
}

}  // namespace talvo
