/*
 * Starts programs as child processes with posix_spawn and collects what they print and how they
 * end. RunOnTerminal does a whole run in one call, with the three standard streams on one
 * pseudo-terminal. KaltoProcess lets a test act while the child runs: its constructor spawns,
 * ReadSome moves bytes from two pipes into `printed`, and WaitForText and Wait both loop on
 * ReadSome. Wait also reaps the child and moves `printed` out, so it comes last; the destructor
 * calls it only when the test has not.
 */
#include "cli/binary_run.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

// POSIX leaves it to the program to declare this variable.
extern char** environ;

namespace kalto::test {

std::string KaltoBinary() {
    // A variable that is set but empty counts as not set.
    if (const char* other = std::getenv("KALTO_CLI_BINARY"); other && *other) return other;
    return KALTO_CLI_BINARY;
}

std::string SimulatorBinary() { return KALTO_SIM_BINARY; }

namespace {

// The environment of a child: this one's, without KALTO_TARGET, with `env` over it.
std::vector<std::string> ChildEnvironment(const std::map<std::string, std::string>& env) {
    std::vector<std::string> envText;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        // Inherited entries that `env` names are dropped, so a name stands once in the result: A=1
        // here and A=2 in `env` give only A=2. A KALTO_TARGET given in `env` still gets through,
        // since only the inherited one is skipped.
        if (name == "KALTO_TARGET" || env.count(name)) continue;
        envText.push_back(entry);
    }
    for (const auto& [name, value] : env) envText.push_back(name + "=" + value);
    return envText;
}

// The pointers lead into the strings of `texts`, which must stay alive and unchanged until the
// spawn is done. The null at the end is how argv and envp mark their length.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
    std::vector<char*> out;
    for (std::string& t : texts) out.push_back(t.data());
    out.push_back(nullptr);
    return out;
}

}  // namespace

BinaryRun RunOnTerminal(const std::vector<std::string>& args, int columns, const std::map<std::string, std::string>& env) {
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) throw std::runtime_error("pseudo-terminal");
    const int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
    if (slave < 0) throw std::runtime_error("pseudo-terminal slave");
    termios mode{};
    tcgetattr(slave, &mode);
    // Raw mode is set before the child starts, so its first byte already passes unchanged.
    cfmakeraw(&mode);
    tcsetattr(slave, TCSANOW, &mode);
    winsize size{};
    size.ws_col = static_cast<unsigned short>(columns);
    size.ws_row = 24;
    ioctl(master, TIOCSWINSZ, &size);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The copies onto 0, 1 and 2 come before the closes below, because file actions run in the
    // order they were added.
    for (int fd = 0; fd < 3; ++fd) posix_spawn_file_actions_adddup2(&actions, slave, fd);
    posix_spawn_file_actions_addclose(&actions, slave);
    posix_spawn_file_actions_addclose(&actions, master);
    std::vector<std::string> argvText{KaltoBinary()};
    argvText.insert(argvText.end(), args.begin(), args.end());
    std::vector<std::string> envText = ChildEnvironment(env);
    const auto argv = Pointers(argvText);
    const auto envp = Pointers(envText);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, argvText[0].c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // With this copy left open, the read loop below would never see the end of the child's output.
    close(slave);
    // posix_spawn returns the error number itself, so the text comes from rc and not from errno.
    if (rc != 0) throw std::runtime_error("cannot start " + argvText[0] + ": " + std::strerror(rc));
    BinaryRun r;
    // The master reads until the last copy of the slave is closed (EIO).
    for (char buffer[4096];;) {
        const ssize_t n = read(master, buffer, sizeof buffer);
        if (n > 0) r.out.append(buffer, static_cast<std::size_t>(n));
        else if (n < 0 && errno == EINTR) continue;
        else break;
    }
    close(master);
    int status = 0;
    // Reaped only after the output is drained: a child blocked on a full terminal buffer would
    // never exit.
    waitpid(pid, &status, 0);
    // Follows the shell's convention: a child killed by SIGKILL (9) gives 137.
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return r;
}

