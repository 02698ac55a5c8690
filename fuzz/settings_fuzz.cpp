// The settings file reader and the integer rules of its values, fed arbitrary file contents.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "settings/settings_file.hpp"
#include "platform/system.hpp"

namespace {

std::string ScratchFile() { return "/tmp/kalto-settings-fuzz-" + std::to_string(getpid()) + ".ini"; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kalto;
    const std::string text(reinterpret_cast<const char*>(data), size);
    // Every value the file can hold also goes through the integer rules on its own.
    (void)ParseSettingInteger(text, -7);

    static const std::string path = ScratchFile();
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    (void)ReadSettingsFile(path);
    // A short limit exercises the cut of long values.
    (void)ReadIniString(path, "Language", "Code", "none", 3);
    (void)ReadIniString(path, "", "", "", 0);
    return 0;
}
