#include "app/console_options.h"

#include <iostream>
#include <mutex>
#include <string>

namespace talvo {

std::optional<PhoneOptions> parsePhoneOptions(const std::vector<std::string>& args,
                                              std::string& error) {
    PhoneOptions options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        auto value = [&](std::string& into) {
            if (i + 1 >= args.size()) {
                error = arg + " needs a value";
                return false;
            }
            into = args[++i];
            return true;
        };
        std::string text;
        if (arg == "--console") {
            options.console = true;
        } else if (arg == "--help" || arg == "-h") {
            options.help = true;
        } else if (arg == "--version") {
            options.version = true;
        } else if (arg == "--trace") {
            options.trace = true;
        } else if (arg == "--audio") {
            if (!value(text)) return std::nullopt;
            if (text != "null" && text != "device") {
                error = "--audio wants null or device";
                return std::nullopt;
            }
            options.audio.nullAudio = text == "null";
        } else if (arg == "--capture-file") {
            if (!value(options.audio.captureFile)) return std::nullopt;
        } else if (arg == "--playback-file") {
            if (!value(options.audio.playbackFile)) return std::nullopt;
        } else if (arg == "--legacy-audio") {
            options.audio.legacyCapture = true;
        } else if (arg == "--deployment") {
            if (!value(options.deploymentFile)) return std::nullopt;
        } else if (arg == "--log") {
            if (!value(options.logFile)) return std::nullopt;
        } else if (arg == "--user") {
            if (!value(text)) return std::nullopt;
            options.user = text;
        } else if (arg == "--password") {
            if (!value(text)) return std::nullopt;
            options.password = text;
        } else if (arg == "--caller-id") {
            if (!value(text)) return std::nullopt;
            options.callerId = text;
        } else {
            error = "unknown option " + arg;
            return std::nullopt;
        }
    }
    if (options.password && !options.user) {
        error = "--password needs --user";
        return std::nullopt;
    }
    return options;
}

std::string phoneUsage() {
    return "Usage: talvo-phone [--console] [options]\n"
           "\n"
           "  --console            run on the terminal: commands on standard input, one a line\n"
           "  --user NAME          account user name (saved as the account)\n"
           "  --password PIN       account PIN\n"
           "  --caller-id TEXT     caller ID (the user name when empty)\n"
           "  --deployment FILE    deployment settings (default: see Deployment below)\n"
           "  --log FILE           write a diagnostic log to FILE: registration, calls, media,\n"
           "                       sound device errors and every SIP message (never the PIN)\n"
           "  --trace              print the engine's trace texts and every SIP message on\n"
           "                       standard error\n"
           "  --audio null|device  run without sound devices, or on the system's (default)\n"
           "  --capture-file WAV   play an 8 kHz mono 16-bit WAV as the microphone\n"
           "  --playback-file WAV  record what the speaker plays into a WAV\n"
           "  --legacy-audio       capture from the input device all the time, without the\n"
           "                       echo canceller\n"
           "  --help, --version\n"
           "\n"
           "Console commands: status, dial NUMBER, answer, hangup, dtmf DIGIT, hold,\n"
           "transfer NUMBER, dnd on|off, conference NUMBER, calllog dialed|received|missed,\n"
           "quit\n"
           "\n"
           "Deployment: the operator's server addresses come from the first of\n"
           "  1. the file --deployment names\n"
           "  2. the file $TALVO_DEPLOYMENT names\n"
           "  3. talvo-deployment.conf beside the program (a build folder)\n"
           "  4. /etc/talvo-phone/talvo-deployment.conf (the administrator's)\n"
           "  5. ../share/talvo-phone/talvo-deployment.conf from the program's folder (the\n"
           "     installed one, /usr/share/talvo-phone/ for /usr/bin/talvo-phone)\n"
           "\n"
           "Diagnostic log: off unless --log FILE is given or, in the window, About > Keep a\n"
           "diagnostic log is ticked (then $XDG_STATE_HOME/talvo-phone/talvo-phone.log, by\n"
           "default ~/.local/state/talvo-phone/talvo-phone.log).\n";
}

bool loadPhoneDeployment(const PhoneOptions& options, Deployment& deployment, std::string& error) {
    std::string path = findDeploymentFile(options.deploymentFile);
    if (path.empty()) {
        error = "no deployment settings found (give --deployment FILE)";
        return false;
    }
    return loadDeployment(path, deployment, error);
}

AccountBlock accountFromOptions(const PhoneOptions& options) {
    return AccountBlock::fromLogin(options.user.value_or(""), options.password.value_or(""),
                                   options.callerId.value_or(""));
}

void traceToStderr(std::string_view text) {
    // Engine threads and the window's thread trace at once: each line goes out whole, in one
    // write, so that no line is ever split by another's.
    static std::mutex mutex;
    std::string line = "trace: ";
    line.append(text).push_back('\n');
    std::lock_guard<std::mutex> guard(mutex);
    std::cerr.write(line.data(), static_cast<std::streamsize>(line.size()));
    std::cerr.flush();
}

}  // namespace talvo
