#pragma once
// Runs the built kalto program itself, as a person at a shell would: its own process, its own
// environment, its exit code. KALTO_CLI_BINARY in the environment points the tests at another
// build of the tool (an older one, to see which of these tests it fails).
#include <map>
#include <string>
#include <vector>

#include <sys/types.h>

namespace kalto::test {

struct BinaryRun {
    int code = -1;  // the exit code; 128 + N when ended by signal N
    std::string out;
    std::string err;
};

// The path of the kalto program under test, and of the simulator program.
std::string KaltoBinary();
std::string SimulatorBinary();

// A running kalto: started with args and extra environment (KALTO_TARGET is never inherited);
// standard input is `input`, then closed, or with `terminal` a pseudo-terminal that `input` is
// typed into (a person at the keyboard).
class KaltoProcess {
public:
    KaltoProcess(const std::vector<std::string>& args, const std::map<std::string, std::string>& env = {},
                 const std::string& input = "", const std::string& program = KaltoBinary(), bool terminal = false);
    ~KaltoProcess();
    KaltoProcess(const KaltoProcess&) = delete;
    KaltoProcess& operator=(const KaltoProcess&) = delete;

    void Signal(int signal);
    // Reads what it prints until `text` shows on its standard output or error; false when it
    // ended or timeoutMs passed first. What was read stays for Wait.
    bool WaitForText(const std::string& text, int timeoutMs = 60000);
    // Waits for the end and collects what it printed.
    BinaryRun Wait();

private:
    // Takes what is there to read, waiting up to timeoutMs (-1: until there is); false once both
    // streams are closed.
    bool ReadSome(int timeoutMs);
    pid_t pid = -1;
    int fds[2] = {-1, -1};  // its standard output and error
    int terminalFd = -1;
    BinaryRun printed;
    bool done = false;
};

// Runs kalto with standard input, output and error on one pseudo-terminal of `columns` columns
// and 24 rows (a person's terminal window, in raw mode: no line ends rewritten). Everything it
// printed is in `out`; `err` stays empty.
BinaryRun RunOnTerminal(const std::vector<std::string>& args, int columns, const std::map<std::string, std::string>& env = {});

inline BinaryRun RunKaltoBinary(const std::vector<std::string>& args, const std::map<std::string, std::string>& env = {},
                                const std::string& input = "") {
    return KaltoProcess(args, env, input).Wait();
}

}  // namespace kalto::test
