// The Windows library's version resource as Explorer and installers read it:
//   veltrano_version_check LIBRARY
// reads every field through GetFileVersionInfo and compares it with the
// product's identity this build was configured with.

#include <windows.h>

#include <cstdio>
#include <string>

#include "check.h"

namespace {

using cross_check::check;

struct Field {
    const char* name;
    const char* expected;
};

constexpr Field kFields[] = {
    {"CompanyName", VELTRANO_VENDOR},
    {"ProductName", VELTRANO_PRODUCT_NAME},
    {"FileDescription", VELTRANO_FILE_DESCRIPTION},
    {"FileVersion", VELTRANO_VERSION},
    {"ProductVersion", VELTRANO_VERSION},
    {"OriginalFilename", VELTRANO_LIBRARY_NAME ".dll"},
};

std::string query_string(const std::string& block, const char* name) {
    const std::string key = "\\StringFileInfo\\040904B0\\" + std::string(name);
    char* value = nullptr;
    UINT length = 0;
    if (!VerQueryValueA(block.data(), key.c_str(), reinterpret_cast<void**>(&value), &length) || length == 0) return {};
    return std::string(value, length - 1);  // the length counts the terminator
}

// "1.2.0" as the four 16-bit parts of the fixed file version: 1, 2, 0, 0.
std::string fixed_version(const VS_FIXEDFILEINFO& info) {
    char text[64];
    std::snprintf(text, sizeof text, "%lu.%lu.%lu.%lu", info.dwFileVersionMS >> 16, info.dwFileVersionMS & 0xFFFF,
                  info.dwFileVersionLS >> 16, info.dwFileVersionLS & 0xFFFF);
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: veltrano_version_check LIBRARY\n");
        return 2;
    }
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeA(argv[1], &ignored);
    std::string block(size, '\0');
    if (!check(size > 0 && GetFileVersionInfoA(argv[1], 0, size, block.data()),
               std::string("version resource read from ") + argv[1]))
        return 1;

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT fixed_length = 0;
    if (check(VerQueryValueA(block.data(), "\\", reinterpret_cast<void**>(&fixed), &fixed_length) &&
                  fixed_length >= sizeof(VS_FIXEDFILEINFO),
              "fixed file information present")) {
        const std::string expected = VELTRANO_VERSION ".0";
        check(fixed_version(*fixed) == expected, "file version " + fixed_version(*fixed) + ", expected " + expected);
        check(fixed->dwFileType == VFT_DLL, "file type is a DLL");
    }
    for (const Field& field : kFields) {
        const std::string value = query_string(block, field.name);
        check(value == field.expected, std::string(field.name) + " \"" + value + "\", expected \"" + field.expected + "\"");
    }
    return cross_check::failures() == 0 ? 0 : 1;
}
