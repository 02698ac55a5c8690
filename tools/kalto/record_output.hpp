#pragma once
// Pulled records on stdout or in a file, in the forms of docs/FILES.md: a JSON array (.json),
// JSON lines (.jsonl) or CSV with a header row (.csv), fields in the fixed order of their kind.
// A file is replaced only when it is complete (Finish): until then, and when Finish is never
// reached, the earlier file stays as it was.
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/replacing_file.hpp"
#include "tools/kalto/input_file.hpp"

namespace kalto::cli {

// ExcelCsv: the CSV a spreadsheet set up for a decimal comma opens with a double click: a UTF-8
// byte order mark, ';' between the columns, decimal commas, CR LF line ends.
enum class DataFormat { Json, JsonLines, Csv, ExcelCsv };

// From --format ("json", "jsonl", "csv", "excel-csv"), else from the output file's extension
// (any case), else JSON lines for stdout. Throws CliError(Usage) for an unknown --format or
// extension.
DataFormat ChooseFormat(const std::string& name, const std::string& outputPath);

struct OutputColumn {
    std::string key;
    enum Cell { Plain, Price, ItemWeight, SaleWeight } cell = Plain;
};

// The fields of one kind in their order, and the decimals of its prices.
struct OutputShape {
    std::vector<OutputColumn> columns;
    int priceDecimals = 2;
};

class RecordOutput {
public:
    // Writes to `path`, or to `fallback` when path is empty. Throws CliError(LocalError).
    RecordOutput(const std::string& path, std::ostream& fallback, DataFormat format, OutputShape shape);
    ~RecordOutput();
    RecordOutput(const RecordOutput&) = delete;
    RecordOutput& operator=(const RecordOutput&) = delete;

    void Add(const Ordered& record);
    // Every record added from now on is copied there too (the fleet's combined file).
    void CopyTo(std::vector<Ordered>* records) { copy = records; }
    // Writes the end, flushes, and for a file puts it in place of the old one; throws
    // CliError(LocalError) when that failed (the old file then stays).
    // A file that would hold no records is not written (Written() false; the earlier file of
    // that name stays as it was). Once it succeeded, a second Finish does nothing.
    void Finish();
    bool Written() const { return written; }
    int64_t Count() const { return count; }
    const std::string& Path() const { return path; }

    std::string CsvCell(const Ordered& record, const OutputColumn& column) const;

private:
    bool Csv() const { return format == DataFormat::Csv || format == DataFormat::ExcelCsv; }
    std::string CsvRow(const std::vector<std::string>& cells) const;

    void Emit(const std::string& text);

    std::unique_ptr<ReplacingFile> file;
    std::ostream* out;
    std::string path;
    DataFormat format;
    OutputShape shape;
    std::string buffer;
    int64_t count = 0;
    bool written = false;
    bool finished = false;
    std::vector<Ordered>* copy = nullptr;
};

// Escapes a text for a CSV cell when it needs it (the separator, a quotation mark, a line break,
// a leading or trailing space).
std::string CsvQuoted(const std::string& text, char separator = ',');

}  // namespace kalto::cli
