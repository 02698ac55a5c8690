#include "sim/file_text.hpp"

#include <fstream>
#include <sstream>

#include "codec/scale_code_page.hpp"
#include "codec/utf8.hpp"

namespace kalto::sim {

std::optional<std::string> ReadFileAsScaleText(const std::string& path, std::string& error) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        error = "cannot read " + path;
        return std::nullopt;
    }
    std::ostringstream text;
    text << file.rdbuf();
    std::string all = text.str();
    if (all.compare(0, 3, "\xEF\xBB\xBF") == 0) all.erase(0, 3);
    if (!IsUtf8(all)) return all;
    ScaleEncoding narrowed = Utf8ToScaleBytes(all, ScaleCodePage::Cp1252);
    if (!narrowed.ok) {
        error = path + " holds \"" + narrowed.badCharacter + "\", which the scale's code page (cp1252) lacks";
        return std::nullopt;
    }
    return std::move(narrowed.bytes);
}

}  // namespace kalto::sim
