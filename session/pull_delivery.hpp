#pragma once
// Hands the records of a pull to the host's callback, one UTF-8 JSON object each, with the
// index from 0 and the total (-1 when not known), and reports progress. A callback that answers
// non-zero stops the pull: the link's next exchange fails at once, sending nothing, and the
// records still in hand are not delivered; so after an abort or a close of the handle.
#include <cstdint>

#include "kaltodrv.h"
#include "link/corvo_comm.hpp"
#include "session/scale_handle.hpp"

namespace kalto {

class PullDelivery {
public:
    PullDelivery(ScaleHandle& owner, TCorvoComm& pullLink, KaltoRecordCallback hostCallback, void* hostUser)
        : handle(owner), link(pullLink), callback(hostCallback), user(hostUser) {}

    void Deliver(const char* json, int32_t total) { DeliverAt(json, delivered, total); }
    // With an index of the caller's (a record's place in the scale's memory).
    void DeliverAt(const char* json, int32_t index, int32_t total) {
        // After an abort or a close (from the callback too) no record goes to the host.
        if (stopped || handle.CallEnding()) return;
        ++delivered;
        if (callback != nullptr && callback(user, json, index, total) != 0) {
            stopped = true;
            link.RequestStop();
        }
        handle.Progress(delivered, total);
    }
    bool Stopped() const { return stopped; }
    int32_t Delivered() const { return delivered; }

    // The pull's result: the records delivered when the pull ended well or the callback
    // stopped it; else the failure of the exchange that ended it.
    int32_t Result(int32_t uploadResult, std::string_view what) {
        if (stopped && !handle.CloseRequested()) {
            link.ClearStop();
            return delivered;
        }
        if (uploadResult < 0) return handle.ExchangeFailure(link, what);
        return delivered;
    }

private:
    ScaleHandle& handle;
    TCorvoComm& link;
    KaltoRecordCallback callback;
    void* user;
    int32_t delivered = 0;
    bool stopped = false;
};

}  // namespace kalto
