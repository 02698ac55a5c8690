#pragma once
// How deep a JSON text nests its arrays and objects, found without parsing it (strings and
// their escapes skipped), so that a text nested too deep is refused before any reader, printer,
// copy or comparison recurses into it. No record of ours nests deeper than a few levels.
#include <cstddef>
#include <optional>
#include <string_view>

namespace kalto {

inline constexpr std::size_t JsonDepthLimit = 64;

// The offset of the first bracket that opens a level beyond `limit`; nothing when the text
// stays within it (whether or not it is valid JSON).
std::optional<std::size_t> JsonTooDeepAt(std::string_view text, std::size_t limit = JsonDepthLimit);

}  // namespace kalto
