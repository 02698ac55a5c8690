#pragma once
// The text of a file the simulator loads (demo PLUs, sales, messages): files are UTF-8, the
// scale keeps its texts in its 8-bit code page, so a UTF-8 file is narrowed into it
// ("Gruyère" stays Gruyère on the scale). A file that is no UTF-8 is taken as 8-bit already.
#include <optional>
#include <string>

namespace kalto::sim {

// The file's text in the scale's 8-bit code page; nothing when the file cannot be read.
std::optional<std::string> ReadFileAsScaleText(const std::string& path);

}  // namespace kalto::sim
