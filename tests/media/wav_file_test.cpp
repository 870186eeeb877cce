/*
 * Checks readWavFile, writeWavFile, parseWav and WavWriter against files built byte by byte here.
 * put16, put32 and putTag append little-endian fields and four-letter tags. fmtChunk, dataChunk
 * and riff assemble those into a RIFF WAVE file. The data chunk's stated size is passed apart from
 * its samples, so damaged or cut-short files can be made. The reader accepts only 16-bit mono PCM
 * at 8000 Hz, and when it refuses a file its message names both the file and the reason.
 */
#include "media/wav_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include "tests/support/temp_dir.h"

namespace talvo {
namespace {

using Bytes = std::vector<std::uint8_t>;

void put16(Bytes& b, std::uint16_t v) {
    b.push_back(static_cast<std::uint8_t>(v));
    // Low byte first.
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}

void put32(Bytes& b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

void putTag(Bytes& b, const char* tag) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(tag[i]));
}

// The defaults describe the one accepted format: PCM tag 1, one channel, 8000 Hz, 16 bits.
struct Shape {
    std::uint16_t tag = 1;
    std::uint16_t channels = 1;
    std::uint32_t rate = 8000;
    std::uint16_t bits = 16;
};

Bytes fmtChunk(const Shape& s) {
    Bytes b;
    putTag(b, "fmt ");
    put32(b, 16);
    put16(b, s.tag);
    put16(b, s.channels);
    put32(b, s.rate);
    // Byte rate: 8000 × 1 × 16 / 8 gives 16000 for the default shape.
    put32(b, s.rate * s.channels * s.bits / 8);
    // Block align: 2 bytes per sample frame for the default shape.
    put16(b, static_cast<std::uint16_t>(s.channels * s.bits / 8));
    put16(b, s.bits);
    return b;
}

Bytes dataChunk(const std::vector<std::int16_t>& samples, std::uint32_t claimed) {
    Bytes b;
    putTag(b, "data");
    // claimed may differ from the bytes that follow, which models a recording cut short.
    put32(b, claimed);
    for (std::int16_t s : samples) put16(b, static_cast<std::uint16_t>(s));
    return b;
}

Bytes riff(const std::vector<Bytes>& chunks) {
    Bytes body;
    putTag(body, "WAVE");
    for (const Bytes& c : chunks) body.insert(body.end(), c.begin(), c.end());
    Bytes b;
    putTag(b, "RIFF");
    // The RIFF size counts the WAVE tag and every chunk, but not the 8 bytes of RIFF tag and size.
    put32(b, static_cast<std::uint32_t>(body.size()));
    b.insert(b.end(), body.begin(), body.end());
    return b;
}

void writeBytes(const std::string& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

const std::vector<std::int16_t> kSamples = {0, 1, -1, 32767, -32768, 1234, -4321};
// 7 samples of 2 bytes each.
constexpr std::uint32_t kSampleBytes = 14;

TEST(WavFile, WrittenSamplesReadBackExactlyBehindAStandardHeader) {
    test::TempDir dir;
    std::string path = dir.path() + "/a.wav";
    std::string error;
    ASSERT_TRUE(writeWavFile(path, kSamples, error)) << error;

    std::ifstream in(path, std::ios::binary);
    Bytes bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // 12 bytes of RIFF header, a 24-byte format chunk and 8 bytes of data header make the 44-byte
    // standard header in front of the samples.
    EXPECT_EQ(bytes, riff({fmtChunk({}), dataChunk(kSamples, kSampleBytes)}));

    std::vector<std::int16_t> back;
    ASSERT_TRUE(readWavFile(path, back, error)) << error;
    EXPECT_EQ(back, kSamples);
}

TEST(WavFile, OtherFormatsAndDamagedFilesAreRefusedWithTheReason) {
    Bytes list;
    putTag(list, "LIST");
    put32(list, 4);
    putTag(list, "INFO");
    Bytes shortFmt;
    putTag(shortFmt, "fmt ");
    put32(shortFmt, 8);
    // The chunk claims 8 bytes and carries 8 zeros, too few for the 16 bytes of format fields.
    shortFmt.resize(shortFmt.size() + 8);
    const auto data = dataChunk(kSamples, kSampleBytes);
    const struct {
        const char* name;
        Bytes bytes;
        const char* reason;
    } cases[] = {
        {"stereo", riff({fmtChunk({1, 2, 8000, 16}), data}), "2 channel"},
        {"wideband", riff({fmtChunk({1, 1, 16000, 16}), data}), "16000 Hz"},
        {"8-bit", riff({fmtChunk({1, 1, 8000, 8}), data}), "8 bits"},
        {"float", riff({fmtChunk({3, 1, 8000, 32}), data}), "format tag 3"},
        {"empty", {}, "not a RIFF WAVE"},
        {"not wave", Bytes{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'A', 'V', 'I', ' '}, "not a RIFF WAVE"},
        {"no data", riff({fmtChunk({}), list}), "no data chunk"},
        {"no format", riff({list, data}), "no format chunk"},
        {"short format", riff({shortFmt, data}), "format chunk is damaged"},
    };
    test::TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = dir.path() + "/bad.wav";
        writeBytes(path, c.bytes);
        std::vector<std::int16_t> samples;
        std::string error;
        EXPECT_FALSE(readWavFile(path, samples, error));
        // Every message must name the file as well as the reason.
        EXPECT_NE(error.find(path), std::string::npos) << error;
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
    std::vector<std::int16_t> samples;
    std::string error;
    // A missing file is refused too; its message is not checked here.
    EXPECT_FALSE(readWavFile(dir.path() + "/missing.wav", samples, error));
}

TEST(WavFile, OddChunksBeforeTheDataAndACutShortRecordingAreRead) {
    Bytes odd;
    putTag(odd, "junk");
    put32(odd, 3);
    odd.insert(odd.end(), {1, 2, 3, 0});  // padded to an even size
    // The data chunk claims 1000 bytes though only 14 follow.
    Bytes cut = riff({fmtChunk({}), odd, dataChunk(kSamples, 1000)});
    cut.push_back(0x7F);  // half a sample more

    WavLayout layout;
    std::string error;
    ASSERT_TRUE(parseWav(cut, layout, error)) << error;
    // The data size is cut down to the 14 bytes actually present.
    EXPECT_EQ(layout.dataBytes, 2 * kSamples.size());
    // The trailing odd byte is left out: the data ends one byte before the file does.
    EXPECT_EQ(layout.dataOffset + layout.dataBytes, cut.size() - 1);
}

TEST(WavFile, AWriterThatIsNeverClosedLeavesAReadableFile) {
    test::TempDir dir;
    std::string path = dir.path() + "/live.wav";
    std::vector<std::int16_t> audio(2000);
    for (std::size_t i = 0; i < audio.size(); ++i) audio[i] = static_cast<std::int16_t>(i);

    WavWriter writer;
    std::string error;
    // The 800 makes the writer rewrite the header's sizes every 800 samples, as the 1600 seen
    // below shows.
    ASSERT_TRUE(writer.open(path, error, 800)) << error;
    for (std::size_t at = 0; at < audio.size(); at += 80) writer.write(audio.data() + at, 80);

    // As a process killed now would leave it: sizes as of the last update (1600 samples).
    std::vector<std::int16_t> seen;
    ASSERT_TRUE(readWavFile(path, seen, error)) << error;
    // 25 writes of 80 make 2000 samples. The last size update came at 1600, so the remaining 400
    // are in the file but not yet counted.
    ASSERT_EQ(seen.size(), 1600u);
    EXPECT_TRUE(std::equal(seen.begin(), seen.end(), audio.begin()));

    writer.close();
    ASSERT_TRUE(readWavFile(path, seen, error)) << error;
    // close brings the header up to all 2000 samples.
    EXPECT_EQ(seen, audio);
}

}  // namespace
}  // namespace talvo
