/*
 * Builds a throwaway PostgreSQL cluster for the life of one object. The constructor makes a
 * folder, hands it to the server's user when root, runs initdb to its end, then starts the server
 * in the background and polls until it answers. Connections go through the socket in that folder,
 * which the URLs and CreateDatabase both name as the host. Both programs write to one server.log,
 * whose text goes into the start-up errors. The destructor stops the server before it touches the
 * folder.
 */
#include "chain_support/test_postgres.hpp"

#include "chain_support/test_broker.hpp"

#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <pwd.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

namespace kalto::test {

namespace {

// The newest installed server's programs (Debian keeps them out of PATH).
std::string PostgresBin() {
    std::string best;
    // With an error code passed in, a missing folder gives an empty iteration rather than an
    // exception, so the message below is the one thrown.
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator("/usr/lib/postgresql", ec)) {
        const std::string bin = e.path().string() + "/bin";
        if (std::filesystem::exists(bin + "/initdb") && (best.empty() || bin > best)) best = bin;
    }
    if (best.empty())
        throw std::runtime_error("no PostgreSQL server under /usr/lib/postgresql (scripts/setup.sh installs it)");
    return best;
}

// The server runs as the "postgres" user when we are root.
const passwd* ServerUser() {
    // Null means "as we are" to StartProgramAs, and the constructor then skips the chown.
    if (::getuid() != 0) return nullptr;
    const passwd* pw = ::getpwnam("postgres");
    if (!pw) throw std::runtime_error("running as root and there is no postgres user to run the server as");
    return pw;
}

pid_t Spawn(const std::vector<std::string>& argv, const std::string& log) { return StartProgramAs(ServerUser(), argv, log); }

// Answers the exit code, or 128 plus the signal's number if one ended the process (SIGKILL, 9,
// gives 137). A negative pid or a failed waitpid gives -1, which the caller sees as a failure too.
int Wait(pid_t pid) {
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

TestPostgres::TestPostgres(bool fsync) {
    // A short folder: the socket's path must fit in 107 bytes.
    char name[] = "/tmp/kalto-pg-XXXXXX";
    if (!::mkdtemp(name)) throw std::runtime_error("cannot make a folder for the PostgreSQL server");
    folder = name;
    if (const passwd* user = ServerUser()) {
        // mkdtemp gives the folder mode 0700, so without this the postgres user could not create
        // the data folder or the socket in it.
        if (::chown(folder.c_str(), user->pw_uid, user->pw_gid) != 0)
            throw std::runtime_error("cannot give " + folder + " to the postgres user");
    }
    const std::string bin = PostgresBin();
    const std::string log = folder + "/server.log";
    const int rc = Wait(Spawn({bin + "/initdb", "-D", folder + "/data", "-U", "kalto", "-A", "trust", "-E", "UTF8",
                               "--locale=C", "--no-sync"},
                              log));
    if (rc != 0) throw std::runtime_error("initdb failed with " + std::to_string(rc) + ":\n" + Log());
    pid = Spawn({bin + "/postgres", "-D", folder + "/data", "-k", folder, "-c", "listen_addresses=", "-c",
                 std::string("fsync=") + (fsync ? "on" : "off"), "-c", "shared_buffers=16MB", "-c", "max_connections=30"},
                log);
    const std::string conninfo = "host=" + folder + " user=kalto dbname=postgres connect_timeout=5";
    // 1200 rounds of 50 ms make the 60 s of the message below.
    for (int i = 0; i < 1200; ++i) {
        if (PQping(conninfo.c_str()) == PQPING_OK) return;
        int status = 0;
        // WNOHANG answers 0 while the server lives, so a server that dies early is reported at
        // once instead of after the full wait.
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            pid = -1;
            throw std::runtime_error("the PostgreSQL server exited at start:\n" + Log());
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    throw std::runtime_error("the PostgreSQL server did not accept connections within 60 s:\n" + Log());
}

TestPostgres::~TestPostgres() {
    if (pid > 0) {
        ::kill(pid, SIGINT);  // fast shutdown
        Wait(pid);
    }
    const auto* test = testing::UnitTest::GetInstance()->current_test_info();
    if (test && test->result()->Failed()) return;  // left to be read
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

std::string TestPostgres::Url(const std::string& database) const {
    return "postgresql:///" + database + "?host=" + folder + "&user=kalto";
}

void TestPostgres::CreateDatabase(const std::string& name) {
    PGconn* c = PQconnectdb(("host=" + folder + " user=kalto dbname=postgres").c_str());
    const std::string sql = "CREATE DATABASE \"" + name + "\"";
    PGresult* r = PQstatus(c) == CONNECTION_OK ? PQexec(c, sql.c_str()) : nullptr;
    const bool ok = r && PQresultStatus(r) == PGRES_COMMAND_OK;
    // The message belongs to the connection, so it is copied before PQfinish frees it. PQclear
    // accepts the null result of a failed connection.
    const std::string why = PQerrorMessage(c);
    PQclear(r);
    PQfinish(c);
    if (!ok) throw std::runtime_error("cannot make the database " + name + ": " + why);
}

std::string TestPostgres::Log() const {
    // A log that does not exist yet reads as an empty string.
    std::ifstream in(folder + "/server.log");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace kalto::test