KaltoProcess::KaltoProcess(const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
                           const std::string& input, const std::string& program, bool terminal) {
    int out[2], err[2], in[2];
    if (pipe(out) != 0 || pipe(err) != 0 || pipe(in) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (terminal) {
        terminalFd = posix_openpt(O_RDWR | O_NOCTTY);
        if (terminalFd < 0 || grantpt(terminalFd) != 0 || unlockpt(terminalFd) != 0)
            throw std::runtime_error("pseudo-terminal");
        // Opened in the child directly as descriptor 0, so this process never holds the slave
        // side. Its mode stays the system's default, unlike in RunOnTerminal.
        posix_spawn_file_actions_addopen(&actions, 0, ptsname(terminalFd), O_RDWR | O_NOCTTY, 0);
    } else {
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    }
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    // The child must not keep in[1]: holding a write end of its own standard input, it would never
    // read an end of file.
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) posix_spawn_file_actions_addclose(&actions, fd);
    std::vector<std::string> argvText{program};
    argvText.insert(argvText.end(), args.begin(), args.end());
    const auto argv = Pointers(argvText);
    std::vector<std::string> envText = ChildEnvironment(env);
    const auto envp = Pointers(envText);
    const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // The child's ends are closed here too; an open out[1] or err[1] would keep ReadSome from ever
    // reaching the end of that stream.
    close(in[0]);
    close(out[1]);
    close(err[1]);
    if (rc != 0) throw std::runtime_error("cannot start " + program + ": " + std::strerror(rc));
    // The input is small: it fits the pipe (or the terminal's buffer), and closing the pipe ends
    // the program's reads.
    const int typeInto = terminal ? terminalFd : in[1];
    if (!input.empty() && write(typeInto, input.data(), input.size()) < 0) throw std::runtime_error("write");
    close(in[1]);
    fds[0] = out[0];
    fds[1] = err[0];
}

// A test that leaves early, by a failed ASSERT for instance, leaves neither a running child nor a
// zombie behind.
KaltoProcess::~KaltoProcess() {
    if (!done && pid > 0) {
        kill(pid, SIGKILL);
        Wait();
    }
}

// For use before Wait: once the child is reaped, its pid may belong to another process.
void KaltoProcess::Signal(int signal) { kill(pid, signal); }

bool KaltoProcess::ReadSome(int timeoutMs) {
    // poll skips negative descriptors, so a stream already closed can stay in the array.
    pollfd polled[2] = {{fds[0], POLLIN, 0}, {fds[1], POLLIN, 0}};
    if (fds[0] < 0 && fds[1] < 0) return false;
    // A timeout or an interrupted poll returns true, as the streams are still open; the caller
    // decides whether to go on.
    if (poll(polled, 2, timeoutMs) <= 0) return true;
    std::string* sinks[2] = {&printed.out, &printed.err};
    for (int i = 0; i < 2; ++i) {
        // POLLHUP counts as readable because a pipe whose writer has gone may report nothing else;
        // the read then returns 0 and the stream is closed.
        if (fds[i] < 0 || !(polled[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        char buffer[4096];
        const ssize_t n = read(fds[i], buffer, sizeof buffer);
        if (n > 0) {
            sinks[i]->append(buffer, static_cast<std::size_t>(n));
        } else if (n == 0 || errno != EINTR) {
            close(fds[i]);
            fds[i] = -1;
        }
    }
    return fds[0] >= 0 || fds[1] >= 0;
}

bool KaltoProcess::WaitForText(const std::string& text, int timeoutMs) {
    // Searches everything collected so far, so a text split over two reads is found, and so is one
    // printed before this call.
    const auto shown = [&] {
        return printed.out.find(text) != std::string::npos || printed.err.find(text) != std::string::npos;
    };
    // One deadline for the whole wait: each round gets only the time left, however often the child
    // prints.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!shown()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !ReadSome(static_cast<int>(left.count()))) return shown();
    }
    return true;
}

BinaryRun KaltoProcess::Wait() {
    // Both pipes are drained before waitpid, since a child blocked on a full pipe would never
    // exit.
    while (ReadSome(-1)) {
    }
    int status = 0;
    waitpid(pid, &status, 0);
    done = true;
    // Closed only after the child has ended; earlier, it would hang up the terminal the child
    // reads from.
    if (terminalFd >= 0) close(terminalFd);
    terminalFd = -1;
    BinaryRun r = std::move(printed);
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return r;
}

}  // namespace kalto::test
