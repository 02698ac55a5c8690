#pragma once
// The pages' files, built into the binary (tools/console/embed_assets.py): nothing is read from
// disk or fetched at run time.
#include <cstddef>
#include <string>

namespace kalto::console {

struct Asset {
    const char* name;  // "app.js": the last part of its address /assets/NAME
    const char* type;  // its Content-Type
    const unsigned char* data;
    std::size_t size;
};

// The asset of exactly this name, or null.
const Asset* FindAsset(const std::string& name);

}  // namespace kalto::console
