#pragma once
// What an upload under faults delivered, against what the same upload delivers from a scale
// that never misbehaves: the same records, in the same order, each once, with the same bytes;
// or, when the upload fails (-1), a leading part of them and nothing else.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace kalto::test {

struct Delivery {
    int32_t number = 0;
    std::string bytes;
    bool operator==(const Delivery&) const = default;
};

struct DeliveryCheck {
    std::size_t checked = 0;  // records compared with the reference
    std::size_t wrong = 0;    // another record's bytes, or one out of place
    bool complete = false;    // every record delivered
};

inline DeliveryCheck CompareDeliveries(const std::vector<Delivery>& reference, const std::vector<Delivery>& got,
                                       int32_t result) {
    DeliveryCheck c;
    for (std::size_t i = 0; i < got.size(); ++i) {
        ++c.checked;
        if (i >= reference.size() || !(got[i] == reference[i])) {
            ++c.wrong;
            if (c.wrong <= 3) ADD_FAILURE() << "delivery " << i << " (record " << got[i].number << ") is not the reference's";
        }
    }
    c.complete = got.size() == reference.size() && c.wrong == 0;
    if (result == -1) {
        EXPECT_LE(got.size(), reference.size());
    } else {
        EXPECT_TRUE(c.complete) << "a result other than -1 must come with every record";
    }
    return c;
}

}  // namespace kalto::test
