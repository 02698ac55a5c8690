#pragma once
// The settings file: an INI file read at every connect of the exported API, and by
// kaltoScaleOpen when its options name one. Reading it gives a plain value; nothing is kept here.
//
//   section, key            value                                   missing
//   Language, Code          text, upper-cased (a to z only)         "CHINESE"
//   Default, Use Message2   boolean                                 false
//   Decimal, Position       integer                                 2
//   Function, isShowRecomdays / isShowIce   boolean                 false
//   Default, LoginCode      exactly four decimal digits             DefaultLoginCode
//   Debug, Trace            boolean: the link's trace               false
//   Default, Notices        boolean: show the "Send exception" notice  true
//   Debug, Capture          a pcapng file of every exchange (capture/)  none
//
// Integers are decimal, or hexadecimal after 0x or 0X; a boolean is an integer, 0 false; text
// that is no integer gives the value for a missing key. Each value is read as at most 2047
// characters. A missing file gives every default.
#include <cstdint>
#include <string>

#include "codec/settings.hpp"
#include "link/corvo_comm.hpp"

namespace kalto {

struct SettingsFileValues {
    Settings settings;
    uint32_t loginCode = DefaultLoginCode;
    bool traceOn = false;
    bool notices = true;
    std::string capturePath;  // empty: no capture
};

// A default Settings has an empty language code (the state before the first connect); a read
// file, even a missing one, gives "CHINESE".
SettingsFileValues ReadSettingsFile(const std::string& path);

// The integer rule of the settings file: decimal, or hexadecimal after 0x or 0X; anything else
// gives fallback.
int32_t ParseSettingInteger(const std::string& text, int32_t fallback);

}  // namespace kalto
