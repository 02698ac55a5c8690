#include "tools/kalto/file_problems.hpp"

#include <algorithm>

#include "tools/kalto/exit_codes.hpp"

namespace kalto::cli {

void FileProblems::Add(int line, int column, const std::string& field, const std::string& message, const std::string& same) {
    ++count;
    if (!same.empty()) {
        Group& g = groups[field.empty() ? same : field + " " + same];
        if (++g.count > GroupShown) {
            if (g.firstHidden == 0) g.firstHidden = line;
            g.lastHidden = line;
            return;
        }
        g.lastShown = line;
    }
    if (lines.size() >= MaxShown) return;
    std::string where = path;
    if (line > 0) where += " line " + std::to_string(line);
    if (column > 0) where += " column " + std::to_string(column);
    if (!field.empty()) where += " (" + field + ")";
    lines.emplace_back(line, where + ": " + message);
}

void FileProblems::Absorb(const FileProblems& other) {
    for (const auto& l : other.lines) {
        if (lines.size() < MaxShown) lines.push_back(l);
    }
    for (const auto& [key, g] : other.groups) groups[key] = g;
    count += other.count;
}

void FileProblems::ThrowIfAny() const {
    if (count == 0) return;
    std::vector<std::pair<int, std::string>> sorted = lines;
    std::size_t shown = lines.size();
    for (const auto& [what, g] : groups) {
        if (g.count <= GroupShown) continue;
        const std::size_t hidden = g.count - GroupShown;
        const std::string where = g.firstHidden == g.lastHidden
                                      ? "line " + std::to_string(g.firstHidden)
                                      : "lines " + std::to_string(g.firstHidden) + " to " + std::to_string(g.lastHidden);
        sorted.emplace_back(g.lastShown, path + ": the same on " + std::to_string(hidden) +
                                             (hidden == 1 ? " more line (" : " more lines (") + what + "; " + where + ")");
        shown += hidden;
    }
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::string text;
    for (const auto& l : sorted) text += l.second + "\n";
    if (count == 1) {
        text.pop_back();
    } else {
        text += path + ": " + std::to_string(count) + " errors";
        if (count > shown) text += " (the first " + std::to_string(lines.size()) + " shown)";
    }
    throw CliError(Exit::BadInput, text + "\n" + closing);
}

}  // namespace kalto::cli
