/*
 * Reads and writes 8000 Hz mono 16-bit PCM WAVE files. parseWav walks the RIFF chunks of an
 * in-memory image and bounds every size by the bytes actually present; readWavFile checks the
 * format with isPhoneFormat before decoding the little-endian samples. WavWriter writes a
 * zero-size header on open and appends samples through a small buffer. It rewrites the header with
 * the true sizes every headerEvery samples and on close, then seeks back to the end so that later
 * writes keep appending.
 */
#include "media/wav_file.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>

namespace talvo {
namespace {

constexpr std::size_t kHeaderBytes = 44;
constexpr std::size_t kChunkHeaderBytes = 8;
constexpr std::size_t kFmtMinBytes = 16;
constexpr std::uint16_t kPcm = 1;

std::uint16_t le16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

std::uint32_t le32(const std::uint8_t* p) {
    // Each byte is widened before shifting, so moving the top byte by 24 cannot overflow a signed
    // int.
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

void putLe16(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

void putLe32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Tags are four bytes with no terminator, so they are compared by length and not as C strings.
bool isTag(const std::uint8_t* p, const char* tag) {
    return std::memcmp(p, tag, 4) == 0;
}

WavFormat readFormat(const std::uint8_t* p) {
    WavFormat f;
    f.formatTag = le16(p);
    f.channels = le16(p + 2);
    f.sampleRate = le32(p + 4);
    // The byte rate and block align are skipped; the frame size is worked out by wholeFrames
    // instead.
    f.bitsPerSample = le16(p + 14);
    return f;
}

std::size_t wholeFrames(std::size_t bytes, const WavFormat& f) {
    // The frame size is channels times whole bytes per sample: for example, 2 channels at 24 bits
    // give 6, so 1001 data bytes become 996.
    std::size_t frameBytes = std::size_t{f.channels} * ((f.bitsPerSample + 7u) / 8u);
    return frameBytes == 0 ? bytes : bytes - bytes % frameBytes;
}

// The 44-byte header of a file holding `dataBytes` bytes of samples. Sizes beyond what the
// format can say are held at its limit.
std::array<std::uint8_t, kHeaderBytes> phoneHeader(std::size_t dataBytes) {
    // The RIFF size field holds 36 + data and must fit in 32 bits, so the data size is capped at
    // that limit.
    constexpr std::size_t kMaxData = std::numeric_limits<std::uint32_t>::max() - 36;
    auto data = static_cast<std::uint32_t>(std::min(dataBytes, kMaxData));
    std::array<std::uint8_t, kHeaderBytes> h{};
    std::memcpy(h.data(), "RIFF", 4);
    // 36 counts "WAVE", the 8-byte fmt chunk header, its 16 bytes and the 8-byte data chunk
    // header.
    putLe32(h.data() + 4, 36 + data);
    std::memcpy(h.data() + 8, "WAVEfmt ", 8);
    putLe32(h.data() + 16, 16);
    putLe16(h.data() + 20, kPcm);
    putLe16(h.data() + 22, 1);
    putLe32(h.data() + 24, kWavSampleRate);
    // The byte rate is 16000 and the block align is 2, since each frame is one 2-byte sample.
    putLe32(h.data() + 28, kWavSampleRate * 2);
    putLe16(h.data() + 32, 2);
    putLe16(h.data() + 34, 16);
    std::memcpy(h.data() + 36, "data", 4);
    putLe32(h.data() + 40, data);
    return h;
}

}  // namespace

bool parseWav(std::span<const std::uint8_t> bytes, WavLayout& out, std::string& error) {
    // The first 12 bytes are the RIFF tag, a size and the WAVE tag; the RIFF size itself is never
    // trusted or used.
    if (bytes.size() < 12 || !isTag(bytes.data(), "RIFF") || !isTag(bytes.data() + 8, "WAVE")) {
        error = "not a RIFF WAVE file";
        return false;
    }
    bool haveFormat = false;
    bool haveData = false;
    std::size_t pos = 12;
    // The walk continues while a whole chunk header fits and stops once both chunks are found, so
    // any later chunks are ignored.
    while (bytes.size() - pos >= kChunkHeaderBytes && !(haveFormat && haveData)) {
        const std::uint8_t* chunk = bytes.data() + pos;
        std::size_t size = le32(chunk + 4);
        std::size_t available = bytes.size() - pos - kChunkHeaderBytes;
        // Only the first data chunk and the first fmt chunk count; repeats are skipped like
        // unknown chunks.
        if (isTag(chunk, "data") && !haveData) {
            out.dataOffset = pos + kChunkHeaderBytes;
            out.dataBytes = std::min(size, available);
            haveData = true;
        } else if (isTag(chunk, "fmt ") && !haveFormat) {
            // A fmt chunk must be whole, or the format fields would be read past the end of the
            // bytes.
            if (size < kFmtMinBytes || size > available) {
                error = "format chunk is damaged";
                return false;
            }
            out.format = readFormat(chunk + kChunkHeaderBytes);
            haveFormat = true;
        }
        // A chunk reaching the end stops the walk. Otherwise pos + 8 + size is below the end, so
        // even with padding pos never passes bytes.size() and the subtraction in the loop
        // condition cannot wrap.
        if (size >= available) break;
        // Chunks are padded to an even length: a 9-byte chunk advances 8 + 9 + 1 = 18 bytes.
        pos += kChunkHeaderBytes + size + (size & 1);
    }
    if (!haveFormat) {
        error = "no format chunk";
        return false;
    }
    if (!haveData) {
        error = "no data chunk";
        return false;
    }
    // Trimming waits until after the walk, because the data chunk may come before the fmt chunk.
    out.dataBytes = wholeFrames(out.dataBytes, out.format);
    return true;
}

bool isPhoneFormat(const WavFormat& f, std::string& error) {
    if (f.formatTag == kPcm && f.channels == 1 && f.sampleRate == kWavSampleRate &&
        f.bitsPerSample == 16) {
        return true;
    }
    error = "must be 8000 Hz mono 16-bit PCM, found format tag " + std::to_string(f.formatTag) +
            ", " + std::to_string(f.channels) + " channel(s), " + std::to_string(f.sampleRate) +
            " Hz, " + std::to_string(f.bitsPerSample) + " bits";
    return false;
}

bool readWavFile(const std::string& path, std::vector<std::int16_t>& samples, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = path + ": cannot open";
        return false;
    }
    std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                    std::istreambuf_iterator<char>()};
    WavLayout layout;
    std::string why;
    if (!parseWav(bytes, layout, why) || !isPhoneFormat(layout.format, why)) {
        error = path + ": " + why;
        return false;
    }
    // The phone format has 2-byte frames, so dataBytes is even by now.
    samples.resize(layout.dataBytes / 2);
    const std::uint8_t* p = bytes.data() + layout.dataOffset;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        // The 16-bit pattern is reinterpreted as signed: 0xFFFF becomes -1.
        samples[i] = static_cast<std::int16_t>(le16(p + 2 * i));
    }
    return true;
}

