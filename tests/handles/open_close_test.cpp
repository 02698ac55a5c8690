// Opening and closing handles: the target and option texts, the login and its failures.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <system_error>
#include <fstream>
#include <iterator>
#include <thread>

#include "codec/protocol_arguments.hpp"
#include "codec/protocol_commands.hpp"
#include "codec/utf8.hpp"
#include "handle_support.hpp"
#include "support/settings_file.hpp"
#include "support/wait_until.hpp"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace kalto {
namespace {

using test::LastMessage;
using test::UdpTarget;

// Follows a handle through its whole life: opening it sends the login, closing it first sends a
// check and then the logout. The simulator's own loggedIn flag confirms that both ends agree, and
// closing a null handle is taken as nothing to do.
TEST(HandleOpen, LogsInAndCloseChecksThenLogsOut) {
    test::SimScale sim;
    KaltoScale* h = nullptr;
    ASSERT_EQ(kaltoScaleOpen(UdpTarget(sim).c_str(), nullptr, &h), KALTO_OK);
    ASSERT_NE(h, nullptr);
    EXPECT_TRUE(sim.scale.loggedIn);
    EXPECT_EQ(kaltoScaleClose(h), KALTO_OK);
    const auto frames = sim.Received();
    // Stops the test unless there are exactly three frames, as the lines below index them.
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[0].Argument(), 1) << "login";
    EXPECT_EQ(frames[1].Argument(), 3) << "check";
    EXPECT_EQ(frames[2].Argument(), 2) << "logout";
    EXPECT_FALSE(sim.scale.loggedIn);
    EXPECT_EQ(kaltoScaleClose(nullptr), KALTO_OK);
}

// Every row must fail in the same way: the bad-argument code, a null handle, a message that names
// the cause, and no frame sent. Most rows use the simulator's real address, so a wrongly accepted
// option would reach it and show in the count at the end.
TEST(HandleOpen, BadTargetsAndOptionsAreRefusedBeforeAnythingIsSent) {
    test::SimScale sim;
    const std::string good = UdpTarget(sim);
    const struct {
        std::string target;
        std::string options;
        const char* inMessage;
    } cases[] = {
        {"", "", "udp:HOST"},
        {"tcp:" + sim.Address(), "", "udp:HOST"},
        {"udp:", "", "udp:HOST"},
        {"udp:" + sim.Address() + ":0", "", "port"},
        {"udp:" + sim.Address() + ":70000", "", "port"},
        {"udp:" + sim.Address() + ":12x", "", "port"},
        {"serial:", "", "serial:PORT"},
        {"serial:/dev/ttyS0:4800", "", "speed"},
        {good, "retries=11", "retries"},
        {good, "interval=0", "interval"},
        {good, "login=12345", "login"},
        {good, "login=12a4", "login"},
        {good, "decimal=9", "decimal"},
        {good, "codepage=utf8", "codepage"},
        {good, "colour=red", "unknown option"},
        {good, "retries;login=1234", "key=value"},
        {good, "settings=/nonexistent/kalto.ini", "cannot be read"},
        {good, "/nonexistent/kalto.ini", "cannot be read"},
        {good, "message2=yes", "message2"},
        {good, "settings=" + testing::TempDir(), "a folder"},
        {good, testing::TempDir(), "a folder"},
        {good, "trace=/nonexistent/folder/trace.log", "the folder /nonexistent/folder does not exist"},
        {good, "trace=" + testing::TempDir(), "a folder"},
        {good, "capture=/nonexistent/folder/c.pcapng", "the folder /nonexistent/folder does not exist"},
        {good, "capture=" + testing::TempDir(), "a folder"},
        {good, "language=GER\xff", "language: not UTF-8"},
    };
    for (const auto& c : cases) {
        // The handle starts as a pointer that is not null and is never followed. The check after
        // the call then proves that a failed open sets it to null itself, instead of leaving the
        // caller's value.
        KaltoScale* h = reinterpret_cast<KaltoScale*>(&sim);
        EXPECT_EQ(kaltoScaleOpen(c.target.c_str(), c.options.c_str(), &h), KALTO_ERR_BAD_ARGUMENT)
            << c.target << " " << c.options;
        EXPECT_EQ(h, nullptr);
        // There is no handle to ask after a failed open, so its error is read with a null one. The
        // text is kept, because the options check below sets the error anew and is compared with
        // it.
        const std::string message = LastMessage(nullptr);
        EXPECT_NE(message.find(c.inMessage), std::string::npos) << message;
        // A null buffer of size 0 asks for the code alone.
        EXPECT_EQ(kaltoScaleLastError(nullptr, nullptr, 0), KALTO_ERR_BAD_ARGUMENT) << c.options;
        // The options check is given no target, so rows whose target is at fault would pass it and
        // are left out.
        if (c.target == good) {
            // The options check says what the open says.
            EXPECT_EQ(kaltoOptionsInfo(c.options.c_str(), nullptr, 0), KALTO_ERR_BAD_ARGUMENT) << c.options;
            EXPECT_EQ(LastMessage(nullptr), message);
        }
    }
    // Without a place for the handle the call must still return its error code; the next call has
    // the place but no target.
    EXPECT_EQ(kaltoScaleOpen(nullptr, "", nullptr), KALTO_ERR_BAD_ARGUMENT);
    KaltoScale* h = nullptr;
    EXPECT_EQ(kaltoScaleOpen(nullptr, "", &h), KALTO_ERR_BAD_ARGUMENT);
    EXPECT_EQ(sim.ReceivedCount(), 0u);
}

