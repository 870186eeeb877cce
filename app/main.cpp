#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "app/console_options.h"
#include "app/console_session.h"
#include "platform/executable_dir.h"
#ifdef TALVO_WITH_WINDOW
#include "app/window_phone.h"
#endif

namespace {

bool displayAvailable() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const char* value = std::getenv(name);
        if (value && *value) return true;
    }
    return false;
}

// The terminal phone runs as the program of its own beside this one, which loads none of the
// window's libraries; the same process carries on as that program with the same arguments.
// Returns only when it cannot be started.
void becomeConsoleProgram(char** argv) {
    std::string program = talvo::executableDirectory() + std::string(talvo::kConsoleProgram);
    argv[0] = program.data();
    ::execv(program.c_str(), argv);
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string error;
    auto options = talvo::parsePhoneOptions(args, error);
    if (!options) {
        std::cerr << "talvo-phone: " << error << "\n" << talvo::phoneUsage();
        return 2;
    }
    if (options->help) {
        std::cout << talvo::phoneUsage();
        return 0;
    }
    if (options->version) {
        std::cout << "talvo-phone " << TALVO_VERSION << "\n";
        return 0;
    }
#ifdef TALVO_WITH_WINDOW
    if (!options->console) {
        if (displayAvailable()) return talvo::runWindowPhone(*options, argc, argv);
        std::cerr << "talvo-phone: no display (DISPLAY, WAYLAND_DISPLAY or QT_QPA_PLATFORM); "
                     "running on the terminal\n";
    }
    becomeConsoleProgram(argv);
#else
    (void)displayAvailable;
    (void)becomeConsoleProgram;
    if (!options->console)
        std::cerr << "talvo-phone: built without the handset window; running on the terminal\n";
#endif
    return talvo::runConsolePhone(*options, std::cin, std::cout, std::cerr);
}
