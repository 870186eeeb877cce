// The command-line options of the switch's call handling.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/operator_options.h"
#include "tests/sim/sim_test_support.h"

namespace talvo::sim {
namespace {

using test::parsedOptions;

// With no arguments every call option keeps its default: no INVITE challenge, no early media, no
// billing lines, no Record-Route, no NOTIFY after the answer, the four test numbers, a 2000 ms
// answer delay and no media port range.
TEST(CallOptionsTest, DefaultsChallengeNothingAndKnowTheTestNumbers) {
    OperatorOptions o = parsedOptions({});
    EXPECT_EQ(o.inviteChallenge, 0);
    EXPECT_EQ(o.earlyMedia, EarlyMedia::None);
    EXPECT_FALSE(o.rate);
    EXPECT_FALSE(o.talkTime);
    EXPECT_EQ(o.recordRoute, RecordRouteMode::None);
    EXPECT_FALSE(o.notifyAfterAnswer);
    EXPECT_EQ(o.echoNumber, "600");
    EXPECT_EQ(o.busyNumber, "486");
    EXPECT_EQ(o.ringNumber, "700");
    EXPECT_EQ(o.delayNumber, "701");
    EXPECT_EQ(o.answerDelayMs, 2000u);
    EXPECT_FALSE(o.mediaPorts);
}

// Each call option is given once with a value other than its default, mixing the "--name=value"
// and "--name value" forms. The enum values and edge cases not covered by that first parse are
// then checked one option at a time.
TEST(CallOptionsTest, ReadsEveryCallOption) {
    OperatorOptions o = parsedOptions({"--invite-challenge",
                                       "407",
                                       "--early-media=both",
                                       "--rate",
                                       "0.02",
                                       "--talk-time",
                                       "125",
                                       "--record-route",
                                       "strict",
                                       "--notify-after-answer",
                                       "--echo-number",
                                       "*600",
                                       "--busy-number",
                                       "4860",
                                       "--ring-number",
                                       "7000",
                                       "--delay-number",
                                       "+701",
                                       "--answer-delay",
                                       "0",
                                       "--media-ports",
                                       "20576-20591"});
    EXPECT_EQ(o.inviteChallenge, 407);
    EXPECT_EQ(o.earlyMedia, EarlyMedia::Both);
    // The rate is kept as the text given, not as a number, so "0.02" comes back character for
    // character.
    EXPECT_EQ(o.rate, "0.02");
    EXPECT_EQ(o.talkTime, 125u);
    EXPECT_EQ(o.recordRoute, RecordRouteMode::Strict);
    EXPECT_TRUE(o.notifyAfterAnswer);
    EXPECT_EQ(o.echoNumber, "*600");
    EXPECT_EQ(o.busyNumber, "4860");
    EXPECT_EQ(o.ringNumber, "7000");
    EXPECT_EQ(o.delayNumber, "+701");
    // A zero answer delay is accepted, so the delay number can answer at once.
    EXPECT_EQ(o.answerDelayMs, 0u);
    ASSERT_TRUE(o.mediaPorts);
    // Both ends of the range are kept as given, and the range includes both of them.
    EXPECT_EQ(o.mediaPorts->first, 20576);
    EXPECT_EQ(o.mediaPorts->last, 20591);
    // "180" selects Ringing and "183" selects Progress; "none" gives the same value as the
    // default.
    for (auto [value, mode] :
         {std::pair{"none", EarlyMedia::None}, std::pair{"180", EarlyMedia::Ringing},
          std::pair{"183", EarlyMedia::Progress}})
        EXPECT_EQ(parsedOptions({"--early-media", value}).earlyMedia, mode);
    EXPECT_EQ(parsedOptions({"--record-route", "loose"}).recordRoute, RecordRouteMode::Loose);
    EXPECT_EQ(parsedOptions({"--invite-challenge", "401"}).inviteChallenge, 401);
    // "none" reads as 0, the same value the defaults test expects when no challenge is set.
    EXPECT_EQ(parsedOptions({"--invite-challenge", "none"}).inviteChallenge, 0);
    // A range of a single port, whose first and last are equal, is accepted.
    EXPECT_EQ(parsedOptions({"--media-ports", "5000-5000"}).mediaPorts->last, 5000);
}

// Every case must fail to parse and leave an error text. The refused inputs include numbers
// holding a blank, "@" or ";", sixteen digits, a rate with a unit after it, out-of-range
// durations, port ranges that are reversed, start at 0 or end past 65535, and a flag given a
// value.
TEST(CallOptionsTest, RefusesWhatCannotStandInARequestUriOrAnAnswer) {
    const std::vector<std::vector<std::string>> bad = {
        {"--invite-challenge", "403"},
        {"--early-media", "181"},
        {"--record-route", "yes"},
        {"--rate", ""},
        {"--rate", "0.02 USD"},  // the phone reads the rate up to the first blank
        {"--rate", std::string(50, '1')},
        {"--talk-time", "86401"},
        {"--echo-number", ""},
        {"--echo-number", "60 0"},
        {"--busy-number", "486@x"},
        {"--ring-number", "7;00"},
        {"--delay-number", "1234567890123456"},
        {"--answer-delay", "600001"},
        {"--media-ports", "20576"},
        {"--media-ports", "20591-20576"},
        {"--media-ports", "0-10"},
        {"--media-ports", "1-65536"},
        {"--notify-after-answer=1"},
    };
    for (const auto& args : bad) {
        // Fresh options and error text for each case, so that nothing left by an earlier case
        // decides the result.
        OperatorOptions options;
        std::string error;
        // The message names the option and its last argument, so a failing case can be told from
        // the others.
        EXPECT_FALSE(parseOperatorOptions(args, options, error)) << args[0] << " " << args.back();
        EXPECT_FALSE(error.empty()) << args[0];
    }
}

}  // namespace
}  // namespace talvo::sim
