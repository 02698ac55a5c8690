#pragma once
// Pulled records on stdout or in a file: JSON lines (one compact object a line, UTF-8) or CSV
// with a header row of the JSON keys (the form the pushes read back).
#include <fstream>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "tools/kalto/input_file.hpp"

namespace kalto::cli {

enum class DataFormat { JsonLines, Csv };

// "jsonl"/"json" or "csv"; when empty, from the output file's extension (.csv), else JSON lines.
DataFormat ChooseFormat(const std::string& name, const std::string& outputPath);

// A JSON text with raw control bytes inside its strings escaped as \u00XX.
std::string EscapeControlsInStrings(std::string_view json);

class RecordOutput {
public:
    // Writes to `path`, or to `fallback` when path is empty. Throws CliError(LocalError).
    RecordOutput(const std::string& path, std::ostream& fallback, DataFormat format);

    // One record as the records API hands it: a JSON object in the host's 8-bit code page.
    void AddAnsiJson(std::string_view json);
    void Add(const Ordered& object);
    // Pushes what is buffered to the file; throws CliError(LocalError) when it could not be written.
    void Flush();
    void Finish();  // flushes; throws CliError(LocalError) when the file could not be written
    int64_t Count() const { return count; }

    static std::string CsvCell(const Ordered& value);

private:
    std::unique_ptr<std::ofstream> file;
    std::ostream* out;
    std::string path;
    DataFormat format;
    std::vector<std::string> header;
    int64_t count = 0;
};

}  // namespace kalto::cli
