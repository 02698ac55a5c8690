/*
 * Checks how the text of a target becomes a TargetSpec, and how a fleet file becomes a list of
 * targets with their line numbers. ParseTarget is first called directly with good and bad texts;
 * ReadFleetFile then reads small files written to the temporary folder. Bad input must throw
 * CliError rather than return a partial result.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "tools/kalto/exit_codes.hpp"
#include "tools/kalto/target.hpp"

namespace kalto::cli {
namespace {

// A udp target without a port gets 5001, a serial one without a speed gets 9600, and blanks around
// the text are dropped. For sim the kind alone is compared.
TEST(Target, ParsesTheFleetForms) {
    struct Case {
        const char* text;
        TargetSpec::Kind kind;
        const char* where;  // host or port name
        int32_t number;     // port or speed
    } cases[] = {
        {"udp:192.168.1.50", TargetSpec::Udp, "192.168.1.50", 5001},
        {"udp:192.168.1.50:6001", TargetSpec::Udp, "192.168.1.50", 6001},
        {"  udp:scale-3.store  ", TargetSpec::Udp, "scale-3.store", 5001},
        {"serial:/dev/ttyUSB0", TargetSpec::Serial, "/dev/ttyUSB0", 9600},
        {"serial:COM3:115200", TargetSpec::Serial, "COM3", 115200},
        {"sim", TargetSpec::Sim, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const TargetSpec t = ParseTarget(c.text);
        EXPECT_EQ(t.kind, c.kind);
        if (c.kind == TargetSpec::Udp) {
            EXPECT_EQ(t.host, c.where);
            EXPECT_EQ(t.port, c.number);
        } else if (c.kind == TargetSpec::Serial) {
            EXPECT_EQ(t.portName, c.where);
            EXPECT_EQ(t.baud, c.number);
        }
    }
}

// The kind prefix is required, ports end at 65535, and 4800 is not an accepted speed. The error
// must repeat the text as it was given.
TEST(Target, RejectsWhatIsNoTarget) {
    for (const char* text : {"192.168.1.50", "udp:", "udp:host:0", "udp:host:70000", "udp:host:port",
                             "serial:", "serial:COM3:4800", "tcp:host"}) {
        SCOPED_TRACE(text);
        try {
            ParseTarget(text);
            ADD_FAILURE() << "accepted";
        } catch (const CliError& e) {
            EXPECT_EQ(e.Code(), Exit::BadInput);
            EXPECT_NE(std::string(e.what()).find(text), std::string::npos) << e.what();
        }
    }
}

TEST(Target, FleetFileSkipsCommentsAndNamesTheBadLine) {
    const std::string path = testing::TempDir() + "fleet_targets.txt";
    {
        // The inner scope closes the stream, so the text is flushed before ReadFleetFile opens the
        // same path.
        std::ofstream f(path);
        f << "# morning push\n\nudp:10.0.0.1   # deli\nserial:/dev/ttyS0:19200\n";
    }
    const auto entries = ReadFleetFile(path);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].target.Describe(), "udp:10.0.0.1:5001");
    // Lines count from 1, skipped ones included: comment 1, blank 2, target 3.
    EXPECT_EQ(entries[0].line, 3);
    EXPECT_EQ(entries[1].target.Describe(), "serial:/dev/ttyS0:19200");

    {
        std::ofstream f(path);
        f << "udp:10.0.0.1\n# fine\nudp:10.0.0.2:x\n";
    }
    try {
        ReadFleetFile(path);
        ADD_FAILURE() << "accepted";
    } catch (const CliError& e) {
        EXPECT_EQ(e.Code(), Exit::BadInput);
        EXPECT_NE(std::string(e.what()).find("line 3"), std::string::npos) << e.what();
    }
    {
        std::ofstream f(path);
        f << "# nothing but comments\n";
    }
    // A file without targets is an error, not an empty fleet.
    EXPECT_THROW(ReadFleetFile(path), CliError);
}

// A relative settings path is taken from the fleet file's folder. Backslash forms are tried on
// Windows alone, where \kalto\deli.ini is rooted even without a drive letter.
TEST(Target, FleetSettingsFilesFromARootStayAsWritten) {
    const std::string folder = testing::TempDir();
    const std::string path = folder + "fleet_settings.txt";
    struct Case {
        const char* written;
        std::string expected;
    } cases[] = {
        {"deli.ini", folder + "deli.ini"},
        {"stores/deli.ini", folder + "stores/deli.ini"},
        {"/etc/kalto/deli.ini", "/etc/kalto/deli.ini"},
#ifdef _WIN32
        {"C:\\kalto\\deli.ini", "C:\\kalto\\deli.ini"},
        {"\\kalto\\deli.ini", "\\kalto\\deli.ini"},
        {"stores\\deli.ini", folder + "stores\\deli.ini"},
#endif
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.written);
        {
            std::ofstream f(path);
            f << "udp:10.0.0.1 settings=" << c.written << "\n";
        }
        const auto entries = ReadFleetFile(path);
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].target.settingsPath, c.expected);
    }
}

}  // namespace
}  // namespace kalto::cli
