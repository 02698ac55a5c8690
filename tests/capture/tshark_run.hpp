#pragma once
// Runs Debian's tshark with the project's dissector over a capture and returns the fields asked
// for, one row per packet the filter keeps (every packet for an empty filter; two passes, so
// requests know their replies).
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace kalto::test {

using TsharkRow = std::map<std::string, std::string>;

inline std::string DissectorPath() { return std::string(KALTO_SOURCE_DIR) + "/tools/wireshark/kaltodrv.lua"; }

inline std::vector<TsharkRow> RunTshark(const std::string& capture, const std::vector<std::string>& fields,
                                        const std::string& filter = "kaltodrv || kaltoline") {
    std::string command = std::string("'") + KALTO_TSHARK + "' -2 -n -X lua_script:'" + DissectorPath() + "' -r '" +
                          capture + "'" + (filter.empty() ? "" : " -Y '" + filter + "'") +
                          " -T fields -E separator='|' -E occurrence=a -E aggregator=,";
    for (const std::string& f : fields) command += " -e " + f;
    command += " 2>/dev/null";
    std::vector<TsharkRow> rows;
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) {
        ADD_FAILURE() << "cannot run " << command;
        return rows;
    }
    std::string out;
    std::array<char, 4096> chunk{};
    while (const std::size_t n = std::fread(chunk.data(), 1, chunk.size(), pipe)) out.append(chunk.data(), n);
    const int status = ::pclose(pipe);
    EXPECT_EQ(status, 0) << "tshark failed (scripts/setup.sh installs it): " << command;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        TsharkRow row;
        std::size_t start = 0;
        for (const std::string& f : fields) {
            const std::size_t bar = line.find('|', start);
            row[f] = line.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
            start = bar == std::string::npos ? line.size() : bar + 1;
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

// The comma-separated values of one field, as numbers or texts.
inline std::vector<std::string> Values(const std::string& field) {
    std::vector<std::string> values;
    std::istringstream in(field);
    for (std::string v; std::getline(in, v, ',');) values.push_back(v);
    return values;
}

}  // namespace kalto::test
