#pragma once
// The text of a file the simulator loads (demo PLUs, sales, messages): files are UTF-8, the
// scale keeps its texts in its 8-bit code page (Windows-1252, the scale's default), so a UTF-8
// file is narrowed into it ("Gruyère" and "1,99 €" stay so on the scale). A file that is no
// UTF-8 is taken as 8-bit already. A character the code page lacks is refused, never stored as
// '?'.
#include <optional>
#include <string>

namespace kalto::sim {

// The file's text in the scale's 8-bit code page; nothing, and `error` says why, when the file
// cannot be read or holds a character the code page lacks.
std::optional<std::string> ReadFileAsScaleText(const std::string& path, std::string& error);

}  // namespace kalto::sim
