#pragma once
// A test fixture for the exported API: a simulated scale of its own and the library connected
// to it (default settings) for the length of one test.
#include <gtest/gtest.h>

#include "kaltodrv.h"
#include "support/sim_fixture.hpp"

namespace kalto::test {

struct ConnectedSim : testing::Test {
    SimScale sim;
    // Connects with the given settings file (a missing one gives the defaults).
    void Connect(const char* settingsPath = "/nonexistent/kalto.ini") {
        ASSERT_EQ(kaltoConnectEx(0, settingsPath, sim.Target().c_str()), 0);
        sim.scale.ClearReceived();
    }
    void SetUp() override { Connect(); }
    void TearDown() override { kaltoDisConnectEx(""); }  // never leave a link to the next test
};

}  // namespace kalto::test
