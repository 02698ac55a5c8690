#pragma once
// The tools' one shape of a failed call to the library: its public result code (KALTO_ERR_...)
// and the library's text, made in one place from the failed call, and the result of a call that
// carries either its value or that failure. kalto and the store agent both read a failure only
// from this value.
#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <variant>

#include "kaltodrv.h"
#include "kaltodrv.hpp"

namespace kalto::cli {

struct ScaleFailure {
    int32_t code = KALTO_ERR_INTERNAL;  // a negative public result code
    std::string text;                   // the library's words for it, with detail

    // The scale answered, but with nothing usable: no data for the request, or not its answer.
    bool NoProperAnswer() const { return code == KALTO_ERR_NO_DATA || code == KALTO_ERR_BAD_REPLY; }
    // The scale is out of reach: no answer within the retries, or the port or socket failed.
    bool OutOfReach() const { return code == KALTO_ERR_NO_ANSWER || code == KALTO_ERR_CHANNEL; }
};

// A failure of the C++ API (include/kaltodrv.hpp): the code and text it threw.
inline ScaleFailure FailureOf(const kaltodrv::Error& error) { return ScaleFailure{error.code(), error.what()}; }

// A failure of the C API: `answer` as a call returned it (below 0; anything else is no result
// code and counts as KALTO_ERR_INTERNAL) and the detail of handle `h` (null: the thread's last
// open), the code's own text when the library kept none.
inline ScaleFailure FailureOf(KaltoScale* h, int32_t answer) {
    const int32_t code = answer < 0 ? answer : KALTO_ERR_INTERNAL;
    std::array<char, 512> text{};
    kaltoScaleLastError(h, text.data(), static_cast<int32_t>(text.size()));
    return ScaleFailure{code, text[0] != '\0' ? std::string(text.data()) : std::string(kaltoErrorText(code))};
}

// What one call to a scale ended with: its value (nothing for a call that only acts), or how it
// failed. True when it succeeded.
template <class T = std::monostate>
class [[nodiscard]] ScaleResult {
public:
    ScaleResult() requires std::is_same_v<T, std::monostate> : state(std::monostate{}) {}
    ScaleResult(T value) : state(std::move(value)) {}  // NOLINT: a value is a success
    ScaleResult(ScaleFailure failure) : state(std::move(failure)) {}

    explicit operator bool() const { return state.index() == 0; }
    const T& operator*() const { return std::get<0>(state); }
    T& operator*() { return std::get<0>(state); }
    const T* operator->() const { return &std::get<0>(state); }
    T* operator->() { return &std::get<0>(state); }
    // Only for a result that failed.
    const ScaleFailure& Failure() const { return std::get<1>(state); }

private:
    std::variant<T, ScaleFailure> state;
};

}  // namespace kalto::cli
