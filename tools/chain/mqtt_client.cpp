/*
 * Keeps one MQTT connection going on a background thread and passes its events to the caller's
 * handlers. Start launches Run, which connects, turns mosquitto_loop until the link drops or Stop
 * is called, then pauses and connects again. As that loop turns, libmosquitto calls the static
 * callbacks with the client as their user pointer, so a slow handler holds up the traffic.
 * StartAndWait, WaitConnected and Pause sleep on `changed`, and `mutex` guards the failure texts.
 */
#include "tools/chain/mqtt_client.hpp"

#include <mosquitto.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <utility>

#include "tools/chain/chain_error.hpp"
#include "tools/chain/chain_log.hpp"
#include "tools/chain/secret_file.hpp"

namespace kalto::chain {

namespace {

void InitLibrary() {
    // The language runs a static's initialiser once, even when several threads build their first
    // client together.
    static const int once = [] { return mosquitto_lib_init(); }();
    (void)once;
}

}  // namespace

MqttClient::MqttClient(const BrokerConfig& config_, std::string clientId_, bool cleanSession, std::optional<LastWill> will,
                       MqttHandlers handlers_)
    : config(config_), clientId(std::move(clientId_)), handlers(std::move(handlers_)) {
    InitLibrary();
    mosq = mosquitto_new(clientId.c_str(), cleanSession, this);
    if (!mosq) throw ChainError("cannot create an MQTT client (bad client id?)");
    // Tells the library that other threads call into it (Publish, Stop) while Run turns the loop.
    mosquitto_threaded_set(mosq, true);
    mosquitto_int_option(mosq, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
    // Bounded in flight; the rest waits in the library's queue in order.
    mosquitto_max_inflight_messages_set(mosq, 20);
    mosquitto_connect_callback_set(mosq, &MqttClient::OnConnect);
    mosquitto_disconnect_callback_set(mosq, &MqttClient::OnDisconnect);
    mosquitto_message_callback_set(mosq, &MqttClient::OnMessage);
    mosquitto_publish_callback_set(mosq, &MqttClient::OnPublish);
    mosquitto_subscribe_callback_set(mosq, &MqttClient::OnSubscribe);
    mosquitto_log_callback_set(mosq, &MqttClient::OnLog);
    if (!config.user.empty()) {
        std::string password = config.passwordFile.empty() ? std::string() : ReadSecretFile(config.passwordFile);
        const int rc = mosquitto_username_pw_set(mosq, config.user.c_str(), password.empty() ? nullptr : password.c_str());
        // The library keeps its own copy, so this one is overwritten before the check below can
        // throw.
        password.assign(password.size(), '\0');
        if (rc != MOSQ_ERR_SUCCESS) throw ChainError("cannot set the broker user");
    }
    if (config.tls) {
        const char* cert = config.certFile.empty() ? nullptr : config.certFile.c_str();
        const char* key = config.keyFile.empty() ? nullptr : config.keyFile.c_str();
        if (mosquitto_tls_set(mosq, config.caFile.c_str(), nullptr, cert, key, nullptr) != MOSQ_ERR_SUCCESS)
            throw ChainError("cannot use the TLS files (ca " + config.caFile + ")");
        // Verify the broker's certificate and its name, TLS 1.2 or later.
        mosquitto_tls_opts_set(mosq, 1, "tlsv1.2", nullptr);
    }
    // The will travels in the CONNECT packet, so it has to be set before Start.
    if (will) {
        if (mosquitto_will_set(mosq, will->topic.c_str(), static_cast<int>(will->payload.size()), will->payload.data(), 1,
                               will->retain) != MOSQ_ERR_SUCCESS)
            throw ChainError("cannot set the last will on " + will->topic);
    }
}

MqttClient::~MqttClient() {
    // The network thread must have ended before the handle is destroyed, since Run uses it until
    // its last line.
    Stop();
    mosquitto_destroy(mosq);
}

void MqttClient::Start() {
    // A second Start while the thread exists does nothing; after Stop has joined it, a new one can
    // be started.
    if (thread.joinable()) return;
    stopping = false;
    thread = std::thread([this] { Run(); });
}

void MqttClient::StartAndWait(int timeoutMs) {
    Start();
    {
        // A refusal of the user ends the wait: trying again would not change the answer.
        std::unique_lock<std::mutex> lock(mutex);
        // Failures marked lasting, such as TLS trouble or an unknown host name, end the wait early
        // as well. A refused TCP connection does not, so a broker that is still starting up has
        // the whole timeout to appear.
        changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                         [this] { return Connected() || lastRefusal != 0 || lastingFailure; });
    }
    if (Connected()) return;
    const int refusal = lastRefusal;
    const std::string why = LastFailure();
    // Without this the thread would go on trying after the caller has been told of the failure.
    Stop();
    // In MQTT 3.1.1, 4 stands for a bad user name or password and 5 for not authorised.
    if (refusal == 4 || refusal == 5)
        throw ChainError("the broker refused " + config.user + " (wrong user or password, code " + std::to_string(refusal) +
                             ")",
                         Failure::Broker);
    if (refusal)
        throw ChainError("the broker refused the connection (code " + std::to_string(refusal) + ")", Failure::Broker);
    throw ChainError("no connection to the broker at " + config.host + ":" + std::to_string(config.port) +
                         (why.empty() ? std::string(" (no answer)") : ": " + why),
                     Failure::Broker);
}

std::string MqttClient::LastFailure() const {
    std::lock_guard<std::mutex> lock(mutex);
    return lastFailure;
}

std::string MqttClient::Describe(int rc) {
    std::string detail;
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Takes the text and clears it, so an old TLS message is not attached to a later failure.
        detail = std::exchange(libraryError, std::string());
    }
    switch (rc) {
        case MOSQ_ERR_TLS:
        case MOSQ_ERR_TLS_HANDSHAKE:
            return "TLS handshake failed" + (detail.empty() ? std::string() : " (" + detail + ")") +
                   ": is the broker's certificate signed by " + config.caFile + " and made for " + config.host +
                   " (an address needs an IP subjectAltName), and is this its TLS port?";
        case MOSQ_ERR_ERRNO: return std::strerror(errno);
        case MOSQ_ERR_EAI: return "unknown host name " + config.host;
        default: return mosquitto_strerror(rc);
    }
}

