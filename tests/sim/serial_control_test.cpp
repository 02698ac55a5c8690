// The simulator's control channel, as a native simulator in its own process is steered by the
// serial suite under wine: each command changes what it names and answers as documented.
#include <gtest/gtest.h>

#include "sim/control_server.hpp"

namespace kalto {
namespace {

TEST(SerialControl, CommandsSteerTheScaleAndTheLine) {
    sim::ScaleSim scale;
    sim::SerialServer line(scale);
    sim::ControlServer control(scale, line, Endpoint{});
    struct Case {
        const char* command;
        const char* answer;
    };
    const Case cases[] = {
        {"listen", "9600"}, {"speed 38400", "ok"}, {"listen", "38400"}, {"silent 1", "ok"},        {"dropfirst 2", "ok"},
        {"loggedin", "0"},  {"arrivals", ""},      {"speed", "error"},  {"frobnicate 1", "error"},
    };
    for (const Case& c : cases) EXPECT_EQ(control.Execute(c.command), c.answer) << c.command;
    EXPECT_TRUE(scale.faults.silent);
    EXPECT_EQ(scale.faults.dropFirst, 2);
    EXPECT_EQ(control.Execute("silent 0"), "ok");
    EXPECT_FALSE(scale.faults.silent);
}

}  // namespace
}  // namespace kalto
