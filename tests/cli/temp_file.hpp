#pragma once
// A file with given contents in the test's temporary folder.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace kalto::test {

inline std::string WriteTemp(const std::string& name, const std::string& contents) {
    const std::string path = testing::TempDir() + name;
    std::ofstream(path, std::ios::binary | std::ios::trunc) << contents;
    return path;
}

inline std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace kalto::test
