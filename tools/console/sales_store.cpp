#include "tools/console/sales_store.hpp"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tools/console/audit_log.hpp"
#include "tools/kalto/push_kinds.hpp"
#include "tools/kalto/session.hpp"

namespace kalto::console {
namespace {

cli::OutputShape ShapeWithScale(const std::string& settingsPath) {
    cli::OutputShape shape = cli::SaleShape(cli::ReadSettingsFor(settingsPath).settings);
    shape.columns.insert(shape.columns.begin(), cli::OutputColumn{"Scale"});
    return shape;
}

bool Within(const cli::Ordered& sale, const std::string& from, const std::string& to) {
    const std::string day = sale.value("SaleTime", std::string()).substr(0, 10);
    if (!from.empty() && day < from) return false;
    if (!to.empty() && day > to) return false;
    return true;
}

}  // namespace

SalesStore::SalesStore(std::string f, std::string s) : folder(std::move(f)), settingsPath(std::move(s)) {
    std::filesystem::create_directories(folder);
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() == ".jsonl") files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    for (const auto& path : files) {
        std::ifstream in(path.string() + ".scale");
        std::string target;
        std::getline(in, target);
        Load(path.string(), target.empty() ? path.stem().string() : target);
    }
}

void SalesStore::Load(const std::string& path, const std::string& target) {
    std::ifstream in(path);
    std::vector<cli::Ordered> read;
    for (std::string line; std::getline(in, line);) {
        if (line.empty()) continue;
        cli::Ordered sale = cli::Ordered::object();
        sale["Scale"] = target;
        sale.update(cli::Ordered::parse(line));
        read.push_back(std::move(sale));
    }
    std::lock_guard<std::mutex> lock(mutex);
    for (auto& s : read) sales.push_back(std::move(s));
}

ScaleWork SalesStore::PullWork(const std::string& target, bool close) {
    return [this, target, close](cli::ScaleSession& session, cli::Progress& progress) {
        const std::string path = folder + "/" + cli::FileNamePart(target) + "-" + UtcText("%Y%m%dT%H%M%SZ") + ".jsonl";
        {
            std::ofstream name(path + ".scale");
            name << target << "\n";
        }
        std::ostringstream unused;
        cli::RecordOutput output(path, unused, cli::DataFormat::JsonLines, cli::SaleShape(session.GetSettings()));
        cli::PullSalesInto(session, output, &progress);
        output.Finish();  // in place, whole, before any closing
        ScaleOutcome out;
        out.ok = true;
        out.detail = std::to_string(output.Count()) + " sales";
        if (close) {
            cli::CloseAfterWritten(session, output);
            out.detail += ", closed";
        }
        Load(path, target);
        return out;
    };
}

std::vector<cli::Ordered> SalesStore::Between(const std::string& from, const std::string& to) const {
    std::lock_guard<std::mutex> lock(mutex);
    std::vector<cli::Ordered> out;
    for (const cli::Ordered& s : sales) {
        if (Within(s, from, to)) out.push_back(s);
    }
    return out;
}

std::string SalesStore::Export(const std::string& from, const std::string& to, cli::DataFormat format) const {
    std::ostringstream text;
    {
        cli::RecordOutput output("", text, format, ShapeWithScale(settingsPath));
        for (const cli::Ordered& s : Between(from, to)) output.Add(s);
        output.Finish();
    }
    return text.str();
}

}  // namespace kalto::console
