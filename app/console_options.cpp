/*
 * Declares the command line of both phone programs with CLI11, parses it into PhoneOptions, finds
 * the deployment file, builds the account from the options and writes --trace output.
 * declarePhoneOptions is the one place where the options are declared. Parsing and the usage text
 * each build a fresh CLI::App through it, so the two never disagree. CLI11 writes each value
 * straight into the bound PhoneOptions fields as it parses, and a help request comes back as
 * options.help rather than as an error.
 */
#include "app/console_options.h"

#include <iostream>
#include <mutex>
#include <string>

#include "platform/command_line_help.h"

namespace talvo {

namespace {

// Appended below the option list in every usage text, for both programs.
constexpr char kFooter[] =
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
    "default ~/.local/state/talvo-phone/talvo-phone.log).";

// The command line of `program`, filling `o` as it is parsed.
void declarePhoneOptions(CLI::App& app, PhoneOptions& o, std::string_view program) {
    // Only the window program's usage presents --console as a real switch. The terminal program
    // still accepts it, so that the window's command line can be handed over unchanged.
    const bool window = program == kWindowProgram;
    useCommandLineHelp(app, window ? "Usage: talvo-phone [--console] [options]"
                                   : "Usage: " + std::string(program) + " [options]");
    app.footer(kFooter);
    if (window) {
        app.add_flag("--console", o.console,
                     "run on the terminal: commands on standard input, one a line")
            ->disable_flag_override();
    } else {
        // The window program hands its command line over as it is.
        app.add_flag("--console", o.console, "run on the terminal (as this program always does)")
            ->disable_flag_override();
    }
    CLI::Option* user = app.add_option("--user", o.user, "account user name (saved as the account)")
                            ->type_name("NAME");
    // needs(user) makes CLI11 reject --password when --user is not also given.
    app.add_option("--password", o.password, "account PIN")->type_name("PIN")->needs(user);
    app.add_option("--caller-id", o.callerId, "caller ID (the user name when empty)")
        ->type_name("TEXT");
    app.add_option("--deployment", o.deploymentFile,
                   "deployment settings (default: see Deployment below)")
        ->type_name("FILE");
    app.add_option("--log", o.logFile,
                   "write a diagnostic log to FILE: registration, calls, media, sound device "
                   "errors and every SIP message (never the PIN)")
        ->type_name("FILE");
    app.add_flag("--trace", o.trace,
                 "print the engine's trace texts and every SIP message on standard error")
        ->disable_flag_override();
    // The value is checked in the callback, which trigger_on_parse runs as soon as --audio is
    // parsed. Any value other than null or device fails the parse with the ValidationError's text,
    // and device leaves nullAudio false.
    app.add_option_function<std::string>(
           "--audio",
           [&o](const std::string& v) {
               if (v != "null" && v != "device")
                   throw CLI::ValidationError("--audio wants null or device");
               o.audio.nullAudio = v == "null";
           },
           "run without sound devices, or on the system's (default)")
        ->type_name("null|device")
        ->trigger_on_parse();
    app.add_option("--capture-file", o.audio.captureFile,
                   "play an 8 kHz mono 16-bit WAV as the microphone")
        ->type_name("WAV");
    app.add_option("--playback-file", o.audio.playbackFile,
                   "record what the speaker plays into a WAV")
        ->type_name("WAV");
    app.add_flag("--legacy-audio", o.audio.legacyCapture,
                 "capture from the input device all the time, without the echo canceller")
        ->disable_flag_override();
    // disable_flag_override on each flag makes CLI11 reject forms such as --version=false, where a
    // value is given for a flag, as a parse error.
    app.add_flag("--version", o.version, "print the version")->disable_flag_override();
}

}  // namespace

std::optional<PhoneOptions> parsePhoneOptions(const std::vector<std::string>& args,
                                              std::string& error, std::string_view program) {
    PhoneOptions options;
    CLI::App app;
    declarePhoneOptions(app, options, program);
    // CLI11 takes the arguments last first.
    std::vector<std::string> reversed(args.rbegin(), args.rend());
    try {
        app.parse(reversed);
    } catch (const CLI::CallForHelp&) {
        // CLI11 signals its built-in --help as CallForHelp. Here it becomes options.help, and the
        // caller prints the usage and exits with 0.
        options.help = true;
    } catch (const CLI::ParseError& e) {
        // The reason is CLI11's own message, for example an unknown option or the --audio
        // validation text.
        error = e.what();
        return std::nullopt;
    }
    return options;
}

std::string phoneUsage(std::string_view program) {
    // These options are only there to satisfy declarePhoneOptions; this App exists just to render
    // its help text, and the options are thrown away.
    PhoneOptions options;
    CLI::App app;
    declarePhoneOptions(app, options, program);
    return app.help();
}

bool loadPhoneDeployment(const PhoneOptions& options, Deployment& deployment, std::string& error) {
    // Receives the --deployment value, which is empty when the option was not given. An empty path
    // back means no candidate file was found.
    std::string path = findDeploymentFile(options.deploymentFile);
    if (path.empty()) {
        error = "no deployment settings found (give --deployment FILE)";
        return false;
    }
    return loadDeployment(path, deployment, error);
}

AccountBlock accountFromOptions(const PhoneOptions& options) {
    // Options that were not given are passed as empty strings.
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
    // Flushed at once, so a trace line appears even if the program stops right after it.
    std::cerr.flush();
}

}  // namespace talvo
