#include "app/console_session.h"

#include <iostream>
#include <memory>
#include <optional>
#include <sstream>

#include "app/console_records.h"
#include "app/console_screen.h"
#include "app/console_sms.h"
#include "app/console_topup.h"
#include "app/diagnostics.h"
#include "engine/account_store.h"
#include "engine/deployment.h"
#include "engine/dial_string.h"
#include "engine/phone_engine.h"
#include "engine/volume_control.h"
#include "engine/volume_settings.h"
#include "media/system_volume_sink.h"
#include "platform/home_dir.h"
#include "records/running_phone_lock.h"
#include "records/stale_work_files.h"

namespace talvo {
namespace {

// Keypad key -> telephone-event code; nullopt for anything else.
std::optional<int> dtmfEvent(const std::string& key) {
    if (key.size() != 1) return std::nullopt;
    if (key[0] >= '0' && key[0] <= '9') return key[0] - '0';
    if (key[0] == '*') return 10;
    if (key[0] == '#') return 11;
    return std::nullopt;
}

const char* dialFailure(DialResult result) {
    return result == DialResult::EmptyNumber ? "empty number" : "busy";
}

// The number typed after a command as the switch dials it; nullopt (the refusal printed as
// "`what`: TEXT") when it cannot be dialled. Empty when nothing was typed.
std::optional<std::string> dialStringOf(const std::string& typed, std::string_view what,
                                        ConsoleScreen& screen) {
    DialString dial = toDialString(typed);
    if (!dial.refusal.empty()) {
        screen.print(what, dial.refusal);
        return std::nullopt;
    }
    return dial.number;
}

// "call: NUMBER | STATE[ | held]" for each call, then "calls: N" and, while two calls are
// bridged, "calls: conference".
void printCalls(PhoneEngine& engine, ConsoleScreen& screen) {
    EngineSnapshot now = engine.snapshot();
    for (const CallView& call : now.calls) {
        std::string line = call.number + " | " + std::string(callStateName(call.state));
        if (call.held) line += " | held";
        screen.print("call", line);
    }
    screen.print("calls", std::to_string(now.calls.size()));
    if (now.conference) screen.print("calls", "conference");
}

// Ends the call with `number` alone; false when no call has that party.
bool hangUpParty(PhoneEngine& engine, const std::string& number) {
    for (const CallView& call : engine.snapshot().calls) {
        if (call.number != number) continue;
        engine.hangUp(call.id);
        return true;
    }
    return false;
}

// Where the saved slider positions go: the system's speaker and microphone lines when the
// phone plays through the system's devices; nowhere when it plays files or nothing, since
// those lines then carry none of its sound.
std::unique_ptr<VolumeSink> startupVolumeSink(const AudioOptions& audio, const RecordFiles& files) {
    if (audio.nullAudio || !audio.captureFile.empty() || !audio.playbackFile.empty())
        return std::make_unique<VolumeSink>();
    return std::make_unique<SystemVolumeSink>([files] { return readDeviceChoice(files).input; });
}

// One command line; false when the session should end.
bool runCommand(const std::string& line, PhoneEngine& engine, ConsoleScreen& screen,
                ConsoleRecords& records) {
    std::istringstream words(line);
    std::string command, argument;
    words >> command >> argument;
    // The rest of the line after the command word, blanks inside kept.
    std::size_t restAt = line.find_first_not_of(' ');
    restAt = restAt == std::string::npos ? line.size() : line.find(' ', restAt);
    std::string rest = restAt == std::string::npos ? std::string() : line.substr(restAt);
    if (command.empty()) return true;
    if (command == "quit" || command == "exit") return false;
    if (command == "status") {
        screen.print("status", screen.lastStatus());
    } else if (command == "dial") {
        std::optional<std::string> number = dialStringOf(rest, "dial", screen);
        if (!number) return true;
        if (number->size() > kDialedNumberMax) {
            screen.print("dial", "number too long (at most " + std::to_string(kDialedNumberMax) +
                                     " characters)");
            return true;
        }
        DialResult result = engine.dial(*number);
        if (result != DialResult::Sent) screen.print("dial", dialFailure(result));
    } else if (command == "answer") {
        if (!engine.answer()) screen.print("answer", "no call to answer");
    } else if (command == "hangup") {
        if (!engine.inCall())
            screen.print("hangup", "no call");
        else if (argument.empty())
            engine.hangUp();
        else if (!hangUpParty(engine, argument))
            screen.print("hangup", "no call with " + argument);
    } else if (command == "calls") {
        printCalls(engine, screen);
    } else if (command == "hold") {
        engine.toggleHold();
    } else if (command == "transfer") {
        std::optional<std::string> number = dialStringOf(rest, "transfer", screen);
        if (!number) return true;
        if (number->empty())
            screen.print("message", "Invalid Number");
        else if (engine.transfer(*number) == TransferResult::NoCall)
            screen.print("transfer", "no connected call");
    } else if (command == "mute") {
        // Toggles, like the handset's key; said as a status line.
        bool muted = !engine.snapshot().muted;
        if (engine.setMuted(muted))
            screen.print("status", muted ? "Muted" : "Unmuted");
        else
            screen.print("mute", "no call");
    } else if (command == "dnd") {
        if (argument != "on" && argument != "off") {
            screen.print("error", "dnd on|off");
        } else {
            engine.setDoNotDisturb(argument == "on");
            screen.print("dnd", argument);
        }
    } else if (command == "conference") {
        std::optional<std::string> number = dialStringOf(rest, "conference", screen);
        if (!number) return true;
        ConferenceResult result = engine.conference(*number);
        if (result == ConferenceResult::EmptyNumber)
            screen.print("message", "Invalid Number");
        else if (result == ConferenceResult::NoCall)
            screen.print("conference", "no connected call to add a party to");
        else if (result == ConferenceResult::Full)
            screen.print("conference", "two calls already");
    } else if (command == "calllog") {
        records.calllog(rest);
    } else if (command == "contacts") {
        records.contacts(rest);
    } else if (command == "sms") {
        std::size_t textAt = line.find_first_not_of(' ', line.find("sms") + 3);
        runSmsCommand(textAt == std::string::npos ? "" : line.substr(textAt), engine, screen);
    } else if (command == "smslog") {
        printSmsLog(engine, screen);
    } else if (command == "topup") {
        runTopUpCommand(rest, engine, screen);
    } else if (command == "dtmf") {
        if (std::optional<int> event = dtmfEvent(argument))
            engine.queueDtmf(*event);
        else
            screen.print("error", "dtmf 0-9, * or #");
    } else {
        screen.print("error", "unknown command " + command);
    }
    return true;
}

}  // namespace

int runConsolePhone(const PhoneOptions& options, std::istream& in, std::ostream& out,
                    std::ostream& err) {
    RecordFiles files(homeDirectoryPrefix());
    RunningPhoneLock lock(files);
    if (std::optional<StartRefusal> refusal = lock.acquire(FrontEnd::Console)) {
        err << "talvo-phone: " << refusal->text << "\n";
        return 1;
    }
    cleanUpAfterInterruptedRun(files);
    std::string error;
    if (!openLogFromOptions(options, "console", error)) {
        err << "talvo-phone: " << error << "\n";
        return 2;
    }
    Deployment deployment;
    if (!loadPhoneDeployment(options, deployment, error)) {
        err << "talvo-phone: " << error << "\n";
        return 2;
    }
    writeFirstRunRecordIfMissing(files, deployment);

    AccountBlock account;
    if (options.user) {
        account = accountFromOptions(options);
        if (!saveAccount(files, account, true))
            err << "talvo-phone: could not save the account in " << files.directoryPrefix() << "\n";
    } else if (!loadAccount(files, account)) {
        err << "talvo-phone: no saved account; give --user NAME --password PIN\n";
        return 1;
    }

    ConsoleScreen screen(out);
    EngineLog engineLog(options.trace);
    PhoneEngine engine(deployment, files, screen);
    engine.callLog().setProblemReport(
        [&screen](const std::string& text) { screen.showMessage(text, "File Error"); });
    if (options.trace) engine.setTraceHook(traceToStderr);
    engine.setDiagnosticSink(&engineLog);
    screen.setTopUpHistoryPrinter([&engine, &screen] { printTopUpLog(engine, screen); });
    engine.setAccount(account);
    if (!configureEngineAudio(engine, files, options.audio, error)) {
        err << "talvo-phone: " << error << "\n";
        return 2;
    }
    // The levels a window would set from its sliders at start-up (the media path's own start
    // levels, and the system lines from the saved positions); the console has no sliders to
    // move them later.
    applyStartupVolumes(engine, *startupVolumeSink(options.audio, files), files);
    screen.showStatus("Initializing.....");
    engine.start();

    PhoneBookStore phoneBook(files);
    ConsoleRecords records(phoneBook, engine.callLog(), screen);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!runCommand(line, engine, screen, records)) break;
    }
    engine.shutdown();
    return 0;
}

}  // namespace talvo
