// The broker's side of the chain's security, with the configuration docs/CHAIN.md gives: TLS,
// a password per store and for the head office, and the ACL that keeps each store to its own
// topics and lets only the head office publish jobs and receipts.
#include <gtest/gtest.h>

#include <thread>

#include "chain_support/listener.hpp"
#include "chain_support/test_broker.hpp"
#include "tools/chain/mqtt_client.hpp"
#include "tools/chain/topics.hpp"

namespace kalto::test {
namespace {

// Waits until the broker refused a connect; answers the CONNACK code (0 when none came).
int RefusalOf(chain::MqttClient& client) {
    for (int i = 0; i < 300 && client.LastRefusal() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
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
        {"a store without its password", [&] {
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
    for (const auto& topic : {chain::JobTopic("S2"), chain::JobTopic("S1"), chain::SalesTopic("S2"), chain::StatusTopic("S2"),
                              chain::ReceiptTopic("S1"), chain::ReceiptTopic("S2")})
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

}  // namespace
}  // namespace kalto::test