// Records the reason, wakes the waiters, and logs only when the text differs from the last one
// logged: a broker that stays down with the same error gives one line, not one for each attempt.
// OnConnect clears loggedFailure, so the same failure after a good connection is logged again.
void MqttClient::Failed(const std::string& why, bool lasting) {
    bool log = false;
    {
        std::lock_guard<std::mutex> lock(mutex);
        lastFailure = why;
        lastingFailure = lastingFailure || lasting;
        log = why != loggedFailure;
        loggedFailure = why;
    }
    changed.notify_all();
    if (log) Log("broker " + config.host + ":" + std::to_string(config.port) + " (client " + clientId + "): " + why);
}

// Keeps the library's newest error text for Describe, because a return code such as MOSQ_ERR_TLS
// does not say what went wrong in the handshake.
void MqttClient::OnLog(mosquitto*, void* self, int level, const char* text) {
    if (level != MOSQ_LOG_ERR || !text) return;
    auto* c = static_cast<MqttClient*>(self);
    std::lock_guard<std::mutex> lock(c->mutex);
    c->libraryError = text;
}

// Must not be called from a handler that runs on the network thread: join would then wait for its
// own thread.
void MqttClient::Stop() {
    if (!thread.joinable()) return;
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Set under the mutex so that Pause cannot test the flag, miss the change and then sleep
        // through the notify.
        stopping = true;
    }
    changed.notify_all();
    mosquitto_disconnect(mosq);
    thread.join();
    connected = false;
}

