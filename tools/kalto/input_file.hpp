#pragma once
// Input files of the pushes, in the three forms of docs/FILES.md: a JSON array of objects,
// JSON lines (one object a line) or CSV whose header row names the fields. Every record keeps
// the line it starts on and where each of its fields stands, so that errors can name them.
// The whole file is read before anything goes to a scale.
#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "tools/kalto/file_problems.hpp"

namespace kalto::cli {

using Ordered = nlohmann::ordered_json;

enum class FileForm { Json, JsonLines, Csv };

struct FieldPlace {
    int line = 0;
    int column = 0;
};

struct InputRecord {
    int line = 0;
    Ordered object;  // CSV cells arrive as texts; the field rules turn them into their types
    bool fromCsv = false;
    std::map<std::string, FieldPlace> places;  // where each field stands in the file
    bool decimalComma = false;                 // CSV whose columns are not separated by commas: "2,49" is 2.49

    FieldPlace PlaceOf(const std::string& key) const;
};

struct InputFile {
    explicit InputFile(std::string filePath) : path(filePath), problems(std::move(filePath)) {}
    std::string path;
    FileForm form = FileForm::Json;
    std::vector<InputRecord> records;
    int headerLine = 0;    // CSV: the line of the header row
    char separator = ',';  // CSV: between the columns
    // Faults of single rows (a cell count, a line that is no object): the field checks add
    // theirs, so that the whole file is reported at once.
    FileProblems problems;
};

// The form a file name's extension names (any letter case), or nothing.
std::optional<FileForm> FormFromExtension(const std::string& path);

// Reads the file in the form of its extension, else of its content ('[' JSON, '{' JSON lines,
// CSV otherwise). CSV columns are separated by `separator` (',', ';' or '\t'), or, when it is
// 0, by the one of those three the header row holds most often outside quotes (a comma when
// none). Rows whose cells are all empty (a spreadsheet's ",,," or ";;;") are skipped. Throws
// CliError(BadInput) naming the file, the lines and what is wrong, for files that are not UTF-8,
// malformed JSON or header-less CSV; faults of single rows are kept in `problems` for the field
// checks to report with theirs.
InputFile ReadInputFile(const std::string& path, char separator = 0);
InputFile ParseInputText(const std::string& path, const std::string& text, char separator = 0);

// The separator --separator names: ",", ";", "tab" or a tab character; 0 for anything else.
char SeparatorNamed(const std::string& name);

// CSV rows (RFC 4180 quoting: "a;b" and "" for a quote), each with the line it starts on.
struct CsvRow {
    int line = 0;
    std::vector<std::string> cells;
};
std::vector<CsvRow> ParseCsv(FileProblems& problems, const std::string& text, int firstLine = 1, char separator = ',');
// The separator of a CSV text from its first row: ',', ';' or '\t'.
char FindSeparator(const std::string& text);

}  // namespace kalto::cli
