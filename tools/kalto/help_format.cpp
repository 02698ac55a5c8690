#include "tools/kalto/help_format.hpp"

#include <sstream>

#include "tools/kalto/text_utils.hpp"

namespace kalto::cli {
namespace {

// Each line of `text` wrapped at HelpWidth - indent, every line after the first indented.
std::string Wrapped(const std::string& text, std::size_t indent, bool indentFirst) {
    std::istringstream in(text);
    std::string out;
    bool first = true;
    for (std::string paragraph; std::getline(in, paragraph);) {
        for (const std::string& line : WrapWords(paragraph, HelpWidth - indent)) {
            if (!first || indentFirst) out += std::string(indent, ' ');
            out += line + "\n";
            first = false;
        }
    }
    return out;
}

}  // namespace

std::string HelpRow(const std::string& name, const std::string& description) {
    std::string row = "  " + name;
    if (description.empty()) return row + "\n";
    if (Columns(row) + 1 > HelpColumn) return row + "\n" + Wrapped(description, HelpColumn, true);
    row.append(HelpColumn - Columns(row), ' ');
    return row + Wrapped(description, HelpColumn, false);
}

std::string WrappingFormatter::make_option(const CLI::Option* opt, bool positional) const {
    return HelpRow(make_option_name(opt, positional) + make_option_opts(opt), make_option_desc(opt));
}

std::string WrappingFormatter::make_subcommand(const CLI::App* sub) const {
    return HelpRow(sub->get_display_name(true), sub->get_description());
}

std::string WrappingFormatter::make_description(const CLI::App* app) const {
    const std::string text = CLI::Formatter::make_description(app);
    return text.empty() ? text : Wrapped(text, 0, false);
}

std::string WrappingFormatter::make_footer(const CLI::App* app) const {
    const std::string text = CLI::Formatter::make_footer(app);
    return text.empty() ? text : Wrapped(text, 0, false);
}

}  // namespace kalto::cli
