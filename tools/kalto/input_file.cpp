#include "tools/kalto/input_file.hpp"

#include <fstream>
#include <sstream>

#include "tools/kalto/exit_codes.hpp"
#include "tools/kalto/text_utils.hpp"

namespace kalto::cli {

std::string Where(const std::string& path, int line) { return path + " line " + std::to_string(line) + ": "; }

std::vector<int> TopLevelObjectLines(const std::string& json) {
    std::vector<int> lines;
    int line = 1, depth = 0;
    bool inString = false, escaped = false;
    for (char c : json) {
        if (c == '\n') ++line;
        if (inString) {
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') inString = false;
            continue;
        }
        if (c == '"') inString = true;
        else if (c == '[' || c == '{') {
            if (c == '{' && depth == 1) lines.push_back(line);
            ++depth;
        } else if (c == ']' || c == '}') --depth;
    }
    return lines;
}

std::vector<CsvRow> ParseCsv(const std::string& path, const std::string& text) {
    std::vector<CsvRow> rows;
    CsvRow row;
    std::string cell;
    int line = 1;
    row.line = 1;
    bool quoted = false, cellStarted = false, any = false;
    const auto endCell = [&] {
        row.cells.push_back(cell);
        cell.clear();
        cellStarted = false;
    };
    const auto endRow = [&] {
        if (any || !row.cells.empty() || !cell.empty()) {
            endCell();
            rows.push_back(std::move(row));
        }
        row = CsvRow{};
        row.line = line;
        any = false;
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            if (c == '"') {
                if (i + 1 < text.size() && text[i + 1] == '"') {
                    cell += '"';
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                if (c == '\n') ++line;
                cell += c;
            }
            continue;
        }
        if (c == '"') {
            if (cellStarted) throw CliError(Exit::BadInput, Where(path, line) + "a quote inside an unquoted cell");
            quoted = cellStarted = any = true;
        } else if (c == ',') {
            any = true;
            endCell();
        } else if (c == '\r') {
            continue;
        } else if (c == '\n') {
            ++line;
            endRow();
        } else {
            cell += c;
            cellStarted = any = true;
        }
    }
    if (quoted) throw CliError(Exit::BadInput, Where(path, row.line) + "a quoted cell is not closed");
    endRow();
    return rows;
}

InputFile ParseInputText(const std::string& path, const std::string& text) {
    InputFile file{path, {}};
    std::size_t first = text.find_first_not_of(" \t\r\n");
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) first = text.find_first_not_of(" \t\r\n", 3);  // a BOM
    if (first == std::string::npos) throw CliError(Exit::BadInput, path + ": the file is empty");
    if (text[first] == '[' || text[first] == '{') {
        Ordered document;
        try {
            document = Ordered::parse(text.begin() + static_cast<std::ptrdiff_t>(first), text.end());
        } catch (const nlohmann::json::parse_error& e) {
            const std::size_t at = std::min(text.size(), first + (e.byte > 0 ? e.byte - 1 : 0));
            const int line = 1 + static_cast<int>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(at), '\n'));
            throw CliError(Exit::BadInput, Where(path, line) + "not valid JSON");
        }
        if (!document.is_array()) throw CliError(Exit::BadInput, path + ": expected a JSON array of objects");
        const std::vector<int> lines = TopLevelObjectLines(text);
        for (std::size_t i = 0; i < document.size(); ++i) {
            const int line = i < lines.size() ? lines[i] : 1;
            if (!document[i].is_object())
                throw CliError(Exit::BadInput, path + ": element " + std::to_string(i + 1) + " is not an object");
            file.records.push_back({line, std::move(document[i]), false});
        }
        return file;
    }
    const std::vector<CsvRow> rows = ParseCsv(path, text.substr(first));
    if (rows.empty()) throw CliError(Exit::BadInput, path + ": the file is empty");
    const std::vector<std::string>& header = rows[0].cells;
    for (std::size_t c = 0; c < header.size(); ++c) {
        if (Trim(header[c]).empty())
            throw CliError(Exit::BadInput, Where(path, rows[0].line) + "column " + std::to_string(c + 1) + " has no name");
    }
    for (std::size_t r = 1; r < rows.size(); ++r) {
        const CsvRow& row = rows[r];
        if (row.cells.size() != header.size())
            throw CliError(Exit::BadInput, Where(path, row.line) + std::to_string(row.cells.size()) + " cells, the header has " +
                                               std::to_string(header.size()));
        InputRecord record{row.line, Ordered::object(), true};
        for (std::size_t c = 0; c < header.size(); ++c) {
            if (!row.cells[c].empty()) record.object[Trim(header[c])] = row.cells[c];  // empty: the key is missing
        }
        file.records.push_back(std::move(record));
    }
    return file;
}

InputFile ReadInputFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw CliError(Exit::BadInput, "cannot read " + path);
    std::ostringstream text;
    text << in.rdbuf();
    return ParseInputText(path, text.str());
}

}  // namespace kalto::cli
