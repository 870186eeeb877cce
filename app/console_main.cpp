// The terminal phone alone: the engine and the console front end, without the window's
// libraries. `talvo-phone --console` becomes this program.
#include <iostream>
#include <string>
#include <vector>

#include "app/console_options.h"
#include "app/console_session.h"

int main(int argc, char** argv) {
    const std::string name(talvo::kConsoleProgram);
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string error;
    auto options = talvo::parsePhoneOptions(args, error, talvo::kConsoleProgram);
    if (!options) {
        std::cerr << name << ": " << error << "\n" << talvo::phoneUsage(talvo::kConsoleProgram);
        return 2;
    }
    if (options->help) {
        std::cout << talvo::phoneUsage(talvo::kConsoleProgram);
        return 0;
    }
    if (options->version) {
        std::cout << name << " " << TALVO_VERSION << "\n";
        return 0;
    }
    return talvo::runConsolePhone(*options, std::cin, std::cout, std::cerr);
}
