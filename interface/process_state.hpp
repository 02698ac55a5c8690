#pragma once
// Everything process-wide lives here: the one link of the exported API and the values the last
// connect read from the settings file. The rooms below take what they need as parameters.
#include <cstdint>
#include <memory>
#include <string>

#include "codec/settings.hpp"
#include "link/corvo_comm.hpp"
#include "records/message_presence.hpp"
#include "records/nutrition.hpp"

namespace kalto {

struct LibraryState {
    // Shared, so that a call in progress keeps the link alive when a re-entrant disconnect
    // lets it go.
    std::shared_ptr<TCorvoComm> CurrentLink;
    Settings settings;
    uint32_t loginCode = DefaultLoginCode;
    bool traceOn = false;
    // [Debug] Capture: the pcapng file the link's traffic goes to (none when empty), and the
    // capture of the present connection.
    std::string capturePath;
    std::shared_ptr<WireObserver> capture;
    // Kept from load to unload, across connections: a message upload whose presence step goes
    // unanswered works on the blocks earlier uploads read.
    MessagePresenceTable messagePresence;
    // Units of the last nutrition table handed over while a link existed; they scale the PLU
    // nutrition values. All 0 at load, kept across connections.
    NutritionUnits LastNutritionUnits{};
};

LibraryState& State();

// Reads the settings file into the process-wide values (at every connect).
void ReadSettingsFile(const std::string& path, LibraryState& state);

// Integer value rules of the settings file: decimal, or hexadecimal after 0x or 0X; anything
// else gives fallback.
int32_t ParseSettingInteger(const std::string& text, int32_t fallback);

}  // namespace kalto
