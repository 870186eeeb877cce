#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "media/audio_block.h"
#include "media/audio_engine.h"
#include "media/frame_player.h"
#include "media/g729_codec.h"
#include "media/media_send_path.h"
#include "media/rtp_packetizer.h"
#include "media/rtp_receive.h"
#include "media/rtp_settings.h"
#include "platform/ipv4.h"
#include "platform/udp_socket.h"

namespace talvo {

// The call's media, between the audio devices and the media socket:
//
//   capture -> capture queue -> send thread: gain, encode, packetise -> media socket
//   media socket -> receive thread: duplicate filter, jitter buffer, decode -> playout ring
//                                                                       -> playback
//
// Both threads run from the engine's socket start-up to its stop. Call control switches the
// media on and off and says whether an incoming call rings; the threads read those switches
// and a copy of the settings, never the engine itself.
//
// A call goes on without a sound device that cannot be opened (or fails): with no capture path
// delivering, the send thread runs on its own 20-ms clock and sends silence as speech (or the
// ring frames while a caller rings), so packets and telephone events keep their pace; with no
// playback, received speech is still decoded into the playout ring, which nothing drains.
class MediaPipeline {
  public:
    // Which sound devices the media has at the moment (both, without an audio backend).
    struct SoundDevices {
        bool microphone = true;
        bool speaker = true;
    };

    static constexpr std::size_t kLegs = 2;

    MediaPipeline();
    ~MediaPipeline();
    MediaPipeline(const MediaPipeline&) = delete;
    MediaPipeline& operator=(const MediaPipeline&) = delete;

    // Before start: the audio backend, the capture mode (1: echo-cancelling capture during
    // calls; 0: legacy capture all the time), the chosen input device and the ring frames.
    void configure(std::unique_ptr<AudioEngine> audio, int endpointAudioMode,
                   std::string inputDevice, std::vector<std::uint8_t> ringFrames);
    // Opens the socket of media leg `leg` and binds `port`, or the next port up while
    // `keepTrying`; `port` is left at the port bound. A bound leg stays as it is.
    bool bindLeg(std::size_t leg, int& port, const std::atomic<bool>& keepTrying);
    void start(int speakerVolume);
    void stop();

    void setSettings(std::size_t leg, const RtpSettings& settings) {
        if (leg == 0) setSettings(settings);
    }
    void startMedia(std::size_t leg, const Ipv4Endpoint& destination) {
        if (leg == 0) startMedia(destination);
    }
    void stopMedia(std::size_t leg) {
        if (leg == 0) stopMedia();
    }
    void startRinging(std::size_t leg, const Ipv4Endpoint& destination, bool localRing) {
        if (leg == 0) startRinging(destination, localRing);
    }
    void setHold(std::size_t leg, bool held) {
        if (leg == 0) setHold(held);
    }

    void setSettings(const RtpSettings& settings);
    // Media start: packets go to `destination`; in echo-cancelling mode the legacy capture
    // makes way for the echo-cancelling one. At the first media start of a call, a capture path
    // or a playback that is not running (its device could not be opened, or failed) is tried
    // again: a device busy earlier may be free now.
    void startMedia(const Ipv4Endpoint& destination);
    SoundDevices soundDevices() const;
    void stopMedia();
    // An incoming call rings: the caller hears the ring frames (and so does the user when
    // `localRing`); in echo-cancelling mode the legacy capture gives the 10-ms clock.
    void startRinging(const Ipv4Endpoint& destination, bool localRing);
    void stopRinging();
    void setHold(bool held) { onHold_ = held; }
    void setMicGain(int percent) { micGain_ = percent; }
    void setSpeakerVolume(int level);
    void queueDtmf(int event) { sendPath_.queueDtmf(event, mediaActive_); }

  private:
    void sendLoop();
    void receiveLoop();
    // The packet settings and the peer's address, read together: one lock per packet.
    struct PeerState {
        RtpSettings settings;
        Ipv4Endpoint destination;
    };
    PeerState peerState() const;
    void openLegacyCapture();
    // Starts playback unless it runs; false when it cannot.
    bool startPlayback();
    // Whether the send thread must make its own 20-ms steps: sound is wanted (a call or a
    // ringing caller) and no capture path delivers it.
    bool sendOnClock() const;
    // One chunk of `block` (captured, or the clock's silence) as the call's state wants it.
    void sendChunk(CaptureBlock& block, FrameSink& localRing);

    UdpSocket ownSocket_;
    UdpSocket& socket_ = ownSocket_;
    std::unique_ptr<AudioEngine> audio_;
    int endpointAudioMode_ = 1;
    std::string inputDevice_;
    std::vector<std::uint8_t> ringFrames_;
    std::size_t ringPosition_ = 0;

    mutable std::mutex stateMutex_;  // guards settings_ and destination_
    RtpSettings settings_;
    Ipv4Endpoint destination_{};

    std::atomic<bool> running_{false};
    std::atomic<bool> mediaActive_{false};
    std::atomic<bool> ringing_{false};
    std::atomic<bool> localRing_{false};
    std::atomic<bool> onHold_{false};
    std::atomic<bool> clearDuplicates_{false};
    std::atomic<int> micGain_{100};
    std::atomic<int> speakerVolume_{65535};
    std::mutex captureMutex_;   // serialises opening and closing the capture paths
    std::mutex playbackMutex_;  // serialises starting playback (the ring's one consumer)

    CaptureQueue captureQueue_;
    PlayoutRing playoutRing_;
    std::mutex playoutProducers_;  // received speech and local ring frames both fill the ring

    G729Encoder encoder_;
    G729Decoder receiveDecoder_;
    G729Decoder ringDecoder_;
    RtpPacketizer packetizer_;
    MediaSendPath sendPath_{encoder_, packetizer_};
    RtpReceiver receiver_;

    std::thread sendThread_;
    std::thread receiveThread_;
};

}  // namespace talvo
