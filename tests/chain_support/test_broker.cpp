/*
 * Runs a real mosquitto for the tests, with TLS, passwords and access rules, and starts other
 * programs for them. Constructing a TestBroker writes all it needs into a fresh folder:
 * certificates, users, job keys, access rules and configuration. Start launches the broker on that
 * folder and returns once its port answers; Stop and Kill end it and collect the process. The
 * process id is the state they share: above zero there is a broker to end, otherwise they do
 * nothing. The configurations handed to clients point at the same files, so both sides agree on
 * the CA, passwords and keys.
 */
#include "chain_support/test_broker.hpp"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/prctl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <stdexcept>
#include <thread>

#include "support/wait_until.hpp"

namespace kalto::test {

namespace {

// Runs in the forked child and never returns. The parent learns of a failure only from the exit
// code: 126 when the change of user failed, 127 when the program could not be executed.
[[noreturn]] void ExecInChild(const std::vector<std::string>& argv, const std::string& log, const passwd* user = nullptr) {
    // The groups change before the user: after setuid the process would no longer have the right
    // to change them.
    if (user && (::setgid(user->pw_gid) != 0 || ::initgroups(user->pw_name, user->pw_gid) != 0 || ::setuid(user->pw_uid) != 0))
        ::_exit(126);
    // A broker or agent never outlives the test that started it (a crashed test leaves none).
    // (After the change of user, which clears it.)
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // Opened for appending, because several programs run one after the other may share a log, as
    // the openssl calls do.
    const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (fd >= 0) {
        ::dup2(fd, 1);
        ::dup2(fd, 2);
        ::close(fd);
    }
    // A program that asks for input gets end of file instead of waiting on the test's terminal.
    const int devnull = ::open("/dev/null", O_RDONLY);
    if (devnull >= 0) ::dup2(devnull, 0);
    // execvp wants an array of pointers that ends with a null. The pointers refer to the strings
    // in argv, which stay alive until the program is replaced.
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    ::_exit(127);
}

// Tests only whether something listens: a plain TCP connection, closed at once without a TLS
// handshake.
bool Accepts(const std::string& address, int port) {
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    ::inet_pton(AF_INET, address.c_str(), &a.sin_addr);
    const bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(s);
    return ok;
}

// Letters and digits only, so a secret fits in a line of a file or an argument without quoting.
// The sizeof counts the closing zero, hence the minus one: 57 characters, indices 0 to 56.
std::string RandomSecret(int length = 24) {
    std::random_device random;
    static constexpr char Alphabet[] = "abcdefghijkmnopqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    std::string s;
    for (int i = 0; i < length; ++i) s.push_back(Alphabet[random() % (sizeof Alphabet - 1)]);
    return s;
}

// The folders of a program whose cases passed go when it ends; a failed case's stay to be read.
class FolderCleanup : public testing::Environment {
public:
    void Add(const std::string& folder) {
        std::lock_guard<std::mutex> lock(mutex);
        folders.push_back(folder);
    }
    void TearDown() override {
        // Passed() speaks for the whole program, so one failed case keeps the folders of all the
        // cases.
        if (!testing::UnitTest::GetInstance()->Passed()) return;
        std::lock_guard<std::mutex> lock(mutex);
        for (const auto& f : folders) {
            // With an error code remove_all does not throw, and one folder that cannot be removed
            // does not keep the others.
            std::error_code ignored;
            std::filesystem::remove_all(f, ignored);
        }
    }

private:
    std::mutex mutex;
    std::vector<std::string> folders;
};

// Registered while statics are initialized, before main can run the tests; gtest calls TearDown at
// the end of RUN_ALL_TESTS. FreshFolder uses this pointer, so it must not be called from another
// source's static initializers.
FolderCleanup* const Cleanup = [] {
    auto* c = new FolderCleanup;  // gtest owns it
    testing::AddGlobalTestEnvironment(c);
    return c;
}();

// The persistence settings of the broker configuration docs/CHAIN.md gives (its kalto.conf),
// so the tests' brokers save their state as the documented one does. Throws when the document
// names a setting Debian's own mosquitto.conf has already (the broker would not start).
std::string DocumentedPersistence() {
    std::ifstream in(KALTO_CHAIN_DOC);
    if (!in) throw std::runtime_error("cannot read " + std::string(KALTO_CHAIN_DOC));
    std::string settings;
    bool inBlock = false;
    for (std::string line; std::getline(in, line);) {
        // The block is found by the line that starts with the file's name; its settings are the
        // lines after it indented by four spaces.
        if (line.find("`/etc/mosquitto/conf.d/kalto.conf`") == 0) {
            inBlock = true;
            continue;
        }
        if (!inBlock) continue;
        if (line.rfind("    ", 0) != 0) {
            // Text between the name and the first setting is passed over, and blank lines never
            // end the block. Once a setting has been taken, the first unindented text does.
            if (!settings.empty() && !line.empty()) break;
            continue;
        }
        const std::string setting = line.substr(4);
        // The key is what comes before the first space, or the whole line when there is none.
        const std::string key = setting.substr(0, setting.find(' '));
        if (key == "persistence" || key == "persistence_location")
            throw std::runtime_error("docs/CHAIN.md's kalto.conf names " + key + " (Debian's mosquitto.conf has it)");
        if (key.rfind("autosave_", 0) == 0 || key == "persistent_client_expiration") settings += setting + "\n";
    }
    // A change of the document that loses these lines fails here, instead of leaving the tests on
    // mosquitto's defaults.
    if (settings.find("autosave_") == std::string::npos)
        throw std::runtime_error("no autosave settings found in docs/CHAIN.md's kalto.conf");
    return settings;
}

// Also throws on the -1 RunProgram gives when the program could not be started or waited for.
void Must(int rc, const std::string& what) {
    if (rc != 0) throw std::runtime_error(what + " failed with " + std::to_string(rc));
}

}  // namespace

// Waits for the program to end. A program killed by a signal gives 128 plus its number, as in a
// shell: SIGKILL (9) becomes 137.
int RunProgram(const std::vector<std::string>& argv, const std::string& log) {
    const pid_t child = ::fork();
    if (child == 0) ExecInChild(argv, log);
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Returns at once, with -1 when the fork failed; a program that cannot be executed shows only as
// exit code 127. The caller collects the process with waitpid. Linux sends the parent-death signal
// when the thread that forked ends, so call this from a thread that lives as long as the program
// is needed.
pid_t StartProgram(const std::vector<std::string>& argv, const std::string& log) {
    const pid_t child = ::fork();
    if (child == 0) ExecInChild(argv, log);
    return child;
}

// Taking on another user needs root's rights; without them the child exits with 126. A null user
// means no change.
pid_t StartProgramAs(const passwd* user, const std::vector<std::string>& argv, const std::string& log) {
    const pid_t child = ::fork();
    if (child == 0) ExecInChild(argv, log, user);
    return child;
}

// The process id keeps programs running at the same time apart, the counter the calls within one.
// What an earlier process with the same id left behind is removed first.
std::string FreshFolder(const std::string& name) {
    static std::atomic<int> next{0};
    const std::string path = testing::TempDir() + "kalto-chain-" + std::to_string(::getpid()) + "-" + name + "-" +
                             std::to_string(next++);
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
    Cleanup->Add(path);
    return path;
}

void WriteText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    // A failed open leaves the stream in a failed state too, so this one check covers both steps.
    if (!out) throw std::runtime_error("cannot write " + path);
}

// Each store id is also its user name at the broker, which is what %u stands for in the access
// rules below.
TestBroker::TestBroker(const std::vector<std::string>& stores_, std::string address_, int port_)
    : address(std::move(address_)), port(port_), folder(FreshFolder("broker")), stores(stores_) {
    MakeCertificates();
    std::filesystem::create_directories(folder + "/keys");
    AddUser("hq");
    for (const auto& s : stores) {
        AddUser(s);
        WriteText(JobKeyFile(s), RandomSecret(64) + "\n");
    }
    // A store's agent (user = store id) reads only its own jobs and receipts and writes only its
    // own results, status and sales; only the head office publishes jobs and receipts (and
    // clears results).
    WriteText(folder + "/acl",
              "pattern read kalto/v1/stores/%u/jobs\n"
              "pattern read kalto/v1/stores/%u/receipts\n"
              "pattern write kalto/v1/stores/%u/results/#\n"
              "pattern write kalto/v1/stores/%u/states/#\n"
              "pattern write kalto/v1/stores/%u/status\n"
              "pattern write kalto/v1/stores/%u/sales\n"
              "\n"
              "user hq\n"
              "topic write kalto/v1/stores/+/jobs\n"
              "topic write kalto/v1/stores/+/receipts\n"
              "topic readwrite kalto/v1/stores/+/results/#\n"
              "topic readwrite kalto/v1/stores/+/states/#\n"
              "topic read kalto/v1/stores/+/status\n"
              "topic read kalto/v1/stores/+/sales\n");
    WriteConfig();
}

// Call it before Start, since it only rewrites the file. The interval of 86400 seconds is a day,
// so within a test the state reaches the disk when the broker stops in order, and Kill loses what
// came since.
void TestBroker::SaveOnlyAtStop() {
    saveOnlyAtStop = true;
    WriteConfig();
}

void TestBroker::WriteConfig() {
    // A mosquitto started as root changes to the user named in its configuration. Naming the
    // current user lets it go on reading and writing this folder.
    const passwd* me = ::getpwuid(::getuid());
    // Mosquitto drops messages beyond a client's queue limit. The limit of 100000 leaves room for
    // load runs: 40 stores with 50 batches each queue at most 2000 for the collector.
    WriteText(folder + "/mosquitto.conf",
              "per_listener_settings false\n"
              "allow_anonymous false\n"
              "password_file " +
                  folder +
                  "/passwd\n"
                  "acl_file " +
                  folder +
                  "/acl\n"
                  // As Debian's mosquitto.conf has them, then the documented kalto.conf's.
                  "persistence true\n"
                  "persistence_location " +
                  folder + "/\n" +
                  (saveOnlyAtStop ? std::string("autosave_interval 86400\npersistent_client_expiration 1h\n")
                                  : DocumentedPersistence()) +
                  "max_queued_messages 100000\n"
                  "max_inflight_messages 100\n"
                  "log_dest file " +
                  folder +
                  "/mosquitto.log\n"
                  "log_type error\nlog_type warning\nlog_type notice\nlog_type information\n"
                  "user " +
                  std::string(me ? me->pw_name : "mosquitto") +
                  "\n"
                  "listener " +
                  std::to_string(port) + " " + address +
                  "\n"
                  "cafile " +
                  CaFile() +
                  "\n"
                  "certfile " +
                  folder +
                  "/server.crt\n"
                  "keyfile " +
                  folder +
                  "/server.key\n"
                  "tls_version tlsv1.2\n");
}

TestBroker::~TestBroker() { Stop(); }

void TestBroker::MakeCertificates() {
    const std::string log = folder + "/openssl.log";
    const std::string d = folder + "/";
    // The CA comes first because it signs the server's request below. The keys are left without a
    // passphrase (-nodes), so neither openssl nor mosquitto has to ask for one.
    Must(RunProgram({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                     "-keyout", d + "ca.key", "-out", d + "ca.crt", "-subj", "/CN=kalto test CA", "-days", "2"},
                    log),
         "openssl CA");
    Must(RunProgram({"openssl", "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
                     d + "server.key", "-out", d + "server.csr", "-subj", "/CN=" + address},
                    log),
         "openssl server request");
    // Clients connect to an IP address, and TLS checks that against the certificate's alternative
    // names of type IP.
    WriteText(d + "server.ext", "subjectAltName=IP:" + address + "\n");
    Must(RunProgram({"openssl", "x509", "-req", "-in", d + "server.csr", "-CA", d + "ca.crt", "-CAkey", d + "ca.key",
                     "-CAcreateserial", "-out", d + "server.crt", "-days", "2", "-extfile", d + "server.ext"},
                    log),
         "openssl server certificate");
}

void TestBroker::AddUser(const std::string& user) {
    const std::string password = RandomSecret();
    passwords[user] = password;
    WriteText(PasswordFile(user), password + "\n");
    const std::string file = folder + "/passwd";
    std::vector<std::string> argv = {"mosquitto_passwd", "-b"};
    // The -c option creates the file and would empty an existing one, so only the first user is
    // added with it.
    if (!std::filesystem::exists(file)) argv.push_back("-c");
    argv.insert(argv.end(), {file, user, password});
    Must(RunProgram(argv, folder + "/passwd.log"), "mosquitto_passwd");
}

void TestBroker::Start() {
    if (pid > 0) return;
    // Checked before the launch: with another program on the port, the loop below would take its
    // answer for the broker's.
    if (Accepts(address, port))
        throw std::runtime_error(address + ":" + std::to_string(port) + " is taken by another program");
    pid = StartProgram({"mosquitto", "-c", folder + "/mosquitto.conf"}, folder + "/stdout.log");
    // 1200 rounds of 25 ms make the 30 s of the message below.
    for (int i = 0; i < 1200; ++i) {
        int status = 0;
        // Looks without waiting whether the broker has already ended, for instance over a bad
        // setting. This call also collects the process, so the id is cleared and Stop cannot
        // signal a process that is gone.
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            pid = -1;
            throw std::runtime_error("mosquitto exited at start:\n" + Log());
        }
        if (Accepts(address, port)) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    // The id stays set here, so Stop or the destructor still ends the silent broker.
    throw std::runtime_error("mosquitto did not listen within 30 s:\n" + Log());
}

// Waits without a time limit for the broker's orderly end, in which it saves its state. After that
// Start can run it again on the same folder.
void TestBroker::Stop() {
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    ::kill(pid, SIGCONT);  // a frozen broker must run to end
    int status = 0;
    ::waitpid(pid, &status, 0);
    pid = -1;
}

// The process keeps its sockets while it stands still, so clients see silence and not a closed
// connection.
void TestBroker::Freeze() {
    if (pid > 0) ::kill(pid, SIGSTOP);
}

// The broker gets no chance to save: the next Start finds the state of the last save. SIGKILL also
// ends a frozen broker.
void TestBroker::Kill() {
    if (pid <= 0) return;
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    pid = -1;
}

// An empty user gives a configuration without a password file. A password file passed in replaces
// the user's own, for example to try a wrong password.
chain::BrokerConfig TestBroker::ClientConfig(const std::string& user, const std::string& passwordFile) const {
    chain::BrokerConfig c;
    c.host = address;
    c.port = port;
    c.tls = true;
    c.caFile = CaFile();
    c.user = user;
    c.passwordFile = user.empty() ? "" : (passwordFile.empty() ? PasswordFile(user) : passwordFile);
    // Short times, so that a client notices a silent broker and comes back to a restarted one
    // within seconds.
    c.keepAliveSeconds = 5;
    c.reconnectMaxSeconds = 1;
    return c;
}

// Gives the head office the same key file for each store that JobKeyFile names for the store
// itself, so both ends use one key.
chain::HqConfig TestBroker::HqConfig() const {
    chain::HqConfig c;
    c.broker = ClientConfig("hq");
    for (const auto& s : stores) c.stores.push_back({s, JobKeyFile(s), DeclaredScales()});
    return c;
}

// Searches the raw bytes of the state file for the text. A file not yet written reads as empty, so
// the wait simply goes on until the time is up.
bool TestBroker::WaitSaved(const std::string& text, int timeoutMs) const {
    return WaitUntil(
        [&] {
            // The broker writes its state beside the file and renames it over: a read sees one whole.
            std::ifstream in(folder + "/mosquitto.db", std::ios::binary);
            const std::string saved((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            return saved.find(text) != std::string::npos;
        },
        timeoutMs);
}

// Gives an empty text when there is no log yet, so Start can add it to its errors in any case.
std::string TestBroker::Log() const {
    std::ifstream in(folder + "/mosquitto.log");
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace kalto::test
