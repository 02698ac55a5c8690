// kalto capture summary: a capture (kalto --capture, kalto-sim --capture, [Debug] Capture) as
// text, one line per exchange, for people without Wireshark.
#include <CLI/CLI.hpp>

#include "tools/kalto/command_line.hpp"

#include "capture/exchange_summary.hpp"
#include "capture/pcapng_writer.hpp"
#include "tools/kalto/context.hpp"

namespace kalto::cli {

void AddCaptureCommands(CLI::App& app, Context& ctx) {
    auto* capture = app.add_subcommand("capture", "read captures of the wire (--capture FILE.pcapng)");
    capture->require_subcommand(1);
    auto* summary = capture->add_subcommand("summary",
                                            "one line per exchange: time, direction, command, result, response time");
    struct Options {
        std::string path;
        int32_t decimals = 2;
        int32_t port = 5001;
    };
    auto options = std::make_shared<Options>();
    summary->add_option("FILE", options->path, "the capture (pcapng)")->required();
    summary->add_option("--decimals", options->decimals, "decimals of a price ([Decimal] Position, default 2)")
        ->check(Within(0, 9));
    summary->add_option("--scale-port", options->port, "the scales' UDP port (default 5001)")->check(Within(1, 65535));
    summary->callback([&ctx, options] {
        ctx.run = [&ctx, options] {
            std::vector<CapturedPacket> packets;
            try {
                packets = ReadPcapng(options->path);
            } catch (const CaptureError& e) {
                throw CliError(Exit::BadInput, e.what());
            }
            const CaptureSummary s = SummarizeCapture(packets, SummaryOptions{static_cast<uint16_t>(options->port),
                                                                              options->decimals});
            ctx.dataOnStdout = true;
            for (const std::string& line : s.lines) ctx.out << line << "\n";
            ctx.result["requests"] = s.requests;
            ctx.result["unanswered"] = s.unanswered;
            ctx.result["retries"] = s.retries;
            ctx.result["wrongSums"] = s.wrongSums;
            ctx.Note(std::to_string(s.requests) + (s.requests == 1 ? " request, " : " requests, ") +
                     std::to_string(s.unanswered) + " unanswered, " + std::to_string(s.retries) +
                     (s.retries == 1 ? " retry, " : " retries, ") + std::to_string(s.wrongSums) +
                     (s.wrongSums == 1 ? " wrong sum" : " wrong sums"));
            return Exit::Ok;
        };
    });
}

}  // namespace kalto::cli
