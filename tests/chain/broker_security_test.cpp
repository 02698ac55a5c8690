// The broker's side of the chain's security, with the configuration docs/CHAIN.md gives: TLS,
// a password per store and for the head office, and the ACL that keeps each store to its own
// topics and lets only the head office publish jobs and receipts.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "tools/chain/chain_error.hpp"

#include "chain_support/listener.hpp"
#include "chain_support/test_broker.hpp"
#include "tools/chain/mqtt_client.hpp"
#include "tools/chain/topics.hpp"
#include "support/wait_until.hpp"

namespace kalto::test {
namespace {

// Waits until the broker refused a connect; answers the CONNACK code (0 when none came).
int RefusalOf(chain::MqttClient& client) {
    WaitUntil([&] { return client.LastRefusal() != 0; });
    return client.LastRefusal();
}

TEST(BrokerSecurity, RefusesAClientWithoutAValidPassword) {
    TestBroker broker({"S1"});
    broker.Start();
    WriteText(broker.Folder() + "/wrong.pass", "not-the-password\n");
    struct Case {
        const char* what;
        chain::BrokerConfig config;
    };
    const std::vector<Case> cases = {
        {"no user, no password", broker.ClientConfig("")},
        {"a store without its password",
         [&] {
             auto c = broker.ClientConfig("S1");
             c.passwordFile.clear();
             return c;
         }()},
        {"a store with a wrong password", broker.ClientConfig("S1", broker.Folder() + "/wrong.pass")},
    };
    for (const auto& c : cases) {
        chain::MqttClient client(c.config, "test-refused", true, std::nullopt, {});
        client.Start();
        EXPECT_EQ(RefusalOf(client), 5) << c.what;  // 5: not authorised
        EXPECT_FALSE(client.Connected()) << c.what;
        EXPECT_EQ(client.ConnectCount(), 0) << c.what;
    }
    // The right password gets in.
    chain::MqttClient good(broker.ClientConfig("S1"), "test-good", true, std::nullopt, {});
    good.Start();
    EXPECT_TRUE(good.WaitConnected(15000)) << broker.Log();
}

TEST(BrokerSecurity, RefusesAClientThatDoesNotTrustTheBrokersCertificate) {
    TestBroker broker({"S1"});
    TestBroker other({"S1"});  // its own certificate authority
    broker.Start();
    auto config = broker.ClientConfig("S1");
    config.caFile = other.CaFile();
    chain::MqttClient client(config, "test-wrong-ca", true, std::nullopt, {});
    client.Start();
    EXPECT_FALSE(client.WaitConnected(3000));
    EXPECT_EQ(client.ConnectCount(), 0);
}

TEST(BrokerSecurity, AStoreWritesOnlyItsOwnTopicsAndNeverAJob) {
    TestBroker broker({"S1", "S2"});
    broker.Start();
    Listener s1(broker, "S1", {});
    Listener s2Jobs(broker, "S2", {chain::JobTopic("S2")});
    Listener s1Jobs(broker, "S1", {chain::JobTopic("S1"), chain::JobTopic("S2")});
    Listener s1Receipts(broker, "S1", {chain::ReceiptTopic("S1"), chain::ReceiptTopic("S2")});
    Listener hq(broker, "hq", {chain::AllStores("sales"), chain::AllStores("status")});
    Listener s2(broker, "S2", {});
    for (auto* l : {&s1, &s2Jobs, &s1Jobs, &s1Receipts, &hq, &s2}) ASSERT_TRUE(l->WaitConnected()) << broker.Log();

    // What store S1's password tries; the broker acknowledges (MQTT 3.1.1) and drops each.
    for (const auto& topic : {chain::JobTopic("S2"), chain::JobTopic("S1"), chain::SalesTopic("S2"),
                              chain::StatusTopic("S2"), chain::ReceiptTopic("S1"), chain::ReceiptTopic("S2")})
        ASSERT_TRUE(s1.PublishAcked(topic, "forged by S1 on " + topic));
    // Then the messages that are allowed, after them on the same broker.
    ASSERT_TRUE(hq.PublishAcked(chain::JobTopic("S2"), "job for S2"));
    ASSERT_TRUE(hq.PublishAcked(chain::JobTopic("S1"), "job for S1"));
    ASSERT_TRUE(hq.PublishAcked(chain::ReceiptTopic("S2"), "receipt for S2"));
    ASSERT_TRUE(hq.PublishAcked(chain::ReceiptTopic("S1"), "receipt for S1"));
    ASSERT_TRUE(s2.PublishAcked(chain::SalesTopic("S2"), "sales of S2"));
    ASSERT_TRUE(s2.PublishAcked(chain::StatusTopic("S2"), "status of S2"));
    ASSERT_TRUE(s2Jobs.WaitFor("job for S2"));
    ASSERT_TRUE(s1Jobs.WaitFor("job for S1"));
    ASSERT_TRUE(s1Receipts.WaitFor("receipt for S1"));
    ASSERT_TRUE(hq.WaitFor("status of S2"));

    EXPECT_EQ(s2Jobs.Payloads(), std::vector<std::string>{"job for S2"});
    // S1 subscribed to S2's jobs too, and got none of them.
    EXPECT_EQ(s1Jobs.Payloads(), std::vector<std::string>{"job for S1"});
    // Receipts alike: only the head office's, only its own store's.
    EXPECT_EQ(s1Receipts.Payloads(), std::vector<std::string>{"receipt for S1"});
    EXPECT_EQ(hq.Payloads(), (std::vector<std::string>{"sales of S2", "status of S2"}));
}

// A connection that cannot be made says why, and at once when trying again cannot help: the
// broker's certificate not trusted, mqtt:// to the TLS port, a refused password; no broker at
// all is retried to the end of the wait and named as refused. A lost connection says so too.
TEST(BrokerSecurity, AFailedOrLostConnectionSaysWhy) {
    TestBroker broker({"S1"});
    TestBroker other({"S1"});  // its own certificate authority, never started
    broker.Start();
    WriteText(broker.Folder() + "/wrong.pass", "not-the-password\n");
    auto wrongCa = broker.ClientConfig("S1");
    wrongCa.caFile = other.CaFile();
    auto plain = broker.ClientConfig("S1");
    plain.tls = false;
    const struct {
        const char* what;
        chain::BrokerConfig config;
        int waitMs;
        std::string cause;
    } cases[] = {
        {"a certificate authority that did not sign the broker's", wrongCa, 30000, "TLS handshake failed"},
        {"mqtt:// to the TLS port", plain, 30000, "is this a TLS port? then the URL is mqtts://"},
        {"a wrong password", broker.ClientConfig("S1", broker.Folder() + "/wrong.pass"), 30000, "wrong user or password"},
        {"nobody listening", other.ClientConfig("S1"), 2500, "Connection refused"},
    };
    for (const auto& c : cases) {
        chain::MqttClient client(c.config, "test-why", true, std::nullopt, {});
        const auto start = std::chrono::steady_clock::now();
        try {
            client.StartAndWait(c.waitMs);
            ADD_FAILURE() << c.what << ": connected";
        } catch (const chain::ChainError& e) {
            EXPECT_EQ(e.Kind(), chain::Failure::Broker) << c.what;
            EXPECT_NE(std::string(e.what()).find(c.cause), std::string::npos) << c.what << ": " << e.what();
        }
        // Well before the wait's end, except where only the end of the wait could tell.
        if (c.waitMs == 30000) EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20)) << c.what;
    }

