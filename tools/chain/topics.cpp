/*
 * Joins the names of stores, jobs and scales into topics, and gets the store back out of one. The
 * builders all go through StoreTopic, so the order of prefix, store, slash and rest is kept in one
 * place. They join what they are given unchecked: a name has to pass IsValidName beforehand to
 * stay a single segment.
 */
#include "tools/chain/topics.hpp"

namespace kalto::chain {

bool IsValidName(std::string_view name) {
    if (name.empty() || name.size() > 64) return false;
    for (char c : name) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
                        c == '-';
        if (!ok) return false;
    }
    // Dots pass the loop, so these two need their own test: as file names they mean a folder
    // itself and its parent.
    return name != "." && name != "..";
}

namespace {
std::string StoreTopic(std::string_view store, std::string_view rest) {
    std::string t(TopicPrefix);
    t.append(store).append("/").append(rest);
    return t;
}
}  // namespace

std::string JobTopic(std::string_view store) { return StoreTopic(store, "jobs"); }
std::string ResultTopic(std::string_view store, std::string_view job, std::string_view scale) {
    std::string rest = "results/";
    rest.append(job).append("/").append(scale);
    return StoreTopic(store, rest);
}
std::string StateTopic(std::string_view store, std::string_view job) {
    std::string rest = "states/";
    rest.append(job);
    return StoreTopic(store, rest);
}
std::string StatusTopic(std::string_view store) { return StoreTopic(store, "status"); }
std::string SalesTopic(std::string_view store) { return StoreTopic(store, "sales"); }
std::string ReceiptTopic(std::string_view store) { return StoreTopic(store, "receipts"); }
// "+" matches one whole topic level. IsValidName refuses that character, so no valid store id can
// be mistaken for it.
std::string AllStores(std::string_view suffix) { return StoreTopic("+", suffix); }

std::string StoreOfTopic(std::string_view topic) {
    // substr stops at the end of a short topic, so this compares unequal and does not throw.
    if (topic.substr(0, TopicPrefix.size()) != TopicPrefix) return {};
    topic.remove_prefix(TopicPrefix.size());
    const auto slash = topic.find('/');
    // "kalto/v1/stores/s1/jobs" gives "s1"; "kalto/v1/stores/s1" has no slash after the id and
    // gives "".
    if (slash == std::string_view::npos) return {};
    return std::string(topic.substr(0, slash));
}

}  // namespace kalto::chain
