#pragma once

#include <cstddef>
#include <cstdint>

struct bcg729EncoderChannelContextStruct_struct;
struct bcg729DecoderChannelContextStruct_struct;

// G.729 Annex A speech coding with Annex B comfort-noise decoding. Frames are packed as RTP
// payload type 18 carries them: the bitstream's bits in order, most significant bit of each
// byte first, 10 bytes per speech frame and 2 per comfort-noise (SID) frame.
namespace talvo {

inline constexpr std::size_t kFrameSamples = 80;  // 10 ms at 8 kHz
inline constexpr std::size_t kSpeechFrameBytes = 10;
inline constexpr std::size_t kSidFrameBytes = 2;

// Silence suppression stays off, so every call yields a full speech frame: the peer never has
// to fill gaps from us. Its state runs on for the life of the process.
class G729Encoder {
  public:
    G729Encoder();
    ~G729Encoder();
    G729Encoder(const G729Encoder&) = delete;
    G729Encoder& operator=(const G729Encoder&) = delete;

    // 80 samples in, 10 bytes out.
    void encodeFrame(const std::int16_t* samples, std::uint8_t* frame);

  private:
    bcg729EncoderChannelContextStruct_struct* context_;
};

// A frame that did not arrive in time is decoded as erased: the codec conceals it from its own
// state (repeating the last frame's parameters, fading out), which keeps its predictors in
// step with the stream instead of feeding it some other frame's bits.
class G729Decoder {
  public:
    G729Decoder();
    ~G729Decoder();
    G729Decoder(const G729Decoder&) = delete;
    G729Decoder& operator=(const G729Decoder&) = delete;

    // Always writes 80 samples: a speech frame for 10 bytes or more (the first 10 are read),
    // comfort noise for 2 to 9 bytes (the first 2), an erased frame for anything shorter
    // (no byte of it is read).
    void decodeFrame(const std::uint8_t* frame, std::size_t length, std::int16_t* samples);

  private:
    bcg729DecoderChannelContextStruct_struct* context_;
};

}  // namespace talvo