    chain::MqttClient client(broker.ClientConfig("S1"), "test-lost", true, std::nullopt, {});
    client.StartAndWait(15000);
    EXPECT_EQ(client.LastFailure(), "");
    broker.Stop();
    WaitUntil([&] { return client.LastFailure().find("connection lost") != std::string::npos; });
    EXPECT_NE(client.LastFailure().find("connection lost"), std::string::npos) << client.LastFailure();
}

// Two processes with one client id knock each other off: the one put off says so and names
// the likely cause. (The tools give every process an id of its own: an agent per store, a
// collector per machine and folder, a push or query per job.)
TEST(BrokerSecurity, AClientPutOffByAnotherWithItsIdSaysSo) {
    TestBroker broker({"S1"});
    broker.Start();
    chain::MqttClient first(broker.ClientConfig("hq"), "kalto-hq-collect-twice", false, std::nullopt, {});
    first.StartAndWait(15000);
    chain::MqttClient second(broker.ClientConfig("hq"), "kalto-hq-collect-twice", false, std::nullopt, {});
    second.StartAndWait(15000);
    WaitUntil([&] { return !first.LastFailure().empty(); });
    EXPECT_NE(first.LastFailure().find("another client with this client id?"), std::string::npos) << first.LastFailure();
    first.Stop();
    second.Stop();
}

}  // namespace
}  // namespace kalto::test
