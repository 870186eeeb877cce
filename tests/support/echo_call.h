#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

// A call to the operator's echo number from a console phone with the file backends: the
// microphone plays a speech file, the speaker is recorded. The operator runs with the given
// arguments (a bad network with --impair, for instance).
namespace talvo::test {

struct EchoCall {
    std::vector<std::string> operatorArgs;
    std::chrono::milliseconds talk{6000};
};

// The recording, or empty with the reason in `error` when the call could not be made.
std::vector<std::int16_t> recordEchoCall(const EchoCall& call,
                                         const std::vector<std::int16_t>& speech,
                                         std::string& error);

}  // namespace talvo::test
