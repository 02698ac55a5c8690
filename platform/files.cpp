/*
 * Tells why a path cannot take a new or rewritten file, judging by the kind of the path itself
 * and, when nothing is there, by its folder.
 */
#include "platform/files.hpp"

namespace kalto {
namespace {

#ifdef _WIN32
constexpr const char* Separators = "/\\";
#else
constexpr const char* Separators = "/";
#endif

std::string FolderOf(const std::string& path) {
    const auto slash = path.find_last_of(Separators);
    if (slash == std::string::npos) return ".";
    // The root keeps its slash: "/name" gives "/", while "a/b" gives "a".
    if (slash == 0) return path.substr(0, 1);
    if (slash == 2 && path[1] == ':') return path.substr(0, 3);  // C:\name
    return path.substr(0, slash);
}

}  // namespace

std::optional<std::string> WritableFileProblem(const std::string& path) {
    if (path.empty()) return std::string("no file named");
    switch (KindOfPath(path)) {
        case PathKind::Regular: return std::nullopt;
        case PathKind::Folder: return std::string("a folder");
        case PathKind::Other: return std::string("no plain file (a FIFO, a pipe or a device)");
        case PathKind::Missing: break;
    }
    if (path.rfind("\\\\.\\", 0) == 0) return std::string("no plain file (a FIFO, a pipe or a device)");  // \\.\NAME
    // Only a missing path gets here. A bare "name" is looked up in ".", and the answer holds just
    // for this moment.
    if (KindOfPath(FolderOf(path)) != PathKind::Folder) return "the folder " + FolderOf(path) + " does not exist";
    return std::nullopt;
}

}  // namespace kalto
