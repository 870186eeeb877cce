/*
 * Makes one echo call end to end. It starts the operator with fixed media ports, writes the speech
 * as the phone's capture file, starts a console phone that plays the speech and records into
 * heard.wav, and dials 600 until connected. After talking for call.talk it hangs up and reads the
 * recording back. Every failure sets `error` and returns an empty vector.
 */
#include "tests/support/echo_call.h"

#include <filesystem>
#include <thread>

#include "media/wav_file.h"
#include "tests/support/operator_fixture.h"
#include "tests/support/phone_process.h"

namespace talvo::test {

std::vector<std::int16_t> recordEchoCall(const EchoCall& call,
                                         const std::vector<std::int16_t>& speech,
                                         std::string& error) {
    using namespace std::chrono_literals;
    OperatorFixture op;
    std::vector<std::string> args = call.operatorArgs;
    args.insert(args.end(), {"--media-ports", OperatorFixture::kMediaPorts});
    if (!op.start(args)) {
        error = "the operator did not start";
        return {};
    }
    const std::string capture = op.directory() + "/speech.wav";
    const std::string heard = op.directory() + "/heard.wav";
    if (!writeWavFile(capture, speech, error)) return {};
    const std::string home = op.directory() + "/home";
    std::filesystem::create_directories(home);
    PhoneProcess phone;
    // Wave-device capture: the microphone and the speaker run from start-up on.
    if (!phone.start(op, home,
                     {"--user", "1001", "--password", "1234", "--legacy-audio", "--capture-file",
                      capture, "--playback-file", heard})) {
        error = "the phone did not start";
        return {};
    }
    if (!phone.waitFor("status: Registered", 30s)) {
        error = "the phone did not register";
        return {};
    }
    // A lossy network may swallow the INVITE or its answer, and nothing is sent again on a
    // timer: like a user, the helper hangs up and dials again.
    bool connected = false;
    // Six attempts of up to 5 s each with 1 s pauses bound the dialling to about 35 s.
    for (int attempt = 0; attempt < 6 && !connected; ++attempt) {
        if (attempt > 0) {
            phone.command("hangup");
            std::this_thread::sleep_for(1s);
        }
        phone.command("dial 600");
        connected = phone.waitFor("status: Connected", 5s);
    }
    if (connected) std::this_thread::sleep_for(call.talk);
    // Sent even without a connection, so the phone is told to quit before any error is returned;
    // the recording is read only after waiting for the phone to exit.
    phone.command("hangup");
    phone.command("quit");
    phone.process().waitForExit(10s);
    if (!connected) {
        error = "the call was not connected";
        return {};
    }
    std::vector<std::int16_t> recorded;
    if (!readWavFile(heard, recorded, error)) return {};
    return recorded;
}

}  // namespace talvo::test
