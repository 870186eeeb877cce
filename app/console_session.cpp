#include "app/console_session.h"

#include <iostream>
#include <sstream>

#include "app/console_screen.h"
#include "engine/account_store.h"
#include "engine/deployment.h"
#include "engine/phone_engine.h"
#include "platform/home_dir.h"

namespace talvo {
namespace {

void traceToStderr(std::string_view text) {
    std::cerr << "trace: " << text << std::endl;
}

// One command line; false when the session should end.
bool runCommand(const std::string& line, PhoneEngine& engine, ConsoleScreen& screen) {
    std::istringstream words(line);
    std::string command;
    words >> command;
    if (command.empty()) return true;
    if (command == "quit" || command == "exit") return false;
    if (command == "status") {
        screen.print("status", screen.lastStatus());
    } else if (command == "dial" || command == "answer" || command == "hangup" ||
               command == "dtmf" || command == "hold" || command == "transfer" ||
               command == "dnd") {
        screen.print(command, "not available");
    } else {
        screen.print("error", "unknown command " + command);
    }
    (void)engine;
    return true;
}

}  // namespace

int runConsolePhone(const PhoneOptions& options, std::istream& in, std::ostream& out,
                    std::ostream& err) {
    std::string deploymentPath = findDeploymentFile(options.deploymentFile);
    if (deploymentPath.empty()) {
        err << "talvo-phone: no deployment settings found (give --deployment FILE)\n";
        return 2;
    }
    Deployment deployment;
    std::string error;
    if (!loadDeployment(deploymentPath, deployment, error)) {
        err << "talvo-phone: " << error << "\n";
        return 2;
    }
    RecordFiles files(homeDirectoryPrefix());
    writeFirstRunRecordIfMissing(files, deployment);

    AccountBlock account;
    if (options.user) {
        account = AccountBlock::fromLogin(*options.user, options.password.value_or(""),
                                          options.callerId.value_or(""));
        if (!saveAccount(files, account, true))
            err << "talvo-phone: could not save the account in " << files.directoryPrefix() << "\n";
    } else if (!loadAccount(files, account)) {
        err << "talvo-phone: no saved account; give --user NAME --password PIN\n";
        return 1;
    }

    ConsoleScreen screen(out);
    PhoneEngine engine(deployment, files, screen);
    if (options.trace) engine.setTraceHook(traceToStderr);
    engine.setAccount(account);
    screen.showStatus("Initializing.....");
    engine.start();

    std::string line;
    while (std::getline(in, line)) {
        if (!runCommand(line, engine, screen)) break;
    }
    engine.shutdown();
    return 0;
}

}  // namespace talvo
