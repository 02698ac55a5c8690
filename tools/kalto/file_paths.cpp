#include "tools/kalto/file_paths.hpp"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace kalto::cli {

namespace {

constexpr const char* Separators = "/\\";
#ifdef _WIN32
constexpr char OwnSeparator = '\\';
#else
constexpr char OwnSeparator = '/';
#endif

}  // namespace

std::optional<std::string> WhyUnreadable(const std::string& path, const std::string& what) {
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) return what + path + " is a folder, not a file";
    errno = 0;
    if (std::ifstream(path, std::ios::binary)) return std::nullopt;
    const int error = errno;
    std::string why = "cannot read " + what + path + ": ";
    if (!std::filesystem::exists(path, ec)) {
        const std::string folder = FolderOf(path);
        return why + (folder.empty() || std::filesystem::is_directory(folder, ec) ? "there is no such file"
                                                                                  : "there is no folder " + folder);
    }
    return why + (error != 0 ? std::strerror(error) : "it cannot be opened");
}

std::string FileNamePart(const std::string& text) {
    std::string out;
    for (char c : text) out += (std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-') ? c : '_';
    return out;
}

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
