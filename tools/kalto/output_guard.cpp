#include "tools/kalto/output_guard.hpp"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tools/kalto/exit_codes.hpp"
#include "tools/kalto/input_file.hpp"

namespace kalto::cli {

int64_t RecordsInFile(const std::string& path) {
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) return 0;
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    const std::string content = text.str();
    if (content.find_first_not_of(" \t\r\n") == std::string::npos) return 0;
    try {
        const InputFile file = ParseInputText(path, content);
        if (!file.records.empty() || file.problems.Empty()) return static_cast<int64_t>(file.records.size());
    } catch (const CliError&) {
    }
    return -1;
}

void RefuseToReplaceRecords(const std::string& path) {
    const int64_t held = RecordsInFile(path);
    if (held == 0) return;
    const std::string what = held > 0 ? "holds " + std::to_string(held) + (held == 1 ? " record" : " records")
                                      : "holds data that is no records file";
    throw CliError(Exit::LocalError,
                   path + " " + what + ": not replaced (write to another file, or give --force to replace it)");
}

std::string FreeNameBeside(const std::string& path) {
    if (RecordsInFile(path) == 0) return path;
    const std::filesystem::path p(path);
    const std::string stem = (p.parent_path() / p.stem()).string();
    const std::string ext = p.extension().string();
    for (int n = 2;; ++n) {
        const std::string candidate = stem + "-" + std::to_string(n) + ext;
        if (RecordsInFile(candidate) == 0) return candidate;
    }
}

}  // namespace kalto::cli
