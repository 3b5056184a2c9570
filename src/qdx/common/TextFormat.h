// printf-style formatting into a std::string, and the escaping of bytes that
// must not reach a terminal as they are.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace qdx {

#if defined(__MINGW32__)
#define QDX_PRINTF(a, b) __attribute__((format(gnu_printf, a, b)))
#elif defined(__GNUC__)
#define QDX_PRINTF(a, b) __attribute__((format(printf, a, b)))
#else
#define QDX_PRINTF(a, b)
#endif

std::string Format(const char* format, ...) QDX_PRINTF(1, 2);

// The bytes as text: printable ASCII as it is, every other byte as \xNN.
std::string EscapeBytes(const uint8_t* bytes, size_t length);
// Text of this host with its control characters as \xNN, every other byte
// as it is.
std::string EscapeControls(const std::string& text);

// A count with a comma between each group of three digits: 1,234,567.
std::string GroupDigits(uint64_t count);

// A size in decimal units with one decimal, as --human shows it: "999 B",
// "1.2 kB", "1.2 MB", "4.3 GB" (1 kB = 1,000 bytes).
std::string HumanSize(uint64_t bytes);
// A size as the text of every command shows it: "1,234,567 bytes" ("1
// byte"), or HumanSize's.
std::string SizeText(uint64_t bytes, bool human);
// A size in a column headed by what it counts: GroupDigits' digits alone, or
// HumanSize's.
std::string SizeDigits(uint64_t bytes, bool human);

} // namespace qdx
