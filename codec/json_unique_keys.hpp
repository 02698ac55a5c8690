#pragma once
// Parsing a host's JSON text with every key once per object: a record that names a field twice
// is refused, since which of the two the host meant is unknown (the parser alone would keep the
// last one silently).
#include <cstddef>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <string_view>

namespace kalto {

// A key given twice in one object. record counts the top-level array's objects from 1 (0 when
// the repeated key is not inside one).
struct RepeatedJsonKey : std::runtime_error {
    RepeatedJsonKey(std::size_t inRecord, std::string name)
        : std::runtime_error("field \"" + name + "\" given twice"), record(inRecord), key(std::move(name)) {}
    std::size_t record;
    std::string key;
};

// The parsed text (discarded when it is no JSON); throws RepeatedJsonKey at the first key an
// object holds twice.
nlohmann::json ParseWithUniqueKeys(std::string_view text);

}  // namespace kalto
