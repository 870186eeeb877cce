/*
 * Checks the text layout of OperatorTrace and the attribute and text renderers it relies on. Each
 * datagram becomes one header line giving direction, service, endpoints, size and label, then its
 * body indented by two spaces, then a blank line.
 */
#include "sim/operator_trace.h"

#include <gtest/gtest.h>

#include <sstream>

#include "services/service_framing.h"
#include "tests/sim/sim_test_support.h"

namespace talvo::sim {
namespace {

TEST(OperatorTraceTest, OneBlockPerDatagram) {
    std::ostringstream out;
    OperatorTrace trace(&out);
    const Bytes data(55, 0);
    trace.received("directory", {data.data(), data.size(), test::kPhone, {0x7F000002, 3478}},
                   "mode 1", "first\nsecond\n");
    trace.sent("switch", {test::kLoopback, 75}, test::kPhone, 12, "plain", "");
    EXPECT_EQ(out.str(),
              ">> directory 127.0.0.2:3478 from 127.0.0.1:1041 (55 bytes, mode 1)\n"
              "  first\n  second\n\n"
              "<< switch 127.0.0.1:75 to 127.0.0.1:1041 (12 bytes, plain)\n\n");
    // A default-constructed trace has no stream: it reports itself disabled and ignores calls.
    OperatorTrace off;
    EXPECT_FALSE(off.enabled());
    off.sent("switch", {}, {}, 0, "", "body");  // no stream: nothing happens
}

TEST(OperatorTraceTest, AttributesAreShownByKind) {
    Bytes data;
    const std::uint8_t endpoint[] = {0x00, 0x01, 0x00, 0x4b, 0x7f, 0x00, 0x00, 0x01};
    const std::uint8_t number[] = {0x00, 0x02};
    const std::uint8_t raw[] = {0xde, 0xad};
    appendAttribute(data, 0x8001, endpoint, sizeof endpoint);
    appendAttribute(data, 0x8011, number, sizeof number);
    appendAttribute(data, 0x8004, "Hi\r\n");
    appendAttribute(data, 0x8019, raw, sizeof raw);
    data.push_back(0x80);  // a stray byte that is no attribute
    // Each attribute is shown according to its type: as an endpoint, a number, quoted text with
    // control bytes escaped, or hex bytes. Any trailing bytes are counted rather than read.
    EXPECT_EQ(describeAttributes(data.data(), data.size(), 0),
              "0x8001 [8] 127.0.0.1:75\n"
              "0x8011 [2] 2\n"
              "0x8004 [4] \"Hi\\x0d\\x0a\"\n"
              "0x8019 [2] de ad\n"
              "+1 bytes not read as attributes\n");
    // An attribute claiming more bytes than there are is not read at all.
    const Bytes overrun = {0x80, 0x04, 0x00, 0x10, 'a'};
    // The declared length 0x10 exceeds the single value byte present, so all five bytes are
    // reported as unread.
    EXPECT_EQ(describeAttributes(overrun.data(), overrun.size(), 0),
              "+5 bytes not read as attributes\n");
    // CRLF becomes a plain newline, and any other control byte is escaped as hex.
    EXPECT_EQ(describeText("A\r\nB\x01\r\n"), "A\nB\\x01\n");
}

}  // namespace
}  // namespace talvo::sim
