#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "media/audio_block.h"
#include "media/audio_engine.h"
#include "media/conference_mixer.h"
#include "media/frame_player.h"
#include "media/frame_ticker.h"
#include "media/g729_codec.h"
#include "media/media_leg.h"
#include "media/rtp_settings.h"
#include "platform/ipv4.h"
#include "platform/wake_signal.h"

namespace talvo {

// The calls' media, between the audio devices and the media sockets, one leg per call:
//
//   capture -> capture queue -> send thread: gain, encode, packetise -> leg's socket
//   leg's socket -> receive thread: duplicate filter, jitter buffer, decode -> playout ring
//                                                                         -> playback
//
// Leg 0 carries the first call, leg 1 a conference's second call; each has its own socket,
// codec pair and packets, and the legs share the sound devices and the two threads. While the
// media of both legs runs and neither is held, the legs are bridged (see ConferenceMixer): the
// speaker plays both remote parties, and each party hears the microphone and the other party.
// With one leg in a call the path is the plain one above.
//
// Both threads run from start to stop, and sleep while there is nothing to do: the send thread
// until a chunk is captured, the receive thread until a datagram comes or the speaker runs low
// (the speaker's demand paces playout and the conference's mix). Call control switches each
// leg's media on and off and says whether an incoming call rings, and wakes both threads to
// look; the threads read those switches and a copy of the settings, never the engine itself.
// The sound devices are open only while they are needed: playback while a call's media runs
// or a ring plays on this phone's speaker, capture as the capture mode says.
//
// A call goes on without a sound device that cannot be opened (or fails): with no capture path
// delivering, the send thread runs on its own 20-ms clock and sends silence as speech (or the
// ring frames while a caller rings), so packets and telephone events keep their pace; with no
// playback, received speech is still decoded into the playout ring, which nothing drains.
class MediaPipeline {
  public:
    static constexpr std::size_t kLegs = 2;
    static_assert(kLegs == ConferenceMixer::kLegs);

    // Which sound devices the media has at the moment (both, without an audio backend).
    struct SoundDevices {
        bool microphone = true;
        bool speaker = true;
    };

    MediaPipeline();
    ~MediaPipeline();
    MediaPipeline(const MediaPipeline&) = delete;
    MediaPipeline& operator=(const MediaPipeline&) = delete;

    // Before start: the audio backend, the capture mode (1: echo-cancelling capture during
    // calls; 0: legacy capture all the time), the chosen input device and the ring frames.
    void configure(std::unique_ptr<AudioEngine> audio, int endpointAudioMode,
                   std::string inputDevice, std::vector<std::uint8_t> ringFrames);
    // Opens the leg's socket and binds it to `port`, or while `keepTrying` holds to the next
    // port up (65535 wraps to 1024); `port` is left at the port bound (port 0: the system's
    // choice). A bound leg stays as it is (true). Leg 0 is bound before start; leg 1 may be
    // bound while the threads run.
    bool bindLeg(std::size_t leg, int& port, const std::atomic<bool>& keepTrying);
    void start(int speakerVolume);
    // Joins the threads, stops the sound devices and closes the legs' sockets.
    void stop();

    void setSettings(std::size_t leg, const RtpSettings& settings);
    // Media start: the leg's packets go to `destination`. At the first leg's start, in
    // echo-cancelling mode the legacy capture makes way for the echo-cancelling one, and a
    // capture path or a playback that is not running (its device could not be opened, or
    // failed) is tried again: a device busy earlier may be free now.
    void startMedia(std::size_t leg, const Ipv4Endpoint& destination);
    // Media stop; the echo-cancelling capture ends with the last leg's media.
    void stopMedia(std::size_t leg);
    SoundDevices soundDevices() const;
    // An incoming call rings on `leg` (one at a time): the caller hears the ring frames (and so
    // does the user when `localRing`); in echo-cancelling mode the legacy capture gives the
    // 10-ms clock unless a call's capture runs.
    void startRinging(std::size_t leg, const Ipv4Endpoint& destination, bool localRing);
    void stopRinging();
    void setHold(std::size_t leg, bool held);
    void setMicGain(int percent) { micGain_ = percent; }
    // Mute: the microphone's speech goes out as silence on every leg. Packets keep their pace
    // and telephone events still go out; in a conference the parties still hear each other.
    void setMuted(bool muted) { muted_ = muted; }
    void setSpeakerVolume(int level);
    // A keypad digit for every leg whose media runs and is not held.
    void queueDtmf(int event);

