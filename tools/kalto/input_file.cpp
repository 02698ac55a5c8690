/*
 * Turns the text of an input file into records that remember where their fields stood.
 * ReadInputFile loads the bytes; ParseInputText strips a byte order mark, refuses empty or
 * non-UTF-8 text, picks the form and calls one of three readers. Each reader fills the same
 * InputFile, with readable records in one list and faults in problems, and a fault in one row need
 * not stop the rows after it. JSON is gone through twice, by the parser for the values and by
 * ScanObjects for the places. After the reader, problems are thrown only if no record came out;
 * otherwise the caller must still look at them.
 */
#include "tools/kalto/input_file.hpp"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <utility>
#include <vector>

#include "codec/json_depth.hpp"
#include "codec/utf8.hpp"
#include "tools/kalto/exit_codes.hpp"
#include "tools/kalto/file_paths.hpp"
#include "tools/kalto/text_utils.hpp"

namespace kalto::cli {

// A field the record has no place for gets the record's own line and column 0, which stands for
// the line as a whole.
FieldPlace InputRecord::PlaceOf(const std::string& key) const {
    const auto found = places.find(key);
    return found == places.end() ? FieldPlace{line, 0} : found->second;
}

std::optional<FileForm> FormFromExtension(const std::string& path) {
    const auto dot = path.find_last_of('.');
    const auto slash = path.find_last_of("/\\");
    // A dot before the last slash belongs to a folder: in "shop.v2/items" the dot is at 4 and the
    // slash at 7, so there is no extension and the content decides.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return std::nullopt;
    std::string ext = path.substr(dot + 1);
    // The lambda takes unsigned char because tolower is undefined for negative values, which bytes
    // from 0x80 up are where char is signed.
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (ext == "json") return FileForm::Json;
    if (ext == "jsonl" || ext == "ndjson") return FileForm::JsonLines;
    if (ext == "csv" || ext == "tsv") return FileForm::Csv;
    return std::nullopt;
}

namespace {

// Columns count characters, not bytes, as an editor shows them.
int ColumnAt(const std::string& text, std::size_t lineStart, std::size_t at) {
    int column = 1;
    for (std::size_t i = lineStart; i < at; ++i) {
        // Bytes of the form 10xxxxxx continue a UTF-8 character and are not counted. In "ä","b"
        // the second opening mark follows five bytes but four characters, so it stands in column
        // 5, not 6.
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) ++column;
    }
    return column;
}

// For every object standing at `depth` (1: the elements of a top-level array; 0: objects side
// by side, as in JSON lines), the line it starts on and where each of its keys stands.
struct ObjectPlaces {
    int line = 0;
    std::map<std::string, FieldPlace> keys;
    // Keys the object names again after their first place (the parser would keep the last).
    std::vector<std::pair<std::string, FieldPlace>> repeated;
};

// Tracks strings and nesting depth only, so it needs text that has already parsed: then brackets
// match and a colon outside a string follows a key. With depthOfObjects 1, in
// [{"Key":5,"x":{"Key":6}}] the record opens at depth 1 and its keys stand at depth 2; the inner
// Key stands at depth 3 and is passed over.
std::vector<ObjectPlaces> ScanObjects(const std::string& text, int depthOfObjects) {
    std::vector<ObjectPlaces> objects;
    int line = 1, depth = 0;
    std::size_t lineStart = 0, stringStart = 0;
    bool inString = false, escaped = false;
    std::string lastString;
    FieldPlace lastStringPlace;
    bool lastWasString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            // The character after a backslash is skipped, so an escaped quotation mark does not
            // end the string. Lines need no counting in here, as JSON allows no raw line end
            // within a string.
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') {
                inString = false;
                lastString = text.substr(stringStart + 1, i - stringStart - 1);
                lastWasString = true;
            }
            continue;
        }
        if (c == '\n') {
            ++line;
            lineStart = i + 1;
            continue;
        }
        // Blanks leave lastWasString as it is, so a key with a space before its colon is still
        // recognized.
        if (c == ' ' || c == '\t' || c == '\r') continue;
        if (c == '"') {
            inString = true;
            stringStart = i;
            lastStringPlace = {line, ColumnAt(text, lineStart, i)};
            continue;
        }
        // emplace keeps the first place of a key and reports false for a later one, which then
        // goes to repeated.
        if (c == ':' && lastWasString && depth == depthOfObjects + 1 && !objects.empty() &&
            !objects.back().keys.emplace(lastString, lastStringPlace).second)
            objects.back().repeated.emplace_back(lastString, lastStringPlace);
        lastWasString = false;
        if (c == '{' || c == '[') {
            if (c == '{' && depth == depthOfObjects) objects.push_back({line, {}, {}});
            ++depth;
        } else if (c == '}' || c == ']') {
            --depth;
        }
    }
    return objects;
}

