#pragma once

#include <CLI/CLI.hpp>

#include <string>

// The command line of the whole-program load benches: --seconds N, --threads (a line a
// thread), --programs DIR (the talvo-phone and talvo-operator of another build, an older one
// to set beside this one, say).
namespace talvo::bench {

struct LoadBenchOptions {
    int seconds = 30;
    bool threads = false;
    std::string programs;
};

inline LoadBenchOptions loadBenchOptions(int argc, char** argv, int defaultSeconds) {
    LoadBenchOptions options;
    options.seconds = defaultSeconds;
    CLI::App app;
    app.add_option("--seconds", options.seconds, "how long each figure is measured")
        ->check(CLI::Range(1, 3600));
    app.add_flag("--threads", options.threads, "a line for each thread of the phone");
    app.add_option("--programs", options.programs,
                   "the folder of the talvo-phone and talvo-operator to measure");
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        std::exit(app.exit(e));
    }
    return options;
}

}  // namespace talvo::bench