// The simulator counts a datagram on its own thread, possibly after the call that sent it has
// returned: wait (boundedly) until it has seen at least count frames.
void WaitUntilReceived(test::SimScale& sim, std::size_t count) {
    // The outcome of the wait is not passed on. A caller has to check the count itself, which also
    // catches frames beyond the number waited for.
    test::WaitUntil([&] { return sim.ReceivedCount() >= count; });
}

// The memory-clear requests among the frames the simulator received.
std::size_t ClearRequests(test::SimScale& sim) {
    // Both command and argument are compared, so a login or another memory request among the
    // frames is not counted.
    std::size_t n = 0;
    for (const auto& f : sim.Received())
        if (f.Command() == protocol::CmdMemory && f.Argument() == protocol::ArgMemoryClear) ++n;
    return n;
}

// The simulator wants 4321 while the settings file says 1111, so the first open can succeed only
// if the option wins over the file. The second open, with the file alone, must then be rejected.
TEST(HandleOpen, OptionsSetLoginRetriesAndIntervalAndOverrideTheSettingsFile) {
    test::SimScale sim;
    sim.scale.loginCode = 4321;
    test::SettingsFile settings("[Default]\nLoginCode=1111\n");
    KaltoScale* h = nullptr;
    // Intervals wide enough for a loaded machine under a sanitizer's slowdown.
    const std::string options = "settings=" + settings.Path() + "; login = 4321 ;retries=1;interval=500";
    // The options text has blanks around the key, the value and the semicolon, so this also shows
    // that they are trimmed.
    ASSERT_EQ(kaltoScaleOpen(UdpTarget(sim).c_str(), options.c_str(), &h), KALTO_OK) << LastMessage(nullptr);
    // The scale is silenced after the login, so the clear is the first request to go unanswered
    // and its attempts can be counted.
    sim.scale.faults.silent = true;
    sim.scale.ClearReceived();
    EXPECT_EQ(kaltoScaleItemsClear(h), KALTO_ERR_NO_ANSWER);
    // A copy of the open's login sent again on a slow machine may still arrive after the clear:
    // only the clearing requests count.
    test::WaitUntil([&] { return ClearRequests(sim) >= 2; });
    EXPECT_EQ(ClearRequests(sim), 2u) << "retries=1: two attempts";
    const std::string message = LastMessage(h);
    EXPECT_NE(message.find("no answer from " + UdpTarget(sim) + " after 2 attempts of 500 ms"), std::string::npos) << message;
    // The scale answers again before the close, which sends a check and a logout of its own.
    sim.scale.faults.silent = false;
    kaltoScaleClose(h);

    // The settings file alone: its login code.
    EXPECT_EQ(kaltoScaleOpen(UdpTarget(sim).c_str(), settings.c_str(), &h), KALTO_ERR_LOGIN);
    EXPECT_EQ(h, nullptr);
    EXPECT_NE(LastMessage(nullptr).find("login code"), std::string::npos);
}

