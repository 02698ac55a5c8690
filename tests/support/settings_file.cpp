/*
 * Writes a test's settings to a temporary file and deletes it with the object.
 */
#include "support/settings_file.hpp"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <random>

namespace kalto::test {

SettingsFile::SettingsFile(const std::string& contents) {
    static std::atomic<int> next{0};
    std::random_device seed;
    const auto dir = std::filesystem::temp_directory_path();
    // The random part separates processes, the counter separates objects within one.
    path = (dir / ("kalto-settings-" + std::to_string(seed()) + "-" + std::to_string(next++) + ".ini")).string();
    std::ofstream out(path, std::ios::binary);
    out << contents;
}

SettingsFile::~SettingsFile() {
    // With an error code, remove reports failure without throwing from the destructor.
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
}

}  // namespace kalto::test
