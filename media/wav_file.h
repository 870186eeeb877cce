#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

// RIFF WAVE files of the phone's one audio format: linear PCM, mono, 8000 samples a second,
// 16-bit little-endian samples. Files come from outside (a microphone recording given on the
// command line) and go outside (a recording of what the speaker played), so the reader checks
// every size it is told and the writer keeps its file readable at all times.
namespace talvo {

inline constexpr std::uint32_t kWavSampleRate = 8000;

struct WavFormat {
    std::uint16_t formatTag = 0;
    std::uint16_t channels = 0;
    std::uint32_t sampleRate = 0;
    std::uint16_t bitsPerSample = 0;
};

// Where the samples of a parsed file lie within its bytes.
struct WavLayout {
    WavFormat format;
    std::size_t dataOffset = 0;
    std::size_t dataBytes = 0;  // whole samples only, within the bytes given
};

// Finds the format and the sample data of a RIFF WAVE image. A data chunk that claims more
// bytes than are there (a recording cut short) is taken up to the end of the bytes.
// On failure returns false with a readable reason in `error`.
bool parseWav(std::span<const std::uint8_t> bytes, WavLayout& out, std::string& error);

// Whether `format` is the phone's audio format; if not, says why in `error`.
bool isPhoneFormat(const WavFormat& format, std::string& error);

// Reads a whole file of the phone's format. On failure returns false with the reason,
// naming the file, in `error`.
bool readWavFile(const std::string& path, std::vector<std::int16_t>& samples, std::string& error);

// Writes a whole file of the phone's format.
bool writeWavFile(const std::string& path, std::span<const std::int16_t> samples,
                  std::string& error);

// Writes a file of the phone's format as the samples come. The header's sizes are brought up
// to date every `headerEvery` samples and on close, so a process that is killed still leaves a
// readable file (missing at most the last moments).
class WavWriter {
  public:
    static constexpr std::size_t kDefaultHeaderEvery = kWavSampleRate;  // one second

    WavWriter() = default;
    ~WavWriter();
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;

    bool open(const std::string& path, std::string& error,
              std::size_t headerEvery = kDefaultHeaderEvery);
    void write(const std::int16_t* samples, std::size_t count);
    void writeSilence(std::size_t count);
    std::size_t samplesWritten() const { return samples_; }
    // Brings the header up to date and pushes everything written to the file.
    void flush();
    void close();

  private:
    std::FILE* file_ = nullptr;
    std::size_t samples_ = 0;
    std::size_t sinceHeader_ = 0;
    std::size_t headerEvery_ = kDefaultHeaderEvery;
};

}  // namespace talvo
