#pragma once

#include <CLI/CLI.hpp>

#include <string>

namespace talvo {

// The look of the programs' --help, on top of CLI11: the usage line first, then the
// description, the options (each with its value's name and its help folded to 100 columns
// from column 32), and the footer.
class CommandLineHelp final : public CLI::Formatter {
  public:
    static constexpr std::size_t kHelpColumn = 32;
    static constexpr std::size_t kWidth = 100;

    explicit CommandLineHelp(std::string usage) : usage_(std::move(usage)) {
        column_width(kHelpColumn);
    }

    std::string make_help(const CLI::App* app, std::string name,
                          CLI::AppFormatMode mode) const override;
    std::string make_option_opts(const CLI::Option* option) const override;
    std::string make_option_desc(const CLI::Option* option) const override;

  private:
    std::string usage_;
};

// `app` with this look, its options taking the last of repeated values, and its help flag
// printed as "-h, --help".
void useCommandLineHelp(CLI::App& app, std::string usage);

// `text` folded at word boundaries so that, printed from column `column`, no line passes
// `width`; the lines after the first are started with a newline only (CLI11 indents them).
std::string foldedHelp(std::string_view text, std::size_t column = CommandLineHelp::kHelpColumn,
                       std::size_t width = CommandLineHelp::kWidth);

}  // namespace talvo
