/*
 * Splits the folder off a path and joins a folder with a name, by text alone and without asking
 * the file system.
 */
#include "tools/kalto/file_paths.hpp"

namespace kalto::cli {

namespace {

constexpr const char* Separators = "/\\";
#ifdef _WIN32
constexpr char OwnSeparator = '\\';
#else
constexpr char OwnSeparator = '/';
#endif

}  // namespace

std::string FolderOf(const std::string& path) {
    const auto slash = path.find_last_of(Separators);
    // The + 1 keeps the separator, so InFolder adds no second one.
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string InFolder(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    const bool closed = std::string(Separators).find(folder.back()) != std::string::npos;
    return closed ? folder + name : folder + OwnSeparator + name;
}

}  // namespace kalto::cli
