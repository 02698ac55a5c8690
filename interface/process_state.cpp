#include "interface/process_state.hpp"

#include "platform/system.hpp"

namespace kalto {

LibraryState& State() {
    static LibraryState state;
    return state;
}

void ReadSettingsInto(const std::string& path, LibraryState& state) {
    state.values = ReadSettingsFile(path);
    // The exported API shows the notice as hosts know it; Notices=0 leaves only the trace line
    // and the call's result, for unattended hosts.
    if (state.values.notices) {
        state.noticeHook = [](const std::string& text) { ShowNotice(text); };
    } else {
        state.noticeHook = nullptr;
    }
}

}  // namespace kalto