// Waits between attempts but returns as soon as Stop sets the flag; a plain sleep would hold up
// Stop's join for the whole backoff.
void MqttClient::Pause(int seconds) {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait_for(lock, std::chrono::seconds(seconds), [this] { return stopping.load(); });
}

void MqttClient::Run() {
    int backoff = 1;
    bool first = true;
    while (!stopping) {
        int rc;
        {
            // libmosquitto 2.0 sets up a process-wide piece of its TLS setup in the first connect
            // without a lock (two clients connecting at once leak one copy): one connect at a time.
            static std::mutex connecting;
            std::lock_guard<std::mutex> lock(connecting);
            // Reconnecting reuses the host, port and keepalive handed to mosquitto_connect, so
            // `first` stays true until one attempt has gone through.
            rc = first ? mosquitto_connect(mosq, config.host.c_str(), config.port, config.keepAliveSeconds)
                       : mosquitto_reconnect(mosq);
        }
        if (rc != MOSQ_ERR_SUCCESS) {
            const bool lasting = rc == MOSQ_ERR_TLS || rc == MOSQ_ERR_TLS_HANDSHAKE || rc == MOSQ_ERR_EAI;
            Failed("cannot connect: " + Describe(rc), lasting);
            Pause(backoff);
            // With reconnectMaxSeconds at 60, the pauses run 1, 2, 4, 8, 16, 32, 60 and then stay
            // at 60.
            backoff = std::min(backoff * 2, config.reconnectMaxSeconds);
            continue;
        }
        first = false;
        // Success above means only that the request is under way, not that the broker accepted it.
        // OnConnect raises `connects` on acceptance, so comparing it with this value after the
        // loop tells whether this round was ever up.
        const int connectsBefore = connects;
        int loop = MOSQ_ERR_SUCCESS;
        while (!stopping && loop == MOSQ_ERR_SUCCESS) loop = mosquitto_loop(mosq, 1000, 1);
        // OnDisconnect does the same exchange; whichever comes first sees true and calls the
        // handler, so one lost connection is reported once.
        const bool wasUp = connected.exchange(false);
        if (wasUp && handlers.disconnected) handlers.disconnected();
        if (stopping) break;
        // A round that ended in a refusal matches none of these branches, as OnConnect has already
        // reported it.
        if (connects == connectsBefore && (loop == MOSQ_ERR_TLS || loop == MOSQ_ERR_TLS_HANDSHAKE)) {
            Failed(Describe(loop), true);
        } else if (connects == connectsBefore && lastRefusal == 0) {
            // Closed before the broker's answer: not an MQTT listener as the URL has it.
            Failed("the connection was closed before the broker answered (" + Describe(loop) + ")" +
                       (config.tls ? std::string() : ": is this a TLS port? then the URL is mqtts://"),
                   true);
        } else if (connects != connectsBefore) {
            // The link was up in this round, so the failure counts as passing and does not mark
            // the setup as wrong.
            Failed("connection lost: " + Describe(loop) +
                       (loop == MOSQ_ERR_CONN_LOST ? " (the broker closed it: another client with this client id?)" : ""),
                   false);
        }
        // Until a first connection is accepted the pause keeps growing, so a broker that refuses
        // the user is asked less and less often.
        if (connects > 0) backoff = 1;
        Pause(backoff);
        backoff = std::min(backoff * 2, config.reconnectMaxSeconds);
    }
    // A last turn sends the DISCONNECT that Stop queued.
    mosquitto_loop(mosq, 100, 1);
}

// Unlike StartAndWait, this neither starts nor stops the thread, and a refusal does not end it
// early: it answers false once the time is up.
bool MqttClient::WaitConnected(int timeoutMs) {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return Connected(); });
}

