// The DLL's version resource as a Windows host reads it: the same number as kaltoVersion, and
// the width of the DLL in its description, matching the process that loaded it.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "kalto_version.h"
#include "kaltodrv.h"

namespace kalto {
namespace {

// Reads the version resource of the loaded DLL through the Windows version functions and compares
// it with the version export and the build's version macros. The reader finds the DLL's path from
// the address of an exported function and loads the whole resource into one block. The tests then
// look up strings and the fixed numeric part inside that block, so it must outlive any pointer
// obtained from a lookup.
struct VersionResource {
    std::vector<uint8_t> block;

    std::wstring Text(const wchar_t* name) {
        const std::wstring path = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
        void* value = nullptr;
        UINT length = 0;
        // A missing string gives an empty result, so a comparison with the expected text fails
        // instead of reading a null pointer.
        if (!VerQueryValueW(block.data(), path.c_str(), &value, &length) || length == 0) return L"";
        return std::wstring(static_cast<const wchar_t*>(value));
    }
};

// Widens byte by byte, which is correct for ASCII text such as the digits and dots of a version.
std::wstring Widen(const std::string& s) { return std::wstring(s.begin(), s.end()); }

VersionResource ReadResource() {
    // The module of the export itself: the DLL this program imports from.
    HMODULE module = nullptr;
    // The first flag makes the second argument an address inside the wanted module instead of a
    // name. The other leaves the reference count alone, so no FreeLibrary is due.
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&kaltoVersion), &module);
    EXPECT_NE(module, nullptr);
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(module, path, MAX_PATH);
    VersionResource r;
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(path, &ignored);
    EXPECT_GT(size, 0u) << "no version resource in the DLL";
    // With size 0 the block stays empty, and the callers' ASSERT on it ends the test before any
    // lookup.
    r.block.resize(size);
    if (size > 0) EXPECT_TRUE(GetFileVersionInfoW(path, 0, size, r.block.data()));
    return r;
}

TEST(VersionResource, FileVersionMatchesTheExport) {
    VersionResource r = ReadResource();
    ASSERT_FALSE(r.block.empty());
    EXPECT_EQ(r.Text(L"FileVersion"), Widen(kaltoVersion()));
    EXPECT_EQ(r.Text(L"ProductVersion"), Widen(kaltoVersion()));
    EXPECT_EQ(r.Text(L"ProductName"), L"kaltodrv");
    EXPECT_EQ(r.Text(L"OriginalFilename"), L"kaltodrv.dll");

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    // The root path "\" yields the fixed binary part, not a string.
    ASSERT_TRUE(VerQueryValueW(r.block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    ASSERT_GE(length, sizeof(VS_FIXEDFILEINFO));
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    // Each DWORD packs two 16-bit numbers: version 1.2.3 has 0x00010002 in the MS part and 3 in
    // the high word of the LS part.
    EXPECT_EQ(HIWORD(fixed->dwFileVersionMS), KALTO_VERSION_MAJOR);
    EXPECT_EQ(LOWORD(fixed->dwFileVersionMS), KALTO_VERSION_MINOR);
    EXPECT_EQ(HIWORD(fixed->dwFileVersionLS), KALTO_VERSION_PATCH);
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_DLL));
}

TEST(VersionResource, DescriptionNamesTheWidthOfTheLoadedDll) {
    VersionResource r = ReadResource();
    ASSERT_FALSE(r.block.empty());
    // A process can only load a DLL of its own width, so the test's pointer size tells which text
    // to expect.
    const std::wstring own = sizeof(void*) == 8 ? L"(64-bit)" : L"(32-bit)";
    const std::wstring other = sizeof(void*) == 8 ? L"(32-bit)" : L"(64-bit)";
    const std::wstring description = r.Text(L"FileDescription");
    EXPECT_NE(description.find(own), std::wstring::npos);
    EXPECT_EQ(description.find(other), std::wstring::npos);
}

}  // namespace
}  // namespace kalto
