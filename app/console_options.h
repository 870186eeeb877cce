#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/audio_setup.h"

namespace talvo {

struct PhoneOptions {
    bool console = false;
    bool help = false;
    bool version = false;
    bool trace = false;
    std::string deploymentFile;
    std::optional<std::string> user;
    std::optional<std::string> password;
    std::optional<std::string> callerId;
    AudioOptions audio;
};

// Parses the command line; on a bad argument returns nullopt with the reason in `error`.
std::optional<PhoneOptions> parsePhoneOptions(const std::vector<std::string>& args,
                                              std::string& error);

std::string phoneUsage();

}  // namespace talvo
