#pragma once
// The help pages' layout: names in a left column, descriptions beside them wrapped at word
// boundaries so that a page fits 80 columns (CLI11 lets a long description run on).
#include <CLI/CLI.hpp>
#include <memory>

namespace kalto::cli {

constexpr std::size_t HelpWidth = 79;   // one column short of 80: a full line wraps on some terminals
constexpr std::size_t HelpColumn = 24;  // where descriptions start

class WrappingFormatter : public CLI::Formatter {
public:
    WrappingFormatter() { column_width(HelpColumn); }
    std::string make_option(const CLI::Option* opt, bool positional) const override;
    std::string make_subcommand(const CLI::App* sub) const override;
    std::string make_description(const CLI::App* app) const override;
    std::string make_footer(const CLI::App* app) const override;
};

// A name and its description in the two columns of a help page.
std::string HelpRow(const std::string& name, const std::string& description);

}  // namespace kalto::cli
