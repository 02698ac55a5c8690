#pragma once
// The faults found in one input file, collected over the whole file so that the person fixing
// it sees them together, in the order of their lines: each names the line, the column and the
// field. At most MaxShown are kept; the rest are only counted. A fault that many records share
// (a character the code page lacks, in every name) is shown for the first GroupShown of them,
// then once more as a count with the lines it stands on.
#include <map>
#include <string>
#include <vector>

namespace kalto::cli {

class FileProblems {
public:
    static constexpr std::size_t MaxShown = 20;
    static constexpr std::size_t GroupShown = 3;

    explicit FileProblems(std::string filePath,
                          std::string closingLine = "nothing was sent: fix the file and run the command again")
        : path(std::move(filePath)), closing(std::move(closingLine)) {}

    // line 0: the file as a whole; column 0: none; field empty: none. `same`: the fault in
    // words that do not name this record's value ("holds \"€\", which ..."), shared by the
    // records it stands for; empty for a fault of its own.
    void Add(int line, int column, const std::string& field, const std::string& message, const std::string& same = "");
    bool Empty() const { return count == 0; }
    std::size_t Count() const { return count; }
    const std::string& Path() const { return path; }

    // Takes over the problems another check of the same file found.
    void Absorb(const FileProblems& other);

    // Throws CliError(BadInput) with one line per problem and a closing count, when there is any.
    void ThrowIfAny() const;

private:
    std::string path;
    std::string closing;                             // the last line of the error
    std::vector<std::pair<int, std::string>> lines;  // by the file's line, when thrown
    std::size_t count = 0;
    struct Group {
        std::size_t count = 0;
        int firstHidden = 0, lastHidden = 0, lastShown = 0;
    };
    std::map<std::string, Group> groups;  // by field and fault
};

}  // namespace kalto::cli
