// kalto demo: one whole session against the embedded simulator, each step a kalto command line
// run as the person at the terminal would type it, then a short summary.
#include <CLI/CLI.hpp>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "platform/system.hpp"
#include "tools/kalto/app.hpp"
#include "tools/kalto/context.hpp"
#include "tools/kalto/file_paths.hpp"
#include "tools/kalto/input_file.hpp"
#include "tools/kalto/sample_sales.hpp"

namespace kalto::cli {
namespace {

struct DemoArgs {
    std::string examples;  // empty: found (ExamplesFolder)
    std::string out = "demo-out";
};

// The sample files: ./examples in the source tree, else beside the installed program
// (PREFIX/share/kalto/examples of the packages, examples/ of the Windows zip).
std::string ExamplesFolder() {
    const std::string bin = HostExecutableFolder();
    for (const std::string& folder :
         {std::string("examples"), bin + "../share/kalto/examples", bin + "../examples", bin + "examples"}) {
        if (std::filesystem::exists(InFolder(folder, "items.json"))) return folder;
    }
    return "";
}

// Runs the demo's command lines one after another and keeps the tally for the summary. Both
// references are borrowed, so the context and the embedded scale must outlive it.
class DemoRun {
public:
    DemoRun(Context& context, EmbeddedScale& embedded) : ctx(context), scale(embedded) {}

    // Runs one command line against the embedded scale; its output indented under it.
    bool Step(const std::vector<std::string>& args, std::string* captured = nullptr) {
        // Shows the line as a user would type it; the target options added below are left out.
        std::string shown = "kalto";
        for (const std::string& a : args) shown += " " + a;
        ctx.out << "\n$ " << shown << "\n";
        std::vector<std::string> all = {"--udp", "127.0.0.1", "--port", std::to_string(scale.Local().port), "--no-progress"};
        all.insert(all.end(), args.begin(), args.end());
        std::ostringstream out, err;
        // A complete nested run with its own Context and streams. No environment target is passed,
        // and the explicit --udp and --port lead it to the embedded scale.
        const int code = RunKalto(all, out, err);
        // Output is grouped by stream, stdout first, not by time.
        std::istringstream lines(out.str() + err.str());
        for (std::string line; std::getline(lines, line);) ctx.out << "  " << line << "\n";
        // Takes stdout alone, so notes on stderr do not count as data when a caller tests for an
        // empty result.
        if (captured) *captured = out.str();
        if (code != 0) {
            ctx.out << "  (exit code " << code << ")\n";
            ++failures;
        }
        ++steps;
        return code == 0;
    }

