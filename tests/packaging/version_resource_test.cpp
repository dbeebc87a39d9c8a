// Each Windows binary carries the project's version as its VERSIONINFO
// resource: the fixed file and product versions and the FileVersion and
// ProductVersion strings all say TIFFIMPORT_VERSION.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// The strings mean something only when found is true; on an early return they stay empty.
struct VersionInfo {
    bool found = false;
    std::string fixedFile, fixedProduct, fileString, productString;
};

// Each DWORD packs two 16-bit parts, and the lowest part of the second is dropped: 0x00010002 and
// 0x00030004 give "1.2.3".
std::string FromWords(DWORD high, DWORD low) {
    char text[64];
    std::snprintf(text, sizeof text, "%lu.%lu.%lu", static_cast<unsigned long>(HIWORD(high)),
                  static_cast<unsigned long>(LOWORD(high)), static_cast<unsigned long>(HIWORD(low)));
    return text;
}

// Looks under one fixed language and code page block, so a string stored only under another block
// comes back empty and fails the comparison in the test.
std::string StringValue(const std::vector<char>& data, const char* name) {
    const std::string path = std::string("\\StringFileInfo\\040904B0\\") + name;
    void* value = nullptr;
    UINT length = 0;
    if (!VerQueryValueA(data.data(), path.c_str(), &value, &length) || length == 0) return "";
    // value points into data, so the text is copied into the returned string.
    return static_cast<const char*>(value);
}

VersionInfo ReadVersionInfo(const char* file) {
    VersionInfo info;
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeA(file, &ignored);
    // A size of 0 means that no version data could be read, and found stays false.
    if (size == 0) return info;
    std::vector<char> data(size);
    if (!GetFileVersionInfoA(file, 0, size, data.data())) return info;
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    // The path "\\" selects the root block, which holds the fixed versions. fixed points into
    // data, so the buffer has to stay alive while the fields are read.
    if (!VerQueryValueA(data.data(), "\\", reinterpret_cast<void**>(&fixed), &length) || fixed == nullptr) return info;
    info.found = true;
    info.fixedFile = FromWords(fixed->dwFileVersionMS, fixed->dwFileVersionLS);
    info.fixedProduct = FromWords(fixed->dwProductVersionMS, fixed->dwProductVersionLS);
    info.fileString = StringValue(data, "FileVersion");
    info.productString = StringValue(data, "ProductVersion");
    return info;
}

TEST(VersionResource, EveryBinaryCarriesTheProjectVersion) {
    const char* binaries[] = {TIFFIMPORT_VELMORA_DLL, TIFFIMPORT_BUILT_MODULE, TIFFIMPORT_BUILT_TOOL};
    for (const char* binary : binaries) {
        SCOPED_TRACE(binary);
        const VersionInfo info = ReadVersionInfo(binary);
        // A missing resource ends the whole test here, leaving later binaries unchecked, while the
        // EXPECT lines below report every mismatch and go on.
        ASSERT_TRUE(info.found) << "no VERSIONINFO resource";
        EXPECT_EQ(info.fixedFile, TIFFIMPORT_VERSION);
        EXPECT_EQ(info.fixedProduct, TIFFIMPORT_VERSION);
        EXPECT_EQ(info.fileString, TIFFIMPORT_VERSION);
        EXPECT_EQ(info.productString, TIFFIMPORT_VERSION);
    }
}

}  // namespace