// Answers the message id that handlers.acknowledged later receives, or -1 when the message was not
// taken, as at QoS 0 without a connection. When called from another thread than the network's, the
// acknowledgement can arrive before the caller has the id in hand.
int MqttClient::Publish(const std::string& topic, const std::string& payload, int qos, bool retain) {
    int mid = 0;
    const int rc = mosquitto_publish(mosq, &mid, topic.c_str(), static_cast<int>(payload.size()), payload.data(), qos, retain);
    // A QoS 1 message published while the connection is down stays queued in the library
    // (NO_CONN) and goes out after the reconnect.
    if (rc == MOSQ_ERR_SUCCESS || (rc == MOSQ_ERR_NO_CONN && qos > 0)) return mid;
    return -1;
}

bool MqttClient::Subscribe(const std::string& pattern, int qos) {
    // Counted before the request goes out, since the broker's answer can reach OnSubscribe before
    // mosquitto_subscribe returns; taken back if the library does not accept the request.
    ++pendingSubscriptions;
    if (mosquitto_subscribe(mosq, nullptr, pattern.c_str(), qos) == MOSQ_ERR_SUCCESS) return true;
    --pendingSubscriptions;
    return false;
}

void MqttClient::OnConnect(mosquitto*, void* self, int rc) {
    auto* c = static_cast<MqttClient*>(self);
    if (rc != 0) {
        {
            std::lock_guard<std::mutex> lock(c->mutex);
            // Stored before Failed wakes StartAndWait, which picks its error message by this code.
            c->lastRefusal = rc;
        }
        c->Failed(std::string("the broker refused the connection: ") + mosquitto_connack_string(rc), rc == 4 || rc == 5);
        return;
    }
    bool recovered = false;
    {
        std::lock_guard<std::mutex> lock(c->mutex);
        recovered = !c->loggedFailure.empty();
        c->loggedFailure.clear();
    }
    if (recovered)
        Log("broker " + c->config.host + ":" + std::to_string(c->config.port) + " (client " + c->clientId + "): connected");
    ++c->connects;
    // Requests from the former connection get no answer on this one, so the count starts afresh,
    // and it must do so before the handler below subscribes.
    c->pendingSubscriptions = 0;
    c->connected = true;  // publishing works from here on, also inside the handler
    if (c->handlers.connected) c->handlers.connected();
    { std::lock_guard<std::mutex> lock(c->mutex); }
    // `connected` was set without the mutex. Passing through the lock just before this means a
    // waiter that had tested the old value is asleep by now and gets the notify.
    c->changed.notify_all();
}

void MqttClient::OnSubscribe(mosquitto*, void* self, int, int, const int*) {
    auto* c = static_cast<MqttClient*>(self);
    {
        std::lock_guard<std::mutex> lock(c->mutex);
        if (c->pendingSubscriptions > 0) --c->pendingSubscriptions;
    }
    c->changed.notify_all();
}

void MqttClient::OnDisconnect(mosquitto*, void* self, int) {
    auto* c = static_cast<MqttClient*>(self);
    if (c->connected.exchange(false) && c->handlers.disconnected) c->handlers.disconnected();
}

void MqttClient::OnMessage(mosquitto*, void* self, const mosquitto_message* m) {
    auto* c = static_cast<MqttClient*>(self);
    if (!c->handlers.message || !m->topic) return;
    // Taken by its length, as a payload may hold zero bytes.
    const std::string payload(static_cast<const char*>(m->payload), static_cast<std::size_t>(m->payloadlen));
    // Whatever arrives is someone else's bytes: a handler's failure on them ends neither the
    // connection nor the program.
    try {
        c->handlers.message(m->topic, payload, m->retain);
    } catch (const std::exception& e) {
        Log(std::string("a message on ") + m->topic + " could not be handled: " + e.what());
    }
}

void MqttClient::OnPublish(mosquitto*, void* self, int mid) {
    auto* c = static_cast<MqttClient*>(self);
    // For a QoS 1 message this comes once the broker has confirmed it, not when it was sent.
    if (c->handlers.acknowledged) c->handlers.acknowledged(mid);
}

}  // namespace kalto::chain
