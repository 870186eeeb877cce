// Messages cut out of a byte stream: split across receives, several in one receive, a header
// split in the middle, and a message that never completes.
#include <gtest/gtest.h>

#include "services/frame_assembler.h"
#include "services/service_framing.h"

namespace talvo {
namespace {

Bytes message(std::uint16_t type, std::string_view text) {
    return ServiceFrameWriter(type).add(0x0301, text).finish();
}

std::vector<Bytes> drain(FrameAssembler& frames) {
    std::vector<Bytes> out;
    while (auto m = frames.next()) out.push_back(*m);
    return out;
}

TEST(FrameAssemblerTest, MessageSplitIntoSingleBytesComesOutWholeOnce) {
    Bytes m = message(0x020A, "hello");
    FrameAssembler frames;
    for (std::size_t i = 0; i + 1 < m.size(); ++i) {
        frames.feed(&m[i], 1);
        EXPECT_FALSE(frames.next()) << "after byte " << i;
    }
    frames.feed(&m.back(), 1);
    auto out = drain(frames);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0], m);
    EXPECT_EQ(frames.pending(), 0u);
}

TEST(FrameAssemblerTest, MergedMessagesAndATrailingPartComeOutInOrder) {
    Bytes a = message(0x010F, "nonce");
    Bytes b = ServiceFrameWriter(0x0102).finish();  // length 0
    Bytes c = message(0x020B, std::string(3000, 'x'));
    Bytes stream;
    for (const Bytes* m : {&a, &b, &c}) stream.insert(stream.end(), m->begin(), m->end());
    FrameAssembler frames;
    // Everything but the last 10 bytes in one receive, the rest in a second.
    frames.feed(stream.data(), stream.size() - 10);
    auto first = drain(frames);
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first[0], a);
    EXPECT_EQ(first[1], b);
    EXPECT_EQ(frames.pending(), c.size() - 10);
    frames.feed(stream.data() + stream.size() - 10, 10);
    auto second = drain(frames);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0], c);
}

TEST(FrameAssemblerTest, HeaderSplitInTheMiddleAndAMessageThatNeverEnds) {
    Bytes m = message(0x020C, "quote");
    FrameAssembler frames;
    frames.feed(m.data(), 3);
    EXPECT_FALSE(frames.next());
    frames.feed(m.data() + 3, m.size() - 3);
    EXPECT_EQ(drain(frames).size(), 1u);
    // A length of 65535 with 10 bytes behind it: held, never handed out.
    const std::uint8_t lying[] = {0x02, 0x0D, 0xFF, 0xFF, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    frames.feed(lying, sizeof lying);
    EXPECT_FALSE(frames.next());
    EXPECT_EQ(frames.pending(), sizeof lying);
    frames.clear();
    EXPECT_EQ(frames.pending(), 0u);
}

}  // namespace
}  // namespace talvo
