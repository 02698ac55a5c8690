#pragma once
#include <string>

namespace kalto::test {

// A settings file in a temporary folder, removed with the object.
class SettingsFile {
public:
    explicit SettingsFile(const std::string& contents);
    ~SettingsFile();
    SettingsFile(const SettingsFile&) = delete;
    SettingsFile& operator=(const SettingsFile&) = delete;
    const std::string& Path() const { return path; }
    const char* c_str() const { return path.c_str(); }

private:
    std::string path;
};

}  // namespace kalto::test
