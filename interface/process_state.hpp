#pragma once
// Everything process-wide lives here: the one session of the exported API (its CurrentLink, the
// values the last connect read from the settings file, the message presence table and the last
// nutrition units, and the lock that serialises the exports). The rooms below take what they
// need as parameters.
#include "session/scale_session.hpp"

namespace kalto {

using LibraryState = ScaleSession;

// The exported API's session; its notice hook shows "Send exception" unless the settings say
// Notices=0.
LibraryState& State();

// Reads the settings file into the process-wide values (at every connect).
void ReadSettingsInto(const std::string& path, LibraryState& state);

}  // namespace kalto
