#pragma once
// Keeps a link's retry settings for the length of one operation: the operation sets the
// temporary values it needs, and the earlier RetryInterval and RetryCount come back on every
// way out, an exception included.
#include "link/corvo_comm.hpp"

namespace kalto {

class RetrySettingsGuard {
public:
    explicit RetrySettingsGuard(TCorvoComm& link) : link_(link), interval_(link.RetryInterval), count_(link.RetryCount()) {}
    ~RetrySettingsGuard() {
        link_.RetryInterval = interval_;
        link_.SetRetryCount(count_);
    }
    RetrySettingsGuard(const RetrySettingsGuard&) = delete;
    RetrySettingsGuard& operator=(const RetrySettingsGuard&) = delete;

private:
    TCorvoComm& link_;
    int32_t interval_;
    int32_t count_;
};

}  // namespace kalto
