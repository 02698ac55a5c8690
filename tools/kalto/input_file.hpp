#pragma once
// Input files of the pushes: a JSON array of objects, or CSV whose header row names the JSON
// keys. Every record keeps the line it starts on, so errors can name it. The whole file is
// read and checked before anything goes to a scale.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace kalto::cli {

using Ordered = nlohmann::ordered_json;

struct InputRecord {
    int line = 0;
    Ordered object;  // CSV cells arrive as texts; FieldRules turn them into their types
    bool fromCsv = false;
};

struct InputFile {
    std::string path;
    std::vector<InputRecord> records;
};

// JSON when the first non-blank character is '[', CSV otherwise. Throws CliError(BadInput)
// with the file and line for unreadable files, malformed JSON or CSV, and rows whose cell
// count differs from the header's. Texts stay UTF-8.
InputFile ReadInputFile(const std::string& path);
InputFile ParseInputText(const std::string& path, const std::string& text);

// The lines on which the top-level array's objects start (one per element, in order).
std::vector<int> TopLevelObjectLines(const std::string& json);

// CSV rows (RFC 4180 quoting: "a,b" and "" for a quote), each with the line it starts on.
struct CsvRow {
    int line = 0;
    std::vector<std::string> cells;
};
std::vector<CsvRow> ParseCsv(const std::string& path, const std::string& text);

// "FILE line N: " for error messages.
std::string Where(const std::string& path, int line);

}  // namespace kalto::cli
