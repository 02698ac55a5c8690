#include "session/scale_options.hpp"

#include <cstdio>
#include <vector>

#include "codec/utf8.hpp"
#include "platform/files.hpp"

namespace kalto {
namespace {

constexpr char Separator = ';';
constexpr int32_t MaxDecimals = 8;
constexpr std::size_t LoginCodeDigits = 4;

std::string_view Trim(std::string_view s) {
    const auto first = s.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    const auto last = s.find_last_not_of(" \t\r\n");
    return s.substr(first, last - first + 1);
}

std::string Lower(std::string_view s) {
    // Only ASCII letters change, whatever the locale; other bytes pass through as they are.
    std::string out(s);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

std::string UpperLetters(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}

// A decimal number from min to max, nothing else.
std::optional<int32_t> Whole(std::string_view v, int32_t min, int32_t max) {
    // Nine digits at most keep the number inside int32_t: 999999999 goes on to the range test,
    // 1000000000 is refused by its length. A sign or an inner blank fails the digit test.
    if (v.empty() || v.size() > 9 || v.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
    const int32_t n = ParseSettingInteger(std::string(v), -1);
    if (n < min || n > max) return std::nullopt;
    return n;
}

struct Entry {
    std::string key;
    std::string value;
};

// One key's effect; false with error set for a value the key does not take.
bool Apply(const Entry& e, ScaleOptions& o, std::string& error) {
    const std::string& v = e.value;
    auto bad = [&](const char* what) {
        error = "option " + e.key + "=" + v + ": " + what;
        return false;
    };
    auto flag = [&](bool& target) {
        if (v != "0" && v != "1") return bad("give 0 or 1");
        target = v == "1";
        return true;
    };
    Settings& s = o.values.settings;
    if (e.key == "login") {
        if (v.size() != LoginCodeDigits || !Whole(v, 0, 9999)) return bad("the login code is four digits");
        o.values.loginCode = static_cast<uint32_t>(*Whole(v, 0, 9999));
    } else if (e.key == "retries") {
        if (!Whole(v, 0, MaxRetryCount)) return bad("give 0 to 10");
        o.retries = *Whole(v, 0, MaxRetryCount);
    } else if (e.key == "interval") {
        if (!Whole(v, 1, MaxRetryInterval)) return bad("give milliseconds from 1 to 600000");
        o.interval = *Whole(v, 1, MaxRetryInterval);
    } else if (e.key == "decimal") {
        if (!Whole(v, 0, MaxDecimals)) return bad("give 0 to 8");
        s.position = *Whole(v, 0, MaxDecimals);
    } else if (e.key == "language") {
        if (v.empty()) return bad("give a language code");
        if (!IsUtf8(v)) {
            error = "option language: not UTF-8";
            return false;
        }
        s.languageCode = UpperLetters(v);
    } else if (e.key == "message2") {
        return flag(s.useMessage2);
    } else if (e.key == "recomdays") {
        return flag(s.isShowRecomdays);
    } else if (e.key == "ice") {
        return flag(s.isShowIce);
    } else if (e.key == "trace") {
        o.values.traceOn = v != "0" && !v.empty();
        o.tracePath = (v == "0" || v == "1") ? std::string() : v;
        if (const auto problem = o.tracePath.empty() ? std::nullopt : WritableFileProblem(o.tracePath)) {
            return bad(problem->c_str());
        }
    } else if (e.key == "capture") {
        if (v.empty()) return bad("give a file");
        if (const auto problem = WritableFileProblem(v)) return bad(problem->c_str());
        o.capturePath = v;
    } else if (e.key == "check") {
        return flag(o.checkOnClose);
    } else if (e.key == "closewait") {
        if (!Whole(v, 1, MaxRetryInterval)) return bad("give milliseconds from 1 to 600000");
        o.closeWait = *Whole(v, 1, MaxRetryInterval);
    } else if (e.key == "codepage") {
        const auto page = ScaleCodePageNamed(v);
        if (!page) return bad("give cp1252 or latin1");
        o.codePage = *page;
    } else {
        error = "unknown option \"" + e.key +
                "\" (login, retries, interval, decimal, language, message2, "
                "recomdays, ice, trace, capture, codepage, check, closewait, settings)";
        return false;
    }
    return true;
}

bool ReadFile(const std::string& path, ScaleOptions& o, std::string& error) {
    // Only a plain file: a FIFO or a device would hold the open (and the options check) for ever.
    std::string why;
    std::FILE* file = OpenPlainFileForRead(path, &why);
    if (!file) {
        error = "settings file " + path + " cannot be read: " + why;
        return false;
    }
    std::fclose(file);
    o.values = ReadSettingsFile(path);
    return true;
}

}  // namespace

std::optional<ScaleOptions> ParseScaleOptions(std::string_view text, std::string& error) {
    ScaleOptions o;
    // A handle without a settings file has the values a missing file gives.
    o.values.settings.languageCode = "CHINESE";
    // Handles never show a notice.
    o.values.notices = false;
    text = Trim(text);
    if (text.empty()) return o;
    if (text.find('=') == std::string_view::npos) {
        if (!ReadFile(std::string(text), o, error)) return std::nullopt;
        o.values.notices = false;
        return o;
    }
    std::vector<Entry> entries;
    std::string settingsPath;
    // A start equal to the size is still a valid substr position. With "ice=1;" the second round
    // starts at 6, finds an empty item, skips it and ends the loop with start at 7.
    for (std::size_t start = 0; start <= text.size();) {
        std::size_t end = text.find(Separator, start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view item = Trim(text.substr(start, end - start));
        start = end + 1;
        if (item.empty()) continue;
        // The first '=' divides, later ones belong to the value: capture=a=b.pcapng names the file
        // a=b.pcapng.
        const std::size_t eq = item.find('=');
        if (eq == std::string_view::npos) {
            error = "option \"" + std::string(item) + "\": give key=value";
            return std::nullopt;
        }
        // Only the key is lowered; the value keeps its case, since it may be a path.
        Entry e{Lower(Trim(item.substr(0, eq))), std::string(Trim(item.substr(eq + 1)))};
        if (e.key == "settings") {
            // A repeated settings key keeps the last path, while other repeated keys are all
            // applied in turn, so an earlier bad value still fails the parse.
            settingsPath = e.value;
        } else {
            entries.push_back(std::move(e));
        }
    }
    if (!settingsPath.empty() && !ReadFile(settingsPath, o, error)) return std::nullopt;
    o.values.notices = false;
    for (const Entry& e : entries) {
        if (!Apply(e, o, error)) return std::nullopt;
    }
    return o;
}

}  // namespace kalto
