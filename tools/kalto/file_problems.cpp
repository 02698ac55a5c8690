#include "tools/kalto/file_problems.hpp"

#include "tools/kalto/exit_codes.hpp"

namespace kalto::cli {

void FileProblems::Add(int line, int column, const std::string& field, const std::string& message) {
    ++count;
    if (lines.size() >= MaxShown) return;
    std::string where = path;
    if (line > 0) where += " line " + std::to_string(line);
    if (column > 0) where += " column " + std::to_string(column);
    if (!field.empty()) where += " (" + field + ")";
    lines.push_back(where + ": " + message);
}

void FileProblems::ThrowIfAny() const {
    if (count == 0) return;
    std::string text;
    for (const std::string& l : lines) text += l + "\n";
    if (count == 1) {
        text.pop_back();
    } else {
        text += path + ": " + std::to_string(count) + " errors";
        if (count > lines.size()) text += " (the first " + std::to_string(lines.size()) + " shown)";
    }
    throw CliError(Exit::BadInput, text + "\n" + closing);
}

}  // namespace kalto::cli