// One simulator is led through the failures in turn, and each fault is switched off before the
// next, so that a code can be put down to one cause. The last error is read after each open, since
// the next one replaces it.
TEST(HandleOpen, LoginFailuresTellTheirCause) {
    test::SimScale sim;
    KaltoScale* h = nullptr;
    sim.scale.faults.silent = true;
    EXPECT_EQ(kaltoScaleOpen(UdpTarget(sim).c_str(), "retries=1;interval=200", &h), KALTO_ERR_NO_ANSWER);
    EXPECT_EQ(kaltoScaleLastError(nullptr, nullptr, 0), KALTO_ERR_NO_ANSWER) << "the open's own code";
    // With retries=1 the login is sent twice, and the second copy may be counted a little after
    // the open has given up.
    WaitUntilReceived(sim, 2);
    EXPECT_EQ(sim.ReceivedCount(), 2u);
    sim.scale.faults.silent = false;
    sim.scale.faults.dataForAck = true;
    EXPECT_EQ(kaltoScaleOpen(UdpTarget(sim).c_str(), "retries=0", &h), KALTO_ERR_BAD_REPLY);
    EXPECT_EQ(kaltoScaleLastError(nullptr, nullptr, 0), KALTO_ERR_BAD_REPLY);
    sim.scale.faults.dataForAck = false;
    EXPECT_EQ(kaltoScaleOpen(UdpTarget(sim).c_str(), "login=0001", &h), KALTO_ERR_LOGIN);
    EXPECT_EQ(kaltoScaleLastError(nullptr, nullptr, 0), KALTO_ERR_LOGIN);
    EXPECT_EQ(h, nullptr);
    EXPECT_EQ(kaltoScaleOpen("serial:/nonexistent/ttyKALTO", "", &h), KALTO_ERR_CHANNEL);
    EXPECT_EQ(kaltoScaleLastError(nullptr, nullptr, 0), KALTO_ERR_CHANNEL);
    // The target gave no speed; the message shows the port with 9600 filled in.
    EXPECT_NE(LastMessage(nullptr).find("cannot open serial:/nonexistent/ttyKALTO:9600"), std::string::npos)
        << LastMessage(nullptr);
    ASSERT_EQ(kaltoScaleOpen(UdpTarget(sim).c_str(), "", &h), KALTO_OK);
    // The buffer starts with a text so that the empty string found later must have been written by
    // the call.
    char text[8] = "x";
    EXPECT_EQ(kaltoScaleLastError(nullptr, text, sizeof text), KALTO_OK) << "a successful open clears it";
    EXPECT_STREQ(text, "");
    kaltoScaleClose(h);
}

// The driver hands on the number the system gave for the failed open, and the text must be the
// system's own words for that number. The second half shows that a successful open takes the
// number back to 0 and that a handle without a channel failure reports 0 too.
TEST(HandleErrors, TheSystemsErrorNumberOfAChannelThatCannotBeOpened) {
    KaltoScale* h = nullptr;
    ASSERT_EQ(kaltoScaleOpen("serial:/nonexistent/ttyKALTO", "", &h), KALTO_ERR_CHANNEL);
    char text[256] = "x";
    const int32_t os = kaltoScaleOsError(nullptr, text, sizeof text);
    EXPECT_NE(os, 0);
    std::string words = std::system_category().message(os);
    // The system's text may end in a full stop, blanks or line breaks, depending on the platform;
    // the driver's text is expected without them.
    while (!words.empty() && (words.back() == '.' || words.back() == '\n' || words.back() == '\r' || words.back() == ' '))
        words.pop_back();
    EXPECT_EQ(std::string(text), words);
    EXPECT_NE(LastMessage(nullptr).find(words), std::string::npos) << "the same words in the open's message";
    // No channel failure: no number.
    test::SimScale sim;
    ASSERT_EQ(kaltoScaleOpen(UdpTarget(sim).c_str(), "", &h), KALTO_OK);
    EXPECT_EQ(kaltoScaleOsError(nullptr, text, sizeof text), 0);
    EXPECT_STREQ(text, "");
    EXPECT_EQ(kaltoScaleItemsClear(h), KALTO_OK);
    EXPECT_EQ(kaltoScaleOsError(h, nullptr, 0), 0);
    kaltoScaleClose(h);
}

TEST(HandleErrors, ATextCutToItsPlaceEndsBetweenCharacters) {
    KaltoScale* h = nullptr;
    // The message names the file: a text of two-, three- and four-byte characters.
    const std::string name = "/nonexistent/\xC3\x84\xE2\x82\xAC\xF0\x9F\x8D\x8E.ini";
    // The file does not exist, so the open fails with a message that repeats its name. The three
    // characters in it take 2, 3 and 4 bytes, 9 in all.
    ASSERT_EQ(kaltoScaleOpen("udp:127.0.0.1", ("settings=" + name).c_str(), &h), KALTO_ERR_BAD_ARGUMENT);
    const std::string whole = LastMessage(nullptr);
    ASSERT_NE(whole.find(name), std::string::npos) << whole;
    const std::size_t at = whole.find(name) + std::string("/nonexistent/").size();
    // A buffer of this size holds size - 1 bytes and the final zero, so the sweep cuts the message
    // at each byte of the three characters and just past them. With size at + 4 there is room for
    // 3 of their bytes: the first character fits with 2, the second would need 5, so the text ends
    // after the first.
    for (std::size_t size = at; size <= at + 11; ++size) {
        // The filler is not zero, so strlen() below finds the end the call wrote, and a missing
        // zero would show as a text that does not match.
        std::string cut(size, '\x01');
        kaltoScaleLastError(nullptr, cut.data(), static_cast<int32_t>(size));
        cut.resize(std::strlen(cut.c_str()));
        EXPECT_EQ(whole.compare(0, cut.size(), cut), 0) << size;
        EXPECT_TRUE(IsUtf8(cut)) << size;
        EXPECT_GE(cut.size() + 4, size - 1) << "at most one character short";
    }
}

