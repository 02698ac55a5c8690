/*
 * Loads a file whole and converts it to the scale's code page only when all of it is valid UTF-8.
 */
#include "sim/file_text.hpp"

#include <fstream>
#include <sstream>

#include "codec/utf8.hpp"
#include "platform/code_page.hpp"

namespace kalto::sim {

std::optional<std::string> ReadFileAsScaleText(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return std::nullopt;
    std::ostringstream text;
    text << file.rdbuf();
    std::string all = text.str();
    // The byte order mark is no text and would otherwise stand before the first character.
    if (all.compare(0, 3, "\xEF\xBB\xBF") == 0) all.erase(0, 3);
    return FirstNonUtf8Line(all) == 0 ? Utf8ToAnsi(all) : all;
}

}  // namespace kalto::sim
