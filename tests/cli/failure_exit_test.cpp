// The one mapping of a failed step on a scale to kalto's exit class and the operator's line: every
// public result code, at a step of a command and at the login, over UDP and a serial line; and
// what reaches the top of a command.
#include <gtest/gtest.h>

#include <stdexcept>

#include "tools/kalto/failure_exit.hpp"

namespace kalto::cli {
namespace {

// A UDP scale whose fields reappear in the expected lines: the address in most of them, the host
// alone where the name is not known, the capture path where that file cannot be written, and the
// attempts in "after 7 attempts".
ScalePlace UdpPlace() {
    ScalePlace p;
    p.target.kind = TargetSpec::Udp;
    p.target.host = "scale-3.store";
    p.target.port = 5001;
    p.address = "scale-3.store:5001";
    // The library's "cannot open" texts in the login cases carry this same spelling, and the
    // expected lines show the address in its place.
    p.handleTarget = "udp:scale-3.store:5001";
    p.capturePath = "push.pcapng";
    p.attempts = 7;
    return p;
}

// The serial counterpart. The baud rate stands in handleTarget but not in the address, so the
// operator's lines name the port without it.
ScalePlace SerialPlace() {
    ScalePlace p;
    p.target.kind = TargetSpec::Serial;
    p.target.portName = "/dev/ttyUSB0";
    p.target.baud = 9600;
    p.address = "serial:/dev/ttyUSB0";
    p.handleTarget = "serial:/dev/ttyUSB0:9600";
    // One attempt, so that the singular "after 1 attempt" is checked against the plural of the UDP
    // place.
    p.attempts = 1;
    return p;
}

// One row of a table: the first four fields are what StepFailed is given, the last two what must
// come out. Rows are filled by position, so the order of the fields matters.
struct Case {
    const char* what;
    int32_t code;
    const char* text;  // the library's
    // Picks SerialPlace over UdpPlace, which also turns "the socket to" into "the line to" when
    // the channel fails.
    bool serial;
    Exit exit;
    const char* line;
};

// Runs one row through StepFailed, which returns the error instead of throwing it, and compares
// the exit class and the whole line, not just a part of it.
void Check(const Case& c) {
    // All rows fail at the same two lines below, so the trace is what tells which row it was.
    SCOPED_TRACE(std::string(c.what) + " " + std::to_string(c.code) + " " + c.text);
    const CliError e = StepFailed(c.what, ScaleFailure{c.code, c.text}, c.serial ? SerialPlace() : UdpPlace());
    EXPECT_EQ(e.Code(), c.exit);
    EXPECT_EQ(std::string(e.what()), c.line);
}

// The rows show three ways to treat the library's text. It is dropped for no answer, a refusal or
// a failed channel; put in parentheses after "gave no proper answer" for missing data or a bad
// reply; and used as the message itself for a bad argument or an internal error. The unknown code
// -99 falls to the same class as no answer.
TEST(FailureExit, EveryCodeOfAStepHasItsClassAndLine) {
    // Every expected line in this table begins with this step and a colon.
    const char* step = "items 1 to 4 (file lines 2 to 5)";
    const Case cases[] = {
        {step, KALTO_ERR_NO_ANSWER, "no answer", false, Exit::NoAnswer,
         "items 1 to 4 (file lines 2 to 5): no answer from the scale at scale-3.store:5001 after 7 attempts"},
        {step, KALTO_ERR_REFUSED, "refused", false, Exit::Refused,
         "items 1 to 4 (file lines 2 to 5): refused by the scale at scale-3.store:5001"},
        {step, KALTO_ERR_MEMORY_FULL, "memory full", false, Exit::Refused,
         "items 1 to 4 (file lines 2 to 5): refused by the scale at scale-3.store:5001"},
        {step, KALTO_ERR_LOGIN, "login refused", false, Exit::Refused,
         "items 1 to 4 (file lines 2 to 5): refused by the scale at scale-3.store:5001"},
        {step, KALTO_ERR_NO_DATA, "no data", false, Exit::Failed,
         "items 1 to 4 (file lines 2 to 5): the scale at scale-3.store:5001 gave no proper answer (no data)"},
        {step, KALTO_ERR_BAD_REPLY, "a reply to another command", false, Exit::Failed,
         "items 1 to 4 (file lines 2 to 5): the scale at scale-3.store:5001 gave no proper answer (a reply to another "
         "command)"},
        {step, KALTO_ERR_CHANNEL, "sendto failed", false, Exit::LocalError,
         "items 1 to 4 (file lines 2 to 5): the socket to scale-3.store:5001 failed"},
        {step, KALTO_ERR_CHANNEL, "write failed", true, Exit::LocalError,
         "items 1 to 4 (file lines 2 to 5): the line to serial:/dev/ttyUSB0 failed"},
        {step, KALTO_ERR_BAD_ARGUMENT, "item 3: Name is too long", false, Exit::Failed,
         "items 1 to 4 (file lines 2 to 5): item 3: Name is too long"},
        {step, KALTO_ERR_INTERNAL, "out of memory", false, Exit::Failed, "items 1 to 4 (file lines 2 to 5): out of memory"},
        // The rest count as no answer: an aborted call, a busy handle, a closing not sent.
        {step, KALTO_ERR_ABORTED, "aborted", false, Exit::NoAnswer,
         "items 1 to 4 (file lines 2 to 5): no answer from the scale at scale-3.store:5001 after 7 attempts"},
        {step, KALTO_ERR_BUSY, "busy", true, Exit::NoAnswer,
         "items 1 to 4 (file lines 2 to 5): no answer from the scale at serial:/dev/ttyUSB0 after 1 attempt"},
        {step, KALTO_ERR_NOT_CLOSED, "not closed", false, Exit::NoAnswer,
         "items 1 to 4 (file lines 2 to 5): no answer from the scale at scale-3.store:5001 after 7 attempts"},
        {step, -99, "a code of a later library", false, Exit::NoAnswer,
         "items 1 to 4 (file lines 2 to 5): no answer from the scale at scale-3.store:5001 after 7 attempts"},
    };
    // Check uses EXPECT, so one failing row does not hide the rows after it.
    for (const Case& c : cases) Check(c);
}

// The same code can end in another class here than in an ordinary step. A channel failure at the
// login is a local error, but a usage error when the host is not found. A bad argument at the
// login is a usage error, or a local error when it concerns the capture file. The "items clear"
// row shows that the capture wording applies to the login alone: there the text stays as it came.
TEST(FailureExit, TheLoginAndTheWeightReadTheirOwnWay) {
    // In the serial rows the library says twice what failed: "cannot open
    // serial:/dev/ttyUSB0:9600: serial port /dev/ttyUSB0 cannot be opened: Permission denied" must
    // shrink to "cannot open the serial port /dev/ttyUSB0: Permission denied". Without a reason at
    // the end, no colon may be left over.
    const Case cases[] = {
        {LoginStep, KALTO_ERR_LOGIN, "wrong login code", false, Exit::Refused,
         "login: refused by the scale at scale-3.store:5001 (check LoginCode in the settings file)"},
        {LoginStep, KALTO_ERR_NO_ANSWER, "no answer", false, Exit::NoAnswer,
         "login: no answer from the scale at scale-3.store:5001 after 7 attempts"},
        // The port or socket could not be opened: the library's detail without its target.
        {LoginStep, KALTO_ERR_CHANNEL, "cannot open udp:scale-3.store:5001: Network is unreachable", false, Exit::LocalError,
         "cannot reach scale-3.store:5001: Network is unreachable"},
        {LoginStep, KALTO_ERR_CHANNEL, "cannot open udp:scale-3.store:5001: Host not found (no such name)", false,
         Exit::Usage, "cannot reach scale-3.store:5001: the host name scale-3.store is not known (check the address)"},
        {LoginStep, KALTO_ERR_CHANNEL,
         "cannot open serial:/dev/ttyUSB0:9600: serial port /dev/ttyUSB0 cannot be opened: Permission denied", true,
         Exit::LocalError, "cannot open the serial port /dev/ttyUSB0: Permission denied"},
        {LoginStep, KALTO_ERR_CHANNEL, "cannot open serial:/dev/ttyUSB0:9600: serial port /dev/ttyUSB0 cannot be opened",
         true, Exit::LocalError, "cannot open the serial port /dev/ttyUSB0"},
        // The options the session handed over.
        {LoginStep, KALTO_ERR_BAD_ARGUMENT, "option capture: cannot create the file (Permission denied)", false,
         Exit::LocalError, "cannot write the capture file push.pcapng: cannot create the file (Permission denied)"},
        {LoginStep, KALTO_ERR_BAD_ARGUMENT, "option retries: 11 is more than 10", false, Exit::Usage,
         "option retries: 11 is more than 10"},
        // After the login a channel's failure and a bad argument are the step's.
        {"items clear", KALTO_ERR_BAD_ARGUMENT, "option capture: x", false, Exit::Failed, "items clear: option capture: x"},
        {WeightStep, KALTO_ERR_NO_DATA, "no status mark", false, Exit::Failed,
         "the status block of the scale at scale-3.store:5001 carries no weight"},
        {WeightStep, KALTO_ERR_BAD_REPLY, "cut short", true, Exit::Failed,
         "the status block of the scale at serial:/dev/ttyUSB0 carries no weight"},
        {WeightStep, KALTO_ERR_NO_ANSWER, "no answer", true, Exit::NoAnswer,
         "weight: no answer from the scale at serial:/dev/ttyUSB0 after 1 attempt"},
    };
    for (const Case& c : cases) Check(c);
}

// ReportOf must pass on a CliError's class and line untouched, whether built directly or by
// StepFailed, and turn a plain exception into Exit::Failed with its own text.
TEST(FailureExit, WhatReachesTheTopKeepsItsClassOrFailsTheOperation) {
    const Report local = ReportOf(CliError(Exit::BadInput, "items.csv line 3: Name is too long"));
    EXPECT_EQ(local.code, Exit::BadInput);
    EXPECT_EQ(local.line, "items.csv line 3: Name is too long");
    const Report mapped = ReportOf(StepFailed("items clear", ScaleFailure{KALTO_ERR_REFUSED, "refused"}, UdpPlace()));
    EXPECT_EQ(mapped.code, Exit::Refused);
    EXPECT_EQ(mapped.line, "items clear: refused by the scale at scale-3.store:5001");
    // A std::runtime_error carries no exit class, so the general one is expected, and the message
    // gets nothing added.
    const Report other = ReportOf(std::runtime_error("[json.exception.parse_error.101] unexpected end of input"));
    EXPECT_EQ(other.code, Exit::Failed);
    EXPECT_EQ(other.line, "[json.exception.parse_error.101] unexpected end of input");
}

// NoProperAnswer and OutOfReach are narrower than the exit classes: KALTO_ERR_ABORTED and
// KALTO_ERR_NOT_CLOSED exit as NoAnswer in the step table above, yet neither counts as out of
// reach.
TEST(FailureExit, TheToolsReadAFailureOnlyFromItsValue) {
    // No row sets both flags, and the refusals, the aborted call and the missing closing set
    // neither.
    struct Read {
        int32_t code;
        bool noProperAnswer, outOfReach;
    } cases[] = {
        {KALTO_ERR_NO_ANSWER, false, true},   {KALTO_ERR_CHANNEL, false, true},  {KALTO_ERR_NO_DATA, true, false},
        {KALTO_ERR_BAD_REPLY, true, false},   {KALTO_ERR_REFUSED, false, false}, {KALTO_ERR_MEMORY_FULL, false, false},
        {KALTO_ERR_NOT_CLOSED, false, false}, {KALTO_ERR_ABORTED, false, false},
    };
    for (const Read& c : cases) {
        SCOPED_TRACE(c.code);
        // The text is the same for each row, so only the code can make the answers differ.
        const ScaleFailure f{c.code, "text"};
        EXPECT_EQ(f.NoProperAnswer(), c.noProperAnswer);
        EXPECT_EQ(f.OutOfReach(), c.outOfReach);
    }
    // The same failed call reads the same through the C++ API (kalto) and the C API (the agent).
    ScaleFailure thrown;
    // The target has no kind such as udp: or serial:, so opening it fails without a scale or a
    // network. Should it open after all, `thrown` stays as it was built and the comparison of
    // codes below has nothing valid to match.
    try {
        kaltodrv::Scale scale("nowhere:1");
        ADD_FAILURE() << "a target of no kind opened";
    } catch (const kaltodrv::Error& e) {
        thrown = FailureOf(e);
    }
    KaltoScale* handle = nullptr;
    // The open fails, so there is no handle to ask for details; FailureOf gets null and the
    // returned code, and must still find the text.
    const ScaleFailure returned = FailureOf(nullptr, kaltoScaleOpen("nowhere:1", nullptr, &handle));
    EXPECT_EQ(handle, nullptr);
    EXPECT_EQ(thrown.code, KALTO_ERR_BAD_ARGUMENT);
    EXPECT_EQ(returned.code, thrown.code);
    // Checked first, because two empty texts would also compare equal.
    EXPECT_FALSE(returned.text.empty());
    EXPECT_EQ(returned.text, thrown.text);
    // An answer that is no result code is no success either.
    EXPECT_EQ(FailureOf(nullptr, 0).code, KALTO_ERR_INTERNAL);
    // A result carries its value or its failure, never both.
    const ScaleResult<int32_t> count(12);
    // ASSERT and not EXPECT: reading the value of a failed result throws, as the last line of this
    // test shows.
    ASSERT_TRUE(count);
    EXPECT_EQ(*count, 12);
    const ScaleResult<int32_t> failed(ScaleFailure{KALTO_ERR_NO_ANSWER, "no answer"});
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.Failure().code, KALTO_ERR_NO_ANSWER);
    // Reading the value of a failure must throw instead of yielding some number; the cast to void
    // only discards the unused value.
    EXPECT_THROW((void)*failed, std::bad_variant_access);
}

}  // namespace
}  // namespace kalto::cli