bool writeWavFile(const std::string& path, std::span<const std::int16_t> samples,
                  std::string& error) {
    WavWriter writer;
    if (!writer.open(path, error)) return false;
    writer.write(samples.data(), samples.size());
    writer.close();
    return true;
}

WavWriter::~WavWriter() {
    close();
}

bool WavWriter::open(const std::string& path, std::string& error, std::size_t headerEvery) {
    // Reopening first finishes and closes any file already open, header included.
    close();
    file_ = std::fopen(path.c_str(), "wb");
    if (file_ == nullptr) {
        error = path + ": cannot create";
        return false;
    }
    samples_ = 0;
    sinceHeader_ = 0;
    // A period of 0 is raised to 1, so the header is then rewritten after every write call.
    headerEvery_ = std::max<std::size_t>(headerEvery, 1);
    // A zero-length header goes out first, so the file is readable from the start.
    auto header = phoneHeader(0);
    std::fwrite(header.data(), 1, header.size(), file_);
    std::fflush(file_);
    return true;
}

void WavWriter::write(const std::int16_t* samples, std::size_t count) {
    if (file_ == nullptr) return;
    // The buffer holds 160 samples (20 ms) converted to little-endian at a time.
    std::array<std::uint8_t, 320> bytes;
    while (count > 0) {
        std::size_t n = std::min(count, bytes.size() / 2);
        for (std::size_t i = 0; i < n; ++i) {
            putLe16(bytes.data() + 2 * i, static_cast<std::uint16_t>(samples[i]));
        }
        std::fwrite(bytes.data(), 1, 2 * n, file_);
        samples += n;
        count -= n;
        samples_ += n;
        sinceHeader_ += n;
    }
    // The check runs once per call, so one large write can leave the header further behind than
    // headerEvery.
    if (sinceHeader_ >= headerEvery_) flush();
}

void WavWriter::writeSilence(std::size_t count) {
    // The block of 160 zero samples is reused as often as needed.
    static constexpr std::array<std::int16_t, 160> kQuiet{};
    while (count > 0) {
        std::size_t n = std::min(count, kQuiet.size());
        write(kQuiet.data(), n);
        count -= n;
    }
}

void WavWriter::flush() {
    if (file_ == nullptr) return;
    sinceHeader_ = 0;
    auto header = phoneHeader(samples_ * 2);
    // The end position is kept so that, after the header is rewritten at the start, writing
    // resumes where it left off.
    long end = std::ftell(file_);
    std::fseek(file_, 0, SEEK_SET);
    std::fwrite(header.data(), 1, header.size(), file_);
    std::fseek(file_, end, SEEK_SET);
    std::fflush(file_);
}

void WavWriter::close() {
    if (file_ == nullptr) return;
    // The sizes are written before the file is closed.
    flush();
    std::fclose(file_);
    file_ = nullptr;
}

}  // namespace talvo
