/*
 * Tries out a configuration before it is used: reads it, looks at the key and password files, and
 * makes a real connection to the broker. Both entry points pass their findings through a Checks
 * object, which prints a line for each and remembers what kind of failure occurred. An unreadable
 * configuration ends the run at once because the later checks need its values; other failures are
 * noted and the run goes on, so one run can show several problems. The return value is the process
 * exit code, 0 when nothing failed.
 */
#include "tools/chain/chain_check.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "tools/chain/agent_config.hpp"
#include "tools/chain/chain_error.hpp"
#include "tools/chain/hq_config.hpp"
#include "tools/chain/job.hpp"
#include "tools/chain/key_ring.hpp"
#include "tools/chain/mqtt_client.hpp"
#include "tools/chain/secret_file.hpp"

namespace kalto::chain {

namespace {

class Checks {
public:
    explicit Checks(std::ostream& out_) : out(out_) {}
    void Ok(const std::string& what) { out << "ok    " << what << "\n"; }
    void Fail(const std::string& what, bool broker = false) {
        out << "FAIL  " << what << "\n";
        if (broker) brokerFailed = true;
        else inputFailed = true;
    }
    // An input failure outranks a broker failure, since a wrong file is often the reason the
    // connection fails too.
    int Exit() const {
        return inputFailed    ? static_cast<int>(ExitFor(Failure::Input))
               : brokerFailed ? static_cast<int>(ExitFor(Failure::Broker))
                              : 0;
    }

    // Readable, and no access for group or others.
    bool Private(const std::string& what, const std::string& path) {
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0 || ::access(path.c_str(), R_OK) != 0) {
            Fail(what + " " + path + ": cannot be read by this user");
            return false;
        }
        // Any permission bit for group or others fails the check: 0640 & 077 leaves 040, while
        // 0600 leaves 0.
        if ((st.st_mode & 077) != 0) {
            char mode[8];
            std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
            Fail(what + " " + path + ": mode " + mode + ", others may read it (chmod 600 " + path + ")");
            return false;
        }
        return true;
    }
    // Looks at the permissions first and then loads the ring, which also proves that its content
    // parses. Only the number of keys and the signing key's id are printed, never a secret.
    void Keys(const std::string& what, const std::string& path) {
        if (!Private(what, path)) return;
        try {
            const KeyRing ring = ReadKeyRing(path);
            Ok(what + " " + path + ": " + std::to_string(ring.Keys().size()) + " key(s), signing with key id " +
               ring.Signing().id);
        } catch (const ChainError& e) {
            Fail(what + ": " + e.what());
        }
    }
    void Readable(const std::string& what, const std::string& path) {
        std::ifstream in(path);
        if (in) Ok(what + " " + path);
        else Fail(what + " " + path + ": cannot be read by this user");
    }
    // A password file that fails ends this check before any connection is tried, because the login
    // could not succeed and would only add a second, misleading failure.
    void Broker(const BrokerConfig& broker, const std::string& clientId) {
        if (!broker.passwordFile.empty()) {
            if (!Private("broker password", broker.passwordFile)) return;
            try {
                // The result is dropped on purpose; only whether reading throws matters here.
                ReadSecretFile(broker.passwordFile);
            } catch (const ChainError& e) {
                Fail(std::string("broker password: ") + e.what());
                return;
            }
            Ok("broker password " + broker.passwordFile);
        }
        if (broker.tls) Readable("certificate authority", broker.caFile);
        const std::string where = (broker.tls ? "mqtts://" : "mqtt://") + broker.host + ":" + std::to_string(broker.port);
        try {
            MqttClient client(broker, clientId, true, std::nullopt, {});
            client.StartAndWait(15000);
            client.Stop();
            Ok("broker " + where + " takes " + broker.user + (broker.tls ? " over TLS" : " (no TLS)"));
        } catch (const ChainError& e) {
            // Only errors of kind Broker count as the broker's; others, raised while the client is
            // set up, count as input failures and so change the exit code.
            Fail(std::string("broker: ") + e.what(), e.Kind() == Failure::Broker);
        }
    }

private:
    std::ostream& out;
    bool inputFailed = false, brokerFailed = false;
};

}  // namespace

int CheckAgentConfig(const std::string& configPath, std::ostream& out) {
    Checks c(out);
    AgentConfig config;
    try {
        config = ReadAgentConfig(configPath);
    } catch (const ChainError& e) {
        c.Fail("configuration " + configPath + ": " + e.what());
        return c.Exit();
    }
    c.Ok("configuration " + configPath + ": store " + config.store + ", " + std::to_string(config.scales.size()) + " scale(s)");
    c.Keys("job key", config.jobKeyFile);
    const std::string folder = FolderOf(config.outboxPath);
    // The folder is tested, not the database file, which may not exist yet; SQLite also needs to
    // create its journal files beside it.
    if (::access(folder.c_str(), W_OK) == 0) c.Ok("outbox folder " + folder + " is writable");
    else c.Fail("outbox folder " + folder + ": not writable by this user (the service's StateDirectory?)");
    // The suffix keeps this client id apart from the agent's own. An MQTT broker drops an existing
    // connection when a second client arrives with the same id, so checking under the plain id
    // would cut off a running agent.
    c.Broker(config.broker, config.broker.clientId + "-check-" + NewJobId());
    return c.Exit();
}

int CheckHqConfig(const std::string& configPath, std::ostream& out) {
    Checks c(out);
    HqConfig config;
    try {
        config = ReadHqConfig(configPath);
    } catch (const ChainError& e) {
        c.Fail("configuration " + configPath + ": " + e.what());
        return c.Exit();
    }
    c.Ok("configuration " + configPath + ": " + std::to_string(config.stores.size()) + " store(s)");
    for (const auto& s : config.stores) {
        c.Keys("store " + s.id + " key", s.jobKeyFile);
        // VerifyBatch accepts only scales on the store's list, so an empty list matches none.
        if (s.scales.empty()) c.Fail("store " + s.id + " declares no \"scales\": the collector would refuse its sales");
    }
    // The configured id may be empty here, so a default stands in before the suffix is added.
    c.Broker(config.broker, (config.broker.clientId.empty() ? "kalto-hq" : config.broker.clientId) + "-check-" + NewJobId());
    return c.Exit();
}

}  // namespace kalto::chain
