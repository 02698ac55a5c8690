#pragma once
// The info texts of the handle API (kaltoScaleInfo, kaltoOptionsInfo): JSON objects with
//   target     "udp:10.0.0.5:5001" / "serial:/dev/ttyUSB0:9600" (a handle only)
//   baud       the speed the scale answered the login at on a serial line; 0 over UDP (a handle only)
//   decimal, language, message2, recomdays, ice   the settings in effect
//   retries, interval, codepage, trace            the link's options in effect
//   limits     the table of item field limits (kaltoOptionsInfo only; session/field_limits.hpp)
#include <cstdint>
#include <string>

#include "session/scale_options.hpp"

namespace kalto {

std::string OptionsInfoJson(const ScaleOptions& options);

// Copies text with its zero when size holds it; answers the size needed, zero included.
int32_t CopyJsonText(const std::string& text, char* json, int32_t size);

}  // namespace kalto
