/*
 * Checks buildTelephoneEventBurst, which turns a key's event code into a burst of equal-sized
 * packets. Each packet opens with the same 13-byte header, then the event byte, a flag byte and a
 * two-byte duration. steps reduces a burst to its end flag and duration per packet. expectedSteps
 * builds the shape every key shares: a run of growing durations, then three end packets repeating
 * the final duration.
 */
#include "media/telephone_event.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/media/media_test_sinks.h"

namespace talvo {
namespace {

using test::Bytes;

struct Step {
    bool end;
    int duration;
};

std::vector<Step> steps(const TelephoneEventBurst& burst) {
    std::vector<Step> out;
    for (std::size_t i = 0; i < burst.count; ++i) {
        auto p = burst.packet(i);
        // Byte 13 equal to 0x80 marks an end packet. Bytes 14 and 15 hold the duration high byte
        // first, so 0x04, 0xB0 reads as 1200.
        out.push_back({p[13] == 0x80, p[14] << 8 | p[15]});
    }
    return out;
}

std::vector<Step> expectedSteps(std::vector<int> durations, int end) {
    std::vector<Step> out;
    for (int d : durations) out.push_back({false, d});
    // The end packet goes out three times with the same duration.
    for (int i = 0; i < 3; ++i) out.push_back({true, end});
    return out;
}

bool operator==(const Step& a, const Step& b) {
    return a.end == b.end && a.duration == b.duration;
}

// Lets gtest print a failing Step as "end 1200" or "320".
void PrintTo(const Step& s, std::ostream* os) {
    *os << (s.end ? "end " : "") << s.duration;
}

TEST(TelephoneEvent, PoundIsElevenPacketsWithOneHeader) {
    auto burst = buildTelephoneEventBurst(kPoundEvent, 0x10203, 0x0A0B0C0D, 101);
    ASSERT_EQ(burst.count, 11u);
    // Byte 1 is 0x80 plus the payload type, so 101 gives 0xE5. Bytes 2 and 3 are the low 16 bits
    // of 0x10203, and bytes 4 to 7 are 0x0A0B0C0D as passed.
    const Bytes header = {0x80, 0xE5, 0x02, 0x03, 0x0A, 0x0B, 0x0C,
                          0x0D, 0x19, 0x2E, 0x20, 0x4D, 11};
    for (std::size_t i = 0; i < burst.count; ++i) {
        auto p = burst.packet(i);
        ASSERT_EQ(p.size(), kTelephoneEventBytes);
        EXPECT_EQ(Bytes(p.begin(), p.begin() + 13), header) << "packet " << i;
    }
    // Eight growing durations plus three end packets make the eleven.
    EXPECT_EQ(steps(burst), expectedSteps({320, 320, 320, 480, 640, 800, 960, 1120}, 1200));
    auto last = burst.packet(10);
    EXPECT_EQ(Bytes(last.begin() + 13, last.end()), (Bytes{0x80, 0x04, 0xB0}));
}

TEST(TelephoneEvent, DurationsPerKey) {
    struct Case {
        int event;
        std::vector<int> durations;
        int end;
    };
    const std::vector<int> eight = {320, 320, 320, 480, 640, 800, 960, 1120};
    const std::vector<int> seven = {320, 320, 320, 480, 640, 800, 960};
    const Case cases[] = {
        {0, {320, 320, 320, 480, 640, 800, 960, 1120, 1280, 1440}, 1600},
        {1, eight, 1280},
        {2, eight, 1200},
        {3, {320, 320, 320, 480, 640, 800, 960, 1280, 1360}, 1280},
        {4, eight, 1280},
        {5, eight, 1280},
        {6, seven, 1040},
        {7, seven, 1040},
        {8, seven, 1120},
        {9, seven, 1040},
        {kStarEvent, eight, 1200},
        {kPoundEvent, eight, 1200},
    };
    for (const Case& c : cases) {
        auto burst = buildTelephoneEventBurst(c.event, 1, 909000, 101);
        EXPECT_EQ(steps(burst), expectedSteps(c.durations, c.end)) << "event " << c.event;
        // Byte 12 of every packet carries the event code.
        for (std::size_t i = 0; i < burst.count; ++i) EXPECT_EQ(burst.packet(i)[12], c.event);
    }
}

TEST(TelephoneEvent, PayloadTypeNinetySixWhenThePeerAskedForIt) {
    auto burst = buildTelephoneEventBurst(3, 1, 909000, 96);
    // Key 3 has nine growing durations, so its burst holds twelve packets; 0xE0 is 0x80 plus 96.
    ASSERT_EQ(burst.count, 12u);
    EXPECT_EQ(burst.packet(0)[1], 0xE0);
    EXPECT_EQ(burst.packet(11)[1], 0xE0);
}

TEST(TelephoneEvent, UnknownCodesSendNothing) {
    for (int code : {-1, 12, 16, 255}) {
        // Codes outside the known events give an empty burst.
        EXPECT_EQ(buildTelephoneEventBurst(code, 1, 909000, 101).count, 0u) << code;
    }
}

}  // namespace
}  // namespace talvo
