/*
 * Checks parseSipDatagram through a small parse helper that copies text into a byte buffer. It
 * covers a request with repeated, folded and mixed-case headers, a response, a table of inputs
 * that must be rejected, and equalsNoCase. The parser is expected to end the message where the
 * Content-Length body ends, keeping the message in text and anything after it in trailing.
 */
#include "sim/sip_datagram.h"

#include <gtest/gtest.h>

#include "tests/sim/sim_test_support.h"

namespace talvo::sim {
namespace {

using test::bytesOf;

// Going through Bytes gives the parser a pointer and a length, as for a received datagram; an
// embedded NUL survives because string_view carries its own size.
std::optional<SipDatagram> parse(std::string_view text) {
    Bytes bytes = bytesOf(text);
    return parseSipDatagram(bytes.data(), bytes.size());
}

TEST(SipDatagramTest, ReadsARequestAndKeepsWhatFollowsItApart) {
    const std::string message =
        "REGISTER sip:127.0.0.1:75 SIP/2.0\r\n"
        "Via: SIP/2.0/UDP 10.0.0.2:1041;rport;branch=z9hG4bK21123\r\n"
        "Via: SIP/2.0/UDP 10.0.0.3:5060\r\n"
        "call-id: 77@10.0.0.2\r\n"
        "Subject: folded\r\n continued\r\n"
        "Content-Length: 4\r\n\r\n"
        "body";
    // The bytes appended after the four-byte body must stay out of body and text, because
    // Content-Length: 4 marks where the message ends.
    auto parsed = parse(message + "\x17\xa2garbage\r\n\r\n");
    ASSERT_TRUE(parsed);
    EXPECT_TRUE(parsed->isRequest());
    EXPECT_EQ(parsed->method, "REGISTER");
    EXPECT_EQ(parsed->requestUri, "sip:127.0.0.1:75");
    // headersNamed matches names without case and keeps the order the lines arrived in, so index 1
    // is the second Via line.
    ASSERT_EQ(parsed->headersNamed("via").size(), 2u);
    EXPECT_EQ(parsed->headersNamed("VIA")[1]->value, "SIP/2.0/UDP 10.0.0.3:5060");
    ASSERT_NE(parsed->header("Call-ID"), nullptr);
    EXPECT_EQ(*parsed->header("Call-ID"), "77@10.0.0.2");
    // The folded continuation line is joined to the Subject value with a single space.
    EXPECT_EQ(*parsed->header("subject"), "folded continued");
    EXPECT_EQ(parsed->body, "body");
    // text holds exactly the message up to the end of its body, without the trailing bytes.
    EXPECT_EQ(parsed->text, message);
    EXPECT_EQ(parsed->trailing, "\x17\xa2garbage\r\n\r\n");
    EXPECT_EQ(parsed->header("Contact"), nullptr);
}

TEST(SipDatagramTest, ReadsAResponse) {
    auto parsed = parse("SIP/2.0 180 Ringing\r\nCSeq: 3 INVITE\r\n\r\n");
    ASSERT_TRUE(parsed);
    EXPECT_FALSE(parsed->isRequest());
    EXPECT_EQ(parsed->status, 180);
    EXPECT_EQ(parsed->reason, "Ringing");
    EXPECT_TRUE(parsed->body.empty());
}

TEST(SipDatagramTest, RejectsWhatIsNotSip) {
    // Each entry fails for its own reason: no blank line after the headers, not SIP at all, a
    // lowercase method, another version, no request URI, a status not of three digits or below
    // 100, a header without a colon or with a space in its name, a body shorter than
    // Content-Length, or a length that is not a non-negative number.
    const char* bad[] = {
        "",
        "\r\n\r\n",
        "REGISTER sip:x SIP/2.0\r\nContent-Length: 0\r\n",  // no blank line
        "REG2U=1001\r\nP=1234\r\n\r\n",
        "register sip:x SIP/2.0\r\n\r\n",
        "REGISTER sip:x SIP/3.0\r\n\r\n",
        "REGISTER SIP/2.0\r\n\r\n",
        "GET / HTTP/1.1\r\n\r\n",
        "SIP/2.0 20 OK\r\n\r\n",
        "SIP/2.0 2000 OK\r\n\r\n",
        "SIP/2.0 099 Low\r\n\r\n",
        "REGISTER sip:x SIP/2.0\r\nNo colon here\r\n\r\n",
        "REGISTER sip:x SIP/2.0\r\nBad Name: x\r\n\r\n",
        "REGISTER sip:x SIP/2.0\r\nContent-Length: 5\r\n\r\nabc",
        "REGISTER sip:x SIP/2.0\r\nContent-Length: x\r\n\r\n",
        "REGISTER sip:x SIP/2.0\r\nContent-Length: -1\r\n\r\n",
    };
    for (const char* text : bad) EXPECT_FALSE(parse(text)) << text;
    // The length 34 is given so the NUL inside the To value is kept instead of ending the string;
    // a NUL in a header must reject the datagram.
    const std::string withNul("REGISTER sip:x SIP/2.0\r\nTo: a\0b\r\n\r\n", 34);
    EXPECT_FALSE(parse(withNul));
}

TEST(SipDatagramTest, HeaderNamesCompareWithoutCase) {
    EXPECT_TRUE(equalsNoCase("Content-Length", "content-LENGTH"));
    EXPECT_FALSE(equalsNoCase("Via", "Vias"));
}

}  // namespace
}  // namespace talvo::sim