    // Counts every command run, the failed ones included.
    int steps = 0;
    int failures = 0;

private:
    Context& ctx;
    EmbeddedScale& scale;
};

// A missing file counts as 0 lines, and a last line without a newline still counts.
std::size_t CountLines(const std::string& path) {
    std::ifstream in(path);
    std::size_t n = 0;
    for (std::string line; std::getline(in, line);) ++n;
    return n;
}

// Items of the file that came back with the same name and price.
std::size_t MatchingItems(const std::string& file, const std::string& pulledPath, std::size_t& total) {
    const InputFile sent = ReadInputFile(file);
    std::map<int64_t, Ordered> pulled;
    std::ifstream in(pulledPath);
    for (std::string line; std::getline(in, line);) {
        const Ordered o = Ordered::parse(line);
        pulled[o.value("LFCode", int64_t{0})] = o;
    }
    total = sent.records.size();
    std::size_t matches = 0;
    for (const InputRecord& r : sent.records) {
        const auto found = pulled.find(r.object.value("LFCode", int64_t{0}));
        if (found == pulled.end()) continue;
        const bool name = found->second.value("Name", "") == r.object.value("Name", "");
        const bool price = std::llround(found->second.value("UnitPrice", 0.0) * 100) ==
                           std::llround(r.object.value("UnitPrice", 0.0) * 100);
        if (name && price) ++matches;
    }
    return matches;
}

}  // namespace

void AddDemoCommand(CLI::App& app, Context& ctx) {
    auto args = std::make_shared<DemoArgs>();
    auto* demo = app.add_subcommand("demo", "a whole session with the simulator inside kalto");
    demo->add_option("--examples", args->examples, "folder of the sample files (default: the installed ones)")->type_name("DIR");
    demo->add_option("--out", args->out, "folder for the pulled files")->default_val("demo-out");
    demo->callback([&ctx, args] {
        ctx.run = [&ctx, args] {
            ctx.dataOnStdout = true;  // the session's transcript
            const std::string folder = args->examples.empty() ? ExamplesFolder() : args->examples;
            if (folder.empty())
                throw CliError(Exit::BadInput, "no sample files: neither ./examples nor " + HostExecutableFolder() +
                                                   "../share/kalto/examples holds items.json (give --examples DIR)");
            const std::string ex = InFolder(folder, "");
            const std::string out = InFolder(args->out, "");
            if (!std::filesystem::exists(ex + "items.json"))
                throw CliError(Exit::BadInput,
                               "no sample files in " + folder + " (run from the project folder or give --examples)");
            std::error_code ec;
            std::filesystem::create_directories(args->out, ec);
            if (ec) throw CliError(Exit::LocalError, "cannot create " + args->out + ": " + ec.message());

            EmbeddedScale scale;
            LoadSampleData(scale.scale);
            ctx.out << "A simulated scale is listening on udp " << FormatEndpoint(scale.Local())
                    << " (36 sales recorded, a parcel on the platter).\n"
                    << "Every command below runs against it; against a real scale add --udp ADDRESS.\n";
            DemoRun run(ctx, scale);
            run.Step({"ping"});
            run.Step({"plu", "push", ex + "items.json", "--verify"});
            run.Step({"plu", "push", ex + "items.csv", "--verify"});
            run.Step({"hotkeys", "push", ex + "hotkeys.json", "--verify"});
            run.Step({"messages", "push", ex + "messages.json", "--verify"});
            run.Step({"nutrition", "push", ex + "nutrition.json", "--table", ex + "nutrition_table.json"});
            std::string weight;
            run.Step({"weight"}, &weight);
            run.Step({"sales", "pull", "-o", out + "sales.csv"});
            run.Step({"sales", "pull", "-o", out + "sales.jsonl", "--close"});
            run.Step({"plu", "pull", "-o", out + "items.jsonl"});
            std::size_t total = 0;
            const std::size_t matches = MatchingItems(ex + "items.json", out + "items.jsonl", total);
            ctx.out << "  " << matches << " of " << total << " items of " << ex
                    << "items.json came back with the same name and price\n";
            run.Step({"plu", "clear", "--yes"});
            std::string after;
            run.Step({"plu", "pull"}, &after);

            const std::size_t sales = CountLines(out + "sales.jsonl");
            ctx.out << "\nSummary\n"
                    << "  steps run ............ " << run.steps << " (" << run.failures << " failed)\n"
                    << "  items pushed ......... " << total << " from JSON, " << CountLines(ex + "items.csv") - 1
                    << " from CSV, verified\n"
                    << "  messages pushed ...... " << CountLines(ex + "messages.json") - 2
                    << ", verified (one long label text)\n"
                    << "  items read back ...... " << matches << " of " << total << " match the file\n"
                    << "  weight on the platter  " << (weight.empty() ? "?\n" : weight) << "  sales pulled ......... "
                    << sales << " to " << out << "sales.csv and " << out << "sales.jsonl\n"
                    << "  scale memory after clear: " << (after.empty() ? "no items" : "ITEMS LEFT") << ", "
                    << scale.scale.memory.sales.records.size() << " sales\n"
                    << "  frames exchanged ..... " << scale.scale.ReceivedCount() << "\n";
            const bool ok = run.failures == 0 && matches == total && after.empty() && sales > 0;
            ctx.out << (ok ? "The whole session succeeded.\n" : "The session did NOT succeed: see the steps above.\n");
            return ok ? Exit::Ok : Exit::Failed;
        };
    });
}

}  // namespace kalto::cli
