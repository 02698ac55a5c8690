#pragma once
// Saves a link's retry settings and puts them back when the scope ends, on every way out
// (return or exception). The caller sets the temporary values itself.
#include <cstdint>

#include "link/corvo_comm.hpp"

namespace kalto {

class RetrySettingsGuard {
public:
    explicit RetrySettingsGuard(TCorvoComm& link)
        : link_(link), retryInterval_(link.RetryInterval), retryCount_(link.RetryCount()) {}
    ~RetrySettingsGuard() {
        link_.RetryInterval = retryInterval_;
        link_.SetRetryCount(retryCount_);
    }
    RetrySettingsGuard(const RetrySettingsGuard&) = delete;
    RetrySettingsGuard& operator=(const RetrySettingsGuard&) = delete;

private:
    TCorvoComm& link_;
    int32_t retryInterval_;
    int32_t retryCount_;
};

}  // namespace kalto
