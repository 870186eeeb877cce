#include <iostream>
#include <string>
#include <vector>

#include "app/console_options.h"
#include "app/console_session.h"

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
    // The handset window is not part of this build: the terminal front end serves either way.
    return talvo::runConsolePhone(*options, std::cin, std::cout, std::cerr);
}
