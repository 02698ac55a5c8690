/*
 * Gives tests an MQTT client whose traffic they can wait for. The client's handlers run on the
 * connection's thread, append messages and count acknowledgements under one mutex, and signal one
 * condition variable; the waiting methods sleep on that variable and check their condition again
 * after each signal. Connecting begins in the constructor, so a test calls WaitConnected before it
 * relies on the connection.
 */
#pragma once
// A test's MQTT client: connects with a user's password, subscribes, keeps what arrives in order.
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "chain_support/test_broker.hpp"
#include "tools/chain/mqtt_client.hpp"

namespace kalto::test {

struct Received {
    std::string topic;
    std::string payload;
    bool retained = false;
};

class Listener {
public:
    Listener(const TestBroker& broker, const std::string& user, std::vector<std::string> patterns,
             const std::string& clientId = "", bool cleanSession = true)
        : patterns(std::move(patterns)) {
        chain::MqttHandlers h;
        // Needs this-> because the constructor's parameter of the same name hides the member and
        // has been moved from.
        h.connected = [this] {
            for (const auto& p : this->patterns) client->Subscribe(p, 1);
        };
        h.message = [this](const std::string& topic, const std::string& payload, bool retained) {
            std::lock_guard<std::mutex> lock(mutex);
            got.push_back({topic, payload, retained});
            changed.notify_all();
        };
        h.acknowledged = [this](int) {
            std::lock_guard<std::mutex> lock(mutex);
            ++acks;
            changed.notify_all();
        };
        static int next = 0;
        // A broker drops the older of two connections with the same client id, so the counter
        // keeps the default ids apart. A caller gives its own id, with cleanSession false, to take
        // up an earlier session.
        client = std::make_unique<chain::MqttClient>(broker.ClientConfig(user),
                                                     clientId.empty() ? "test-" + user + "-" + std::to_string(next++)
                                                                      : clientId,
                                                     cleanSession, std::nullopt, std::move(h));
        // Started only after the pointer is set, because the connected handler uses it.
        client->Start();
    }

    // The connection's thread ends before the messages it writes to go.
    ~Listener() { client->Stop(); }
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    bool WaitConnected() { return client->WaitConnected(15000); }
    // Publishes with QoS 1 and waits for the broker's acknowledgement.
    bool PublishAcked(const std::string& topic, const std::string& payload, bool retain = false) {
        std::unique_lock<std::mutex> lock(mutex);
        // Counted before publishing, with the lock released meanwhile so the handlers can run. If
        // the count was 2 and the acknowledgement comes before the lock is taken again, the test 3
        // > 2 holds at once. Acknowledgements are not matched to messages, so publish one at a
        // time.
        const int before = acks;
        lock.unlock();
        if (client->Publish(topic, payload, 1, retain) < 0) return false;
        lock.lock();
        return changed.wait_for(lock, std::chrono::seconds(15), [&] { return acks > before; });
    }
    // Waits until a message with this payload arrived; answers whether it did.
    bool WaitFor(const std::string& payload, int timeoutMs = 15000) {
        // Looks through everything kept since the start, so a message that came before the call
        // counts too.
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
            for (const auto& r : got)
                if (r.payload == payload) return true;
            return false;
        });
    }
    // The predicate gets the kept messages and runs with the mutex held: it must not call All() or
    // Payloads(), which would lock it a second time.
    template <typename Predicate>
    bool WaitUntil(Predicate done, int timeoutMs = 30000) {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return done(got); });
    }
    std::vector<std::string> Payloads() {
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<std::string> out;
        for (const auto& r : got) out.push_back(r.payload);
        return out;
    }
    std::vector<Received> All() {
        std::lock_guard<std::mutex> lock(mutex);
        return got;
    }
    // For publishing without waiting; valid as long as the listener lives.
    chain::MqttClient& Client() { return *client; }

private:
    std::vector<std::string> patterns;
    // The members below are destroyed before this one, though its thread uses them; hence the
    // Stop() in the destructor.
    std::unique_ptr<chain::MqttClient> client;
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Received> got;
    // Only grows; a waiter compares it with the value it read earlier.
    int acks = 0;
};

}  // namespace kalto::test
