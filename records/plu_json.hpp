#pragma once
// PLUs from a host's JSON text: a top-level array of objects, one per PLU, read with the JSON
// reader's conversions (codec/json_reader.hpp) and sent as PLU clusters.
//
// Our rules:
// - A null text, a text that is no JSON, a top-level value that is no array or an element that
//   is no object: -1, nothing sent.
// - An empty array sends one cluster of four zero records (blank names, PLU 0).
// - Any number of PLUs: they go in clusters of four, in array order, the last one filled up
//   with zero records; the first cluster the scale does not acknowledge ends the call with -1
//   (the clusters before it stay written).
// - "Name" and "Code" longer than 35 bytes are cut to 35 bytes (the buffers hold 36 with the
//   terminator).
// - "Tare" is read as an integer count of the PLU's units; "PackageWeight" is not read.
#include <cstdint>

#include "codec/json_reader.hpp"
#include "codec/settings.hpp"
#include "kaltodrv.h"
#include "link/corvo_comm.hpp"

namespace kalto {

inline constexpr std::size_t PluTextBufferSize = 36;

// The working storage for four PLUs read from JSON: records whose Name and Code point into the
// cluster's own buffers.
struct JsonPluCluster {
    PluRecord records[4]{};
    char names[4][PluTextBufferSize]{};
    char codes[4][PluTextBufferSize]{};
    JsonPluCluster() = default;
    JsonPluCluster(const JsonPluCluster&) = delete;
    JsonPluCluster& operator=(const JsonPluCluster&) = delete;
};

// Fills record `index` of `cluster` from one JSON object.
void ReadPluObject(const JsonObject& object, std::size_t index, JsonPluCluster& cluster);

int32_t TransferPluByJson(TCorvoComm& link, const Settings& settings, const char* json);

}  // namespace kalto