int LineOfOffset(const std::string& text, std::size_t offset) {
    offset = std::min(offset, text.size());
    return 1 + static_cast<int>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(offset), '\n'));
}

// A text nested deeper than any record is refused before it is parsed (printing or copying
// such a value would recurse once a level).
// A record that names a field twice: which of the two is meant is unknown, so neither is taken.
void AddRepeatedKeys(FileProblems& problems, const ObjectPlaces& object, int line) {
    // A negative line means the scan saw the whole file and its own lines are right; a JSON lines
    // row is scanned alone, so its caller passes the real line.
    for (const auto& [key, place] : object.repeated)
        problems.Add(line < 0 ? place.line : line, place.column, key,
                     "given twice in one record (which one is meant is unknown)");
}

// Records the problem itself, so on true the caller only has to give the text up. It must run
// before Ordered::parse; line works as in AddRepeatedKeys.
bool TooDeep(FileProblems& problems, const std::string& text, int line) {
    const std::optional<std::size_t> at = JsonTooDeepAt(text);
    if (!at) return false;
    problems.Add(line < 0 ? LineOfOffset(text, *at) : line, 0, "",
                 "arrays or objects nested deeper than " + std::to_string(JsonDepthLimit) + " levels");
    return true;
}

void ReadJsonArray(InputFile& file, FileProblems& problems, const std::string& text) {
    if (TooDeep(problems, text, -1)) return;
    Ordered document;
    try {
        document = Ordered::parse(text);
    } catch (const nlohmann::json::parse_error& e) {
        // The parser counts bytes from 1, hence the step back. For an x that breaks "[1," on the
        // second line after one blank, byte is 6 and the offset 5; one line end stands before it,
        // so the line is 2.
        const int line = LineOfOffset(text, e.byte > 0 ? e.byte - 1 : 0);
        const std::size_t first = text.find_first_not_of(" \t\r\n");
        const std::string hint = first != std::string::npos && text[first] == '{'
                                     ? ": one object a line is JSON lines (name the file .jsonl)"
                                     : ": not valid JSON";
        problems.Add(line, 0, "", "the JSON ends or breaks here" + hint);
        return;
    }
    if (!document.is_array()) {
        problems.Add(0, 0, "", "expected a JSON array of objects: [{...}, {...}]");
        return;
    }
    const std::vector<ObjectPlaces> places = ScanObjects(text, 1);
    // Counts objects only, as ScanObjects does: in [7, {...}] the object is element 2 of the
    // document but entry 0 of places. With i as the index, records after a non-object would get
    // the wrong places.
    std::size_t objectIndex = 0;
    for (std::size_t i = 0; i < document.size(); ++i) {
        if (!document[i].is_object()) {
            problems.Add(0, 0, "", "element " + std::to_string(i + 1) + " of the array is not an object");
            continue;
        }
        InputRecord record{1, std::move(document[i]), false, {}};
        if (objectIndex < places.size()) {
            AddRepeatedKeys(problems, places[objectIndex], -1);
            record.line = places[objectIndex].line;
            record.places = std::move(places[objectIndex].keys);
        }
        ++objectIndex;
        file.records.push_back(std::move(record));
    }
}

void ReadJsonLines(InputFile& file, FileProblems& problems, const std::string& text) {
    std::size_t start = 0;
    // The bound includes text.size(), and a final line end then yields one empty row, which is
    // skipped. Blank and faulty rows still count, as continue runs ++line.
    for (int line = 1; start <= text.size(); ++line) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string row = text.substr(start, end - start);
        start = end + 1;
        if (Trim(row).empty()) continue;
        if (TooDeep(problems, row, line)) continue;
        Ordered object;
        try {
            object = Ordered::parse(row);
        } catch (const nlohmann::json::parse_error&) {
            problems.Add(line, 0, "",
                         Trim(row).front() == '[' ? "a JSON array: JSON lines hold one object a line (name the file .json)"
                                                  : "not a JSON object");
            continue;
        }
        if (!object.is_object()) {
            problems.Add(line, 0, "",
                         object.is_array() ? "a JSON array: JSON lines hold one object a line (name the file .json)"
                                           : "not a JSON object");
            continue;
        }
        InputRecord record{line, std::move(object), false, {}};
        const auto places = ScanObjects(row, 0);
        if (!places.empty()) {
            AddRepeatedKeys(problems, places.front(), line);
            for (auto& [key, place] : places.front().keys) record.places[key] = {line, place.column};
        }
        file.records.push_back(std::move(record));
    }
}

