// Speech over a bad network: calls to the operator's echo number with the file backends while
// the operator loses 0, 5, 10, 20 and 30 % of the datagrams each way (with 50 ms of jitter and
// 5 % duplicates). For each, what the speaker played is judged against the source speech and
// set beside two yardsticks: the ideal, the same share of packets cut out of the recording of
// the call without loss, and the codec's limit, the source through the codec with that share
// of packets decoded as erased frames by a perfect receiver. Speech crosses the bad network
// twice (to the echo number and back), so the packets lost are 1 - (1 - loss)^2. The sweep
// runs again with the operator's duplication on (--rtp-dup: every packet sent twice), where a
// packet is lost only when both copies are; its yardsticks stay those of the plain path.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "media/g729_codec.h"
#include "tests/support/audio_compare.h"
#include "tests/support/echo_call.h"
#include "tests/support/speech_match.h"

namespace {

using talvo::test::SpeechMatch;

// The source through the codec with each 40-ms packet lost with chance `loss`, the lost frames
// decoded as erased.
std::vector<std::int16_t> throughLossyCodec(const std::vector<std::int16_t>& speech, double loss,
                                            unsigned seed) {
    talvo::G729Encoder encoder;
    talvo::G729Decoder decoder;
    std::mt19937 generator(seed);
    std::uniform_real_distribution<double> chance(0.0, 1.0);
    std::vector<std::int16_t> out(speech.size() / talvo::kFrameSamples * talvo::kFrameSamples);
    std::uint8_t frame[talvo::kSpeechFrameBytes];
    bool lost = false;
    for (std::size_t i = 0, f = 0; i + talvo::kFrameSamples <= speech.size();
         i += talvo::kFrameSamples, ++f) {
        if (f % 4 == 0) lost = chance(generator) < loss;
        encoder.encodeFrame(speech.data() + i, frame);
        decoder.decodeFrame(frame, lost ? 0 : sizeof frame, out.data() + i);
    }
    return out;
}

void sweep(const std::vector<std::int16_t>& speech, bool duplicated) {
    std::printf(
        "loss each way | packets lost | call: corr  chunks  peak  best-1s | ideal: corr  chunks  "
        "peak | codec limit: corr  chunks | ideal - call corr\n");
    std::vector<std::int16_t> clean;
    int cleanPeak = 0;
    // The first call crosses a clean path and is the reference of the others; the sweep's 0 %
    // has the jitter and duplicates without loss.
    for (int percent : {-1, 0, 5, 10, 20, 30}) {
        const double loss = std::max(percent, 0) / 100.0;
        const double lost = 1 - (1 - loss) * (1 - loss);
        std::vector<std::string> args;
        if (percent >= 0) {
            char impair[96];
            std::snprintf(impair, sizeof impair, "loss=%.2f,jitter=50,dup=0.05,seed=3", loss);
            args = {"--impair", impair};
        }
        if (duplicated) args.push_back("--rtp-dup");
        std::string error;
        std::vector<std::int16_t> heard = talvo::test::recordEchoCall({args}, speech, error);
        if (heard.empty()) {
            std::printf("%12d %% | call failed: %s\n", std::max(percent, 0), error.c_str());
            continue;
        }
        if (percent < 0) {
            clean = heard;
            cleanPeak = std::max(1, talvo::test::loudestSample(heard));
        }
        if (clean.empty()) return;
        const SpeechMatch call = talvo::test::matchSpeech(speech, heard);
        const int callPeak = talvo::test::loudestSample(heard);
        const std::vector<std::int16_t> cut = talvo::test::cutOutLoss(clean, lost, 11);
        const SpeechMatch ideal = talvo::test::matchSpeech(speech, cut);
        const SpeechMatch limit =
            talvo::test::matchSpeech(speech, throughLossyCodec(speech, lost, 11));
        if (percent < 0)
            std::printf("%14s | %10.1f %% |", "clean path", 0.0);
        else
            std::printf("%12d %% | %10.1f %% |", percent, 100 * lost);
        std::printf(
            " %10.3f %5.0f %% %5.2f %8.3f | %11.3f %5.0f %% %5.2f | %17.3f "
            "%5.0f %% | %17.3f\n",
            call.correlation, 100 * call.matchingChunks, double(callPeak) / cleanPeak,
            talvo::test::bestSecondCorrelation(speech, heard), ideal.correlation,
            100 * ideal.matchingChunks, double(talvo::test::loudestSample(cut)) / cleanPeak,
            limit.correlation, 100 * limit.matchingChunks, ideal.correlation - call.correlation);
    }
}

}  // namespace

int main() {
    // A source that peaks at about 12000, as loud speech does.
    std::vector<std::int16_t> speech = talvo::test::speechLikeSignal(40.0);
    const double scale = 12000.0 / std::max(1, talvo::test::loudestSample(speech));
    for (std::int16_t& s : speech) s = static_cast<std::int16_t>(std::lround(s * scale));

    for (bool duplicated : {false, true}) {
        std::printf("%s\n", duplicated ? "\nwith duplication (--rtp-dup):" : "plain:");
        sweep(speech, duplicated);
    }
    return 0;
}
