// Name matching as the Windows folder search does it: ASCII letter case is
// ignored, every other byte compares as it is. Plain string logic, compiled
// into both builds.
#pragma once

#include <string>

namespace plat {

// The separators between folders in the tool's path texts, on both builds.
constexpr bool IsSeparator(char c) {
    return c == '\\' || c == '/';
}

// 'a'..'z' become 'A'..'Z'; every other byte stays as it is.
constexpr char UpperAscii(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 0x20) : c;
}

// Matches a name against one pattern component ignoring ASCII letter case:
// '*' any run of characters, '?' exactly one.
bool WildcardMatch(const char* mask, const char* name);

// WildcardMatch, and a mask that ends with ".*" also matches names without
// any dot, as "*.*" matches every name.
bool MaskMatches(const std::string& mask, const char* name);

// Whether a name, in UTF-8, is one that Windows keeps for a device: CON,
// PRN, AUX, NUL, COM0 to COM9 and LPT0 to LPT9, with the superscript digits
// 1 to 3 counting as digits, in any letter case, alone or before an
// extension (the part before the first dot, trailing spaces left out). A
// file of such a name cannot be created or read on Windows: its opens reach
// the device instead.
bool DeviceNameUtf8(const char* name);

} // namespace plat
