#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/audio_setup.h"
#include "engine/account_block.h"
#include "engine/deployment.h"

namespace talvo {

struct PhoneOptions {
    bool console = false;
    bool help = false;
    bool version = false;
    bool trace = false;
    std::string deploymentFile;
    std::string logFile;  // --log: the diagnostic log's file
    std::optional<std::string> user;
    std::optional<std::string> password;
    std::optional<std::string> callerId;
    AudioOptions audio;
};

// The two programs of the phone: the window (which runs on the terminal too), and the terminal
// phone alone, without the window's libraries.
inline constexpr std::string_view kWindowProgram = "talvo-phone";
inline constexpr std::string_view kConsoleProgram = "talvo-phone-cli";

// Parses the command line of `program`; on a bad argument returns nullopt with the reason in
// `error`.
std::optional<PhoneOptions> parsePhoneOptions(const std::vector<std::string>& args,
                                              std::string& error,
                                              std::string_view program = kWindowProgram);

// What --help prints.
std::string phoneUsage(std::string_view program = kWindowProgram);

// The deployment settings the options point at; on failure the reason is in `error`.
bool loadPhoneDeployment(const PhoneOptions& options, Deployment& deployment, std::string& error);

// The account given on the command line by --user, --password and --caller-id.
AccountBlock accountFromOptions(const PhoneOptions& options);

// The trace hook of --trace: every trace text on standard error.
void traceToStderr(std::string_view text);

}  // namespace talvo
