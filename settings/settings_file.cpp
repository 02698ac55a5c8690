#include "settings/settings_file.hpp"

#include <cctype>
#include <cstdlib>

#include "platform/system.hpp"

namespace kalto {
namespace {

constexpr std::size_t MaxSettingChars = 2047;
constexpr std::size_t LoginCodeDigits = 4;

std::string UpperAsciiLetters(std::string s) {
    for (char& c : s) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return s;
}

int32_t ReadInteger(const std::string& path, const char* section, const char* key, int32_t fallback) {
    return ParseSettingInteger(ReadIniString(path, section, key, "", MaxSettingChars), fallback);
}

bool ReadBool(const std::string& path, const char* section, const char* key, bool fallback) {
    // A non-zero integer is true, so 2 and -1 both count; the words true and yes are no integers
    // and give the fallback.
    return ReadInteger(path, section, key, fallback ? 1 : 0) != 0;
}

}  // namespace

int32_t ParseSettingInteger(const std::string& text, int32_t fallback) {
    if (text.empty()) return fallback;
    std::size_t i = 0;
    bool negative = false;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        uint64_t v = 0;
        for (i = 2; i < text.size(); ++i) {
            const char c = text[i];
            if (!std::isxdigit(static_cast<unsigned char>(c))) return fallback;
            v = v * 16 +
                static_cast<uint64_t>(std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : (std::toupper(c) - 'A' + 10));
            if (v > 0xFFFFFFFFull) return fallback;
        }
        return static_cast<int32_t>(static_cast<uint32_t>(v));
    }
    if (text[0] == '-' || text[0] == '+') {
        negative = text[0] == '-';
        i = 1;
    }
    if (i == text.size()) return fallback;
    int64_t v = 0;
    for (; i < text.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) return fallback;
        v = v * 10 + (text[i] - '0');
        if (v > 2147483648LL) return fallback;
    }
    if (negative) v = -v;
    if (v > 2147483647LL || v < -2147483648LL) return fallback;
    return static_cast<int32_t>(v);
}

SettingsFileValues ReadSettingsFile(const std::string& path) {
    SettingsFileValues out;
    Settings& s = out.settings;
    s.languageCode = UpperAsciiLetters(ReadIniString(path, "Language", "Code", "CHINESE", MaxSettingChars));
    s.useMessage2 = ReadBool(path, "Default", "Use Message2", false);
    s.position = ReadInteger(path, "Decimal", "Position", 2);
    s.isShowRecomdays = ReadBool(path, "Function", "isShowRecomdays", false);
    s.isShowIce = ReadBool(path, "Function", "isShowIce", false);

    const std::string code = ReadIniString(path, "Default", "LoginCode", "", MaxSettingChars);
    bool fourDigits = code.size() == LoginCodeDigits;
    for (char c : code) fourDigits = fourDigits && std::isdigit(static_cast<unsigned char>(c));
    // 0042 gives 42; 42 and 00042 have the wrong length and give the default.
    out.loginCode = fourDigits ? static_cast<uint32_t>(std::atoi(code.c_str())) : DefaultLoginCode;
    out.traceOn = ReadBool(path, "Debug", "Trace", false);
    out.notices = ReadBool(path, "Default", "Notices", true);
    out.capturePath = ReadIniString(path, "Debug", "Capture", "", MaxSettingChars);
    return out;
}

}  // namespace kalto
