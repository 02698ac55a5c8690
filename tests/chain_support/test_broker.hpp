#pragma once
// A Mosquitto broker of the test's own: its folder under the test's temporary folder, a
// certificate authority and a server certificate made with openssl, a password file made with
// mosquitto_passwd, the chain's ACL, TLS on a loopback address. Stopped and restarted at will
// (persistence on, so queued messages and sessions survive a restart as in the field).
#include <pwd.h>
#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

#include "support/sim_fixture.hpp"
#include "tools/chain/broker_config.hpp"
#include "tools/chain/hq_config.hpp"

namespace kalto::test {

// Runs a program and waits for it; its output goes to `log` (appended). Answers its exit code.
int RunProgram(const std::vector<std::string>& argv, const std::string& log);
// Starts a program in the background (output to `log`); answers its process id.
pid_t StartProgram(const std::vector<std::string>& argv, const std::string& log);
// The same as another user (nullptr: as we are); needs root for another user.
pid_t StartProgramAs(const passwd* user, const std::vector<std::string>& argv, const std::string& log);
// A fresh empty folder under the test's temporary folder.
std::string FreshFolder(const std::string& name);
void WriteText(const std::string& path, const std::string& text);

class TestBroker {
public:
    // The head office's user is "hq"; stores are users named by their ids.
    // Listens on a fresh address of this case's own loopback range (as the simulators take them).
    explicit TestBroker(const std::vector<std::string>& stores, std::string address = NextLoopbackAddress(), int port = 8883);
    ~TestBroker();
    TestBroker(const TestBroker&) = delete;
    TestBroker& operator=(const TestBroker&) = delete;

    void Start();   // waits until the listener accepts connections
    void Stop();    // SIGTERM: the broker saves its state and exits
    void Freeze();  // SIGSTOP: connections stay open, nothing is read or acknowledged
    void Kill();    // SIGKILL: what it had not saved (and not read) is gone
    // It saves its state (sessions, queued messages, retained messages) as docs/CHAIN.md's
    // configuration has it (at every change). SaveOnlyAtStop: only when stopped, so a Kill loses
    // everything since the last Start. Before Start.
    void SaveOnlyAtStop();
    // Waits until the state the broker saved holds `text` (a topic, a client's id, words of a
    // payload), up to timeoutMs; whether it does. A Kill after it keeps what the text names.
    bool WaitSaved(const std::string& text, int timeoutMs = 60000) const;
    bool Running() const { return pid > 0; }
    pid_t Pid() const { return pid; }

    const std::string& Folder() const { return folder; }
    const std::string& Address() const { return address; }
    int Port() const { return port; }
    std::string CaFile() const { return folder + "/ca.crt"; }
    std::string Url() const { return "mqtts://" + address + ":" + std::to_string(port); }
    // The password of a user, and a file holding it (for the configurations).
    std::string Password(const std::string& user) const { return passwords.at(user); }
    std::string PasswordFile(const std::string& user) const { return folder + "/" + user + ".pass"; }
    // Broker settings for a client logging in as `user` (no user: anonymous).
    chain::BrokerConfig ClientConfig(const std::string& user, const std::string& passwordFile = "") const;
    // A head-office configuration with a job key per store (keys/<store>.key in the folder),
    // each store declaring the scales scale1 to scale4 (the test stores' names).
    chain::HqConfig HqConfig() const;
    static std::vector<std::string> DeclaredScales() { return {"scale1", "scale2", "scale3", "scale4"}; }
    std::string JobKeyFile(const std::string& store) const { return folder + "/keys/" + store + ".key"; }
    // The broker's log so far, for a failing assertion.
    std::string Log() const;

private:
    void MakeCertificates();
    void WriteConfig();
    void AddUser(const std::string& user);

    std::string address;
    int port;
    std::string folder;
    std::vector<std::string> stores;
    std::map<std::string, std::string> passwords;
    pid_t pid = -1;
    bool saveOnlyAtStop = false;
};

}  // namespace kalto::test