#ifndef _WIN32
// Opening a FIFO for reading waits for a writer, and /dev/zero never comes to an end, so either
// would hang a driver that simply read the file. The kind of file has to be checked first, for
// each of the three options and in both the options check and the open.
TEST(HandleOpen, AFifoOrADeviceAsSettingsTraceOrCaptureIsRefusedAtOnce) {
    test::SimScale sim;
    const std::string fifo = testing::TempDir() + "kalto_open_fifo";
    // A FIFO left by an earlier run would make mkfifo() fail.
    std::remove(fifo.c_str());
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& path : {fifo, std::string("/dev/zero")}) {
        for (const char* key : {"settings=", "trace=", "capture="}) {
            const std::string options = key + path;
            KaltoScale* h = nullptr;
            EXPECT_EQ(kaltoOptionsInfo(options.c_str(), nullptr, 0), KALTO_ERR_BAD_ARGUMENT) << options;
            EXPECT_EQ(kaltoScaleOpen(UdpTarget(sim).c_str(), options.c_str(), &h), KALTO_ERR_BAD_ARGUMENT) << options;
            EXPECT_NE(LastMessage(nullptr).find("no plain file"), std::string::npos) << LastMessage(nullptr);
        }
        // The settings text alone names the file too.
        KaltoScale* h = nullptr;
        EXPECT_EQ(kaltoScaleOpen(UdpTarget(sim).c_str(), path.c_str(), &h), KALTO_ERR_BAD_ARGUMENT) << path;
    }
    EXPECT_EQ(sim.ReceivedCount(), 0u);
    // The removal has to succeed, which also shows that the refused calls left the FIFO in place.
    EXPECT_EQ(std::remove(fifo.c_str()), 0);
}
#endif

TEST(HandleOpen, TraceOptionWritesTheLinkTraceToItsFileWithTheLoginCodeHidden) {
    test::SimScale sim;
    sim.scale.loginCode = 4711;
    // The simulator's port is part of the name, which keeps tests running at the same time out of
    // each other's file.
    const std::string path = testing::TempDir() + "kalto-handle-trace-" + std::to_string(sim.Port()) + ".log";
    std::remove(path.c_str());
    KaltoScale* h = nullptr;
    const std::string options = "login=4711;trace=" + path;
    ASSERT_EQ(kaltoScaleOpen(UdpTarget(sim).c_str(), options.c_str(), &h), KALTO_OK) << LastMessage(nullptr);
    // The file is read while the handle is still open: the login must already be in it when the
    // open returns.
    std::ifstream in(path, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find(">>>>>>Send data<<<<<<<<"), std::string::npos) << text;
    // The code 4711 is sent as two packed bytes, the low pair of digits first, so unhidden it
    // would show as "11 47". The check above proves that sent data is in the trace, without which
    // this one would pass on an empty file.
    EXPECT_EQ(text.find("11 47"), std::string::npos) << "the login code's packed bytes are hidden";
    kaltoScaleClose(h);
    std::remove(path.c_str());
}

TEST(HandleErrors, EveryCodeHasAFixedText) {
    // Walks up from the lowest code to KALTO_OK, so the codes must follow each other without a
    // gap. A new code below KALTO_ERR_NOT_CLOSED would not be visited until this start is moved.
    for (int32_t code = KALTO_ERR_NOT_CLOSED; code <= KALTO_OK; ++code) {
        ASSERT_NE(kaltoErrorText(code), nullptr);
        EXPECT_STRNE(kaltoErrorText(code), "unknown error code") << code;
    }
    EXPECT_STREQ(kaltoErrorText(-99), "unknown error code");
    EXPECT_STREQ(kaltoErrorText(KALTO_ERR_LOGIN), "the scale rejected the login code");
}

}  // namespace
}  // namespace kalto
