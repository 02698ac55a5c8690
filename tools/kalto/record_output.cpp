#include "tools/kalto/record_output.hpp"

#include <algorithm>

#include "codec/units.hpp"
#include "platform/console.hpp"
#include "tools/kalto/decimal_text.hpp"
#include "tools/kalto/exit_codes.hpp"

namespace kalto::cli {

namespace {

// Applies to files only; output to a stream is not held back.
constexpr std::size_t FlushBytes = 64 * 1024;

// The decimals of a sale's weight: the unit's, except units 2, 3 and 9 to 12 (whole numbers).
int SaleWeightDecimals(int32_t unit) {
    // Units from 9 up all give 0 here, so the item rule is asked only about the remaining ones.
    if (unit == 2 || unit == 3 || unit >= 9) return 0;
    return ItemWeightDecimals(unit);
}

}  // namespace

DataFormat ChooseFormat(const std::string& name, const std::string& outputPath) {
    if (name == "csv") return DataFormat::Csv;
    if (name == "excel-csv") return DataFormat::ExcelCsv;
    if (name == "jsonl") return DataFormat::JsonLines;
    if (name == "json") return DataFormat::Json;
    if (!name.empty()) throw CliError(Exit::Usage, "--format must be json, jsonl, csv or excel-csv, not \"" + name + "\"");
    if (outputPath.empty()) return DataFormat::JsonLines;
    if (const auto form = FormFromExtension(outputPath)) {
        switch (*form) {
            case FileForm::Json: return DataFormat::Json;
            case FileForm::JsonLines: return DataFormat::JsonLines;
            case FileForm::Csv: return DataFormat::Csv;
        }
    }
    throw CliError(Exit::Usage, "cannot tell the form of " + outputPath +
                                    " from its name: use .json, .jsonl or .csv, or give --format json|jsonl|csv");
}

std::string CsvQuoted(const std::string& text, char separator) {
    const char special[] = {separator, '"', '\r', '\n', 0};
    const bool quote = text.find_first_of(special) != std::string::npos ||
                       (!text.empty() && (text.front() == ' ' || text.back() == ' '));
    if (!quote) return text;
    std::string cell = "\"";
    for (char c : text) {
        if (c == '"') cell += '"';
        cell += c;
    }
    return cell + "\"";
}

RecordOutput::RecordOutput(const std::string& p, std::ostream& fallback, DataFormat f, OutputShape s)
    : out(&fallback), path(p), format(f), shape(std::move(s)) {
    if (!path.empty()) {
        try {
            file = std::make_unique<ReplacingFile>(path);
            SetInterruptCleanupPath(file->TemporaryPath());  // a second Ctrl-C removes it too
        } catch (const FileError& e) {
            throw CliError(Exit::LocalError, e.what());
        }
    }
    if (Csv()) {
        std::vector<std::string> header;
        for (const OutputColumn& c : shape.columns) header.push_back(c.key);
        Emit((format == DataFormat::ExcelCsv ? "\xEF\xBB\xBF" : "") + CsvRow(header));
    } else if (format == DataFormat::Json) {
        Emit("[");
    }
}

RecordOutput::~RecordOutput() {
    if (file) SetInterruptCleanupPath("");
}

std::string RecordOutput::CsvCell(const Ordered& record, const OutputColumn& column) const {
    if (!record.contains(column.key)) return "";
    const Ordered& value = record[column.key];
    std::string number;
    switch (column.cell) {
        case OutputColumn::Price: number = FixedText(value.get<double>(), shape.priceDecimals); break;
        case OutputColumn::ItemWeight:
            number = FixedText(value.get<double>(), ItemWeightDecimals(record.value("WeightUnit", 0)));
            break;
        case OutputColumn::SaleWeight:
            number = FixedText(value.get<double>(), SaleWeightDecimals(record.value("WeightUnit", 0)));
            break;
        case OutputColumn::Plain:
            if (value.is_string()) return value.get<std::string>();
            if (value.is_null()) return "";
            number = value.dump();
            if (!value.is_number_float()) return number;
            break;
    }
    if (format == DataFormat::ExcelCsv) std::replace(number.begin(), number.end(), '.', ',');
    return number;
}

std::string RecordOutput::CsvRow(const std::vector<std::string>& cells) const {
    const char separator = format == DataFormat::ExcelCsv ? ';' : ',';
    std::string row;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (i) row += separator;
        row += CsvQuoted(cells[i], separator);
    }
    return row + (format == DataFormat::ExcelCsv ? "\r\n" : "\n");
}

void RecordOutput::Add(const Ordered& record) {
    ++count;
    if (copy) copy->push_back(record);
    if (Csv()) {
        std::vector<std::string> cells;
        for (const OutputColumn& c : shape.columns) cells.push_back(CsvCell(record, c));
        Emit(CsvRow(cells));
        return;
    }
    Ordered ordered = Ordered::object();
    for (const OutputColumn& c : shape.columns) {
        if (record.contains(c.key)) ordered[c.key] = record[c.key];
    }
    const std::string line = ordered.dump();
    Emit(format == DataFormat::Json ? (count == 1 ? "\n" : ",\n") + line : line + "\n");
}

void RecordOutput::Emit(const std::string& text) {
    buffer += text;
    // Only a file waits for a full buffer. A stream is written and flushed at each call, so a
    // reader on a pipe sees records as they come.
    if (buffer.size() < FlushBytes && file) return;
    if (file) {
        try {
            file->Write(buffer);
        } catch (const FileError& e) {
            throw CliError(Exit::LocalError, e.what());
        }
    } else {
        *out << buffer;
        out->flush();
        // Checked after the flush, because a write error may show only then.
        if (!*out) throw CliError(Exit::LocalError, "cannot write the output");
    }
    buffer.clear();
}

void RecordOutput::Finish() {
    if (finished) return;  // a sales pull with closing writes its file before the closing
    if (format == DataFormat::Json) buffer += count == 0 ? "]\n" : "\n]\n";
    if (!file) {
        *out << buffer;
        buffer.clear();
        out->flush();
        if (!*out) throw CliError(Exit::LocalError, "cannot write the output");
        finished = true;
        return;
    }
    // No records: no file (an earlier one of that name stays as it was).
    if (count == 0) {
        finished = true;
        return;
    }
    try {
        file->Write(buffer);
        buffer.clear();
        file->Commit();
        written = true;
        finished = true;
    } catch (const FileError& e) {
        throw CliError(Exit::LocalError, e.what() + std::string(" (the earlier file is unchanged)"));
    }
}

}  // namespace kalto::cli
