/*
 * Owns one bcg729 encoder or decoder channel per object, opened in the constructor and closed in
 * the destructor, and picks each decoded frame's kind from its length.
 */
#include "media/g729_codec.h"

// The library's headers declare plain C functions without saying so.
extern "C" {
#include <bcg729/decoder.h>
#include <bcg729/encoder.h>
}

namespace talvo {

// The argument 0 opens the channel with voice activity detection off.
G729Encoder::G729Encoder() : context_(initBcg729EncoderChannel(0)) {}

G729Encoder::~G729Encoder() {
    closeBcg729EncoderChannel(context_);
}

void G729Encoder::encodeFrame(const std::int16_t* samples, std::uint8_t* frame) {
    std::uint8_t length = 0;
    bcg729Encoder(context_, samples, frame, &length);
}

G729Decoder::G729Decoder() : context_(initBcg729DecoderChannel()) {}

G729Decoder::~G729Decoder() {
    closeBcg729DecoderChannel(context_);
}

void G729Decoder::decodeFrame(const std::uint8_t* frame, std::size_t length,
                              std::int16_t* samples) {
    // Example: 12 bytes decode as speech, 5 bytes as comfort noise, and 1 byte as an erased frame.
    if (length >= kSpeechFrameBytes) {
        bcg729Decoder(context_, frame, kSpeechFrameBytes, 0, 0, 0, samples);
    } else if (length >= kSidFrameBytes) {
        bcg729Decoder(context_, frame, kSidFrameBytes, 0, 1, 0, samples);
    } else {
        bcg729Decoder(context_, nullptr, 0, 1, 0, 0, samples);
    }
}

}  // namespace talvo