  private:
    // A leg's packet settings and its peer's address, read together: one lock per chunk.
    struct PeerState {
        RtpSettings settings;
        Ipv4Endpoint destination;
    };
    using PeerStates = std::array<PeerState, kLegs>;
    PeerStates peerStates() const;
    bool anyLegActive() const;
    // The gain the send thread gives the microphone now: 0 while muted.
    int sendGain() const { return muted_ ? 0 : micGain_.load(); }

    void sendLoop();
    void receiveLoop();
    void openLegacyCapture(std::size_t leg);
    // Both threads look at the calls' switches again.
    void wakeThreads();
    // Starts playback unless it runs; false when it cannot.
    bool startPlayback();
    // Stops playback when neither a call's media nor a ring on this phone's speaker needs it.
    void stopPlaybackWhenSilent();
    // Whether the send thread must make its own 20-ms steps: sound is wanted (a call or a
    // ringing caller) and no capture path delivers it.
    bool sendOnClock() const;
    // One chunk of `block` (captured, or the clock's silence) as the calls' state wants it.
    void sendChunk(CaptureBlock& block, FrameSink& localRing);
    // The chunk for a bridged conference: each leg's party gets the microphone and the others.
    void sendConference(CaptureBlock& block, const PeerStates& peers);
    // Feeds the speaker the conference's mix, as many frames as it asks for.
    void playConference(const PeerStates& peers, std::array<FramePlayer, kLegs>& inputs,
                        std::int16_t* spare);

    std::unique_ptr<AudioEngine> audio_;
    int endpointAudioMode_ = 1;
    std::string inputDevice_;
    std::vector<std::uint8_t> ringFrames_;
    std::size_t ringPosition_ = 0;

    std::array<MediaLeg, kLegs> legs_;
    std::mutex socketMutex_;  // serialises binding and closing the legs' sockets

    mutable std::mutex stateMutex_;  // guards peers_
    PeerStates peers_{};

    std::atomic<bool> running_{false};
    std::atomic<bool> ringing_{false};
    std::atomic<std::size_t> ringingLeg_{0};
    std::atomic<bool> localRing_{false};
    std::atomic<int> micGain_{100};
    std::atomic<bool> muted_{false};
    std::atomic<int> speakerVolume_{65535};
    std::mutex controlMutex_;   // one media start, stop or ring change at a time
    std::mutex captureMutex_;   // serialises opening and closing the capture paths
    std::mutex playbackMutex_;  // serialises starting playback (the ring's one consumer)

    CaptureQueue captureQueue_;
    PlayoutRing playoutRing_;
    std::mutex playoutProducers_;  // received speech and local ring frames both fill the ring

    G729Decoder ringDecoder_;
    ConferenceMixer mixer_;
    FrameTicker mixTicker_;  // the conference's pace while no speaker plays (receive thread)
    // The send thread's mix for each leg's party.
    std::array<std::array<std::int16_t, CaptureBlock::kMaxBytes / 2>, kLegs> conferenceOut_{};

    WakeSignal sendWake_;     // a captured chunk, a change of the calls, stop
    WakeSignal receiveWake_;  // the speaker's demand, a change of the calls, stop
    std::thread sendThread_;
    std::thread receiveThread_;
};

}  // namespace talvo
