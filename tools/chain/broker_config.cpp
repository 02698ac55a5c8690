/*
 * Reads the broker section of a configuration and resolves the file names in it. ReadBrokerConfig
 * lets ParseBrokerUrl fill in host, port and TLS from the URL, then takes the remaining fields
 * with their defaults and checks them. FolderOf and ResolvePath are the path helpers that make
 * relative names independent of the working directory.
 */
#include "tools/chain/broker_config.hpp"

#include <charconv>

#include <nlohmann/json.hpp>

#include "tools/chain/chain_error.hpp"

namespace kalto::chain {

void ParseBrokerUrl(const std::string& url, BrokerConfig& out) {
    std::string rest;
    if (url.rfind("mqtts://", 0) == 0) {
        out.tls = true;
        out.port = 8883;
        rest = url.substr(8);
    } else if (url.rfind("mqtt://", 0) == 0) {
        out.tls = false;
        out.port = 1883;
        rest = url.substr(7);
    } else {
        throw ChainError("broker url must start with mqtts:// or mqtt://: " + url);
    }
    // Must go before the port is read, or "8883/" would fail as a number.
    if (!rest.empty() && rest.back() == '/') rest.pop_back();
    const auto colon = rest.rfind(':');
    if (colon != std::string::npos) {
        const std::string portText = rest.substr(colon + 1);
        int port = 0;
        const auto [end, ec] = std::from_chars(portText.data(), portText.data() + portText.size(), port);
        // from_chars stops at the first non-digit, so the end pointer is compared too: "88x" would
        // otherwise pass as 88. A number too large for int is reported through ec.
        if (ec != std::errc() || end != portText.data() + portText.size() || port < 1 || port > 65535)
            throw ChainError("bad port in broker url: " + url);
        out.port = port;
        rest.resize(colon);
    }
    if (rest.empty() || rest.find('/') != std::string::npos) throw ChainError("no host in broker url: " + url);
    out.host = rest;
}

std::string FolderOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    // For "/agent.json" the part before the slash is empty, so the root is returned explicitly.
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string ResolvePath(const std::string& baseDir, const std::string& path) {
    if (path.empty() || path.front() == '/' || baseDir.empty()) return path;
    return baseDir + "/" + path;
}

BrokerConfig ReadBrokerConfig(const nlohmann::json& broker, const std::string& baseDir) {
    if (!broker.is_object()) throw ChainError("the configuration has no \"broker\" object");
    BrokerConfig c;
    // A missing url arrives as an empty string and is refused for its scheme.
    ParseBrokerUrl(broker.value("url", std::string()), c);
    c.caFile = ResolvePath(baseDir, broker.value("ca", std::string()));
    c.certFile = ResolvePath(baseDir, broker.value("cert", std::string()));
    c.keyFile = ResolvePath(baseDir, broker.value("key", std::string()));
    c.user = broker.value("user", std::string());
    c.passwordFile = ResolvePath(baseDir, broker.value("passwordFile", std::string()));
    c.clientId = broker.value("clientId", std::string());
    c.keepAliveSeconds = broker.value("keepAliveSeconds", 30);
    c.reconnectMaxSeconds = broker.value("reconnectMaxSeconds", 30);
    if (c.tls && c.caFile.empty()) throw ChainError("an mqtts:// broker needs \"ca\" (the certificate authority file)");
    if (c.keepAliveSeconds < 5 || c.reconnectMaxSeconds < 1)
        throw ChainError("keepAliveSeconds >= 5, reconnectMaxSeconds >= 1");
    return c;
}

}  // namespace kalto::chain
