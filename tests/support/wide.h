// Text forms for the Windows tests: UTF-16 (what the Windows services give and take) and
// UTF-8 (what the launcher keeps), converted whole at any length; an empty result when the
// text cannot be converted. The launcher's own conversions (core/win/u8w.h) are what the
// tests check, so the tests do not use them for their fixtures.
#pragma once
#include <windows.h>

#include <filesystem>
#include <string>

namespace fx {

inline std::string utf8(const std::wstring &w) {
    int n = WideCharToMultiByte(CP_UTF8, 0, w.c_str(), -1, nullptr, 0, nullptr, nullptr);
    if (n <= 0) return std::string();
    std::string s((size_t)n, '\0');
    WideCharToMultiByte(CP_UTF8, 0, w.c_str(), -1, s.data(), n, nullptr, nullptr);
    s.resize((size_t)n - 1);
    return s;
}

inline std::wstring wide(const std::string &s) {
    int n = MultiByteToWideChar(CP_UTF8, 0, s.c_str(), -1, nullptr, 0);
    if (n <= 0) return std::wstring();
    std::wstring w((size_t)n, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, s.c_str(), -1, w.data(), n);
    w.resize((size_t)n - 1);
    return w;
}

// A UTF-8 path as the standard library's path (whose char form is the ANSI code page).
inline std::filesystem::path u8p(const std::string &s) {
    return std::filesystem::path(reinterpret_cast<const char8_t *>(s.c_str()));
}

} // namespace fx
