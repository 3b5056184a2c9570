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
bool MaskMatches(const std::string& mask, const std::string& name);

} // namespace plat