// A first row that names no field: one of its cells is a number (no field is named so).
bool LooksLikeData(const std::vector<std::string>& header) {
    // Digits, dots, commas and minus signs alone make a cell a number: "4711" or "2,49" marks the
    // row as data, "PLU" or "Key2" does not.
    return std::any_of(header.begin(), header.end(), [](const std::string& cell) {
        const std::string t = Trim(cell);
        return !t.empty() && t.find_first_not_of("0123456789.,-") == std::string::npos;
    });
}

std::string SeparatorName(char separator) { return separator == '\t' ? "tabs" : std::string("'") + separator + "'"; }

bool AllEmpty(const std::vector<std::string>& cells) {
    return std::all_of(cells.begin(), cells.end(), [](const std::string& cell) { return Trim(cell).empty(); });
}

void ReadCsv(InputFile& file, FileProblems& problems, const std::string& text, char separator) {
    file.separator = separator ? separator : FindSeparator(text);
    std::vector<CsvRow> rows = ParseCsv(problems, text, 1, file.separator);
    // ParseCsv gives back no rows after a fault; going on would add a second, misleading report of
    // a file without rows.
    if (!problems.Empty()) return;
    rows.erase(std::remove_if(rows.begin(), rows.end(), [](const CsvRow& row) { return AllEmpty(row.cells); }), rows.end());
    if (rows.empty()) {
        problems.Add(0, 0, "", "the file holds no rows but empty ones");
        return;
    }
    const CsvRow& head = rows[0];
    file.headerLine = head.line;
    // FindSeparator answers comma when it finds none, so the last test makes sure that the
    // character really stands in the header. With --separator ";" the header Key,PLU is one cell
    // holding a comma and is refused, while a file with the single column Key passes.
    if (const char found = FindSeparator(text);
        separator && head.cells.size() == 1 && found != separator && head.cells[0].find(found) != std::string::npos) {
        problems.Add(head.line, 0, "",
                     std::string("the header row's names are separated by ") + SeparatorName(found) +
                         ", not by the --separator " + SeparatorName(separator) + " (leave --separator out)");
        return;
    }
    if (LooksLikeData(head.cells)) {
        problems.Add(head.line, 0, "",
                     "the first row holds no field names: a CSV file starts with a header row "
                     "naming the columns (see docs/FILES.md)");
        return;
    }
    // Faults in the names are recorded without stopping, so the rows below are still checked in
    // the same run. Columns here count cells from 1, not characters.
    std::vector<std::string> header;
    for (std::size_t c = 0; c < head.cells.size(); ++c) {
        header.push_back(Trim(head.cells[c]));
        if (header.back().empty()) problems.Add(head.line, static_cast<int>(c + 1), "", "the column has no name");
        for (std::size_t k = 0; k < c; ++k) {
            if (!header.back().empty() && header[k] == header.back())
                problems.Add(head.line, static_cast<int>(c + 1), header.back(),
                             "the column is named twice (also column " + std::to_string(k + 1) + ")");
        }
    }
    for (std::size_t r = 1; r < rows.size(); ++r) {
        const CsvRow& row = rows[r];
        // Such a row is left out of the records, since its cells cannot be matched to the names
        // with certainty.
        if (row.cells.size() != header.size()) {
            problems.Add(row.line, 0, "",
                         std::to_string(row.cells.size()) + (row.cells.size() == 1 ? " cell" : " cells") +
                             ", the header has " + std::to_string(header.size()));
            continue;
        }
        InputRecord record{row.line, Ordered::object(), true, {}, file.separator != ','};
        for (std::size_t c = 0; c < header.size(); ++c) {
            if (header[c].empty()) continue;
            if (!row.cells[c].empty()) record.object[header[c]] = row.cells[c];  // empty: the field is absent
            // Set for an empty cell too, so that a report of the absent field can point to its
            // cell.
            record.places[header[c]] = {row.line, static_cast<int>(c + 1)};
        }
        file.records.push_back(std::move(record));
    }
}

}  // namespace

// ReadInputFile takes 0 as the request to find the separator itself, so a caller has to catch an
// unknown name before passing the result on.
char SeparatorNamed(const std::string& name) {
    if (name == "," || name == ";" || name == "\t") return name[0];
    if (Lower(name) == "tab") return '\t';
    return 0;
}

char FindSeparator(const std::string& text) {
    std::size_t commas = 0, semicolons = 0, tabs = 0;
    bool quoted = false;
    for (const char c : text) {
        // A doubled mark switches the state twice and so leaves it unchanged.
        if (c == '"') quoted = !quoted;
        if (quoted) continue;
        if (c == '\n') break;
        commas += c == ',' ? 1 : 0;
        semicolons += c == ';' ? 1 : 0;
        tabs += c == '\t' ? 1 : 0;
    }
    // On a tie the comma wins over both others, and the semicolon over the tab. "Number;Price,
    // net;PLU" has two semicolons and one comma, so the answer is a semicolon.
    if (semicolons > commas && semicolons >= tabs) return ';';
    if (tabs > commas && tabs > semicolons) return '\t';
    return ',';
}

