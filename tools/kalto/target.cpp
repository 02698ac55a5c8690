/*
 * Turns target texts and the scales file into TargetSpec values. ParseTarget reads one target and
 * throws a CliError at its first mistake. ReadFleetFile calls it for each listed line, adds the
 * line's own settings and code page, and collects the mistakes of all lines so that the operator
 * sees them together. Describe gives the text by which the list finds a scale entered twice.
 */
#include "tools/kalto/target.hpp"

#include "tools/kalto/file_paths.hpp"
#include "codec/scale_code_page.hpp"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tools/kalto/scale_limits.hpp"
#include "tools/kalto/exit_codes.hpp"
#include "tools/kalto/file_problems.hpp"
#include "tools/kalto/text_utils.hpp"

namespace kalto::cli {

// Leaves out the code page and the settings path, so two entries that differ only in those have
// the same text.
std::string TargetSpec::Describe() const {
    switch (kind) {
        case Udp: return "udp:" + host + ":" + std::to_string(port);
        case Serial: return "serial:" + portName + ":" + std::to_string(baud);
        case Sim: break;
    }
    return "sim";
}

// The code is the position in LineSpeeds, 9600 giving 0 and 115200 giving 4, so the order of that
// table matters. ParseTarget uses the -1 to refuse other speeds.
int32_t BaudCode(int32_t baud) {
    for (std::size_t i = 0; i < LineSpeeds.size(); ++i) {
        if (LineSpeeds[i] == baud) return static_cast<int32_t>(i);
    }
    return -1;
}

TargetSpec ParseTarget(const std::string& text) {
    TargetSpec parsed;
    const std::string t = Trim(text);
    // Relies on a default TargetSpec being the simulator.
    if (t == "sim") return parsed;
    // Does not return: the checks below go on to use their values without an else because a failed
    // one has thrown here.
    const auto fail = [&](const std::string& why) { throw CliError(Exit::BadInput, "target \"" + t + "\": " + why); };
    if (t.rfind("udp:", 0) == 0) {
        parsed.kind = TargetSpec::Udp;
        std::string rest = t.substr(4);
        // "udp:scale7:5000" gives host scale7 and port 5000; without a colon the port keeps the
        // default of TargetSpec.
        if (const auto colon = rest.find(':'); colon != std::string::npos) {
            const auto port = ParseWholeNumber(rest.substr(colon + 1));
            if (!port || *port < 1 || *port > 65535) fail("the port is not a number from 1 to 65535");
            parsed.port = static_cast<int32_t>(*port);
            rest.resize(colon);
        }
        if (rest.empty()) fail("no host after \"udp:\"");
        parsed.host = rest;
        return parsed;
    }
    if (t.rfind("serial:", 0) == 0) {
        parsed.kind = TargetSpec::Serial;
        std::string rest = t.substr(7);
        // A port name may hold colons of its own only on no system we serve; the last field is
        // the speed when it is all digits.
        // (/dev/serial/by-path/pci-0000:00:14.0-usb-0:2:1.0-port0 is a port name as a whole).
        const auto colon = rest.rfind(':');
        const std::string last = colon == std::string::npos ? "" : rest.substr(colon + 1);
        // "serial:COM3:9600" gives port COM3 at 9600. In the by-path name above the last field is
        // "1.0-port0", which is not all digits, so the whole text stays the port name and the
        // speed keeps its default.
        if (!last.empty() && last.find_first_not_of("0123456789") == std::string::npos) {
            const auto baud = ParseWholeNumber(last);
            if (!baud || BaudCode(static_cast<int32_t>(*baud)) < 0)
                fail("the speed must be one of 9600, 19200, 38400, 57600, 115200");
            parsed.baud = static_cast<int32_t>(*baud);
            rest.resize(colon);
        }
        // Tested after the speed is cut off, so "serial::9600" is refused too.
        if (rest.empty()) fail("no port after \"serial:\"");
        parsed.portName = rest;
        return parsed;
    }
    fail("expected udp:HOST[:PORT], serial:PORT[:BAUD] or sim");
    // Not reached, since fail throws; it only gives the function a return on every path.
    return parsed;
}

// Returns the entries in file order, or throws with all the problems found; a list with a bad line
// is not returned in part.
std::vector<FleetEntry> ReadFleetFile(const std::string& path) {
    if (const auto why = WhyUnreadable(path, "the scales file ")) throw CliError(Exit::BadInput, *why);
    std::ifstream in(path);
    if (!in) throw CliError(Exit::BadInput, "cannot read the scales file " + path);
    const std::string folder = FolderOf(path);
    std::vector<FleetEntry> entries;
    FileProblems problems(path, "no scale was contacted");
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        // A '#' starts a comment anywhere in the line, even inside a settings path. A line left
        // blank is skipped but still counted, so the numbers match the file.
        if (const auto hash = line.find('#'); hash != std::string::npos) line.resize(hash);
        std::istringstream words(line);
        std::string target, word;
        if (!(words >> target)) continue;
        try {
            FleetEntry entry{ParseTarget(target), number};
            // Words are split at white space, so "settings=my file.ini" fails at "file.ini". Where
            // a key is given twice, the later one wins.
            while (words >> word) {
                if (word.rfind("codepage=", 0) == 0) {
                    if (!ScaleCodePageNamed(word.substr(9)))
                        throw CliError(Exit::BadInput, word + ": give cp1252 or latin1");
                    entry.target.codePage = Lower(word.substr(9));
                    continue;
                }
                // "settings=" is 9 characters long, so a word of just that size names no file.
                if (word.rfind("settings=", 0) != 0 || word.size() == 9)
                    throw CliError(Exit::BadInput,
                                   "\"" + word + "\": after the target only settings=FILE and codepage=NAME may follow");
                const std::string file = word.substr(9);
                // A path from a root (/etc/deli.ini; on Windows C:\\deli.ini or \\deli.ini too) stays
                // as written; any other is relative to the scales file's folder.
                const bool rooted = std::filesystem::path(file).has_root_path();
                // The folder is put straight before the name, so the text from FolderOf has to end
                // with its separator.
                entry.target.settingsPath = (rooted || folder.empty()) ? file : folder + file;
            }
            // Compares with accepted lines only; a line that was refused is not in entries and
            // cannot count as the earlier one.
            for (const FleetEntry& earlier : entries) {
                if (earlier.target.Describe() == entry.target.Describe())
                    throw CliError(Exit::BadInput, entry.target.Describe() + " is listed twice (also on line " +
                                                       std::to_string(earlier.line) + ")");
            }
            entries.push_back(entry);
        } catch (const CliError& e) {
            // The faulty line is noted and the loop goes on with the next.
            problems.Add(number, 0, "", e.what());
        }
    }
    // Added only when nothing else is wrong: a file whose every line was refused already has its
    // problems.
    if (entries.empty() && problems.Empty()) problems.Add(0, 0, "", "no scale listed");
    problems.ThrowIfAny();
    return entries;
}

}  // namespace kalto::cli
