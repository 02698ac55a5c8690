#pragma once
// Where and how a chain tool reaches the broker, as the configuration file gives it:
//   "broker": { "url": "mqtts://broker.example:8883", "ca": "ca.crt", "cert": "", "key": "",
//               "user": "S001", "passwordFile": "broker.pass", "clientId": "",
//               "reconnectMaxSeconds": 30 }
// "mqtt://" is plain TCP (port 1883 by default), "mqtts://" TLS (8883) with the server's
// certificate checked against "ca" and its name against the URL's host.
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace kalto::chain {

struct BrokerConfig {
    std::string host;
    int port = 8883;
    bool tls = true;
    std::string caFile;
    std::string certFile;  // client certificate, optional
    std::string keyFile;
    std::string user;
    std::string passwordFile;  // empty: connect without a password
    std::string clientId;      // empty: chosen by the tool
    int keepAliveSeconds = 30;
    int reconnectMaxSeconds = 30;
};

// Throws ChainError for an unusable URL (the scheme is not mqtt or mqtts, no host, bad port).
void ParseBrokerUrl(const std::string& url, BrokerConfig& out);
// Reads the "broker" object; relative file names are taken from baseDir. Throws ChainError.
BrokerConfig ReadBrokerConfig(const nlohmann::json& broker, const std::string& baseDir);

// A configuration file's JSON object; throws ChainError when it is unreadable or not an object.
nlohmann::json ReadConfigJson(const std::string& path);
// A file name of a configuration, relative to the configuration's folder unless absolute.
std::string ResolvePath(const std::string& baseDir, const std::string& path);
// The folder of a file name ("." when it has none).
std::string FolderOf(const std::string& path);

}  // namespace kalto::chain