// Walks the text once. quoted holds between the marks, cellStarted once a cell has content or an
// opening mark, afterQuote from the closing mark to the end of the cell, and any once the row
// holds anything. The row a,"b""c" gives the cells a and b"c. The first fault adds a problem and
// drops all rows, so an empty result alone does not mean an empty text.
std::vector<CsvRow> ParseCsv(FileProblems& problems, const std::string& text, int firstLine, char separator) {
    std::vector<CsvRow> rows;
    CsvRow row;
    std::string cell;
    int line = firstLine;
    row.line = line;
    bool quoted = false, cellStarted = false, any = false, afterQuote = false;
    const auto endCell = [&] {
        row.cells.push_back(cell);
        cell.clear();
        cellStarted = afterQuote = false;
    };
    const auto endRow = [&] {
        // A blank line adds no row, and neither does the end of a text whose last row had its line
        // end.
        if (any || !row.cells.empty() || !cell.empty()) {
            endCell();
            rows.push_back(std::move(row));
        }
        row = CsvRow{};
        // The caller raises line before ending a row, so this is already the line of the next one.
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
                    afterQuote = true;
                }
            } else {
                // Only the running count moves on; row.line stays at the line where the row began.
                if (c == '\n') ++line;
                cell += c;
            }
            continue;
        }
        if (c == '"' && cellStarted && separator == '\t') {
            cell += c;  // tab-separated text writes a quotation mark inside a cell as it is
        } else if (c == '"') {
            if (cellStarted) {
                problems.Add(line, static_cast<int>(row.cells.size() + 1), "",
                             "a quotation mark inside an unquoted cell (quote the cell and double the mark)");
                return {};
            }
            quoted = cellStarted = any = true;
        } else if (c == separator) {
            any = true;
            endCell();
        } else if (c == '\r') {
            // Dropped outside quotes, so CR LF and LF end a row alike; within quotes the CR stays
            // in the cell.
            continue;
        } else if (c == '\n') {
            ++line;
            endRow();
        } else {
            if (afterQuote && c != ' ') {
                problems.Add(line, static_cast<int>(row.cells.size() + 1), "", "text after the closing quotation mark");
                return {};
            }
            // Spaces between the closing mark and the separator are dropped.
            if (!afterQuote) cell += c;
            cellStarted = any = true;
        }
    }
    if (quoted) {
        problems.Add(row.line, static_cast<int>(row.cells.size() + 1), "", "a quoted cell is not closed");
        return {};
    }
    endRow();
    return rows;
}

InputFile ParseInputText(const std::string& path, const std::string& whole, char separator) {
    InputFile file(path);
    FileProblems& problems = file.problems;
    // Left in, the mark would become part of the first column's name and hide an opening '[' or
    // '{' from the test of the content.
    const bool bom = whole.compare(0, 3, "\xEF\xBB\xBF") == 0;
    const std::string text = bom ? whole.substr(3) : whole;
    if (const int bad = FirstNonUtf8Line(text)) {
        problems.Add(bad, 0, "", "not UTF-8 text (a spreadsheet's \"CSV UTF-8\", or an editor's UTF-8, writes it)");
        problems.ThrowIfAny();
    }
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) {
        problems.Add(0, 0, "", "the file is empty");
        problems.ThrowIfAny();
    }
    // The extension outranks the content: a .json file starting with '{' still goes to
    // ReadJsonArray, whose hint then names .jsonl.
    if (const auto named = FormFromExtension(path)) file.form = *named;
    else file.form = text[first] == '[' ? FileForm::Json : text[first] == '{' ? FileForm::JsonLines : FileForm::Csv;
    switch (file.form) {
        case FileForm::Json: ReadJsonArray(file, problems, text); break;
        case FileForm::JsonLines: ReadJsonLines(file, problems, text); break;
        case FileForm::Csv: ReadCsv(file, problems, text, separator); break;
    }
    // An empty array or a CSV file with only a good header has no problems either, and comes back
    // without records.
    if (file.records.empty()) problems.ThrowIfAny();  // nothing for the field checks to look at
    return file;
}

InputFile ReadInputFile(const std::string& path, char separator) {
    if (const auto why = WhyUnreadable(path)) throw CliError(Exit::BadInput, *why);
    // Binary mode keeps the line ends as they are in the file, on Windows too.
    std::ifstream in(path, std::ios::binary);
    if (!in) throw CliError(Exit::BadInput, "cannot read " + path);
    std::ostringstream text;
    // For an empty file this sets the fail state of text, but str() still gives an empty string,
    // which ParseInputText reports.
    text << in.rdbuf();
    return ParseInputText(path, text.str(), separator);
}

}  // namespace kalto::cli
