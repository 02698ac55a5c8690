#pragma once
// The topic layout, under one versioned prefix so a later layout can run beside this one:
//   kalto/v1/stores/{store}/jobs                    head office -> store, QoS 1
//   kalto/v1/stores/{store}/results/{job}/{scale}   store -> head office, QoS 1, retained
//   kalto/v1/stores/{store}/states/{job}            store -> head office, QoS 1, retained: delivered, running, cancelled
//   kalto/v1/stores/{store}/status                  store -> head office, QoS 1, retained, last will
//   kalto/v1/stores/{store}/sales                   store -> head office, QoS 1
//   kalto/v1/stores/{store}/receipts                head office -> store, QoS 1: a batch's file is written
// The broker's user name of a store's agent is its store id, so one ACL pattern line per topic
// (with %u) confines every store to its own topics.
#include <string>
#include <string_view>

namespace kalto::chain {

inline constexpr std::string_view TopicPrefix = "kalto/v1/stores/";
// The scale name of a result about the job as a whole (refused, not readable).
inline constexpr std::string_view WholeJob = "_job";

// Store ids, scale names and job ids: 1 to 64 of A-Z a-z 0-9 . _ - (no topic wildcards, no
// slashes, usable as file names).
bool IsValidName(std::string_view name);

std::string JobTopic(std::string_view store);
std::string ResultTopic(std::string_view store, std::string_view job, std::string_view scale);
std::string StateTopic(std::string_view store, std::string_view job);
std::string StatusTopic(std::string_view store);
std::string SalesTopic(std::string_view store);
std::string ReceiptTopic(std::string_view store);
// Every store's topic of one kind: "kalto/v1/stores/+/status" and so on.
std::string AllStores(std::string_view suffix);

// The store segment of a topic under the prefix, or "" when the topic is not one of ours.
std::string StoreOfTopic(std::string_view topic);

}  // namespace kalto::chain
