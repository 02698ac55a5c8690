// kalto raw send|request CMD ARG [HEX]: any command the scale knows, for field engineers.
#include <CLI/CLI.hpp>

#include "tools/kalto/command_line.hpp"
#include <cstdio>

#include "tools/kalto/scale_limits.hpp"
#include "tools/kalto/context.hpp"
#include "tools/kalto/text_utils.hpp"

namespace kalto::cli {
namespace {

// Filled when the command line is parsed and read later by ctx.run. The range checks in AddRaw
// make the later casts to 8 and 16 bits lossless.
struct RawArgs {
    int32_t command = 0;
    int32_t argument = 0;
    std::string hex;
};

// Both commands call this before they make a session, so a malformed or oversized payload ends as
// a usage error without contact with the scale.
std::vector<uint8_t> PayloadBytes(const std::string& hex) {
    const auto bytes = ParseHexBytes(hex);
    if (!bytes) throw CliError(Exit::Usage, "payload \"" + hex + "\" is not hex bytes (such as \"FF 0F\" or \"ff0f\")");
    if (bytes->size() > PayloadSize)
        throw CliError(Exit::Usage, "payload of " + std::to_string(bytes->size()) + " bytes: a frame carries at most 256");
    return *bytes;
}

// 16 bytes a row with the offset, as engineers read dumps.
void PrintDump(std::ostream& out, std::span<const uint8_t> bytes) {
    for (std::size_t row = 0; row < bytes.size(); row += 16) {
        char offset[24];
        // At least three hex digits: the second row reads "010:", and the last row of a 256-byte
        // answer "0F0:".
        std::snprintf(offset, sizeof offset, "%03zX:", row);
        out << offset;
        // The min cuts the last row short: 20 bytes give a row of 16 and a row of 4. An empty
        // answer prints nothing.
        for (std::size_t i = row; i < std::min(bytes.size(), row + 16); ++i) {
            static constexpr char Digits[] = "0123456789ABCDEF";
            // High half first, so 0x4F prints as "4F"; streaming the uint8_t itself would write a
            // raw character.
            out << ' ' << Digits[bytes[i] >> 4] << Digits[bytes[i] & 15];
        }
        out << "\n";
    }
}

CLI::App* AddRaw(CLI::App& raw, const std::string& name, const std::string& help, std::shared_ptr<RawArgs> args) {
    auto* sub = raw.add_subcommand(name, help);
    sub->add_option("CMD", args->command, "command number 0 to 255")->required()->check(Within(0, 255));
    sub->add_option("ARG", args->argument, "argument 0 to 65535")->required()->check(Within(0, 65535));
    sub->add_option("HEX", args->hex, "payload bytes in hex (zeros after)");
    return sub;
}

std::string Frame(const RawArgs& a) { return "command " + std::to_string(a.command) + "/" + std::to_string(a.argument); }

}  // namespace

void AddRawCommands(CLI::App& app, Context& ctx) {
    auto* raw = app.add_subcommand("raw", "send or request a raw frame (for field engineers)");
    raw->require_subcommand(1);
    auto sendArgs = std::make_shared<RawArgs>();
    AddRaw(*raw, "send", "send CMD ARG and payload (asks first)", sendArgs)->callback([&ctx, sendArgs] {
        ctx.run = [&ctx, sendArgs] {
            const auto payload = PayloadBytes(sendArgs->hex);
            ScaleClient session(ctx.MakeSessionOptions(ctx.Target()));
            ctx.Confirm("Send " + Frame(*sendArgs) + " to the scale at " + session.Address() +
                        "? It may change what the scale holds.");
            session.Open();
            session.Require(session.RawSend(static_cast<uint8_t>(sendArgs->command),
                                            static_cast<uint16_t>(sendArgs->argument), payload),
                            Frame(*sendArgs));
            ctx.result["acknowledged"] = true;
            if (!ctx.json) ctx.out << "acknowledged\n";
            session.Close();
            return Exit::Ok;
        };
    });
    auto requestArgs = std::make_shared<RawArgs>();
    AddRaw(*raw, "request", "request CMD ARG; print the answer's payload", requestArgs)->callback([&ctx, requestArgs] {
        ctx.run = [&ctx, requestArgs] {
            const auto payload = PayloadBytes(requestArgs->hex);
            ScaleClient session(ctx.MakeSessionOptions(ctx.Target()));
            session.Open();
            const std::vector<uint8_t> reply = session.Require(session.RawRequest(static_cast<uint8_t>(requestArgs->command),
                                                                                  static_cast<uint16_t>(requestArgs->argument),
                                                                                  payload),
                                                               "request " + Frame(*requestArgs));
            ctx.result["reply"] = HexLine(reply);
            if (!ctx.json) PrintDump(ctx.out, reply);
            session.Close();
            return Exit::Ok;
        };
    });
}

}  // namespace kalto::cli
