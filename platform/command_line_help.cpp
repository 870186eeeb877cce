/*
 * Shapes CLI11's help text. make_help puts the stored usage line before the description, the
 * option groups and the footer; each option shows only its value's type name, and descriptions are
 * word-wrapped by foldedHelp. useCommandLineHelp installs this formatter and sets the option
 * defaults on an app.
 */
#include "platform/command_line_help.h"

#include <sstream>

namespace talvo {

std::string CommandLineHelp::make_help(const CLI::App* app, std::string,
                                       CLI::AppFormatMode mode) const {
    // Subcommand sections use the base class's expanded form.
    if (mode == CLI::AppFormatMode::Sub) return make_expanded(app);
    std::ostringstream out;
    out << usage_ << "\n";
    if (!app->get_description().empty()) out << app->get_description() << "\n";
    out << make_groups(app, mode);
    if (!app->get_footer().empty()) out << "\n" << app->get_footer() << "\n";
    return out.str();
}

std::string CommandLineHelp::make_option_opts(const CLI::Option* option) const {
    // Flags, which take no value, show no type name.
    if (option->get_type_size() == 0 || option->get_type_name().empty()) return {};
    return " " + option->get_type_name();
}

std::string CommandLineHelp::make_option_desc(const CLI::Option* option) const {
    return foldedHelp(option->get_description());
}

void useCommandLineHelp(CLI::App& app, std::string usage) {
    app.formatter(std::make_shared<CommandLineHelp>(std::move(usage)));
    app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    app.set_help_flag("-h,--help", "print this text");
}

std::string foldedHelp(std::string_view text, std::size_t column, std::size_t width) {
    std::string out;
    std::size_t at = column;
    bool lineStart = true;
    while (!text.empty()) {
        // Text is split at single spaces, so repeated spaces give empty words that are kept as
        // they are.
        std::size_t blank = text.find(' ');
        std::string_view word = text.substr(0, blank);
        text = blank == std::string_view::npos ? std::string_view() : text.substr(blank + 1);
        // A line breaks only before a word that is not first on its line, so a word longer than
        // the room stays put and runs past width. With column 32 and width 100, at = 95 and a
        // 5-letter word gives 101, which starts a new line.
        if (!lineStart && at + 1 + word.size() > width) {
            out += '\n';
            at = column;
            lineStart = true;
        }
        if (!lineStart) {
            out += ' ';
            ++at;
        }
        out += word;
        at += word.size();
        lineStart = false;
    }
    return out;
}

}  // namespace talvo
