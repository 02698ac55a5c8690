#pragma once
// Taking a fuzzer's bytes apart: numbers and pieces off the front, the rest as a whole.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kalto::fuzz {

class FuzzInput {
public:
    FuzzInput(const uint8_t* data, std::size_t size) : rest(data, size) {}

    uint8_t Byte() {
        if (rest.empty()) return 0;
        const uint8_t b = rest.front();
        rest = rest.subspan(1);
        return b;
    }
    uint16_t Word() { return static_cast<uint16_t>(Byte() | (Byte() << 8)); }
    // Up to n bytes (fewer when the input runs out).
    std::span<const uint8_t> Take(std::size_t n) {
        const auto piece = rest.first(std::min(n, rest.size()));
        rest = rest.subspan(piece.size());
        return piece;
    }
    std::span<const uint8_t> Rest() const { return rest; }
    std::string_view RestAsText() const { return {reinterpret_cast<const char*>(rest.data()), rest.size()}; }
    bool Empty() const { return rest.empty(); }

private:
    std::span<const uint8_t> rest;
};

}  // namespace kalto::fuzz
