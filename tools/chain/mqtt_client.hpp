#pragma once
// One MQTT 3.1.1 connection over libmosquitto, kept up by a thread of its own: it connects,
// and after every loss reconnects with a growing pause (1 s doubling up to the configured
// maximum), until Stop. MQTT 3.1.1 and nothing broker-specific, so any 3.1.1/5 broker or
// cluster serves. Handlers run on the connection's thread and must not block for long.
// Every failed connection and every loss is logged with its cause (TLS, authentication,
// refused, closed before the broker answered), once per change of cause.
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "tools/chain/broker_config.hpp"

struct mosquitto;
struct mosquitto_message;

namespace kalto::chain {

struct LastWill {
    std::string topic;
    std::string payload;
    bool retain = true;
};

struct MqttHandlers {
    std::function<void()> connected;  // the broker accepted us: subscribe and (re)publish here
    std::function<void()> disconnected;
    std::function<void(const std::string& topic, const std::string& payload, bool retained)> message;
    std::function<void(int messageId)> acknowledged;  // PUBACK of a QoS 1 publish
};

class MqttClient {
public:
    // cleanSession false keeps the session (subscriptions, queued QoS 1 messages) at the broker
    // while we are away. Reads the password file here; throws ChainError.
    MqttClient(const BrokerConfig& config, std::string clientId, bool cleanSession, std::optional<LastWill> will,
               MqttHandlers handlers);
    ~MqttClient();
    MqttClient(const MqttClient&) = delete;
    MqttClient& operator=(const MqttClient&) = delete;

    void Start();
    // Starts and waits for the first connection; throws ChainError(Broker) saying why not. A
    // failure that trying again would not mend (TLS, the user refused, a connection closed
    // before the broker answered, an unknown host name) ends the wait at once.
    void StartAndWait(int timeoutMs);
    // Sends DISCONNECT (so the broker drops the will) and ends the thread.
    void Stop();

    // Queues a message; the answer is its message id (for `acknowledged`), or -1 when the
    // library refused it (no connection for QoS 0, payload too large).
    int Publish(const std::string& topic, const std::string& payload, int qos, bool retain);
    bool Subscribe(const std::string& pattern, int qos);

    // Connected, and every subscription made in `connected` acknowledged by the broker.
    bool Connected() const { return connected && pendingSubscriptions == 0; }
    // Connected, subscriptions or not: publishing goes out now.
    bool LinkUp() const { return connected; }
    // Waits until Connected() or timeout; true when connected.
    bool WaitConnected(int timeoutMs);
    // The CONNACK code of the last refused connect (5 not authorised, 4 bad user or password), 0 if none.
    int LastRefusal() const { return lastRefusal; }
    // Why the last connection attempt failed or the last connection ended ("" when none did).
    std::string LastFailure() const;
    int ConnectCount() const { return connects; }

private:
    static void OnConnect(mosquitto*, void* self, int rc);
    static void OnDisconnect(mosquitto*, void* self, int rc);
    static void OnMessage(mosquitto*, void* self, const mosquitto_message* message);
    static void OnPublish(mosquitto*, void* self, int mid);
    static void OnSubscribe(mosquitto*, void* self, int mid, int count, const int* granted);
    static void OnLog(mosquitto*, void* self, int level, const char* text);
    void Run();
    // Notes and logs (once per change) why an attempt failed; `lasting`: trying again will not help.
    void Failed(const std::string& why, bool lasting);
    std::string Describe(int rc);
    void Pause(int seconds);

    BrokerConfig config;
    std::string clientId;
    MqttHandlers handlers;
    mosquitto* mosq = nullptr;
    std::thread thread;
    mutable std::mutex mutex;
    std::condition_variable changed;
    std::atomic<bool> stopping{false};
    std::atomic<bool> connected{false};
    std::atomic<int> pendingSubscriptions{0};
    std::atomic<int> lastRefusal{0};
    std::atomic<int> connects{0};
    std::string lastFailure;  // guarded by mutex
    std::string loggedFailure;
    std::string libraryError;  // the library's last error line (TLS detail), guarded by mutex
    bool lastingFailure = false;
};

}  // namespace kalto::chain
