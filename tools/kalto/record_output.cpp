#include "tools/kalto/record_output.hpp"

#include "platform/code_page.hpp"
#include "tools/kalto/exit_codes.hpp"

namespace kalto::cli {

DataFormat ChooseFormat(const std::string& name, const std::string& outputPath) {
    if (name == "csv") return DataFormat::Csv;
    if (name == "jsonl" || name == "json") return DataFormat::JsonLines;
    if (!name.empty()) throw CliError(Exit::Usage, "--format must be jsonl or csv, not \"" + name + "\"");
    const bool csv = outputPath.size() >= 4 && outputPath.compare(outputPath.size() - 4, 4, ".csv") == 0;
    return csv ? DataFormat::Csv : DataFormat::JsonLines;
}

RecordOutput::RecordOutput(const std::string& p, std::ostream& fallback, DataFormat f) : out(&fallback), path(p), format(f) {
    if (!path.empty()) {
        file = std::make_unique<std::ofstream>(path, std::ios::binary | std::ios::trunc);
        if (!*file) throw CliError(Exit::LocalError, "cannot write " + path);
        out = file.get();
    }
}

std::string RecordOutput::CsvCell(const Ordered& value) {
    if (value.is_null()) return "";
    if (!value.is_string()) return value.dump();
    const std::string text = value.get<std::string>();
    const bool quote = text.find_first_of(",\"\r\n") != std::string::npos || (!text.empty() && (text.front() == ' ' || text.back() == ' '));
    if (!quote) return text;
    std::string cell = "\"";
    for (char c : text) {
        if (c == '"') cell += '"';
        cell += c;
    }
    return cell + "\"";
}

// The records' JSON texts escape only '"' and '\\'; a control byte inside a text (a line break in
// a name) stands raw there, which a strict reader refuses. Escape those inside strings.
std::string EscapeControlsInStrings(std::string_view json) {
    std::string out;
    out.reserve(json.size());
    bool inString = false, escaped = false;
    for (const char c : json) {
        if (inString && !escaped && static_cast<unsigned char>(c) < 0x20) {
            static constexpr char Digits[] = "0123456789abcdef";
            out += "\\u00";
            out += Digits[(c >> 4) & 15];
            out += Digits[c & 15];
            continue;
        }
        if (inString) {
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') inString = false;
        } else if (c == '"') {
            inString = true;
        }
        out += c;
    }
    return out;
}

void RecordOutput::AddAnsiJson(std::string_view json) { Add(Ordered::parse(EscapeControlsInStrings(AnsiToUtf8(json)))); }

void RecordOutput::Add(const Ordered& object) {
    ++count;
    if (format == DataFormat::JsonLines) {
        *out << object.dump() << "\n";
        return;
    }
    if (header.empty()) {
        for (const auto& [key, value] : object.items()) header.push_back(key);
        for (std::size_t i = 0; i < header.size(); ++i) *out << (i ? "," : "") << CsvCell(Ordered(header[i]));
        *out << "\n";
    }
    for (std::size_t i = 0; i < header.size(); ++i) {
        *out << (i ? "," : "");
        if (object.contains(header[i])) *out << CsvCell(object[header[i]]);
    }
    *out << "\n";
}

void RecordOutput::Flush() { Finish(); }

void RecordOutput::Finish() {
    out->flush();
    if (!*out) throw CliError(Exit::LocalError, "cannot write " + (path.empty() ? std::string("the output") : path));
}

}  // namespace kalto::cli
