/*
 * Maps the console's "topup" words onto the engine's top-up client and prints the top-up log.
 * runTopUpCommand takes the first word as the step and the remainder as its arguments. "countries"
 * opens the dialogue through the engine, while "operators" and "quote" need it to be open already.
 * The other steps are passed straight to the client, whose answers arrive later as lines of their
 * own. printTopUpLog prints each row and then the count, or only the log's read problem.
 */
#include "app/console_topup.h"

#include <optional>
#include <sstream>

namespace talvo {
namespace {

constexpr char kUsage[] =
    "topup countries | operators COUNTRY | quote NUMBER AMOUNT OPERATOR [SERVICE TYPE] | "
    "confirm | ok | history | close";
constexpr char kNotOpen[] = "not open (topup countries opens it)";

}  // namespace

void runTopUpCommand(const std::string& arguments, PhoneEngine& engine, ConsoleScreen& screen) {
    std::istringstream words(arguments);
    std::string step;
    words >> step;
    // What follows the step word, blanks inside kept.
    std::string rest;
    // std::ws skips the blanks after the step, and getline keeps the inner ones, so "operators New
    // Zealand" gives rest "New Zealand".
    std::getline(words >> std::ws, rest);
    TopUpClient& topUp = engine.topUp();
    if (step == "countries") {
        // Opens the dialogue (the request window); the countries follow when the server sends
        // them. While it is open, the command starts nothing new.
        if (engine.topUpAvailable() && topUp.isOpen())
            screen.print("topup", "already open");
        else
            engine.openTopUp();
    } else if ((step == "operators" || step == "quote") && !topUp.isOpen()) {
        screen.print("topup", kNotOpen);
    } else if (step == "operators") {
        if (!topUp.chooseCountry(rest)) screen.print("topup", "no such country " + rest);
    } else if (step == "quote") {
        std::istringstream quote(rest);
        std::string number, amount, operatorName, serviceType;
        // Missing words stay empty and are passed on as they are. The service type is the rest of
        // the line, blanks included, so "quote 555 10 OPX mobile data" gives the service type
        // "mobile data".
        quote >> number >> amount >> operatorName;
        std::getline(quote >> std::ws, serviceType);
        topUp.requestPrice(number, amount, operatorName, serviceType);
    } else if (step == "confirm") {
        if (!topUp.confirm()) screen.print("topup", "no quote to confirm");
    } else if (step == "ok") {
        topUp.closeProgress();
    } else if (step == "history") {
        topUp.viewHistory();
    } else if (step == "close") {
        topUp.close();
    } else {
        // This also covers "topup" with no step at all.
        screen.print("error", kUsage);
    }
}

void printTopUpLog(PhoneEngine& engine, ConsoleScreen& screen) {
    if (std::optional<std::string> problem = engine.topUpLog().readProblem()) {
        screen.print("error", *problem);
        return;
    }
    auto rows = engine.topUpLog().listTopUps();
    for (const TopUpLogRow& row : rows) {
        const TopUpLogEntry& e = row.entry;
        screen.printFields("topuplog",
                           {std::to_string(row.serial), e.time, e.number, e.amount, row.status});
    }
    screen.print("topuplog", std::to_string(rows.size()));
}

}  // namespace talvo
